// The bilinear kernel behind image_resample: 17.15 fixed-point positions, 15-bit weights, all four
// bytes of a pixel treated alike.
//
// For destination pixel (c, r): x = c·xStep, y = r·yStep (accumulated), sx = x >> 15, fx = x & 0x7FFF,
// sy and fy likewise. Weights (16-bit, sum 32767, w00 may be -1 near the corner):
//   w11 = 2·floor(fx·fy / 65536), w10 = fx - w11, w01 = fy - w11, w00 = (32767 - fx) - w01.
// Neighbours: p00 = source pixel sy·width + sx, p10 = the next pixel in memory (the first of the next
// row at the right edge), p01 and p11 one source row further on. Every byte:
//   out = clamp(sum of floor(2·byte·w / 65536) added in 16 bits, 0, 255).
// The source must be readable up to ((height + 1)·width + 2) pixels: the spare row and one 8-byte
// load past it (zeros). Output pixels are written consecutively from destination->raw.
//
// asm_resize is the SSE2 version the engine uses; asm_resizeReference follows the formula one byte at
// a time. Both give the same bytes.
#pragma once

#include "image/image.h"

void asm_resize(const imaget* source, imaget* destination, int xStep, int yStep);
void asm_resizeReference(const imaget* source, imaget* destination, int xStep, int yStep);
