/*
 * Computes the bilinear resample in plain integer arithmetic, one output byte at a time, walking
 * the destination row by row while accumulated steps select the source pixels.
 */
#include "image/resize.h"

#include <cstddef>

// floor(2·byte·weight / 65536): the high half of a signed 16 × 16-bit product of (2·byte, weight).
static int highProduct(int byte, int weight) {
    // The shift must round down for negative products too: weight -1 with byte 200 gives -400 >>
    // 16 = -1, not 0.
    return (2 * byte * weight) >> 16;
}

void asm_resizeReference(const imaget* source, imaget* destination, int xStep, int yStep) {
    const unsigned char* from = source->raw;
    // Written while the source is still being read, so an enlargement needs separate buffers.
    unsigned char* out = destination->raw;
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(source->width) * 4;
    int y = 0;
    for (int r = 0; r < destination->height; ++r, y += yStep) {
        const int sy = y >> 15, fy = y & 0x7FFF;
        int x = 0;
        for (int c = 0; c < destination->width; ++c, x += xStep) {
            const int sx = x >> 15, fx = x & 0x7FFF;
            // Halving before doubling keeps w11 even; fx = fy = 16384 gives 8192, leaving 8192,
            // 8192 and 8191 for w10, w01 and w00.
            const int w11 = 2 * ((fx * fy) >> 16);
            const int w10 = fx - w11;
            const int w01 = fy - w11;
            const int w00 = (32767 - fx) - w01;
            const unsigned char* p00 = from + sy * rowBytes + static_cast<ptrdiff_t>(sx) * 4;
            const unsigned char* p10 = p00 + 4;
            const unsigned char* p01 = p00 + rowBytes;
            const unsigned char* p11 = p01 + 4;
            for (int b = 0; b < 4; ++b) {
                // 16-bit lane adds, then unsigned saturation to a byte.
                const int16_t sum = static_cast<int16_t>(highProduct(p00[b], w00) + highProduct(p10[b], w10) +
                                                         highProduct(p01[b], w01) + highProduct(p11[b], w11));
                *out++ = static_cast<unsigned char>(sum < 0 ? 0 : sum > 255 ? 255 : sum);
            }
        }
    }
}
