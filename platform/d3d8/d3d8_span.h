// Span drawers of the software device: one row of a triangle, pixels x0 … x1 inclusive.
#pragma once

#include "platform/d3d8/d3d8_raster.h"

namespace d3d8 {

typedef void (*spanfnt)(const trianglet& t, const drawstatet& s, const targett& target, int y, int x0,
                        int x1);

// Every state the device supports, pixel by pixel.
void span_general(const trianglet& t, const drawstatet& s, const targett& target, int y, int x0, int x1);
// The fastest drawer that gives the same pixels for this triangle and state.
spanfnt span_choose(const trianglet& t, const drawstatet& s);

// Blend equation of a state: one of the four kinds the vector path handles, or BLEND_GENERIC.
blendkindt span_blendKind(const drawstatet& s);

} // namespace d3d8
