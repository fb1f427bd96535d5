// The image system: the one record by which every picture travels to the renderer, the pixel
// operations on it, the power-of-two adjustment with its fixed-point resampler, and the JPEG and TGA
// loaders.
//
// Pixels are 32 bits, row-major, `width` per row with no padding, row 0 first. Bytes in memory are
// R, G, B, A (little-endian word 0xAABBGGRR) unless `format` has IMAGE_FORMAT_BGRA; alpha 255 is
// opaque. Pixel buffers come from the memory pool and are never freed one by one. Decoders size them
// for the in-place power-of-two adjustment: W × H × 4 bytes where W = check2n(width), or width itself
// when that is 0 (already a power of two), H likewise; JPEG and lossless DZN buffers add one spare row
// ((H + 1) × W × 4) that the resampler reads below the last row.
//
// Lifecycle: the table is bound by getInterfaces; the operations need the memory pool, the loaders
// also the file system and (JPEG) the OS heap. Threading: main thread only — the JPEG decoder state is
// module storage, and the loaders and the resampler overwrite the shared temporary area.
#pragma once

#include <cstdint>

// `format` after decoding: pixel byte order.
#define IMAGE_FORMAT_RGBA 0
#define IMAGE_FORMAT_BGRA 0x2000 // bytes B, G, R, A (video frames)

// The largest texture side; check2n reports anything longer.
#define IMAGE_MAX_SIDE 1024

struct imaget {
    intptr_t id;        // DZN bitmap identifier; replaced by the texture handle once the texture exists
    uint32_t format;    // before decoding: DZN payload encoding (2 to 5); after: 0 or IMAGE_FORMAT_BGRA
    int32_t width;      // pixels
    int32_t height;     // pixels
    uintptr_t texture;  // renderer handle written by AddTexture (a GL name or a device texture pointer)
    int32_t size;       // encoded bytes at raw before decoding; meaningless after
    unsigned char* raw; // encoded bytes before decoding, pixels after
};

struct image_interfacet {
    // Loads a picture by file name: the character after the first '.' picks the loader ('J'/'j' JPEG,
    // 'T'/'t' TGA); any other (or no '.') leaves the record as it was.
    void (*loadImage)(const char* name, imaget* image);
    // Decodes the `size` JPEG bytes at `raw` into new pool pixels (R,G,B,255; grey Y as Y,Y,Y,255) and
    // sets raw, width, height, format 0. A 640 × 480 picture is skipped: 1 × 1, raw = temparea. A broken
    // stream returns silently: before the pixels exist the record is untouched, later the unread rows
    // stay zero. A side above 1024 on a picture too large for the resampler is reported and not
    // decoded. The encoded bytes are not freed (a FF D9 FF D8 opening is rewritten to FF D8 FF D9).
    void (*parseJPEG)(imaget* image);
    // Loads the file into the temporary area (raw = temparea, size = its length; 0 is reported) and
    // decodes it with parseJPEG.
    void (*loadJPEG)(const char* name, imaget* image);
    // Loads an uncompressed true-colour TGA (24 bits: alpha 255; 32 bits: alpha kept), stored row order
    // kept, pixels R,G,B,A, format 0. Anything else is reported (non-fatal, naming the file) and leaves
    // the record empty: width, height, size 0, raw null.
    void (*loadTGA)(const char* name, imaget* image);
    // Sets the alpha byte of every pixel to the low 8 bits of alpha (-1 gives 255).
    void (*addAlpha)(imaget* image, int alpha);
    // Exchanges bytes 0 and 2 of every pixel: R,G,B,A <-> B,G,R,A. The format word is not changed.
    void (*swapColors)(imaget* image);
    // XORs every pixel with 0x00FFFFFF: colours inverted, alpha kept.
    void (*invertColors)(imaget* image);
    // Bilinear resample in place to newWidth × newHeight (0 keeps that side); raw must hold the new
    // size and, for the old size, one spare row below the pixels. Overwrites the temporary area; a
    // source that does not fit there is reported and left as it is. An empty record is left alone.
    // A byte v >= 1 that lands exactly on a source pixel comes out as v - 1 (weights sum to 32767).
    void (*resample)(imaget* image, int newWidth, int newHeight);
    // Resamples to the next power-of-two sides (none if both are already); a side above 1024 is
    // reported (non-fatal) and clamped to 1024.
    void (*adjustTo2n)(imaget* image);
};

const image_interfacet* image_getInterface();

// The next power of two for a side: 0 when n already is one (1 … 1024), the next larger entry
// otherwise (n <= 0 gives 1), -1 when n > 1024.
int check2n(int n);
