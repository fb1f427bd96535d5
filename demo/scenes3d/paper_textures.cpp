#include "paper_textures.h"

#include "demo/art/canvas.h"

#include <algorithm>

namespace {

// Near-white paper: soft blotches and fibres running along x, around 1.0.
float fibres(int x, int y, uint32_t seed) {
    float blotch = fbm(x / 60.0f, y / 60.0f, 3, seed) - 0.5f;
    float fibre = fbm(x / 14.0f, y / 2.0f, 2, seed + 5) - 0.5f;
    float speck = valueNoise(x * 0.9f, y * 0.9f, seed + 9) - 0.5f;
    return 1.0f + 0.08f * blotch + 0.06f * fibre + 0.03f * speck;
}

} // namespace

bool paintPaperTextures(const std::string& dir) {
    // A sheet for the plane: even grain, a faint diagonal crease.
    Canvas sheet(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float crease = 1.0f - 0.05f * std::max(0.0f, 1.0f - std::abs(x - y) / 3.0f);
            float v = 0.96f * fibres(x, y, 301) * crease;
            sheet.at(x, y) = {v, v * 0.99f, v * 0.96f, 1};
        }
    // A strip standing on edge: a lighter cut rim along the top, shaded toward the ground.
    Canvas strip(256, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            float rim = y < 5 ? 1.08f : 1.0f;
            float depth = 1.0f - 0.35f * float(y) / 127.0f;
            float v = 0.95f * fibres(x, y, 311) * rim * depth;
            strip.at(x, y) = {v, v * 0.99f, v * 0.96f, 1};
        }
    return writePng(sheet, dir + "/paper.png") && writePng(strip, dir + "/strip.png");
}
