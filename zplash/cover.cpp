// What each part of a bitmap contributes, so that a layer draws only the parts that change the
// picture. Most of the show's bitmaps are paper cut-outs: wide transparent margins around an opaque
// middle. Blending the margins costs as much as drawing the picture and changes nothing, and the
// opaque middle needs no blending. On a software renderer that is a third of a frame.
#include "zplash/internal.h"

#include "core/interfaces.h"
#include "image/image.h"
#include "renderer/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

enum : unsigned char { CELL_EMPTY, CELL_MIXED, CELL_OPAQUE };

constexpr int CELL = 16; // texels a side
// Each run costs the renderer a draw call, about as much as filling a few thousand pixels: a quad
// smaller than a sixteenth of the virtual screen (in its pixels) is drawn whole.
constexpr float MIN_AREA = 640.0f * 480.0f / 16;
// Texels around a cell whose values can reach it: the renderer's bilinear filter (one texel) and
// the bilinear resampling to a power-of-two texture, which at most doubles a side (two more), and
// rounding.
constexpr int REACH = 4;

struct covert {
    uintptr_t texture;
    int columns, rows; // cells
    std::vector<unsigned char> cells;
    int empty, opaque; // cells of each kind
};

// By bitmap record; a record prepared again (a reloaded design) is measured again.
std::unordered_map<const imaget*, covert> covers;

} // namespace

void zplash_measureCover(const imaget* bitmap) {
    covers.erase(bitmap);
    int width = bitmap->width, height = bitmap->height;
    if (!bitmap->raw || width < 1 || height < 1) return;
    covert cover{0, (width + CELL - 1) / CELL, (height + CELL - 1) / CELL, {}, 0, 0};
    // Per texel row, per cell column: does any texel in reach hold colour, are all opaque.
    std::vector<unsigned char> any(size_t(height) * cover.columns), all(size_t(height) * cover.columns);
    for (int y = 0; y < height; ++y) {
        const unsigned char* row = bitmap->raw + size_t(y) * width * 4;
        for (int c = 0; c < cover.columns; ++c) {
            int from = std::max(0, c * CELL - REACH), to = std::min(width, (c + 1) * CELL + REACH);
            bool colour = false, opaque = true;
            for (int x = from; x < to; ++x) {
                uint32_t texel;
                std::memcpy(&texel, row + x * 4, 4);
                colour = colour || texel != 0;
                opaque = opaque && row[x * 4 + 3] == 255;
            }
            any[size_t(y) * cover.columns + c] = colour;
            all[size_t(y) * cover.columns + c] = opaque;
        }
    }
    cover.cells.resize(size_t(cover.columns) * cover.rows);
    bool resampledX = check2n(width) != 0, resampledY = check2n(height) != 0;
    for (int r = 0; r < cover.rows; ++r) {
        int from = std::max(0, r * CELL - REACH), to = std::min(height, (r + 1) * CELL + REACH);
        for (int c = 0; c < cover.columns; ++c) {
            bool colour = false, opaque = true;
            for (int y = from; y < to; ++y) {
                colour = colour || any[size_t(y) * cover.columns + c];
                opaque = opaque && all[size_t(y) * cover.columns + c];
            }
            // Resampling to a power of two reads past the last column (into the next row) and past
            // the last row (the zero row after the pixels): cells near the right edge are never
            // skipped or drawn unblended, cells near the bottom never unblended.
            bool right = resampledX && (c + 1) * CELL + REACH >= width;
            bool bottom = resampledY && (r + 1) * CELL + REACH >= height;
            unsigned char kind = right               ? CELL_MIXED
                                 : opaque && !bottom ? CELL_OPAQUE
                                 : colour            ? CELL_MIXED
                                                     : CELL_EMPTY;
            cover.cells[size_t(r) * cover.columns + c] = kind;
            cover.empty += kind == CELL_EMPTY;
            cover.opaque += kind == CELL_OPAQUE;
        }
    }
    covers.emplace(bitmap, std::move(cover));
}

void zplash_bindCover(const imaget* bitmap) {
    auto found = covers.find(bitmap);
    if (found != covers.end()) found->second.texture = bitmap->texture;
}

namespace {

// The layer's axis-aligned map from texture to screen; the layer's own edges keep their corners'
// values exactly.
struct mapt {
    const quadt* whole;
    float x0, xPerU, y0, yPerV;
    float x(float u) const {
        return u == whole->tverts[0][0]   ? whole->verts[0][0]
               : u == whole->tverts[1][0] ? whole->verts[1][0]
                                          : x0 + u * xPerU;
    }
    float y(float v) const {
        return v == whole->tverts[0][1]   ? whole->verts[0][1]
               : v == whole->tverts[3][1] ? whole->verts[3][1]
                                          : y0 + v * yPerV;
    }
};

// A run of like cells as a quad: texture rectangle [u0, u1] × [v0, v1].
void drawRun(const mapt& map, float u0, float u1, float v0, float v1, bool opaque) {
    quadt part = *map.whole;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i) {
        part.tverts[i][0] = us[i];
        part.tverts[i][1] = vs[i];
        part.verts[i][0] = map.x(us[i]);
        part.verts[i][1] = map.y(vs[i]);
    }
    if (opaque) part.color[3] = QUAD_OPAQUE;
    interfaces.renderer->renderQuad(&part);
}

} // namespace

bool zplash_drawCovered(const quadt* quad, const imaget* bitmap) {
    auto found = covers.find(bitmap);
    if (found == covers.end() || found->second.texture != quad->texture) return false;
    const covert& cover = found->second;
    if (quad->color[3] == QUAD_OPAQUE) return false;
    // Only a layer that scales and moves: its rows stay rows on the screen, so runs of different
    // lengths in neighbouring bands meet along exact horizontal lines and no pixel is drawn twice
    // or lost. Corners go around 0, 1, 2, 3 with 0-1 along u and 0-3 along v.
    const float(*t)[2] = quad->tverts;
    const float(*p)[3] = quad->verts;
    if (t[0][1] != t[1][1] || t[2][1] != t[3][1] || t[0][0] != t[3][0] || t[1][0] != t[2][0]) return false;
    if (p[0][1] != p[1][1] || p[2][1] != p[3][1] || p[0][0] != p[3][0] || p[1][0] != p[2][0]) return false;
    float du = t[1][0] - t[0][0], dv = t[3][1] - t[0][1];
    if (du == 0 || dv == 0) return false;
    if (std::fabs((p[1][0] - p[0][0]) * (p[3][1] - p[0][1])) < MIN_AREA) return false;
    // Texture coordinates outside the picture repeat its edge: only whole-picture spans are cut.
    float uMin = std::min(t[0][0], t[1][0]), uMax = std::max(t[0][0], t[1][0]);
    float vMin = std::min(t[0][1], t[3][1]), vMax = std::max(t[0][1], t[3][1]);
    if (uMin < 0 || vMin < 0 || uMax > 1 || vMax > 1) return false;
    // "Over" (alpha 1) leaves opaque texels as they are: those runs need no blending. Additive
    // layers skip only the empty cells. A bitmap with neither gains nothing from being cut.
    bool over = quad->color[3] == 1.0f;
    if (cover.empty == 0 && (cover.opaque == 0 || !over)) return false;
    float xPerU = (p[1][0] - p[0][0]) / du, yPerV = (p[3][1] - p[0][1]) / dv;
    const mapt map{quad, p[0][0] - t[0][0] * xPerU, xPerU, p[0][1] - t[0][1] * yPerV, yPerV};
    if (over && cover.opaque == int(cover.cells.size())) {
        drawRun(map, uMin, uMax, vMin, vMax, true);
        return true;
    }
    float cellU = float(CELL) / float(bitmap->width), cellV = float(CELL) / float(bitmap->height);
    int firstRow = std::max(0, int(vMin / cellV)), lastRow = std::min(cover.rows - 1, int(vMax / cellV));
    int firstColumn = std::max(0, int(uMin / cellU)),
        lastColumn = std::min(cover.columns - 1, int(uMax / cellU));
    for (int r = firstRow; r <= lastRow; ++r) {
        float v0 = std::max(vMin, r * cellV), v1 = std::min(vMax, (r + 1) * cellV);
        if (v0 >= v1) continue;
        const unsigned char* cells = &cover.cells[size_t(r) * cover.columns];
        auto kindOf = [&](int c) {
            return cells[c] == CELL_OPAQUE && !over ? int(CELL_MIXED) : int(cells[c]);
        };
        for (int c = firstColumn; c <= lastColumn;) {
            int kind = kindOf(c), end = c + 1;
            while (end <= lastColumn && kindOf(end) == kind) ++end;
            float u0 = std::max(uMin, c * cellU), u1 = std::min(uMax, end * cellU);
            if (kind != CELL_EMPTY && u0 < u1) drawRun(map, u0, u1, v0, v1, kind == CELL_OPAQUE);
            c = end;
        }
    }
    return true;
}
