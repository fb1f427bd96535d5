// Small designs for the player's tests, built as dzn_design records.
#pragma once

#include "tools/dzn/dzn.h"

#include <optional>

// A w × h lossless 32-bit bitmap whose pixel (x, y) is (x·40, y·40, 7, 255 − x).
inline dzn_picture testPicture(int w = 4, int h = 4) {
    dzn_picture p;
    p.width = w;
    p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgba.insert(p.rgba.end(), {uint8_t(x * 40), uint8_t(y * 40), 7, uint8_t(255 - x)});
    return p;
}

inline dzn_bitmap testBitmap(int id, int w = 4, int h = 4) {
    dzn_encoding encoding;
    encoding.format = 5;
    return {id, 5, dzn_encodeBitmap(testPicture(w, h), encoding)};
}

// A size × size square at the origin, the 4 × 4 bitmap stretched over it (bitmap units are pixels / 32).
inline dzn_shape square(int id, int bitmap, float size = 10) {
    dzn_shape s;
    s.id = id;
    s.bitmap = bitmap;
    s.points = {{0, 0}, {size, 0}, {size, size}, {0, size}, {0, 0}};
    s.fill.m[0] = s.fill.m[3] = 32 * size / 4;
    return s;
}

inline dzn_matrix translate(float x, float y = 0) {
    dzn_matrix m;
    m.m[4] = x;
    m.m[5] = y;
    return m;
}

inline dzn_color tint(float r, float g, float b, float a = 1) {
    dzn_color c;
    c.mul[0] = r, c.mul[1] = g, c.mul[2] = b, c.mul[3] = a;
    return c;
}

inline dzn_command placeShape(int depth, int id, std::optional<dzn_matrix> matrix = {},
                              std::optional<dzn_color> color = {}) {
    dzn_command c;
    c.kind = DZN_CMD_SHAPE;
    c.depth = depth;
    c.id = id;
    c.matrix = matrix;
    c.color = color;
    return c;
}

inline dzn_command placeSprite(int depth, int id, std::optional<dzn_matrix> matrix = {},
                               std::optional<dzn_color> color = {}, std::optional<std::string> name = {}) {
    dzn_command c = placeShape(depth, id, matrix, color);
    c.kind = DZN_CMD_SPRITE;
    c.name = name;
    return c;
}

inline dzn_command removeAt(int depth) {
    dzn_command c;
    c.kind = DZN_CMD_REMOVE;
    c.depth = depth;
    return c;
}

inline dzn_movie timeline(int id, int frames) {
    dzn_movie m;
    m.id = id;
    m.frames.resize(frames);
    return m;
}

// One bitmap (id 1) and one 10 × 10 square shape (id 2) filled with it; the main movie has `frames` frames.
inline dzn_design oneSquare(int frames) {
    dzn_design d;
    d.bitmaps.push_back(testBitmap(1));
    d.shapes.push_back(square(2, 1));
    d.movies.push_back(timeline(0, frames));
    return d;
}
