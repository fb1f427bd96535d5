// "fold": a square of origami paper, white side up, folds itself in half twice, springs into a
// bird, hovers with one wing beat to a beat of the music and, when the drums come in six seconds
// into its scene, flies out of the picture's top right corner, leaving the empty paper. 220 frames
// of 256 × 256.
#include "demo/clips/clips.h"
#include "demo/clips/film.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int SIDE = 256;
const Colour WHITE = {0.97f, 0.95f, 0.89f, 1};
const Colour RED = {0.86f, 0.27f, 0.21f, 1};

// The sheet, a diamond: top, right, bottom, left corners and the centre.
constexpr Point T{128, 44}, R{212, 128}, B{128, 212}, L{44, 128}, C{128, 128};

struct Hinge {
    Point at, along; // a point of the fold line and its unit direction
};

// Where p lies when the flap holding it has turned `angle` about the hinge toward the viewer, with
// a little perspective from its height above the sheet.
Point turned(Point p, Hinge h, float angle) {
    float s = (p.x - h.at.x) * h.along.x + (p.y - h.at.y) * h.along.y;
    Point foot{h.at.x + s * h.along.x, h.at.y + s * h.along.y};
    Point v{p.x - foot.x, p.y - foot.y};
    float height = std::hypot(v.x, v.y) * std::sin(angle);
    float grow = 1 + height / 520;
    Point q{foot.x + v.x * std::cos(angle), foot.y + v.y * std::cos(angle)};
    return {C.x + (q.x - C.x) * grow, C.y + (q.y - C.y) * grow};
}

// Light on a flap turned `angle` about the hinge: the light comes from the upper left, above.
float flapLight(Point awayFromHinge, float angle) {
    float n = std::hypot(awayFromHinge.x, awayFromHinge.y);
    float vx = awayFromHinge.x / n, vy = awayFromHinge.y / n;
    float side = std::cos(angle) < 0 ? -1.0f : 1.0f;
    float nx = -vx * std::sin(angle) * side, ny = -vy * std::sin(angle) * side, nz = std::cos(angle) * side;
    float diffuse = -0.4f * nx - 0.5f * ny + 0.77f * nz;
    return std::clamp(0.55f + 0.45f * diffuse / 0.77f, 0.62f, 1.1f);
}

Facet flap(const std::vector<Point>& outline, Hinge h, float angle, Point away, Colour front, Colour back) {
    Facet f{{}, lit(std::cos(angle) >= 0 ? front : back, flapLight(away, angle))};
    for (Point p : outline) f.outline.push_back(turned(p, h, angle));
    return f;
}

// The bird as the artwork draws it (a 128-pixel picture), wings up and wings down: left wing,
// right wing, body, head.
const std::vector<std::vector<Point>> BIRD_UP = {{{20, 70}, {64, 64}, {40, 14}},
                                                 {{64, 64}, {108, 70}, {84, 10}},
                                                 {{14, 72}, {64, 62}, {114, 72}, {64, 84}},
                                                 {{106, 70}, {124, 60}, {118, 74}}};
const std::vector<std::vector<Point>> BIRD_DOWN = {{{20, 66}, {64, 64}, {36, 112}},
                                                   {{64, 64}, {108, 66}, {88, 116}},
                                                   {{14, 68}, {64, 58}, {114, 68}, {64, 80}},
                                                   {{106, 66}, {124, 56}, {118, 70}}};
const float LIGHT_UP[] = {0.74f, 0.98f, 0.88f, 0.7f}, LIGHT_DOWN[] = {0.66f, 0.86f, 0.95f, 0.7f};

// The folded triangle's quarters that become the bird's parts (same order and corner counts).
const Point M1 = lerp(C, B, 0.5f), M2 = lerp(R, B, 0.5f), M3 = lerp(C, R, 0.5f);
const std::vector<std::vector<Point>> FOLDED = {{M1, M3, C}, {M3, M2, R}, {M1, M3, M2, B}, {M2, M2, M2}};

// The bird with its wings at `up` (1 up, 0 down), centred at (cx, cy), `scale` times the artwork.
std::vector<Facet> bird(float up, float cx, float cy, float scale, float morph) {
    std::vector<Facet> facets;
    for (size_t i = 0; i < BIRD_UP.size(); ++i) {
        Facet f{{}, lit(RED, 1 + (LIGHT_DOWN[i] + (LIGHT_UP[i] - LIGHT_DOWN[i]) * up - 1) * morph)};
        for (size_t k = 0; k < BIRD_UP[i].size(); ++k) {
            Point q = lerp(BIRD_DOWN[i][k], BIRD_UP[i][k], up);
            Point target{cx + (q.x - 64) * scale, cy + (q.y - 72) * scale};
            f.outline.push_back(lerp(FOLDED[i][k], target, morph));
        }
        facets.push_back(f);
    }
    return facets;
}

Canvas frame(int f, const Canvas& ground) {
    Canvas canvas = ground;
    float t = float(f);
    std::vector<Facet> facets;
    float dx = 3, dy = 4, shadow = 0.45f;
    if (t < 54) {
        // The sheet settles, then its top corner folds down onto the bottom one.
        float drop = smooth(t / 18);
        float grow = 1.15f - 0.15f * drop;
        float angle = PI * smooth((t - 18) / 30);
        Hinge h{L, {1, 0}};
        auto place = [&](Point p) { return Point{C.x + (p.x - C.x) * grow, C.y + (p.y - C.y) * grow}; };
        facets.push_back({{place(L), place(R), place(B)}, WHITE});
        Facet top = flap({L, T, R}, h, angle, {0, -1}, WHITE, RED);
        for (Point& p : top.outline) p = place(p);
        facets.push_back(top);
        dx = 3 + 9 * (1 - drop), dy = 4 + 12 * (1 - drop);
    } else if (t < 90) {
        // The triangle folds in half, left onto right.
        float angle = PI * smooth((t - 54) / 30);
        facets.push_back({{C, R, B}, RED});
        facets.push_back(flap({L, C, B}, {C, {0, 1}}, angle, {-1, 0}, RED, RED));
    } else if (t < 180) {
        // It springs into a bird and hovers, one wing beat to a beat of the music.
        float morph = smooth((t - 90) / 18);
        float phase = (t - 90) / (BEAT * CLIP_FPS) * 2 * PI;
        float up = 0.5f + 0.5f * std::cos(phase) * morph + 0.5f * (1 - morph);
        float bob = -4 * std::sin(phase) * morph;
        facets = bird(up, 128, 140 - 10 * morph + bob, 1.5f, morph);
        dx = 3 + 11 * morph, dy = 4 + 18 * morph, shadow = 0.45f - 0.2f * morph;
    } else if (t < 208) {
        // Away, out of the top right corner, nearing the viewer.
        float u = (t - 180) / 28;
        u *= u;
        float phase = (t - 90) / (BEAT * CLIP_FPS) * 2 * PI * (1 + 0.5f * u);
        float up = 0.5f + 0.5f * std::cos(phase);
        facets = bird(up, 128 + 240 * u, 130 - 260 * u - 4 * std::sin(phase), 1.5f * (1 + 0.7f * u), 1);
        dx = 14 + 30 * u, dy = 22 + 40 * u, shadow = 0.25f * (1 - u);
    }
    drawFacets(canvas, facets, dx, dy, shadow, 7);
    return canvas;
}

} // namespace

bool paintFold(const std::string& dir) {
    Canvas ground(SIDE, SIDE);
    paperGround(ground, {0.72f, 0.83f, 0.93f, 1}, {0.96f, 0.92f, 0.84f, 1}, 3);
    for (int f = 0; f < 220; ++f)
        if (!writeFrame(frame(f, ground), dir, f)) return false;
    return true;
}
