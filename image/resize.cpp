#include "image/resize.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace {

// One destination pixel as 8 words: lanes 0-3 the p00·w00 + p01·w01 terms of R,G,B,A, lanes 4-7 the
// p10·w10 + p11·w11 terms; their sum is the pixel. Each term is the high half of (2·byte) × weight.
inline __m128i resizePixel(const unsigned char* row, ptrdiff_t rowBytes, int x, __m128i fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i leftLanes = _mm_set_epi16(0, 0, 0, 0, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF);
    const int fx = x & 0x7FFF;
    const unsigned char* p = row + static_cast<ptrdiff_t>(x >> 15) * 4;
    const __m128i fxAll = _mm_set1_epi16(static_cast<short>(fx));
    const __m128i w11 = _mm_slli_epi16(_mm_mulhi_epi16(fxAll, fy), 1);
    // [w01 ×4, w11 ×4] and [w00 ×4, w10 ×4]; 32767 - fx = fx ^ 0x7FFF for 0 <= fx <= 32767.
    const __m128i lower = _mm_unpacklo_epi64(_mm_sub_epi16(fy, w11), w11);
    const __m128i upper = _mm_sub_epi16(_mm_xor_si128(fxAll, leftLanes), lower);
    __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + rowBytes)), zero);
    top = _mm_mulhi_epi16(_mm_add_epi16(top, top), upper);
    bottom = _mm_mulhi_epi16(_mm_add_epi16(bottom, bottom), lower);
    return _mm_add_epi16(top, bottom);
}

} // namespace

void asm_resize(const imaget* source, imaget* destination, int xStep, int yStep) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(source->width) * 4;
    const int width = destination->width;
    unsigned char* out = destination->raw;
    int y = 0;
    for (int r = 0; r < destination->height; ++r, y += yStep) {
        const unsigned char* row = source->raw + (y >> 15) * rowBytes;
        const __m128i fy = _mm_set1_epi16(static_cast<short>(y & 0x7FFF));
        int x = 0, c = 0;
        for (; c + 2 <= width; c += 2, out += 8) {
            const __m128i a = resizePixel(row, rowBytes, x, fy);
            const __m128i b = resizePixel(row, rowBytes, x + xStep, fy);
            x += 2 * xStep;
            const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(sum, sum));
        }
        if (c < width) {
            const __m128i a = resizePixel(row, rowBytes, x, fy);
            const __m128i sum = _mm_add_epi16(a, _mm_unpackhi_epi64(a, a));
            const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
            std::memcpy(out, &pixel, 4);
            out += 4;
        }
    }
}

#else

void asm_resize(const imaget* source, imaget* destination, int xStep, int yStep) {
    asm_resizeReference(source, destination, xStep, yStep);
}

#endif
