/*
 * Blits a scaled image onto a surface with integer arithmetic. Each axis is clipped on its own;
 * the results fix the first destination pixel and the first source sample, and the loops walk both
 * from there. The weight is computed once per image, and each source pixel's own alpha then scales
 * it.
 */
#include "menu/blend.h"

#include "image/image.h"

#include <algorithm>
#include <cmath>

uint32_t menu_blendPixel(uint32_t source, uint32_t destination, int weight) {
    // Source alpha 128 gives 32, and weight 32 makes f 16; a source byte of 200 over 100 then
    // becomes 50 + 75 = 125.
    uint32_t f = ((source >> 26) * static_cast<uint32_t>(weight)) >> 6;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = (source >> shift) & 255, d = (destination >> shift) & 255;
        uint32_t v = ((s * f) >> 6) + ((d * (64 - f)) >> 6);
        out |= std::min(v, 255u) << shift;
    }
    return out;
}

int menu_weight(float alpha) {
    if (alpha < 0) return 64;
    return static_cast<int>(std::min(64.0f, alpha * 64));
}

// Clipping of one axis: the first drawn image pixel (skip), the surface start and the count.
struct spant {
    int skip;
    float start;
    int count;
};

static const float GEOMETRY_LIMIT = 1048576.0f;

// skip = trunc(−start) when start < 0 (and start becomes 0); nothing when skip ≥ size or start > limit;
// over = trunc(start + size − limit); count = trunc(size) − skip, at most trunc(size − over) when over > 0.
static spant clip(float start, float size, int limit) {
    spant span{0, start, 0};
    if (span.start < 0) {
        span.skip = static_cast<int>(-span.start);
        span.start = 0;
    }
    if (span.skip >= size || span.start > limit) return span;
    // Start 240 and size 10 against limit 246 give over 4, so 6 pixels remain.
    int over = static_cast<int>(span.start + size - limit);
    span.count = static_cast<int>(size) - span.skip;
    if (over > 0) span.count = std::min(span.count, static_cast<int>(size - over));
    return span;
}

static bool sane(float v) {
    return std::isfinite(v) && std::fabs(v) < GEOMETRY_LIMIT;
}

void menu_renderImage(const menu_surfacet* surface, float x, float y, float w, float h, float alpha,
                      const imaget* image) {
    if (!sane(x) || !sane(y) || !sane(w) || !sane(h) || image->width <= 0 || image->height <= 0) return;
    spant columns = clip(x, w, surface->width), rows = clip(y, h, surface->height);
    // Past this point w and h are at least 1, so the divisions below cannot be by zero.
    if (columns.count <= 0 || rows.count <= 0) return;

    uint32_t stepX = static_cast<uint32_t>(image->width / w * 65536);
    uint32_t stepY = static_cast<uint32_t>(image->height / h * 65536);
    int weight = menu_weight(alpha);

    // The row is truncated before the multiplication; a fractional row would shift the image
    // sideways.
    uint32_t* destination =
        surface->pixels + static_cast<int>(static_cast<int>(rows.start) * surface->width + columns.start);
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(image->raw);
    // Columns drop the fraction of the skipped part, rows keep it in v: at step 1.5 and skip 3,
    // columns sample 4, 5, 7 and rows 4, 6, 7.
    uint32_t columnOffset = (stepX * columns.skip) >> 16;
    uint32_t v = stepY * rows.skip;
    for (int row = 0; row < rows.count; row++) {
        const uint32_t* source = pixels + columnOffset + (v >> 16) * image->width;
        uint32_t u = 0;
        for (int column = 0; column < columns.count; column++) {
            destination[column] = menu_blendPixel(source[u >> 16], destination[column], weight);
            u += stepX;
        }
        v += stepY;
        destination += surface->width;
    }
}
