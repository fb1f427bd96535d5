/*
 * Loads pictures by file name, edits their four-byte pixels in place and stretches them to
 * power-of-two sides. Other code can reach these functions through one constant table of pointers.
 * Resizing runs from image_adjustTo2n, which picks the sides, to image_resample, which copies the
 * pixels into the shared temparea and has asm_resize write the result back over the picture's own
 * buffer. That buffer must therefore already have room for the enlarged picture, and whatever
 * temparea held is lost.
 */
#include "image/image.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"
#include "core/wformat.h"
#include "image/loaders.h"
#include "image/resize.h"

#include <cstdint>
#include <cstring>
#include <utility>

// The initialisers are positional, so their order must follow the members of image_interfacet.
static const image_interfacet image_Interface = {
    image_loadImage,  image_parseJPEG,    image_loadJPEG, image_loadTGA,    image_addAlpha,
    image_swapColors, image_invertColors, image_resample, image_adjustTo2n,
};

const image_interfacet* image_getInterface() {
    return &image_Interface;
}

static const int twoPowers[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, -1};

// Returns 0 when n is already in the table, otherwise the next larger entry, or -1 above 1024: 256
// gives 0, 300 gives 512, 1025 gives -1. Zero and negative sides give 1.
int check2n(int n) {
    for (const int* entry = twoPowers; *entry != -1; ++entry) {
        if (*entry == n) return 0;
        if (*entry > n) return *entry;
    }
    return -1;
}

// Both 0 and -1 from check2n mean n itself here: 300 gives 512, while 256 and 2000 come back
// unchanged.
int image_bufferSide(int n) {
    int side = check2n(n);
    return side > 0 ? side : n;
}

// Only the letter after the first dot decides. With no dot, or another letter, the image is left
// untouched.
void image_loadImage(const char* name, imaget* image) {
    const char* dot = std::strchr(name, '.');
    if (!dot) return;
    switch (dot[1]) {
    case 'J':
    case 'j':
        image_loadJPEG(name, image);
        break;
    case 'T':
    case 't':
        image_loadTGA(name, image);
        break;
    default:
        break;
    }
}

// A missing buffer or a non-positive side counts as no pixels, so the loops below do nothing.
// Widening before the multiplication avoids int overflow.
static size_t pixelCount(const imaget* image) {
    if (!image->raw || image->width <= 0 || image->height <= 0) return 0;
    return static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
}

// Pixels are handled as little-endian words 0xAABBGGRR (bytes R, G, B, A).
static uint32_t readPixel(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static void writePixel(unsigned char* p, uint32_t word) {
    p[0] = static_cast<unsigned char>(word);
    p[1] = static_cast<unsigned char>(word >> 8);
    p[2] = static_cast<unsigned char>(word >> 16);
    p[3] = static_cast<unsigned char>(word >> 24);
}

void image_addAlpha(imaget* image, int alpha) {
    const size_t count = pixelCount(image);
    for (size_t i = 0; i < count; ++i) image->raw[i * 4 + 3] = static_cast<unsigned char>(alpha);
}

void image_swapColors(imaget* image) {
    const size_t count = pixelCount(image);
    for (unsigned char* p = image->raw; p < image->raw + count * 4; p += 4) std::swap(p[0], p[2]);
}

// The mask flips red, green and blue and spares alpha: 0x80102030 becomes 0x80EFDFCF.
void image_invertColors(imaget* image) {
    const size_t count = pixelCount(image);
    for (unsigned char* p = image->raw; p < image->raw + count * 4; p += 4)
        writePixel(p, readPixel(p) ^ 0x00FFFFFF);
}

void image_adjustTo2n(imaget* image) {
    int newWidth, newHeight;
    if ((newWidth = check2n(image->width)) == -1) {
        error_fail("(int)(newWidth = check2n(image->width))!=-1 (file image(%d)) returned 0x%x\n", __LINE__,
                   newWidth);
        newWidth = IMAGE_MAX_SIDE;
    }
    if ((newHeight = check2n(image->height)) == -1) {
        error_fail("(int)(newHeight = check2n(image->height))!=-1 (file image(%d)) returned 0x%x\n", __LINE__,
                   newHeight);
        newHeight = IMAGE_MAX_SIDE;
    }
    // A single 0 is passed on and means "keep this side": 300 × 256 asks for 512 × 0.
    if (newWidth == 0 && newHeight == 0) return;
    char line[96];
    wformatf(line, sizeof line, "from %dx%d to %dx%d\n", image->width, image->height, newWidth, newHeight);
    interfaces.log->addLine("warning! resizing picture! ");
    interfaces.log->addLine(line);
    image_resample(image, newWidth, newHeight);
}

// The kernel reads one spare row below the source and one 8-byte load past it; 20 bytes per row of
// zeros cover that. 32-bit position accumulators (17.15) hold sides up to 65535.
bool image_resampleFits(int width, int height) {
    // In 64 bits the product cannot overflow for sides that pass the 65535 test.
    const int64_t w = width, h = height;
    return w <= 0xFFFF && h <= 0xFFFF && (h + 1) * w * 4 + 20 * h <= TEMP_SIZE;
}

void image_resample(imaget* image, int newWidth, int newHeight) {
    const int width = image->width, height = image->height;
    if (!pixelCount(image)) return;
    if (!image_resampleFits(width, height)) {
        error_fail("(int)((h + 1)*w*4 + 20*h <= TEMP_SIZE) (file image(%d)) returned 0x%x\n", __LINE__, 0);
        return;
    }
    unsigned char* temp = interfaces.mem->temparea;
    const size_t copied = static_cast<size_t>(height + 1) * width * 4;
    // This takes height + 1 rows, so the row below the picture must be readable too.
    std::memmove(temp, image->raw, copied); // the 1 × 1 placeholder of a skipped JPEG lives in temparea
    std::memset(temp + copied, 0, static_cast<size_t>(20) * height);

    if (newWidth <= 0) newWidth = width;
    if (newHeight <= 0) newHeight = height;
    // Steps in 17.15 fixed point, truncated toward zero.
    const int xStep = static_cast<int>(static_cast<double>(width) / newWidth * 32768.0);
    // Source pixels per output pixel, times 32768: 300 to 512 gives 19200, an unchanged side
    // 32768.
    const int yStep = static_cast<int>(static_cast<double>(height) / newHeight * 32768.0);

    // Copied before the sides change, so the source keeps the old ones.
    imaget source = *image;
    source.raw = temp;
    image->width = newWidth;
    image->height = newHeight;
    asm_resize(&source, image, xStep, yStep);
}
