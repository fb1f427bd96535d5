// Inside the software device: set-up triangles and the state they are drawn with, the batch
// that collects them, and the rasterizer that draws a batch on every core.
#pragma once

#include "platform/d3d8/d3d8.h"

#include <cstdint>
#include <vector>

namespace d3d8 {

// Number of interpolated attributes: depth, 1/w, then u, v, red, green, blue, alpha (each times
// 1/w, so that they interpolate linearly in screen space).
#define ATTR_Z 0
#define ATTR_W 1
#define ATTR_U 2
#define ATTR_V 3
#define ATTR_R 4
#define ATTR_A 7
#define ATTRS 8

// Sub-pixel precision of vertex positions: 4 bits.
#define SUBPIXEL_BITS 4
#define SUBPIXEL_ONE (1 << SUBPIXEL_BITS)

// One level of a texture as the rasterizer reads it.
struct levelt {
    const uint32_t* pixels;
    int pitch; // pixels per row
    int width, height;
};

enum blendkindt { BLEND_NONE, BLEND_OVER, BLEND_PREMULTIPLIED, BLEND_ADD, BLEND_GENERIC };

// Everything a draw call's pixels depend on, copied when the call is made.
struct drawstatet {
    bool zTest, zWrite;
    DWORD zFunc;
    bool alphaTest;
    DWORD alphaFunc, alphaRef;
    bool blend;
    DWORD srcBlend, dstBlend;
    DWORD colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
    D3DCOLOR textureFactor;
    bool flatShade, wireframe;
    int textureLevels; // 0: no texture (the stage reads opaque white)
    levelt levels[16];
    DWORD magFilter, minFilter, mipFilter, addressU, addressV;
    int clipX0, clipY0, clipX1, clipY1; // the viewport in pixels, ends exclusive
    float minZ, maxZ;
};

// A triangle ready to rasterize: oriented so that every edge function is positive inside.
struct trianglet {
    int state;          // index into the batch's states
    int64_t x[3], y[3]; // sub-pixel positions
    float x0, y0;       // vertex 0 in pixels, the origin of the attribute planes
    float a0[ATTRS], dadx[ATTRS], dady[ATTRS];
    bool affine;         // 1/w is the same at every corner: attributes are not divided by it
    bool constantColour; // colour is the same everywhere: r, g, b, a of a0
    int level;           // mip level to sample
    bool magnified;      // one texel covers at least one pixel: the magnification filter applies
    bool edgeVisible[3]; // wireframe: edges v0v1, v1v2, v2v0 to draw
};

// The surfaces a batch draws into.
struct targett {
    uint32_t* colour;
    uint32_t* depth;          // 24-bit values in the low bits; null when there is none
    int width, height, pitch; // pitch in pixels
};

struct batcht {
    std::vector<drawstatet> states;
    std::vector<trianglet> triangles;
    std::vector<std::vector<int>> bins; // per band of rows: the triangles touching it, in order
};

// Draws every triangle of the batch in order (bands of rows shared out between the threads), then
// empties it. Callable from several threads: the one pool draws one batch at a time.
void raster_flush(batcht* batch, const targett& target);
// Starts (count > 1) or stops (count 0) the worker threads; the calling thread is always one of them.
void raster_setThreads(int count);

} // namespace d3d8
