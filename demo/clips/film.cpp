/*
 * Builds clip frames from grained paper and folded facets and writes them as numbered PNGs.
 * paperGround overwrites every pixel, so it comes before drawFacets, which composites on top;
 * writeFrame then saves the canvas. The grain in both comes from washi and depends only on
 * position and seed, so a fixed seed keeps it still between frames.
 */
#include "demo/clips/film.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float washi(int x, int y, uint32_t seed) {
    float cloud = fbm(x / 40.0f, y / 40.0f, 3, seed) - 0.5f;
    // Upright strands minus level ones: the difference already centres on zero, so no 0.5 is taken
    // away.
    float strands = fbm(x / 2.0f, y / 6.0f, 2, seed + 5) - fbm(x / 6.0f, y / 2.0f, 2, seed + 6);
    float speck = valueNoise(float(x), float(y), seed + 11) - 0.5f;
    return 1.0f + 0.06f * cloud + 0.025f * strands + 0.02f * speck;
}

void paperGround(Canvas& canvas, Colour top, Colour bottom, uint32_t seed) {
    for (int y = 0; y < canvas.height; ++y) {
        float t = float(y) / float(canvas.height - 1);
        for (int x = 0; x < canvas.width; ++x) {
            float g = washi(x, y, seed);
            canvas.at(x, y) = {(top.r + (bottom.r - top.r) * t) * g, (top.g + (bottom.g - top.g) * t) * g,
                               (top.b + (bottom.b - top.b) * t) * g, 1};
        }
    }
}

void drawFacets(Canvas& canvas, const std::vector<Facet>& facets, float dx, float dy, float shadow,
                uint32_t seed) {
    int w = canvas.width, h = canvas.height;
    if (shadow > 0) {
        std::vector<std::vector<Point>> moved;
        for (const auto& f : facets) {
            moved.push_back({});
            for (Point p : f.outline) moved.back().push_back({p.x + dx, p.y + dy});
        }
        // All moved outlines are blurred as one mask and painted before the facets, so no facet
        // shades another.
        auto soft = blurred(polygonCoverage(w, h, moved), w, h, 6);
        fillShaded(canvas, soft, [&](int, int) { return Colour{0.05f, 0.04f, 0.08f, shadow}; });
    }
    for (const auto& f : facets)
        fillShaded(canvas, polygonCoverage(w, h, {f.outline}), [&](int x, int y) {
            float g = washi(x, y, seed);
            return Colour{f.colour.r * g, f.colour.g * g, f.colour.b * g, f.colour.a};
        });
}

Colour lit(Colour c, float light) {
    return {c.r * light, c.g * light, c.b * light, c.a};
}

Point lerp(Point a, Point b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

bool writeFrame(const Canvas& canvas, const std::string& dir, int index) {
    char name[16];
    // Pads to four digits, so index 7 gives /0007.png and names sort in frame order.
    std::snprintf(name, sizeof name, "/%04d.png", index);
    if (writePng(canvas, dir + name)) return true;
    std::fprintf(stderr, "clip_frames: cannot write %s%s\n", dir.c_str(), name);
    return false;
}
