#include "image/resize.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>

namespace {

// Columns are handled in strips whose per-column data (source offset, fx) is computed once and
// reused on every row.
constexpr int STRIP = 128;

struct columnt {
    __m128i fx;      // fx in all 8 lanes
    __m128i fxSides; // [32767 - fx ×4, fx ×4]: the horizontal weights before the vertical split
};

// One destination pixel as 8 words: lanes 0-3 the p00·w00 + p01·w01 terms of R,G,B,A, lanes 4-7 the
// p10·w10 + p11·w11 terms; their sum is the pixel. Each term is the high half of (2·byte) × weight.
inline __m128i resizePixel(const unsigned char* p, ptrdiff_t rowBytes, const columnt& column, __m128i fy) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i w11 = _mm_slli_epi16(_mm_mulhi_epi16(column.fx, fy), 1);
    // [w01 ×4, w11 ×4] and [w00 ×4, w10 ×4].
    const __m128i lower = _mm_unpacklo_epi64(_mm_sub_epi16(fy, w11), w11);
    const __m128i upper = _mm_sub_epi16(column.fxSides, lower);
    __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + rowBytes)), zero);
    top = _mm_mulhi_epi16(_mm_add_epi16(top, top), upper);
    bottom = _mm_mulhi_epi16(_mm_add_epi16(bottom, bottom), lower);
    return _mm_add_epi16(top, bottom);
}

} // namespace

void asm_resize(const imaget* source, imaget* destination, int xStep, int yStep) {
    const ptrdiff_t rowBytes = static_cast<ptrdiff_t>(source->width) * 4;
    const ptrdiff_t outBytes = static_cast<ptrdiff_t>(destination->width) * 4;
    columnt columns[STRIP];
    ptrdiff_t offsets[STRIP];
    int x = 0;
    for (int first = 0; first < destination->width; first += STRIP) {
        const int count = destination->width - first < STRIP ? destination->width - first : STRIP;
        for (int i = 0; i < count; ++i, x += xStep) {
            const short fx = static_cast<short>(x & 0x7FFF), rest = static_cast<short>(32767 - fx);
            offsets[i] = static_cast<ptrdiff_t>(x >> 15) * 4;
            columns[i].fx = _mm_set1_epi16(fx);
            columns[i].fxSides = _mm_set_epi16(fx, fx, fx, fx, rest, rest, rest, rest);
        }
        unsigned char* outRow = destination->raw + static_cast<ptrdiff_t>(first) * 4;
        int y = 0;
        for (int r = 0; r < destination->height; ++r, y += yStep, outRow += outBytes) {
            const unsigned char* row = source->raw + (y >> 15) * rowBytes;
            const __m128i fy = _mm_set1_epi16(static_cast<short>(y & 0x7FFF));
            unsigned char* out = outRow;
            int i = 0;
            for (; i + 2 <= count; i += 2, out += 8) {
                const __m128i a = resizePixel(row + offsets[i], rowBytes, columns[i], fy);
                const __m128i b = resizePixel(row + offsets[i + 1], rowBytes, columns[i + 1], fy);
                const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(sum, sum));
            }
            if (i < count) {
                const __m128i a = resizePixel(row + offsets[i], rowBytes, columns[i], fy);
                const __m128i sum = _mm_add_epi16(a, _mm_unpackhi_epi64(a, a));
                const int pixel = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
                std::memcpy(out, &pixel, 4);
            }
        }
    }
}

#else

void asm_resize(const imaget* source, imaget* destination, int xStep, int yStep) {
    asm_resizeReference(source, destination, xStep, yStep);
}

#endif
