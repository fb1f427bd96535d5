// The launcher's software image blit: scales an image with nearest-neighbour sampling and blends it
// over a 32-bit surface with 6-bit weights, the arithmetic of 16-bit packed-integer lanes.
//
// Pixels on both sides are 32-bit words whose bytes are blended alike (for the menu: B, G, R, A);
// the surface is stored bottom row first, so the image's first row lands on the surface's row y and
// later rows go upwards. Main thread only; no allocation.
#pragma once

#include <cstdint>

struct imaget;

// A 32-bit pixel surface: width × height words, no padding, bottom row first.
struct menu_surfacet {
    uint32_t* pixels;
    int width, height;
};

// One pixel, every byte alike: f = ((source >> 26) × weight) >> 6, the top six bits of the source
// alpha scaled by the weight (0..64); out = (s × f) >> 6 + (d × (64 − f)) >> 6, clamped to 255.
// Integers, 6-bit fractions (64 = 1.0); f never reaches 64, so 255 over 0 at full weight gives 251.
uint32_t menu_blendPixel(uint32_t source, uint32_t destination, int weight);

// Blend weight for an opacity: 64 when alpha < 0, else min(64, trunc(alpha × 64)).
int menu_weight(float alpha);

// Draws image (32-bit pixels, `width` × `height`) scaled to w × h with its first pixel at surface
// position (x, y), clipped to the surface; alpha as for menu_weight. Steps are 16.16 fixed point:
// step = trunc(image side / drawn side × 65536); source column = (u >> 16) with u += step x per
// pixel. Geometry far outside the surface (beyond ±2^20 pixels) or not finite draws nothing.
void menu_renderImage(const menu_surfacet* surface, float x, float y, float w, float h, float alpha,
                      const imaget* image);
