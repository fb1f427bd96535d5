// Span drawers. Colour arithmetic is 8-bit integer throughout and the same in both drawers:
//   bilinear: per channel, c = (top·(256 − fy) + bottom·fy) >> 8 down each column pair, then
//             (left·(256 − fx) + right·fx) >> 8, with fx, fy the 8-bit texel fractions;
//   modulate: a·b / 255 ≈ (a · (b + b >> 7)) >> 8 (exact for b = 0 and 255);
//   blend:    x / 255 ≈ (x + 128 + ((x + 128) >> 8)) >> 8, exact for x ≤ 65535 after rounding.
#include "platform/d3d8/d3d8_span.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace d3d8 {

// Shades one horizontal run of triangle pixels into the target's colour row and, in the general
// drawer, its depth row. span_choose looks at the triangle and the state and returns either
// span_general, which sends each pixel through shadePixel, or a spanFast instance built for one
// blend kind, addressing mode and modulation flag. spanFast splits the run with insideSteps:
// pairFast takes pixels two at a time where their texels need no addressing, and pixelFast takes
// the rest. Nothing is kept between calls, and neither drawer clips, so the caller must pass rows
// and columns that lie inside the target.
static inline int div255(int x) {
    x += 128;
    // The second term corrects the division by 256: 255 · 255 = 65025 becomes 65153, adding 254
    // gives 65407, and the shift yields 255.
    return (x + (x >> 8)) >> 8;
}

// Adding b >> 7 turns 255 into 256, so a full factor returns a unchanged. The result is truncated:
// 200 by 128 is 200 · 129 >> 8 = 100.
static inline int modulate(int a, int b) {
    return (a * (b + (b >> 7))) >> 8;
}

static inline int channel(uint32_t pixel, int shift) {
    return int(pixel >> shift & 0xff);
}

// Texel coordinate (texels, minus half a texel) to 16.16 fixed point, kept within ±2^40 so that
// stepping cannot overflow and nothing out of range is converted.
static inline int64_t fixed16(float texels) {
    // Taking off half a texel puts texel centres on whole numbers: 2.5 becomes 2.0, texel 2 with
    // fraction 0. The floor keeps this right below zero: 0.25 becomes −16384, which splits into
    // index −1 and an 8-bit fraction of 192.
    double v = std::floor((double(texels) - 0.5) * 65536.0);
    return int64_t(std::clamp(v, -1099511627776.0, 1099511627776.0));
}

// A step is a difference, so it has no half-texel offset. The limit is 65536 texels per pixel;
// from a start within ±2^40, even 65536 such steps stay below 2^49.
static inline int64_t step16(float texelsPerPixel) {
    return int64_t(std::clamp(std::round(double(texelsPerPixel) * 65536.0), -4294967296.0, 4294967296.0));
}

// The clamp comes before the conversion because turning a negative float into an unsigned integer
// is undefined. A larger z gives a larger or equal integer, so compare can work on the results.
static inline uint32_t depth24(float z) {
    z = std::clamp(z, 0.0f, 1.0f);
    return uint32_t(z * 16777215.0f + 0.5f);
}

// The incoming depth or alpha is value; the stored depth or the alpha reference is the right-hand
// operand. D3DCMP_ALWAYS falls to the default and passes.
static bool compare(DWORD func, uint32_t value, uint32_t reference) {
    switch (func) {
    case D3DCMP_NEVER:
        return false;
    case D3DCMP_LESS:
        return value < reference;
    case D3DCMP_EQUAL:
        return value == reference;
    case D3DCMP_LESSEQUAL:
        return value <= reference;
    case D3DCMP_GREATER:
        return value > reference;
    case D3DCMP_NOTEQUAL:
        return value != reference;
    case D3DCMP_GREATEREQUAL:
        return value >= reference;
    default:
        return true;
    }
}

// The remainder takes the sign of i, so −1 with size 8 gives −1 and needs the added 8 to become 7.
// This works for sizes that are not powers of two, but size must not be 0.
static inline int wrapIndex(int i, int size) {
    i %= size;
    return i < 0 ? i + size : i;
}

// Every mode other than wrap clamps. With size 4, index 5 becomes 1 when wrapped and 3 when
// clamped.
static inline int address(int i, int size, DWORD mode) {
    return mode == D3DTADDRESS_WRAP ? wrapIndex(i, size) : std::clamp(i, 0, size - 1);
}

// s, t: texel coordinates minus half a texel, 16.16 fixed point.
static uint32_t sampleLinear(const levelt& l, int64_t s, int64_t t, DWORD addressU, DWORD addressV) {
    int iu = int(s >> 16), iv = int(t >> 16);
    int fx = int(s >> 8 & 0xff), fy = int(t >> 8 & 0xff);
    // Each neighbour is addressed by itself, so at the right edge of a width of 4, texel 3 is
    // mixed with texel 0 when wrapping and with itself when clamping.
    int x0 = address(iu, l.width, addressU), x1 = address(iu + 1, l.width, addressU);
    int y0 = address(iv, l.height, addressV), y1 = address(iv + 1, l.height, addressV);
    const uint32_t* top = l.pixels + size_t(y0) * l.pitch;
    const uint32_t* bottom = l.pixels + size_t(y1) * l.pitch;
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Columns are mixed before rows, and each pass truncates, so swapping the passes could
        // change the result; the vector code keeps this order. Example: top 100, bottom 200, fy 64
        // gives (19200 + 12800) >> 8 = 125.
        int left = (channel(top[x0], shift) * (256 - fy) + channel(bottom[x0], shift) * fy) >> 8;
        int right = (channel(top[x1], shift) * (256 - fy) + channel(bottom[x1], shift) * fy) >> 8;
        result |= uint32_t((left * (256 - fx) + right * fx) >> 8) << shift;
    }
    return result;
}

// The added 0.5 cancels the half texel that fixed16 takes off, so the shift gives the texel
// containing the point: 2.75 selects texel 2, not 3.
static uint32_t samplePoint(const levelt& l, float u, float v, DWORD addressU, DWORD addressV) {
    int x = address(int(fixed16(u * float(l.width) + 0.5f) >> 16), l.width, addressU);
    int y = address(int(fixed16(v * float(l.height) + 0.5f) >> 16), l.height, addressV);
    return l.pixels[size_t(y) * l.pitch + x];
}

// The value a stage argument selects, as 0xAARRGGBB.
static inline uint32_t argument(DWORD arg, uint32_t texel, uint32_t diffuse, uint32_t factor) {
    // The mask keeps only the source selector; modifier bits above it have no effect here.
    switch (arg & 0xf) {
    case D3DTA_TEXTURE:
        return texel;
    case D3DTA_TFACTOR:
        return factor;
    default:
        return diffuse; // D3DTA_DIFFUSE, and D3DTA_CURRENT at stage 0
    }
}

// One channel (shift) of a stage operation.
static inline int operate(DWORD op, DWORD arg1, DWORD arg2, int shift, uint32_t texel, uint32_t diffuse,
                          uint32_t factor) {
    switch (op) {
    case D3DTOP_SELECTARG1:
        return channel(argument(arg1, texel, diffuse, factor), shift);
    case D3DTOP_SELECTARG2:
        return channel(argument(arg2, texel, diffuse, factor), shift);
    // The order of the arguments matters, because modulate adjusts only its second factor: 100 by
    // 255 gives 100, but 255 by 100 gives 99.
    case D3DTOP_MODULATE:
        return modulate(channel(argument(arg1, texel, diffuse, factor), shift),
                        channel(argument(arg2, texel, diffuse, factor), shift));
    default:
        return channel(diffuse, shift); // disabled: the stage passes the diffuse colour on
    }
}

blendkindt span_blendKind(const drawstatet& s) {
    if (!s.blend) return BLEND_NONE;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.dstBlend == D3DBLEND_INVSRCALPHA) return BLEND_OVER;
    if (s.srcBlend == D3DBLEND_ONE && s.dstBlend == D3DBLEND_INVSRCALPHA) return BLEND_PREMULTIPLIED;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.dstBlend == D3DBLEND_ONE) return BLEND_ADD;
    // Source times one plus destination times zero is a plain overwrite, so it shares the path of
    // disabled blending and the destination need not be read.
    if (s.srcBlend == D3DBLEND_ONE && s.dstBlend == D3DBLEND_ZERO) return BLEND_NONE;
    return BLEND_GENERIC;
}

// Factors are weights from 0 to 255 and depend on nothing but the source alpha, so one value
// serves all four channels.
static inline int blendFactor(DWORD factor, int alpha) {
    switch (factor) {
    case D3DBLEND_ZERO:
        return 0;
    case D3DBLEND_SRCALPHA:
        return alpha;
    case D3DBLEND_INVSRCALPHA:
        return 255 - alpha;
    default:
        return 255; // D3DBLEND_ONE
    }
}

// Alpha is blended by the same equation as the colours, with the source alpha taken before any
// channel is written.
static uint32_t blendPixel(blendkindt kind, const drawstatet& s, uint32_t source, uint32_t destination) {
    int alpha = channel(source, 24);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int src = channel(source, shift), dst = channel(destination, shift), out;
        switch (kind) {
        case BLEND_NONE:
            out = src;
            break;
        case BLEND_OVER:
            // Both products are summed before the single division. The weights add up to 255, so
            // the sum is at most 65025 and needs no cap. Source 200, destination 100, alpha 128:
            // 38300 becomes 150.
            out = div255(src * alpha + dst * (255 - alpha));
            break;
        case BLEND_PREMULTIPLIED:
            // The cap is needed because a source colour may exceed its alpha: source 200 with
            // alpha 100 over 255 gives 200 + 155, stored as 255.
            out = std::min(255, src + div255(dst * (255 - alpha)));
            break;
        case BLEND_ADD:
            out = std::min(255, div255(src * alpha) + dst);
            break;
        default:
            // Here each product is rounded by itself, so a result can differ by one from a kind
            // that divides the sum once.
            out = std::min(255, div255(src * blendFactor(s.srcBlend, alpha)) +
                                    div255(dst * blendFactor(s.dstBlend, alpha)));
        }
        result |= uint32_t(out) << shift;
    }
    return result;
}

static inline int toByte(float c) {
    return int(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// One pixel of the general drawer; a holds the attributes at this pixel.
static inline void shadePixel(const trianglet& t, const drawstatet& s, blendkindt kind, const levelt* level,
                              DWORD filter, const float* a, uint32_t* colourOut, uint32_t* depthOut) {
    uint32_t z = depth24(a[ATTR_Z]);
    // A null depthOut turns off both the depth test and the depth write. Testing first spares
    // rejected pixels the sampling and blending.
    if (depthOut && s.zTest && !compare(s.zFunc, z, *depthOut)) return;
    // Without the affine flag, colours and texture coordinates were interpolated in a form divided
    // by w, with its reciprocal in ATTR_W; multiplying by w restores them. Depth is used as
    // interpolated.
    float w = t.affine ? 1.0f : 1.0f / a[ATTR_W];
    // A constant colour is read straight from a0 and must not be scaled by w, hence the separate
    // factor cw.
    const float* c = t.constantColour ? t.a0 : a;
    float cw = t.constantColour ? 1.0f : w;
    uint32_t diffuse = uint32_t(toByte(c[ATTR_A] * cw)) << 24 | toByte(c[ATTR_R] * cw) << 16 |
                       toByte(c[ATTR_R + 1] * cw) << 8 | toByte(c[ATTR_R + 2] * cw);
    // With no texture level the texel is opaque white, so a stage that selects the texture yields
    // 255 in each channel.
    uint32_t texel = 0xffffffffu;
    if (level) {
        float u = a[ATTR_U] * w, v = a[ATTR_V] * w;
        if (filter == D3DTEXF_LINEAR)
            texel = sampleLinear(*level, fixed16(u * float(level->width)), fixed16(v * float(level->height)),
                                 s.addressU, s.addressV);
        else
            texel = samplePoint(*level, u, v, s.addressU, s.addressV);
    }
    uint32_t colour =
        uint32_t(operate(s.alphaOp, s.alphaArg1, s.alphaArg2, 24, texel, diffuse, s.textureFactor)) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        colour |=
            uint32_t(operate(s.colorOp, s.colorArg1, s.colorArg2, shift, texel, diffuse, s.textureFactor))
            << shift;
    // The test uses the alpha from the stage, before blending. Returning here leaves depth as well
    // as colour untouched, so cut-out pixels do not hide what is drawn behind them later.
    if (s.alphaTest && !compare(s.alphaFunc, colour >> 24, s.alphaRef & 0xff)) return;
    *colourOut = blendPixel(kind, s, colour, *colourOut);
    // The depth write depends on zWrite alone; it also happens when zTest is off.
    if (depthOut && s.zWrite) *depthOut = z;
}

void span_general(const trianglet& t, const drawstatet& s, const targett& target, int y, int x0, int x1) {
    float fx = float(x0) - t.x0, fy = float(y) - t.y0;
    float a[ATTRS];
    // a0 holds the attributes at (t.x0, t.y0); the gradients carry them to the first pixel, and
    // the loop below then adds dadx once per column.
    for (int i = 0; i < ATTRS; i++) a[i] = t.a0[i] + t.dadx[i] * fx + t.dady[i] * fy;
    uint32_t* row = target.colour + size_t(y) * target.pitch;
    // The depth rows use the colour pitch, so both buffers must have the same row layout.
    uint32_t* depthRow = target.depth ? target.depth + size_t(y) * target.pitch : nullptr;
    blendkindt kind = span_blendKind(s);
    // The level is limited to the last one present. With zero levels the pointer stays null, which
    // shadePixel takes as no texture.
    const levelt* level = s.textureLevels ? &s.levels[std::min(t.level, s.textureLevels - 1)] : nullptr;
    DWORD filter = t.magnified ? s.magFilter : s.minFilter;
    for (int x = x0; x <= x1; x++) {
        shadePixel(t, s, kind, level, filter, a, row + x, depthRow ? depthRow + x : nullptr);
        for (int i = 0; i < ATTRS; i++) a[i] += t.dadx[i];
    }
}

// The vector drawer: affine texture coordinates stepped in 16.16 fixed point, bilinear filtering,
// a constant modulation colour, no depth, no alpha test, one of the four blend kinds. Pixels whose
// four texels lie inside the texture go two at a time; the others (the addressing mode decides
// their texels) one at a time.
struct fastt {
    const uint32_t* pixels;
    // The two masks serve both addressing modes: as bit masks when wrapping, which needs
    // power-of-two sizes, and as the largest valid index when clamping.
    int pitch, wmask, hmask; // wmask, hmask: width − 1, height − 1
    __m128i colour;          // modulation per channel, b + b >> 7 in 16-bit lanes, both halves
    bool opaqueStaysOpaque;  // the alpha modulation keeps 255 at 255
};

// The lanes are unsigned: the largest input, 65025, grows to 65407 and still fits in 16 bits. An
// arithmetic shift would treat lanes above 32767 as negative.
static inline __m128i divide255(__m128i v) {
    v = _mm_add_epi16(v, _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

// src and dst: two pixels in 16-bit lanes (B, G, R, A each); the blended pixels.
template <blendkindt KIND> static inline __m128i blendTwo(__m128i src, __m128i dst) {
    if (KIND == BLEND_NONE) return src;
    // Selector 0xff copies lane 3, the alpha, over all four lanes of its own pixel, so the two
    // pixels keep separate alphas.
    __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff);
    __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    if (KIND == BLEND_OVER)
        return divide255(_mm_add_epi16(_mm_mullo_epi16(src, alpha), _mm_mullo_epi16(dst, inverse)));
    // This addition saturates at 65535, not at 255. Sums up to 510 leave here as they are, and the
    // cap to 255 comes from the caller's _mm_packus_epi16.
    if (KIND == BLEND_PREMULTIPLIED) return _mm_adds_epu16(src, divide255(_mm_mullo_epi16(dst, inverse)));
    return _mm_adds_epu16(divide255(_mm_mullo_epi16(src, alpha)), dst);
}

// Whether four texels (or eight) leave the destination as it is.
template <blendkindt KIND> static inline bool leavesDestination(uint32_t any) {
    // The argument is the OR of the texels, so a zero alpha byte means each of them has alpha 0,
    // and filtering and modulation keep it 0. Premultiplied colour is added whatever its alpha, so
    // there the whole value must be zero.
    if (KIND == BLEND_OVER || KIND == BLEND_ADD) return (any >> 24) == 0;
    if (KIND == BLEND_PREMULTIPLIED) return any == 0;
    return false;
}

template <blendkindt KIND, bool WRAP, bool MODULATE>
static inline void pixelFast(const fastt& f, int64_t su, int64_t sv, uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    int iu = int(su >> 16), iv = int(sv >> 16);
    int ax, bx, ay, by;
    if (WRAP) {
        // For a power-of-two size the mask also wraps negative indices: −1 & 7 = 7.
        ax = iu & f.wmask, bx = (iu + 1) & f.wmask, ay = iv & f.hmask, by = (iv + 1) & f.hmask;
    } else {
        ax = std::clamp(iu, 0, f.wmask), bx = std::clamp(iu + 1, 0, f.wmask);
        ay = std::clamp(iv, 0, f.hmask), by = std::clamp(iv + 1, 0, f.hmask);
    }
    const uint32_t* top = f.pixels + size_t(ay) * f.pitch;
    const uint32_t* bottom = f.pixels + size_t(by) * f.pitch;
    uint32_t p00 = top[ax], p10 = top[bx], p01 = bottom[ax], p11 = bottom[bx];
    // Leaving before the filter arithmetic makes fully transparent areas cheap, and the
    // destination is not even read.
    if (leavesDestination<KIND>(p00 | p10 | p01 | p11)) return;
    int fx = int(su >> 8 & 0xff), fy = int(sv >> 8 & 0xff);
    __m128i a =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p10))), zero);
    __m128i b =
        _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p01)), _mm_cvtsi32_si128(int(p11))), zero);
    // The low half now holds the left column and the high half the right one. The weights add up
    // to 256, so a lane reaches at most 255 · 256 = 65280 and does not overflow.
    __m128i column = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(short(256 - fy))),
                                                  _mm_mullo_epi16(b, _mm_set1_epi16(short(fy)))),
                                    8);
    __m128i weights = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fx)), _mm_set1_epi16(short(fx)));
    __m128i product = _mm_mullo_epi16(column, weights);
    // Shifting the product down by 8 bytes adds the right column to the left one. Only the low
    // four lanes are the pixel; the upper half is ignored when the result is stored.
    __m128i src = _mm_srli_epi16(_mm_add_epi16(product, _mm_srli_si128(product, 8)), 8);
    if (MODULATE) src = _mm_srli_epi16(_mm_mullo_epi16(src, f.colour), 8);
    __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(*out)), zero);
    __m128i result = blendTwo<KIND>(src, dst);
    *out = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(result, result)));
}

// Two neighbouring pixels whose texels (iu, iv) … (iu + 1, iv + 1) are all inside the texture.
template <blendkindt KIND, bool MODULATE>
static inline void pairFast(const fastt& f, int64_t su, int64_t sv, int64_t du, int64_t dv, uint32_t* out) {
    const __m128i zero = _mm_setzero_si128();
    int64_t su1 = su + du, sv1 = sv + dv;
    // No addressing is applied, so the caller must keep both pixels' indices within 0 … width − 2
    // and 0 … height − 2. Each load reads two adjacent texels, and the lower row is read one pitch
    // further on.
    const uint32_t* t0 = f.pixels + size_t(sv >> 16) * f.pitch + (su >> 16);
    const uint32_t* t1 = f.pixels + size_t(sv1 >> 16) * f.pitch + (su1 >> 16);
    // [p00 p10] of each pixel, then [p01 p11].
    __m128i top = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0)),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t1)));
    __m128i bottom = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t0 + f.pitch)),
                                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t1 + f.pitch)));
    __m128i any = _mm_or_si128(top, bottom);
    if (KIND == BLEND_OVER || KIND == BLEND_ADD) {
        // Mask 0x8888 picks the alpha byte of each of the four OR-ed texels. The pair is skipped
        // only when both pixels would leave the destination as it is.
        if ((_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) & 0x8888) == 0x8888) return;
    } else if (KIND == BLEND_PREMULTIPLIED) {
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xffff) return;
    }
    int fy0 = int(sv >> 8 & 0xff), fy1 = int(sv1 >> 8 & 0xff);
    int fx0 = int(su >> 8 & 0xff), fx1 = int(su1 >> 8 & 0xff);
    __m128i wy0 = _mm_set1_epi16(short(fy0)), wy1 = _mm_set1_epi16(short(fy1));
    __m128i k256 = _mm_set1_epi16(256);
    __m128i col0 =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(top, zero), _mm_sub_epi16(k256, wy0)),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(bottom, zero), wy0)),
                       8);
    __m128i col1 =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(top, zero), _mm_sub_epi16(k256, wy1)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(bottom, zero), wy1)),
                       8);
    // The halves are regrouped from columns per pixel to pixels per column, so one multiplication
    // by wx weights both pixels, each with its own fx.
    __m128i left = _mm_unpacklo_epi64(col0, col1), right = _mm_unpackhi_epi64(col0, col1);
    __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(fx0)), _mm_set1_epi16(short(fx1)));
    __m128i src = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(left, _mm_sub_epi16(k256, wx)), _mm_mullo_epi16(right, wx)), 8);
    if (MODULATE) src = _mm_srli_epi16(_mm_mullo_epi16(src, f.colour), 8);
    __m128i result;
    // The AND has an alpha byte of 255 only where both the top and the bottom texel are opaque. If
    // all four bytes are 255, the filtered alpha is 255 too, and over or premultiplied blending
    // reduces to the source, so the destination load is skipped.
    __m128i all = _mm_and_si128(top, bottom);
    if (KIND == BLEND_NONE ||
        ((KIND == BLEND_OVER || KIND == BLEND_PREMULTIPLIED) && f.opaqueStaysOpaque &&
         (_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) & 0x8888) == 0x8888))
        result = src;
    else
        result = blendTwo<KIND>(
            src, _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(out)), zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(result, result));
}

// Steps k ≥ 0 for which 0 ≤ (s + k·d) >> 16 ≤ limit, as [*first, *last] within [0, n − 1].
static void insideSteps(int64_t s, int64_t d, int64_t limit, int n, int* first, int* last) {
    int64_t lo = 0, hi = n - 1;
    int64_t top = ((limit + 1) << 16) - 1; // largest s inside
    if (d == 0) {
        if (s < 0 || s > top) hi = -1;
    } else if (d > 0) {
        // Rounds up to the first step at or above zero: s = −100000 with d = 65536 gives 165535 /
        // 65536 = 2, and step 2 is at 31072 while step 1 is still negative.
        lo = std::max(lo, s >= 0 ? 0 : (-s + d - 1) / d);
        hi = std::min(hi, s > top ? -1 : (top - s) / d);
    } else {
        // With a negative step the roles swap: the upper bound decides where the range starts and
        // zero decides where it ends.
        lo = std::max(lo, s <= top ? 0 : (s - top - d - 1) / -d);
        hi = std::min(hi, s < 0 ? -1 : s / -d);
    }
    *first = int(lo);
    *last = int(hi);
}

template <blendkindt KIND, bool WRAP, bool MODULATE>
static void spanFast(const trianglet& t, const drawstatet& s, const targett& target, int y, int x0, int x1) {
    const levelt& l = s.levels[std::min(t.level, s.textureLevels - 1)];
    float fx = float(x0) - t.x0, fy = float(y) - t.y0;
    float u = t.a0[ATTR_U] + t.dadx[ATTR_U] * fx + t.dady[ATTR_U] * fy;
    float v = t.a0[ATTR_V] + t.dadx[ATTR_V] * fx + t.dady[ATTR_V] * fy;
    // Texture coordinates are used without a division by w, which holds only for affine triangles;
    // span_choose checks that first.
    int64_t su = fixed16(u * float(l.width)), sv = fixed16(v * float(l.height));
    int64_t du = step16(t.dadx[ATTR_U] * float(l.width)), dv = step16(t.dadx[ATTR_V] * float(l.height));
    fastt f{l.pixels, l.pitch, l.width - 1, l.height - 1, _mm_setzero_si128(), true};
    if (MODULATE) {
        int c[4];
        // Lanes run blue, green, red while the attributes start at red, hence ATTR_R + 2 − i. A
        // channel group whose operation is not a modulation keeps 255, so its texel passes
        // unchanged.
        for (int i = 0; i < 3; i++) {
            int b = 255;
            if (s.colorOp == D3DTOP_MODULATE)
                b = (s.colorArg2 & 0xf) == D3DTA_TFACTOR ? channel(s.textureFactor, 8 * i)
                                                         : toByte(t.a0[ATTR_R + 2 - i]);
            c[i] = b + (b >> 7);
        }
        int b = 255;
        if (s.alphaOp == D3DTOP_MODULATE)
            b = (s.alphaArg2 & 0xf) == D3DTA_TFACTOR ? channel(s.textureFactor, 24) : toByte(t.a0[ATTR_A]);
        c[3] = b + (b >> 7);
        // Any alpha constant below 255 makes opaque texels translucent, so pairFast must then
        // blend instead of copying.
        f.opaqueStaysOpaque = b == 255;
        f.colour = _mm_setr_epi16(short(c[0]), short(c[1]), short(c[2]), short(c[3]), short(c[0]),
                                  short(c[1]), short(c[2]), short(c[3]));
    }
    uint32_t* row = target.colour + size_t(y) * target.pitch;
    int n = x1 - x0 + 1;
    // The steps whose texel pairs need no addressing: iu in 0 … width − 2, iv in 0 … height − 2.
    int firstU, lastU, firstV, lastV;
    // A texture one texel wide gives a limit of −1 and so an empty range; every pixel then goes
    // through pixelFast.
    insideSteps(su, du, l.width - 2, n, &firstU, &lastU);
    insideSteps(sv, dv, l.height - 2, n, &firstV, &lastV);
    int first = std::max(firstU, firstV), last = std::min(lastU, lastV);
    // Moving first to n makes the leading loop draw the whole run and leaves nothing for the other
    // two.
    if (first > last) first = n, last = n - 1;
    int k = 0;
    for (; k < first; k++) pixelFast<KIND, WRAP, MODULATE>(f, su + k * du, sv + k * dv, row + x0 + k);
    // Positions are computed as su + k · du, so the three loops agree wherever they hand over.
    // With n = 10, first = 2, last = 8, pixels 0 and 1 go singly, 2 to 7 in pairs, and 8 and 9
    // singly.
    for (; k + 1 <= last; k += 2) pairFast<KIND, MODULATE>(f, su + k * du, sv + k * dv, du, dv, row + x0 + k);
    for (; k < n; k++) pixelFast<KIND, WRAP, MODULATE>(f, su + k * du, sv + k * dv, row + x0 + k);
}

// Turns run-time flags into template arguments, so the inner loops carry no tests for them. With
// the four blend kinds this makes 16 instances.
template <blendkindt KIND, bool WRAP> static spanfnt pickModulate(bool modulate) {
    return modulate ? spanFast<KIND, WRAP, true> : spanFast<KIND, WRAP, false>;
}

template <blendkindt KIND> static spanfnt pickWrap(bool wrap, bool modulate) {
    return wrap ? pickModulate<KIND, true>(modulate) : pickModulate<KIND, false>(modulate);
}

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 = 0, but 6 & 5 = 4.
static bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Whether the stage computes texel · constant for colour and alpha, and whether that constant is
// anything but white.
static bool constantModulation(const trianglet& t, const drawstatet& s, bool* modulate) {
    // Diffuse and current count as constants only because span_choose has already required
    // t.constantColour; calling this without that check would accept interpolated colours.
    auto constantArg = [&](DWORD arg) {
        arg &= 0xf;
        return arg == D3DTA_TFACTOR || arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT;
    };
    auto fits = [&](DWORD op, DWORD arg1, DWORD arg2) {
        if (op == D3DTOP_SELECTARG1) return (arg1 & 0xf) == D3DTA_TEXTURE;
        // The texture must be the first argument, since modulate does not give the same result
        // with its factors swapped and spanFast applies the constant as the second.
        return op == D3DTOP_MODULATE && (arg1 & 0xf) == D3DTA_TEXTURE && constantArg(arg2);
    };
    if (!fits(s.colorOp, s.colorArg1, s.colorArg2) || !fits(s.alphaOp, s.alphaArg1, s.alphaArg2))
        return false;
    // The constant is tested after conversion to bytes, so a value that rounds to 255 counts as
    // white. For the factor, attribute ATTR_R maps to shift 16, the next to 8 and the last to 0.
    auto white = [&](DWORD op, DWORD arg, int first, int count) {
        if (op == D3DTOP_SELECTARG1) return true;
        for (int i = first; i < first + count; i++) {
            int value = (arg & 0xf) == D3DTA_TFACTOR
                            ? channel(s.textureFactor, i == ATTR_A ? 24 : 8 * (2 - (i - ATTR_R)))
                            : toByte(t.a0[i]);
            if (value != 255) return false;
        }
        return true;
    };
    *modulate = !white(s.colorOp, s.colorArg2, ATTR_R, 3) || !white(s.alphaOp, s.alphaArg2, ATTR_A, 1);
    return true;
}

// The answer depends on the triangle's level, magnification and colour as well as on the state, so
// it must be chosen anew for each triangle.
spanfnt span_choose(const trianglet& t, const drawstatet& s) {
    if (!t.affine || !t.constantColour || !s.textureLevels) return span_general;
    // A depth test that always passes is no obstacle, but a depth write is, because spanFast does
    // not touch the depth buffer.
    if (s.alphaTest || (s.zTest && s.zFunc != D3DCMP_ALWAYS) || s.zWrite) return span_general;
    if ((t.magnified ? s.magFilter : s.minFilter) != D3DTEXF_LINEAR) return span_general;
    bool modulate;
    // modulate is set only when the call returns true, so it must not be read before this check.
    if (!constantModulation(t, s, &modulate)) return span_general;
    const levelt& l = s.levels[std::min(t.level, s.textureLevels - 1)];
    bool wrap;
    if (s.addressU == D3DTADDRESS_CLAMP && s.addressV == D3DTADDRESS_CLAMP)
        wrap = false;
    else if (s.addressU == D3DTADDRESS_WRAP && s.addressV == D3DTADDRESS_WRAP && isPowerOfTwo(l.width) &&
             isPowerOfTwo(l.height))
        wrap = true;
    else
        return span_general;
    switch (span_blendKind(s)) {
    case BLEND_NONE:
        return pickWrap<BLEND_NONE>(wrap, modulate);
    case BLEND_OVER:
        return pickWrap<BLEND_OVER>(wrap, modulate);
    case BLEND_PREMULTIPLIED:
        return pickWrap<BLEND_PREMULTIPLIED>(wrap, modulate);
    case BLEND_ADD:
        return pickWrap<BLEND_ADD>(wrap, modulate);
    default:
        return span_general;
    }
}

} // namespace d3d8
