// The paper mounts that make a clip a picture in the paper world. Each is drawn over its clip: the
// clip's square edges lie under the paper, and a soft shade falls from the paper onto the picture.
//
// postcard.png: a deckle-edged card with a bevelled window and a strip of tape, 512 × 512 pixels
// for stage units (-104, -96) … (104, 112); the window is (-59, -59) … (59, 59), over a clip
// placed at (-64, -64) … (64, 64).
// rosette.png: a pleated paper fan around a round window of radius 49, 512 × 512 pixels for
// (-88, -88) … (88, 88), over a clip placed at (-52, -52) … (52, 52): the pleats' valleys lie
// outside the clip's corners.
// scroll.png: a hanging scroll, cloth round a gold-edged window (-27, -56) … (27, 56) between two
// wooden rods, its cord rising off the top; 256 × 512 pixels for (-48, -110) … (48, 82), over a
// clip placed at (-30, -60) … (30, 60).
#include "demo/clips/clips.h"
#include "demo/clips/film.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const Colour CARD = {0.97f, 0.95f, 0.89f, 1};

// A bitmap of w × h pixels spread over stage units from (x0, y0), `perUnit` pixels to a unit.
struct Frame {
    float x0, y0, perUnit;
    int w, h;
    Point px(float x, float y) const { return {(x - x0) * perUnit, (y - y0) * perUnit}; }
    float scale() const { return perUnit; }
};

// A rectangle's outline with its edges roughened by `tear` units, corners included.
std::vector<Point> deckled(const Frame& f, float x0, float y0, float x1, float y1, float tear,
                           uint32_t seed) {
    std::vector<Point> out;
    auto edge = [&](Point a, Point b, Point normal, uint32_t s) {
        float length = std::hypot(b.x - a.x, b.y - a.y);
        for (float d = 0; d < length; d += 1.2f) {
            float u = d / length, n = tear * (fbm(d / 3.0f, 0.5f, 3, s) - 0.5f);
            out.push_back(f.px(a.x + (b.x - a.x) * u + normal.x * n, a.y + (b.y - a.y) * u + normal.y * n));
        }
    };
    edge({x0, y0}, {x1, y0}, {0, -1}, seed);
    edge({x1, y0}, {x1, y1}, {1, 0}, seed + 1);
    edge({x1, y1}, {x0, y1}, {0, 1}, seed + 2);
    edge({x0, y1}, {x0, y0}, {-1, 0}, seed + 3);
    return out;
}

std::vector<Point> box(const Frame& f, float x0, float y0, float x1, float y1) {
    return {f.px(x0, y0), f.px(x1, y0), f.px(x1, y1), f.px(x0, y1)};
}

std::vector<Point> reversed(std::vector<Point> p) {
    return {p.rbegin(), p.rend()};
}

std::vector<float> coverage(const Frame& f, const std::vector<std::vector<Point>>& polygons) {
    return polygonCoverage(f.w, f.h, polygons);
}

void castShadow(Canvas& canvas, const std::vector<std::vector<Point>>& outline, const Frame& f, float alpha) {
    std::vector<std::vector<Point>> moved = outline;
    for (auto& poly : moved)
        for (Point& p : poly) p = {p.x + 4 * f.scale(), p.y + 6 * f.scale()};
    auto soft = blurred(coverage(f, moved), f.w, f.h, int(5 * f.scale()));
    fillShaded(canvas, soft, [&](int, int) { return Colour{0.03f, 0.03f, 0.06f, alpha}; });
}

// The shade the paper casts into a window: alpha by distance inside the window edge, in units.
template <typename Inside> void windowShade(Canvas& canvas, const Frame& f, Inside inside) {
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x) {
            float d = inside((x + 0.5f) / f.scale() + f.x0, (y + 0.5f) / f.scale() + f.y0);
            if (d > 0 && d < 6) blendOver(canvas.at(x, y), {0.02f, 0.02f, 0.05f, 0.45f * (1 - d / 6)}, 1);
        }
}

bool postcard(const std::string& path) {
    Frame f{-104, -96, 512 / 208.0f, 512, 512};
    Canvas canvas(f.w, f.h);
    auto card = deckled(f, -74, -74, 74, 90, 1.6f, 21);
    auto window = reversed(box(f, -59, -59, 59, 59));
    castShadow(canvas, {card, window}, f, 0.45f);
    fillShaded(canvas, coverage(f, {card, window}),
               [&](int x, int y) { return lit(CARD, 0.96f * washi(x, y, 23)); });
    // The bevel of the cut: lit on the right and the bottom, in shade on the left and the top.
    auto bevel = [&](std::vector<Point> band, float light) {
        fillShaded(canvas, coverage(f, {band}),
                   [&](int x, int y) { return lit(CARD, light * washi(x, y, 24)); });
    };
    float o = 61.5f, i = 59;
    bevel({f.px(-o, -o), f.px(o, -o), f.px(i, -i), f.px(-i, -i)}, 0.78f);
    bevel({f.px(-o, -o), f.px(-i, -i), f.px(-i, i), f.px(-o, o)}, 0.84f);
    bevel({f.px(o, -o), f.px(o, o), f.px(i, i), f.px(i, -i)}, 1.04f);
    bevel({f.px(-o, o), f.px(-i, i), f.px(i, i), f.px(o, o)}, 1.06f);
    windowShade(canvas, f, [](float x, float y) {
        if (std::fabs(x) >= 59 || std::fabs(y) >= 59) return -1.0f;
        return std::min(x + 59, y + 59) * 1.0f; // the shade falls from the top and left edges
    });
    // A strip of tape over the top edge, its ends torn.
    std::vector<Point> tape;
    float angle = -0.1f, cx = 4, cy = -75;
    auto at = [&](float u, float v) {
        return f.px(cx + u * std::cos(angle) - v * std::sin(angle),
                    cy + u * std::sin(angle) + v * std::cos(angle));
    };
    for (float v = -8; v <= 8; v += 1) tape.push_back(at(28 + 1.5f * (valueNoise(v, 1, 31) - 0.5f) * 2, v));
    for (float v = 8; v >= -8; v -= 1) tape.push_back(at(-28 + 1.5f * (valueNoise(v, 2, 32) - 0.5f) * 2, v));
    fillShaded(canvas, coverage(f, {tape}), [&](int x, int y) {
        return Colour{0.95f * washi(x, y, 33), 0.92f, 0.78f, 0.55f};
    });
    return writePng(canvas, path);
}

bool rosette(const std::string& path) {
    Frame f{-88, -88, 512 / 176.0f, 512, 512};
    Canvas canvas(f.w, f.h);
    constexpr int PLEATS = 48;
    constexpr float INNER = 49, RIDGE = 85, VALLEY = 77;
    auto polar = [&](float r, float a) { return f.px(r * std::cos(a), r * std::sin(a)); };
    std::vector<std::vector<Point>> pleats;
    for (int k = 0; k < PLEATS; ++k) {
        float a0 = 2 * PI * k / PLEATS, a1 = 2 * PI * (k + 1) / PLEATS;
        float r0 = k % 2 ? VALLEY : RIDGE, r1 = k % 2 ? RIDGE : VALLEY;
        pleats.push_back({polar(INNER, a0), polar(r0, a0), polar(r1, a1), polar(INNER, a1)});
    }
    castShadow(canvas, pleats, f, 0.5f);
    for (int k = 0; k < PLEATS; ++k) {
        float a = 2 * PI * (k + 0.5f) / PLEATS;
        float light = (k % 2 ? 0.8f : 1.0f) + 0.1f * std::cos(a + 2.3f);
        fillShaded(canvas, coverage(f, {pleats[k]}), [&](int x, int y) {
            return lit({0.98f, 0.9f, 0.72f, 1}, light * washi(x, y, 41));
        });
    }
    // A gold band round the window.
    std::vector<Point> band, hole;
    for (int k = 0; k < 96; ++k) {
        band.push_back(polar(55, 2 * PI * k / 96));
        hole.push_back(polar(INNER - 0.5f, -2 * PI * k / 96));
    }
    fillShaded(canvas, coverage(f, {band, hole}), [&](int x, int y) {
        float a = std::atan2(y - f.h / 2.0f, x - f.w / 2.0f);
        return lit({0.93f, 0.72f, 0.32f, 1}, (0.9f + 0.15f * std::cos(a + 2.3f)) * washi(x, y, 42));
    });
    windowShade(canvas, f, [&](float x, float y) {
        float r = std::hypot(x, y);
        if (r >= INNER - 0.5f) return -1.0f;
        // Deeper on the upper left, where the light comes from.
        float towardLight = (-0.6f * x - 0.8f * y) / std::max(r, 1.0f);
        return (INNER - 0.5f - r) * (1.6f - 0.6f * towardLight);
    });
    return writePng(canvas, path);
}

// A line `width` units wide from a to b, as a polygon.
std::vector<Point> cord(const Frame& f, Point a, Point b, float width) {
    float dx = b.x - a.x, dy = b.y - a.y, n = std::hypot(dx, dy);
    float ox = -dy / n * width / 2, oy = dx / n * width / 2;
    return {f.px(a.x + ox, a.y + oy), f.px(b.x + ox, b.y + oy), f.px(b.x - ox, b.y - oy),
            f.px(a.x - ox, a.y - oy)};
}

bool scroll(const std::string& path) {
    Frame f{-48, -110, 256 / 96.0f, 256, 512};
    Canvas canvas(f.w, f.h);
    auto cloth = box(f, -36, -72, 36, 74);
    auto window = reversed(box(f, -27, -56, 27, 56));
    std::vector<Point> top = box(f, -39, -77, 39, -70), bottom = box(f, -43, 72, 43, 80);
    castShadow(canvas, {cloth, top, bottom}, f, 0.4f);
    fillShaded(canvas, coverage(f, {cloth, window}), [&](int x, int y) {
        float weave =
            0.93f + 0.07f * valueNoise(x * 0.8f, y * 0.8f, 51) + 0.04f * std::sin(x * 1.3f + y * 1.3f);
        return lit({0.25f, 0.26f, 0.4f, 1}, weave * washi(x, y, 52));
    });
    // A gold strip round the picture.
    fillShaded(canvas, coverage(f, {box(f, -29, -58, 29, 58), window}), [&](int x, int y) {
        return lit({0.86f, 0.68f, 0.34f, 1}, washi(x, y, 53));
    });
    windowShade(canvas, f, [](float x, float y) {
        if (std::fabs(x) >= 27 || std::fabs(y) >= 56) return -1.0f;
        return std::min(x + 27, y + 56) * 1.3f;
    });
    // The hanging cord, then the rods: wood lit from above.
    fillShaded(canvas,
               coverage(f, {cord(f, {-30, -73}, {0, -98}, 1), cord(f, {30, -73}, {0, -98}, 1),
                            cord(f, {0, -98}, {0, -111}, 1)}),
               [](int, int) {
                   return Colour{0.22f, 0.16f, 0.12f, 1};
               });
    auto rod = [&](const std::vector<Point>& outline, float y0, float y1) {
        fillShaded(canvas, coverage(f, {outline}), [&](int x, int y) {
            float u = (y / f.scale() + f.y0 - y0) / (y1 - y0);
            float light = 0.7f + 0.5f * std::exp(-12 * (u - 0.3f) * (u - 0.3f));
            return lit({0.36f, 0.23f, 0.15f, 1}, light * washi(x, y, 54));
        });
    };
    rod(top, -77, -70);
    rod(bottom, 72, 80);
    return writePng(canvas, path);
}

} // namespace

bool paintMounts(const std::string& pictures) {
    bool ok = postcard(pictures + "/postcard.png") && rosette(pictures + "/rosette.png") &&
              scroll(pictures + "/scroll.png");
    if (!ok) std::fprintf(stderr, "clip_frames: cannot write the mounts into %s\n", pictures.c_str());
    return ok;
}
