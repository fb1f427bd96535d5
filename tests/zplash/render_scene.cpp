// The scene of the rendered-frame test: every bitmap encoding, a rotated and scaled shape, a
// sprite inside a sprite, a colour tint and a blend between two keyframes.
#include "render_scene.h"

#include "designs.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "zplash/internal.h"

#include <cmath>
#include <cstring>

namespace {

dzn_picture picture(int w, int h, uint32_t (*pixel)(int x, int y, int w, int h)) {
    dzn_picture p;
    p.width = w, p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y, w, h); // 0xAABBGGRR
            p.rgba.insert(p.rgba.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        }
    return p;
}

uint32_t sky(int x, int y, int w, int h) {
    return 0xff000000u | uint32_t(40 + 150 * y / h) << 16 | uint32_t(60 * x / w) << 8 | 20;
}
// A disc, its outside transparent and black (the shapes' blend adds the colour of what it covers).
uint32_t disc(int x, int y, int w, int) {
    double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - w / 2.0;
    return std::hypot(dx, dy) < w / 2.0 - 1 ? 0xff20d0f0u : 0;
}
uint32_t checker(int x, int y, int, int) {
    return (x / 4 + y / 4) % 2 ? 0xff3030e0u : 0xfff0f0f0u;
}
uint32_t ramp(int x, int y, int w, int) {
    return 0xff000000u | uint32_t(255 * x / (w - 1)) << 8 | uint32_t(y * 20);
}
uint32_t glow(int x, int y, int w, int h) {
    double d = std::hypot(x - w / 2.0, y - h / 2.0) / (w / 2.0);
    uint32_t a = d >= 1 ? 0 : uint32_t(255 * (1 - d));
    return a << 24 | (a * 255 / 255) << 16 | (a * 200 / 255) << 8 | (a * 90 / 255); // premultiplied
}

dzn_bitmap bitmap(int id, int format, dzn_pixels pixels, const dzn_picture& p) {
    dzn_encoding e;
    e.format = format;
    e.pixels = pixels;
    e.quality = 92;
    return {id, format, dzn_encodeBitmap(p, e)};
}

dzn_shape rect(int id, int bitmapId, float x0, float y0, float x1, float y1, int bw, int bh) {
    dzn_shape s;
    s.id = id;
    s.bitmap = bitmapId;
    s.points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    s.fill.m[0] = 32 * (x1 - x0) / bw;
    s.fill.m[3] = 32 * (y1 - y0) / bh;
    s.fill.m[4] = x0;
    s.fill.m[5] = y0;
    return s;
}

dzn_matrix place(float x, float y, float scale = 1, float degrees = 0) {
    float r = degrees * 3.14159265f / 180;
    dzn_matrix m;
    m.m[0] = scale * std::cos(r), m.m[1] = -scale * std::sin(r), m.m[2] = scale * std::sin(r);
    m.m[3] = scale * std::cos(r), m.m[4] = x, m.m[5] = y;
    return m;
}

dzn_design scene() {
    dzn_design d;
    d.bitmaps = {
        bitmap(1, 2, {}, picture(64, 48, sky)), bitmap(2, 5, dzn_pixels::argb32, picture(32, 32, disc)),
        bitmap(3, 4, dzn_pixels::mapped, picture(30, 18, checker)),
        bitmap(4, 4, dzn_pixels::rgb16, picture(33, 9, ramp)), bitmap(5, 3, {}, picture(40, 40, glow))};
    d.shapes = {rect(10, 1, 0, 0, 400, 300, 64, 48), rect(11, 2, -16, -16, 16, 16, 32, 32),
                rect(12, 3, -30, -18, 30, 18, 30, 18), rect(13, 4, 0, 0, 132, 36, 33, 9),
                rect(14, 5, -40, -40, 40, 40, 40, 40)};
    dzn_movie main = timeline(0, 20), orbit = timeline(20, 8), pair = timeline(21, 1);
    // Placed once, the main movie's shapes stay; a sprite's children take its matrix only when they
    // are placed, so the sprites place theirs on every frame.
    main.frames[0] = {placeShape(0, 10, place(0, 0)), placeShape(1, 12, place(90, 80, 2, 30)),
                      placeShape(2, 13, place(30, 230))};
    main.frames[12] = {placeSprite(3, 20, place(260, 150)),
                       placeShape(4, 14, place(330, 70), tint(1, 1, 1, 1))};
    main.frames[13] = {placeSprite(3, 20, place(300, 150))}; // the sprite is drawn halfway, at x = 280
    pair.frames[0] = {placeShape(0, 11, place(-30, 0)), placeShape(1, 11, place(30, 0), tint(0.3f, 1, 0.4f))};
    orbit.frames[0] = {placeSprite(0, 21, place(0, 0, 1.5f, 20))};
    for (int f = 1; f < 8; ++f) orbit.frames[f] = {placeSprite(0, -1, place(0, 0, 1.5f, 20 + 5.0f * f))};
    d.movies = {main, orbit, pair};
    return d;
}

} // namespace

static designt* design;

void renderScene_load() {
    std::vector<uint8_t> file = dzn_write(scene());
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    design = zplash_designFromImage("render.dzn", image, int(file.size()));
    interfaces.zplash->prepareDZN(design);
}

int renderScene_show(float frame) {
    return interfaces.zplash->showDZN(design, frame);
}
