// What the clip generators share: folded-paper drawing on the artwork's canvas, and writing a clip's
// frames as OUTDIR/0000.png, 0001.png, … for `brisk dv encode OUTDIR/%04d.png`.
#pragma once

#include "demo/art/canvas.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr float PI = 3.14159265f;
constexpr float CLIP_FPS = 30; // the player shows clip frames at 30 per second of scene time
constexpr float BEAT = 0.5f;   // seconds: the music runs at 120 beats a minute

// A flat piece of folded paper: its outline in pixels and its colour with the light already in.
struct Facet {
    std::vector<Point> outline;
    Colour colour;
};

// Paper fibre: short crossing strands, specks and soft clouding, around 1.0.
float washi(int x, int y, uint32_t seed);

// A sheet of paper filling the canvas: `top` to `bottom` from the top row down, grained.
void paperGround(Canvas& canvas, Colour top, Colour bottom, uint32_t seed);

// Facets in order over a soft shadow of them all, cast (dx, dy) pixels away; grained with `seed`.
void drawFacets(Canvas& canvas, const std::vector<Facet>& facets, float dx, float dy, float shadow,
                uint32_t seed);

Colour lit(Colour c, float light);
Point lerp(Point a, Point b, float t);
float smooth(float t); // 0 … 1 eased in and out; clamped outside

// Writes frame `index` as DIR/NNNN.png; false (with a message) when it cannot.
bool writeFrame(const Canvas& canvas, const std::string& dir, int index);
