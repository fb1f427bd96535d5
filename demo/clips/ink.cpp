// "ink": drops of ink bloom on damp paper. Indigo and violet fall on each bar of the breakdown and
// spread with feathered edges into a night sky; small ochre drops below light up one after another,
// as the town's windows do. 300 frames (the scene's 10 s) of 128 × 256.
#include "demo/clips/clips.h"
#include "demo/clips/film.h"

#include <cmath>

namespace {

constexpr int WIDTH = 128, HEIGHT = 256;

struct Drop {
    float at;     // seconds
    Point centre; // pixels
    float radius; // pixels, when fully spread
    Colour ink;   // how much of each channel the ink takes away at full strength
    uint32_t seed;
};

const Drop DROPS[] = {
    {0.2f, {70, 60}, 62, {2.2f, 1.9f, 0.7f, 1}, 11},   {2.0f, {30, 112}, 52, {1.7f, 2.0f, 0.8f, 1}, 12},
    {4.0f, {100, 132}, 48, {2.4f, 2.1f, 1.0f, 1}, 13}, {6.0f, {44, 28}, 46, {1.5f, 2.2f, 1.2f, 1}, 14},
    {8.0f, {84, 170}, 40, {2.0f, 1.8f, 0.6f, 1}, 15},  {2.5f, {26, 212}, 16, {0.1f, 0.5f, 1.6f, 1}, 16},
    {3.5f, {64, 228}, 18, {0.1f, 0.45f, 1.5f, 1}, 17}, {4.7f, {102, 206}, 15, {0.1f, 0.5f, 1.7f, 1}, 18},
    {5.7f, {36, 244}, 14, {0.1f, 0.55f, 1.6f, 1}, 19}, {6.7f, {94, 242}, 16, {0.1f, 0.5f, 1.5f, 1}, 20},
};

// How much ink of one drop lies at (x, y) at time t: a feathered edge from the paper's fibres, a
// darker rim where the ink dries, grain inside; thinner as it spreads.
float density(const Drop& d, int x, int y, float t) {
    float age = t - d.at;
    if (age <= 0) return 0;
    float spread = 1 - std::exp(-age * 1.6f);
    float reach = d.radius * (0.15f + 0.85f * spread);
    float r = std::hypot(x - d.centre.x, y - d.centre.y);
    if (r > reach * 1.4f) return 0;
    float edge = reach * (0.8f + 0.4f * fbm(x / 14.0f, y / 14.0f, 3, d.seed));
    float inside = (edge - r) / 2.5f;
    if (inside <= 0) return 0;
    float rim = 0.45f + 0.55f * std::exp(-(edge - r) / 5.0f);
    float grain = 0.85f + 0.3f * fbm(x / 3.0f, y / 3.0f, 2, d.seed + 40);
    return 1.3f * std::fmin(inside, 1.0f) * rim * grain / (1 + 0.6f * spread);
}

} // namespace

bool paintInk(const std::string& dir) {
    Canvas ground(WIDTH, HEIGHT);
    paperGround(ground, {0.96f, 0.93f, 0.86f, 1}, {0.94f, 0.9f, 0.82f, 1}, 25);
    for (int f = 0; f < 300; ++f) {
        float t = f / CLIP_FPS;
        Canvas canvas = ground;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                // Layers of ink take light away channel by channel, so overlaps mix as pigments do.
                float r = 0, g = 0, b = 0;
                for (const Drop& d : DROPS) {
                    float k = density(d, x, y, t);
                    r += k * d.ink.r, g += k * d.ink.g, b += k * d.ink.b;
                }
                Colour& c = canvas.at(x, y);
                c = {c.r * std::exp(-r), c.g * std::exp(-g), c.b * std::exp(-b), 1};
            }
        if (!writeFrame(canvas, dir, f)) return false;
    }
    return true;
}
