// DZN bitmaps: payloads decoded in place into R, G, B, A pixels, then made into textures.
//
// Formats: 2 a JPEG stream; 3 a JPEG stream behind its 4-byte length, followed by a zlib alpha
// plane; 4 and 5 a lossless header (pixel format, 16-bit width and height, for colour-mapped
// pixels the table size − 1) and one zlib stream whose last four bytes inflate never sees, so that
// inflate answers OK rather than stream end. Pixel buffers are (H + 1) × W × 4 bytes with W, H the
// power-of-two sides, ready for the in-place resize of the texture upload.
#include "zplash/dznformat.h"
#include "zplash/internal.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"
#include "image/image.h"
#include "renderer/renderer.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

// Colour table of the bitmap being converted: at most 256 three-byte or 192 four-byte entries.
// Room for 256 four-byte entries, cleared per bitmap, so that any index byte reads inside it
// (an index past the table gives zero bytes).
static unsigned char colorTable[256 * 4];

static int side2n(int side) {
    int next = check2n(side);
    return next == 0 ? side : next;
}

static unsigned char* pixelBuffer(int width, int height) {
    int w = side2n(width), h = side2n(height);
    auto* raw = static_cast<unsigned char*>(interfaces.mem->malloc(4 * w * (h + 1)));
    if (!raw)
        error_fail(
            "(int)(bitmap->raw = interfaces.mem->malloc(4*w*(h + 1))) (file bitmap(%d)) returned 0x%x\n",
            __LINE__, 0);
    return raw;
}

static void logBitmap(const imaget* bitmap) {
    char line[64];
    interfaces.log->addLine("zplash loading parsing bitmap:\n");
    std::snprintf(line, sizeof line, "\tID: %d\n", static_cast<int>(bitmap->id));
    interfaces.log->addLine(line);
    std::snprintf(line, sizeof line, "\twidth: %d\n", bitmap->width);
    interfaces.log->addLine(line);
    std::snprintf(line, sizeof line, "\theight: %d\n", bitmap->height);
    interfaces.log->addLine(line);
}

void zplash_parseBitmaps(designt* design) {
    for (int i = 0; i < design->bitmapCount; ++i) zplash_parseBitmap(design->bitmaps[i]);
}

void zplash_parseBitmap(imaget* bitmap) {
    uint32_t format = bitmap->format;
    if (format == DZN_JPEG) {
        interfaces.image->parseJPEG(bitmap);
    } else if (format == DZN_JPEG_ALPHA) {
        uint32_t jpegLength;
        std::memcpy(&jpegLength, bitmap->raw, 4);
        bitmap->raw += 4;
        bitmap->size -= 4;
        unsigned char* jpeg = bitmap->raw;
        int size = bitmap->size;
        interfaces.image->parseJPEG(bitmap);
        zplash_buildJpegAlpha(bitmap, jpeg + jpegLength, size - int(jpegLength));
    } else if (format == DZN_LOSSLESS || format == DZN_LOSSLESS_ALPHA) {
        zplash_parseZLIB(bitmap, format == DZN_LOSSLESS_ALPHA);
    }
    // A JPEG the decoder rejected still holds its encoded bytes, which the texture upload would
    // read as pixels: it becomes one transparent pixel instead.
    if (bitmap->format == DZN_JPEG || bitmap->format == DZN_JPEG_ALPHA) {
        bitmap->width = bitmap->height = 1;
        bitmap->raw = pixelBuffer(1, 1);
        bitmap->format = IMAGE_FORMAT_RGBA;
    }
    logBitmap(bitmap);
}

void zplash_buildJpegAlpha(imaget* bitmap, const unsigned char* stream, int length) {
    int count = bitmap->width * bitmap->height;
    auto* alpha = static_cast<unsigned char*>(interfaces.mem->malloc(count));
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<unsigned char*>(stream);
    z.avail_in = uInt(length);
    z.next_out = alpha;
    z.avail_out = uInt(count);
    int result = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    if (result == Z_OK || result == Z_STREAM_END)
        for (int i = 0; i < count; ++i) bitmap->raw[4 * i + 3] = alpha[i];
    interfaces.mem->freeLast();
}

// Pixel formats: DZN_PIXELS_MAPPED (index bytes, rows padded to 4), DZN_PIXELS_RGB16 (big-endian
// 5:6:5, rows padded to 2), DZN_PIXELS_ARGB32 (A, R, G, B). The padding columns are dropped.
void zplash_parseZLIB(imaget* bitmap, int hasAlpha) {
    const unsigned char* payload = bitmap->raw;
    int pixelFormat = payload[DZN_LOSSLESS_PIXELFORMAT];
    int width = payload[DZN_LOSSLESS_WIDTH] | payload[DZN_LOSSLESS_WIDTH + 1] << 8;
    int height = payload[DZN_LOSSLESS_HEIGHT] | payload[DZN_LOSSLESS_HEIGHT + 1] << 8;
    bitmap->width = width;
    bitmap->height = height;
    if (width == 640 && height == 480) {
        bitmap->width = bitmap->height = 1;
        bitmap->format = IMAGE_FORMAT_RGBA;
        bitmap->raw = interfaces.mem->temparea;
        interfaces.log->addLine("warning: skipping image!\n");
        return;
    }
    bool mapped = pixelFormat == DZN_PIXELS_MAPPED;
    int header = mapped ? 6 : 5;
    int entry = hasAlpha ? 4 : 3;
    int entries = mapped ? payload[DZN_LOSSLESS_ENTRIES] + 1 : 0;
    int depth = pixelFormat == DZN_PIXELS_MAPPED ? 1 : pixelFormat == DZN_PIXELS_RGB16 ? 2 : 4;
    int stride = pixelFormat == DZN_PIXELS_MAPPED  ? (width + 3) & ~3
                 : pixelFormat == DZN_PIXELS_RGB16 ? (width + 1) & ~1
                                                   : width;

    // Taken before the colour table is read, so a stream that fails anywhere leaves zero pixels
    // rather than the payload behind raw.
    unsigned char* pixels = pixelBuffer(width, height);
    bitmap->raw = pixels;

    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<unsigned char*>(payload + header);
    z.avail_in = uInt(bitmap->size - header - DZN_LOSSLESS_TRAILER);
    if (mapped) {
        std::memset(colorTable, 0, sizeof colorTable);
        z.next_out = colorTable;
        z.avail_out = uInt(entries * entry);
        if (inflate(&z, Z_SYNC_FLUSH) != Z_OK) {
            inflateEnd(&z);
            return;
        }
    }
    auto* data = static_cast<unsigned char*>(interfaces.mem->malloc(depth * stride * height));
    if (!data)
        error_fail(
            "(int)(data = (unsigned char *)interfaces.mem->malloc(depth*width*height)) (file bitmap(%d)) "
            "returned 0x%x\n",
            __LINE__, 0);
    z.next_out = data;
    z.avail_out = uInt(depth * stride * height);
    int result = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    if (result != Z_OK) return;

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* s = data + (y * stride + x) * depth;
            unsigned char* d = pixels + (y * width + x) * 4;
            if (pixelFormat == DZN_PIXELS_MAPPED) {
                const unsigned char* e = colorTable + s[0] * entry;
                if (hasAlpha)
                    d[0] = e[1], d[1] = e[2], d[2] = e[3], d[3] = e[0];
                else
                    d[0] = e[0], d[1] = e[1], d[2] = e[2], d[3] = 255;
            } else if (pixelFormat == DZN_PIXELS_RGB16) {
                // value = s0·256 + s1: red bits 15–11, green 10–5, blue 4–0; each widened by zero bits.
                d[0] = s[0] & 0xF8;
                d[1] = ((s[0] & 0x07) << 5) | ((s[1] >> 3) & 0x1C);
                d[2] = (s[1] & 0x1F) << 3;
                d[3] = 255;
            } else {
                d[0] = s[1], d[1] = s[2], d[2] = s[3], d[3] = s[0];
            }
        }
    bitmap->format = IMAGE_FORMAT_RGBA;
    interfaces.mem->freeLast();
}

void zplash_addBitmap(imaget* bitmap) {
    zplash_measureCover(bitmap);
    interfaces.renderer->AddTexture(bitmap, 0);
    zplash_bindCover(bitmap);
    bitmap->id = static_cast<intptr_t>(bitmap->texture);
}
