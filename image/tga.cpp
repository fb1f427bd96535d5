// Uncompressed true-colour TGA files: an 18-byte header, no image-ID field, no colour map, then the
// pixels as B,G,R (24 bits) or B,G,R,A (any other depth) in stored row order.
#include "image/loaders.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#define TGA_HEADER 18
#define TGA_TRUE_COLOUR 2

static void emptyRecord(imaget* image) {
    image->format = 0;
    image->width = image->height = image->size = 0;
    image->raw = nullptr;
}

static int readSigned16(const unsigned char* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

// The first fault of the header against the file length, reported naming the file; true when none.
static bool acceptable(const char* name, const unsigned char* data, int size) {
    if (size < TGA_HEADER) {
        error_fail("%s: TGA header cut short: %d of 18 bytes (file tga(%d))\n", name, size, __LINE__);
        return false;
    }
    if (data[2] != TGA_TRUE_COLOUR) {
        error_fail("%s: TGA image type %d, only uncompressed true-colour (2) is read (file tga(%d))\n", name,
                   data[2], __LINE__);
        return false;
    }
    if (data[0] != 0) {
        error_fail("%s: TGA image-ID field of %d bytes is not read (file tga(%d))\n", name, data[0],
                   __LINE__);
        return false;
    }
    if (data[1] != 0) {
        error_fail("%s: TGA colour map is not read (file tga(%d))\n", name, __LINE__);
        return false;
    }
    const int width = readSigned16(data + 12), height = readSigned16(data + 14);
    if (width <= 0 || height <= 0 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) {
        error_fail("%s: TGA size %dx%d outside 1 to 1024 (file tga(%d))\n", name, width, height, __LINE__);
        return false;
    }
    const int pixelBytes = data[16] == 24 ? 3 : 4;
    if (size - TGA_HEADER < width * height * pixelBytes) {
        error_fail("%s: TGA pixel data cut short: %d bytes for %dx%d pixels of %d bytes (file tga(%d))\n",
                   name, size - TGA_HEADER, width, height, pixelBytes, __LINE__);
        return false;
    }
    return true;
}

void image_decodeTGA(const char* name, const unsigned char* data, int size, imaget* image) {
    if (!acceptable(name, data, size)) {
        emptyRecord(image);
        return;
    }
    const int width = readSigned16(data + 12), height = readSigned16(data + 14);
    const int pixelBytes = data[16] == 24 ? 3 : 4;
    const int w = image_bufferSide(width), h = image_bufferSide(height);
    // A picture that will be resampled has its row below read too: cover it where the power-of-two
    // sides do not (a 1000 × 1 picture, for one).
    const bool resampled = check2n(width) != 0 || check2n(height) != 0;
    const int bytes = (resampled ? std::max(w * h, (height + 1) * width) : w * h) * 4;
    unsigned char* out;
    if (!(out = static_cast<unsigned char*>(interfaces.mem->malloc(bytes))))
        error_fail("(int)(out->raw = interfaces.mem->malloc(w*h*4)) (file tga(%d)) returned 0x%x\n", __LINE__,
                   0);
    image->raw = out;
    image->width = width;
    image->height = height;
    const unsigned char* from = data + TGA_HEADER;
    for (int i = 0; i < width * height; ++i, from += pixelBytes) std::memcpy(out + i * 4, from, pixelBytes);
    if (pixelBytes == 3) image_addAlpha(image, -1);
    image_swapColors(image);
    image->format = 0;
}

void image_loadTGA(const char* name, imaget* image) {
    int size;
    if (!(size = interfaces.file->loadFileToTemp(name))) {
        error_fail("interfaces.file->loadFileToTemp(tgafile) (file tga(%d)) returned 0x%x\n", __LINE__, size);
        emptyRecord(image);
        return;
    }
    image_decodeTGA(name, interfaces.mem->temparea, size, image);
}
