// "bloom": a folded paper flower for the kaleidoscope's centre. A closed bud turns and pulses on the
// beat; when the main theme comes in, two seconds in, two rings of petals unfold, then breathe with
// every beat. 240 frames (the scene's 8 s) of 256 × 256.
#include "demo/clips/clips.h"
#include "demo/clips/film.h"

#include <cmath>

namespace {

constexpr int SIDE = 256;
constexpr Point CENTRE{128, 128};
constexpr float THEME = 2.0f; // seconds into the scene at which the main theme starts

struct Ring {
    float turn;           // degrees a second
    float offset;         // degrees
    float closed, open;   // petal lengths in pixels
    float narrow, wide;   // petal half-widths
    Colour first, second; // alternating petal colours
    float delay;          // seconds after the theme before it opens
};

const Ring OUTER{12, 0, 46, 110, 9, 30, {0.93f, 0.42f, 0.33f, 1}, {0.95f, 0.76f, 0.36f, 1}, 0};
const Ring INNER{-20, 22.5f, 32, 70, 7, 21, {0.38f, 0.6f, 0.92f, 1}, {0.5f, 0.86f, 0.76f, 1}, 0.15f};

// One petal as two facets either side of its centre fold, the far half in shade.
void petal(std::vector<Facet>& facets, float angle, float length, float left, float right, Colour c,
           float light) {
    Point dir{std::cos(angle), std::sin(angle)}, side{-dir.y, dir.x};
    Point base{CENTRE.x + dir.x * 6, CENTRE.y + dir.y * 6};
    Point tip{CENTRE.x + dir.x * length, CENTRE.y + dir.y * length};
    Point mid{CENTRE.x + dir.x * length * 0.42f, CENTRE.y + dir.y * length * 0.42f};
    Point l{mid.x + side.x * left, mid.y + side.y * left}, r{mid.x - side.x * right, mid.y - side.y * right};
    float sun = 0.1f * std::cos(angle + 2.3f);
    facets.push_back({{base, l, tip}, lit(c, (0.74f + sun) * light)});
    facets.push_back({{base, tip, r}, lit(c, (1.0f + sun) * light)});
}

void ring(std::vector<Facet>& facets, const Ring& ring, float t, float pulse) {
    float open = smooth((t - THEME - ring.delay) / 0.5f);
    float overshoot = open + 0.18f * std::sin(PI * open);
    float length = ring.closed + (ring.open - ring.closed) * overshoot;
    length *= 1 + (0.05f + 0.1f * (1 - open)) * pulse;
    float half = ring.narrow + (ring.wide - ring.narrow) * open;
    for (int k = 0; k < 8; ++k) {
        float angle = (ring.offset + 45.0f * k + ring.turn * t) * PI / 180;
        petal(facets, angle, length, half, half * (0.25f + 0.75f * open), k % 2 ? ring.second : ring.first,
              1 + 0.12f * pulse);
    }
}

// An eight-pointed folded star over the centre.
void star(std::vector<Facet>& facets, float t, float pulse) {
    float r = 15 + 5 * pulse;
    for (int k = 0; k < 8; ++k) {
        float a = (45.0f * k - 30 * t) * PI / 180, b = a + PI / 8, c = a - PI / 8;
        Point tip{CENTRE.x + r * std::cos(a), CENTRE.y + r * std::sin(a)};
        Point pb{CENTRE.x + 0.45f * r * std::cos(b), CENTRE.y + 0.45f * r * std::sin(b)};
        Point pc{CENTRE.x + 0.45f * r * std::cos(c), CENTRE.y + 0.45f * r * std::sin(c)};
        float sun = 0.12f * std::cos(a + 2.3f);
        facets.push_back({{CENTRE, pc, tip}, lit({0.98f, 0.86f, 0.5f, 1}, 0.8f + sun)});
        facets.push_back({{CENTRE, tip, pb}, lit({0.98f, 0.86f, 0.5f, 1}, 1.02f + sun)});
    }
}

} // namespace

bool paintBloom(const std::string& dir) {
    Canvas ground(SIDE, SIDE);
    paperGround(ground, {0.2f, 0.14f, 0.36f, 1}, {0.12f, 0.09f, 0.25f, 1}, 5);
    for (int f = 0; f < 240; ++f) {
        float t = f / CLIP_FPS;
        float beat = t / BEAT;
        float pulse = std::exp(-5 * (beat - std::floor(beat)));
        std::vector<Facet> facets;
        ring(facets, OUTER, t, pulse);
        ring(facets, INNER, t, pulse);
        star(facets, t, pulse);
        Canvas canvas = ground;
        drawFacets(canvas, facets, 3, 5, 0.5f, 9);
        if (!writeFrame(canvas, dir, f)) return false;
    }
    return true;
}
