// Span drawers. Colour arithmetic is 8-bit integer throughout and the same in both drawers:
//   bilinear: per channel, c = (top·(256 − fy) + bottom·fy) >> 8 down each column pair, then
//             (left·(256 − fx) + right·fx) >> 8, with fx, fy the 8-bit texel fractions;
//   modulate: a·b / 255 ≈ (a · (b + b >> 7)) >> 8 (exact for b = 0 and 255);
//   blend:    x / 255 ≈ (x + 128 + ((x + 128) >> 8)) >> 8, exact for x ≤ 65535 after rounding.
#include "platform/d3d8_span.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace d3d8 {

// Takes a non-negative product on the 255 · 255 scale back to a byte. 65025 gives 65153 after the
// bias, and (65153 + 254) >> 8 is 255.
static inline int div255(int x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Adding b >> 7 turns 255 into 256, so full intensity returns a unchanged. The operands do not
// commute: modulate(100, 255) is 100 but modulate(255, 100) is 99, so keep the argument order.
static inline int modulate(int a, int b) {
    return (a * (b + (b >> 7))) >> 8;
}

static inline int channel(uint32_t pixel, int shift) {
    return int(pixel >> shift & 0xff);
}

static inline uint32_t depth24(float z) {
    z = std::clamp(z, 0.0f, 1.0f);
    return uint32_t(z * 16777215.0f + 0.5f);
}

// The incoming value stands left of the operator, the stored depth or alpha reference right.
// D3DCMP_ALWAYS and unknown codes pass through the default.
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

// The remainder takes the sign of i, so -1 with size 64 stays -1 and needs the size added to
// become 63. Unlike a mask, this works for sizes that are not powers of two.
static inline int wrapIndex(int i, int size) {
    i %= size;
    return i < 0 ? i + size : i;
}

// Modes other than WRAP all clamp to the edge texel.
static inline int address(int i, int size, DWORD mode) {
    return mode == D3DTADDRESS_WRAP ? wrapIndex(i, size) : std::clamp(i, 0, size - 1);
}

// s, t: texel coordinates minus half a texel, 16.16 fixed point.
static uint32_t sampleLinear(const levelt& l, int64_t s, int64_t t, DWORD addressU, DWORD addressV) {
    // The shift rounds towards minus infinity, also below zero. At s = -32768, half a texel left
    // of the first centre, iu is -1 and fx is 128, an even mix of texels -1 and 0.
    int iu = int(s >> 16), iv = int(t >> 16);
    int fx = int(s >> 8 & 0xff), fy = int(t >> 8 & 0xff);
    int x0 = address(iu, l.width, addressU), x1 = address(iu + 1, l.width, addressU);
    int y0 = address(iv, l.height, addressV), y1 = address(iv + 1, l.height, addressV);
    const uint32_t* top = l.pixels + size_t(y0) * l.pitch;
    const uint32_t* bottom = l.pixels + size_t(y1) * l.pitch;
    uint32_t result = 0;
    // Columns are mixed first and each step truncates. spanFast uses the same order, so changing
    // it here alone would make the two drawers differ.
    for (int shift = 0; shift < 32; shift += 8) {
        int left = (channel(top[x0], shift) * (256 - fy) + channel(bottom[x0], shift) * fy) >> 8;
        int right = (channel(top[x1], shift) * (256 - fy) + channel(bottom[x1], shift) * fy) >> 8;
        result |= uint32_t((left * (256 - fx) + right * fx) >> 8) << shift;
    }
    return result;
}

static uint32_t samplePoint(const levelt& l, float u, float v, DWORD addressU, DWORD addressV) {
    // Without floor the conversion would truncate towards zero, and -0.25 would pick texel 0
    // instead of -1.
    int x = address(int(std::floor(u * float(l.width))), l.width, addressU);
    int y = address(int(std::floor(v * float(l.height))), l.height, addressV);
    return l.pixels[size_t(y) * l.pitch + x];
}

// The value a stage argument selects, as 0xAARRGGBB.
static inline uint32_t argument(DWORD arg, uint32_t texel, uint32_t diffuse, uint32_t factor) {
    // Only the low four bits select the source; modifier bits above them have no effect.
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
    case D3DTOP_MODULATE:
        return modulate(channel(argument(arg1, texel, diffuse, factor), shift),
                        channel(argument(arg2, texel, diffuse, factor), shift));
    default:
        return channel(diffuse, shift); // disabled: the stage passes the diffuse colour on
    }
}

// Reduces the blend state to the cases with their own formula. ONE with ZERO is a plain copy and
// is treated like disabled blending; unlisted pairs become BLEND_GENERIC, which only the general
// drawer handles.
blendkindt span_blendKind(const drawstatet& s) {
    if (!s.blend) return BLEND_NONE;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.dstBlend == D3DBLEND_INVSRCALPHA) return BLEND_OVER;
    if (s.srcBlend == D3DBLEND_ONE && s.dstBlend == D3DBLEND_INVSRCALPHA) return BLEND_PREMULTIPLIED;
    if (s.srcBlend == D3DBLEND_SRCALPHA && s.dstBlend == D3DBLEND_ONE) return BLEND_ADD;
    if (s.srcBlend == D3DBLEND_ONE && s.dstBlend == D3DBLEND_ZERO) return BLEND_NONE;
    return BLEND_GENERIC;
}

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

// Source alpha weights all four channels, the alpha channel included. Over needs no upper limit
// because its weights sum to 255: 200 over 100 at alpha 128 is div255(38300) = 150. The other sums
// can exceed 255, so they are capped.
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
            out = div255(src * alpha + dst * (255 - alpha));
            break;
        case BLEND_PREMULTIPLIED:
            out = std::min(255, src + div255(dst * (255 - alpha)));
            break;
        case BLEND_ADD:
            out = std::min(255, div255(src * alpha) + dst);
            break;
        default:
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
    // Depth is tested before any texture work but stored only at the end, so a pixel that the
    // alpha test rejects leaves the depth buffer alone. A null depthOut turns off both test and
    // write.
    uint32_t z = depth24(a[ATTR_Z]);
    if (depthOut && s.zTest && !compare(s.zFunc, z, *depthOut)) return;
    // Perspective triangles scale their interpolated attributes by the reciprocal of ATTR_W;
    // affine ones use them directly. A constant colour comes from a0 without this scaling, even in
    // a perspective triangle.
    float w = t.affine ? 1.0f : 1.0f / a[ATTR_W];
    const float* c = t.constantColour ? t.a0 : a;
    float cw = t.constantColour ? 1.0f : w;
    uint32_t diffuse = uint32_t(toByte(c[ATTR_A] * cw)) << 24 | toByte(c[ATTR_R] * cw) << 16 |
                       toByte(c[ATTR_R + 1] * cw) << 8 | toByte(c[ATTR_R + 2] * cw);
    // With no texture level, a texture argument reads as opaque white.
    uint32_t texel = 0xffffffffu;
    if (level) {
        float u = a[ATTR_U] * w, v = a[ATTR_V] * w;
        if (filter == D3DTEXF_LINEAR)
            texel = sampleLinear(*level, int64_t(std::floor((u * float(level->width) - 0.5f) * 65536.0f)),
                                 int64_t(std::floor((v * float(level->height) - 0.5f) * 65536.0f)),
                                 s.addressU, s.addressV);
        else
            texel = samplePoint(*level, u, v, s.addressU, s.addressV);
    }
    // Alpha has its own operation and arguments, so it is computed apart from the three colour
    // channels.
    uint32_t colour =
        uint32_t(operate(s.alphaOp, s.alphaArg1, s.alphaArg2, 24, texel, diffuse, s.textureFactor)) << 24;
    for (int shift = 0; shift < 24; shift += 8)
        colour |=
            uint32_t(operate(s.colorOp, s.colorArg1, s.colorArg2, shift, texel, diffuse, s.textureFactor))
            << shift;
    if (s.alphaTest && !compare(s.alphaFunc, colour >> 24, s.alphaRef & 0xff)) return;
    *colourOut = blendPixel(kind, s, colour, *colourOut);
    if (depthOut && s.zWrite) *depthOut = z;
}

// Draws pixels x0 to x1, both included; x1 below x0 draws nothing. Attributes are evaluated from
// their plane equations at the first pixel and then stepped by dadx. This drawer accepts the
// states that span_choose keeps away from spanFast.
void span_general(const trianglet& t, const drawstatet& s, const targett& target, int y, int x0, int x1) {
    float fx = float(x0) - t.x0, fy = float(y) - t.y0;
    float a[ATTRS];
    for (int i = 0; i < ATTRS; i++) a[i] = t.a0[i] + t.dadx[i] * fx + t.dady[i] * fy;
    // The pitch counts pixels, not bytes, and the depth buffer shares it.
    uint32_t* row = target.colour + size_t(y) * target.pitch;
    uint32_t* depthRow = target.depth ? target.depth + size_t(y) * target.pitch : nullptr;
    blendkindt kind = span_blendKind(s);
    // A level beyond the last one falls back to the last. No levels means an untextured span.
    const levelt* level = s.textureLevels ? &s.levels[std::min(t.level, s.textureLevels - 1)] : nullptr;
    DWORD filter = t.magnified ? s.magFilter : s.minFilter;
    for (int x = x0; x <= x1; x++) {
        shadePixel(t, s, kind, level, filter, a, row + x, depthRow ? depthRow + x : nullptr);
        for (int i = 0; i < ATTRS; i++) a[i] += t.dadx[i];
    }
}

// The vector drawer: affine texture coordinates stepped in 16.16 fixed point, bilinear filtering,
// a constant modulation colour, no depth, no alpha test, one of the four blend kinds.
template <blendkindt KIND, bool WRAP, bool MODULATE>
static void spanFast(const trianglet& t, const drawstatet& s, const targett& target, int y, int x0, int x1) {
    const levelt& l = s.levels[std::min(t.level, s.textureLevels - 1)];
    float fx = float(x0) - t.x0, fy = float(y) - t.y0;
    float u = t.a0[ATTR_U] + t.dadx[ATTR_U] * fx + t.dady[ATTR_U] * fy;
    float v = t.a0[ATTR_V] + t.dadx[ATTR_V] * fx + t.dady[ATTR_V] * fy;
    // The half texel puts whole numbers on texel centres, as sampleLinear expects. For u = 0 and
    // width 64 the start is -32768.
    int64_t su = int64_t(std::floor((u * float(l.width) - 0.5f) * 65536.0f));
    int64_t sv = int64_t(std::floor((v * float(l.height) - 0.5f) * 65536.0f));
    // One pixel's step in 16.16 texels: a dadx of 1/64 on a width of 64 gives 65536, exactly one
    // texel.
    int64_t du = int64_t(std::llround(double(t.dadx[ATTR_U]) * l.width * 65536.0));
    int64_t dv = int64_t(std::llround(double(t.dadx[ATTR_V]) * l.height * 65536.0));
    const __m128i zero = _mm_setzero_si128();
    const __m128i c128 = _mm_set1_epi16(128);
    __m128i colour = zero;
    bool opaqueStaysOpaque = true; // the alpha modulation keeps 255 at 255
    // Builds the multipliers in the pixel's byte order, blue first, hence ATTR_R + 2 - i. An
    // operation that does not modulate gets 255, which becomes 256 and leaves the texel unchanged.
    if (MODULATE) {
        int c[4];
        for (int i = 0; i < 3; i++) {
            int b = 0;
            if (s.colorOp == D3DTOP_MODULATE) {
                DWORD arg = s.colorArg2 & 0xf;
                uint32_t value = arg == D3DTA_TFACTOR ? s.textureFactor : 0;
                b = arg == D3DTA_TFACTOR ? channel(value, 8 * i) : toByte(t.a0[ATTR_R + 2 - i]);
            } else {
                b = 255;
            }
            // This is the bracket of modulate, computed once per span. The largest product, 255 ·
            // 256 = 65280, still fits an unsigned 16-bit lane.
            c[i] = b + (b >> 7);
        }
        int b = 255;
        if (s.alphaOp == D3DTOP_MODULATE)
            b = (s.alphaArg2 & 0xf) == D3DTA_TFACTOR ? channel(s.textureFactor, 24) : toByte(t.a0[ATTR_A]);
        c[3] = b + (b >> 7);
        // Only alpha counts here; a tinted colour does not stop opaque texels from replacing the
        // pixel.
        opaqueStaysOpaque = b == 255;
        colour = _mm_setr_epi16(short(c[0]), short(c[1]), short(c[2]), short(c[3]), 0, 0, 0, 0);
    }
    uint32_t* row = target.colour + size_t(y) * target.pitch;
    // With WRAP these are bit masks; with clamping they are just the last valid indices, so any
    // size works.
    const int wmask = l.width - 1, hmask = l.height - 1;
    // The coordinates step in the loop header so that the continue statements below still advance
    // them.
    for (int x = x0; x <= x1; x++, su += du, sv += dv) {
        int iu = int(su >> 16), iv = int(sv >> 16);
        int ax, bx, ay, by;
        if (WRAP) {
            ax = iu & wmask, bx = (iu + 1) & wmask, ay = iv & hmask, by = (iv + 1) & hmask;
        } else {
            ax = std::clamp(iu, 0, wmask), bx = std::clamp(iu + 1, 0, wmask);
            ay = std::clamp(iv, 0, hmask), by = std::clamp(iv + 1, 0, hmask);
        }
        const uint32_t* top = l.pixels + size_t(ay) * l.pitch;
        const uint32_t* bottom = l.pixels + size_t(by) * l.pitch;
        uint32_t p00 = top[ax], p10 = top[bx], p01 = bottom[ax], p11 = bottom[bx];
        // Shortcuts that give the same bytes: four texels of alpha 0 leave the pixel as it is
        // (premultiplied: only when their colour is 0 too); four equal texels need no filtering;
        // four opaque texels replace it (over and premultiplied).
        if (KIND == BLEND_OVER || KIND == BLEND_ADD) {
            // Filtering and modulation keep a zero alpha at zero, and both blends then return the
            // destination exactly.
            if (((p00 | p10 | p01 | p11) >> 24) == 0) continue;
        } else if (KIND == BLEND_PREMULTIPLIED) {
            if ((p00 | p10 | p01 | p11) == 0) continue;
        }
        __m128i src;
        // The two weights of each filter step sum to 256, so equal texels come back exactly.
        if (p00 == p10 && p00 == p01 && p00 == p11) {
            src = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p00)), zero);
        } else {
            int fxw = int(su >> 8 & 0xff), fyw = int(sv >> 8 & 0xff);
            // The low four lanes hold the left texel and the high four the right, so one
            // multiplication filters both columns vertically.
            __m128i a = _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p10))), zero);
            __m128i b = _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p01)), _mm_cvtsi32_si128(int(p11))), zero);
            __m128i column =
                _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(short(256 - fyw))),
                                             _mm_mullo_epi16(b, _mm_set1_epi16(short(fyw)))),
                               8);
            // Left weight in the low lanes, right weight in the high ones. Moving the high half
            // down and adding finishes the row: 100 and 200 at fxw = 64 give (19200 + 12800) >> 8
            // = 125.
            __m128i weights =
                _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fxw)), _mm_set1_epi16(short(fxw)));
            __m128i product = _mm_mullo_epi16(column, weights);
            src = _mm_srli_epi16(_mm_add_epi16(product, _mm_srli_si128(product, 8)), 8);
        }
        // The shift must be logical, because products above 32767 would look negative to an
        // arithmetic one.
        if (MODULATE) src = _mm_srli_epi16(_mm_mullo_epi16(src, colour), 8);
        __m128i out;
        if (KIND == BLEND_NONE) {
            out = src;
        } else if ((KIND == BLEND_OVER || KIND == BLEND_PREMULTIPLIED) && opaqueStaysOpaque &&
                   (p00 & p10 & p01 & p11) >> 24 == 0xff) {
            out = src;
        } else {
            // Copies alpha into the low four lanes. The upper four may hold filter leftovers,
            // which are never stored.
            __m128i alpha = _mm_shufflelo_epi16(src, 0xff);
            // Zero alpha leaves the destination as it is, except when premultiplied, where the
            // colour is still added.
            if (_mm_cvtsi128_si32(alpha) == 0 && KIND != BLEND_PREMULTIPLIED) continue;
            __m128i dst = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(row[x])), zero);
            __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
            // div255 in 16-bit lanes. The input never exceeds 65025, and 65025 + 128 + 254 = 65407
            // does not overflow.
            auto divide = [&](__m128i v) {
                v = _mm_add_epi16(v, c128);
                return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
            };
            if (KIND == BLEND_OVER)
                out = divide(_mm_add_epi16(_mm_mullo_epi16(src, alpha), _mm_mullo_epi16(dst, inverse)));
            else if (KIND == BLEND_PREMULTIPLIED)
                out = _mm_adds_epu16(src, divide(_mm_mullo_epi16(dst, inverse)));
            else
                out = _mm_adds_epu16(divide(_mm_mullo_epi16(src, alpha)), dst);
        }
        // Packing saturates at 255, which replaces the std::min of blendPixel; the sums reach at
        // most 510.
        row[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(out, out)));
    }
}

// Turns the run-time flag into a template argument; pickWrap does the same for addressing before
// calling this.
template <blendkindt KIND, bool WRAP> static spanfnt pickModulate(bool modulate) {
    return modulate ? spanFast<KIND, WRAP, true> : spanFast<KIND, WRAP, false>;
}

template <blendkindt KIND> static spanfnt pickWrap(bool wrap, bool modulate) {
    return wrap ? pickModulate<KIND, true>(modulate) : pickModulate<KIND, false>(modulate);
}

// n & (n - 1) clears the lowest set bit: 64 gives 0, 48 gives 32. Zero is excluded separately.
static bool isPowerOfTwo(int n) {
    return n > 0 && (n & (n - 1)) == 0;
}

// Whether the stage computes texel · constant for colour and alpha, and whether that constant is
// anything but white.
static bool constantModulation(const trianglet& t, const drawstatet& s, bool* modulate) {
    // Diffuse counts as constant only because span_choose has already required constantColour.
    auto constantArg = [&](DWORD arg) {
        arg &= 0xf;
        return arg == D3DTA_TFACTOR || arg == D3DTA_DIFFUSE || arg == D3DTA_CURRENT;
    };
    // The texture must be the first argument, since modulate rounds differently with its operands
    // swapped.
    auto fits = [&](DWORD op, DWORD arg1, DWORD arg2) {
        if (op == D3DTOP_SELECTARG1) return (arg1 & 0xf) == D3DTA_TEXTURE;
        return op == D3DTOP_MODULATE && (arg1 & 0xf) == D3DTA_TEXTURE && constantArg(arg2);
    };
    if (!fits(s.colorOp, s.colorArg1, s.colorArg2) || !fits(s.alphaOp, s.alphaArg1, s.alphaArg2))
        return false;
    // Compares the rounded bytes, so 0.999 counts as white. Red, green and blue must be
    // consecutive attributes: they map to shifts 16, 8 and 0.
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

// Picks the drawer for a triangle and state. The vector drawer is returned only when every
// condition it relies on holds; anything else goes to span_general.
spanfnt span_choose(const trianglet& t, const drawstatet& s) {
    if (!t.affine || !t.constantColour || !s.textureLevels) return span_general;
    // A depth test that always passes and writes nothing has no effect, so it does not rule out
    // the fast path.
    if (s.alphaTest || (s.zTest && s.zFunc != D3DCMP_ALWAYS) || s.zWrite) return span_general;
    if ((t.magnified ? s.magFilter : s.minFilter) != D3DTEXF_LINEAR) return span_general;
    bool modulate;
    if (!constantModulation(t, s, &modulate)) return span_general;
    // Must choose the same level as spanFast, because the size check below vouches for that
    // level's masks.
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
