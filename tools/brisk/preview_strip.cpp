/*
 * Draws the timeline strip and the beat flash as textured quads, and converts between scene time,
 * bar numbers and mouse positions. preview_overlayTextures has to run before either draw function,
 * because box takes its colour from the textures uploaded there. Times are in seconds and are
 * placed on the strip by their share of the scene's length.
 */
#include "tools/brisk/preview_strip.h"

#include "core/interfaces.h"
#include "renderer/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define SCREEN_W 640.0f
#define SCREEN_H 480.0f
#define FLASH_SIDE 18.0f
#define FLASH_MARGIN 8.0f
#define FLASH_FADE 0.25 // of a beat

namespace {

// Four beats at 120 bpm last 4 × 60 / 120 = 2 s.
double secondsPerBar(const dzn_tempo& tempo) {
    return tempo.beatsPerBar * 60.0 / tempo.bpm();
}

// One quad of a paint over virtual-screen rectangle x0, y0 … x1, y1. alpha 1: drawn over by the
// paint's own alpha; any other alpha: added, paint × alpha.
void box(const preview_overlayt& o, preview_paint paint, float x0, float y0, float x1, float y1,
         float alpha = 1) {
    // The corners run top left, top right, bottom right, bottom left; 1 and 2 are the right side,
    // 2 and 3 the bottom, which gives the texture coordinates below.
    quadt q{};
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int i = 0; i < 4; ++i) {
        q.verts[i][0] = corners[i][0], q.verts[i][1] = corners[i][1];
        q.tverts[i][0] = i == 1 || i == 2 ? 1.0f : 0.0f;
        q.tverts[i][1] = i >= 2 ? 1.0f : 0.0f;
    }
    q.texture = o.paints[paint].texture;
    q.color[0] = q.color[1] = q.color[2] = 1;
    q.color[3] = alpha;
    interfaces.renderer->renderQuad(&q);
}

} // namespace

// With startBar 8 and bars of 2 s, t = 3 gives 9.5; preview_timeOfBar turns 9.5 back into 3.
double preview_barAt(const dzn_tempo& tempo, double t) {
    return tempo.startBar + t / secondsPerBar(tempo);
}

double preview_timeOfBar(const dzn_tempo& tempo, double bar) {
    return (bar - tempo.startBar) * secondsPerBar(tempo);
}

void preview_overlayTextures(preview_overlayt& overlay) {
    // R, G, B, A; the shade is black at 150/255 alpha: what lies below keeps 41 % of its light.
    static const unsigned char colours[PAINT_COUNT][4] = {
        {0, 0, 0, 150},      {180, 180, 180, 255}, {115, 115, 115, 255}, {77, 153, 255, 255},
        {255, 204, 51, 255}, {255, 140, 25, 255},  {255, 255, 255, 255},
    };
    for (int i = 0; i < PAINT_COUNT; ++i) {
        for (uint32_t& pixel : overlay.pixels[i]) std::memcpy(&pixel, colours[i], 4);
        imaget& image = overlay.paints[i];
        image = imaget{};
        image.width = image.height = 2;
        // The image points at the overlay's own pixels, four of them for a 2 × 2 texture, and not
        // at a copy.
        image.raw = reinterpret_cast<unsigned char*>(overlay.pixels[i]);
        interfaces.renderer->AddTexture(&image, 0);
    }
}

void preview_drawStrip(const preview_overlayt& o, const dzn_tempo& tempo, double length, double t,
                       const preview_loopt& loop) {
    const float top = PREVIEW_STRIP_TOP, bottom = SCREEN_H;
    // Times outside the scene land on the nearest edge. In a scene of 60 s, second 15 falls at x =
    // 160.
    auto xOf = [&](double time) { return float(std::clamp(time / length, 0.0, 1.0)) * SCREEN_W; };
    box(o, PAINT_SHADE, 0, top, SCREEN_W, bottom);
    if (loop.set) {
        float x0 = xOf(preview_timeOfBar(tempo, loop.from)), x1 = xOf(preview_timeOfBar(tempo, loop.to));
        // At least one unit wide, so a loop clamped to an edge still shows.
        box(o, PAINT_LOOP, x0, top, std::max(x1, x0 + 1), bottom, loop.on ? 0.45f : 0.2f);
    }
    // A line at every bar; ticks at the beats while they stay apart.
    double beat = 60.0 / tempo.bpm();
    // Beats of 0.5 s in a 60 s scene are 5.3 units apart and get ticks; in a 70 s scene they are
    // 4.6 apart and only the bar lines remain.
    bool ticks = beat / length * SCREEN_W >= 5;
    // Each time is computed as n * beat instead of being summed up, so rounding errors do not pile
    // up along the strip.
    for (int n = 0; n * beat < length; ++n) {
        float x = xOf(n * beat);
        if (n % tempo.beatsPerBar == 0)
            box(o, PAINT_BAR, x, top, x + 1, bottom);
        else if (ticks)
            box(o, PAINT_TICK, x, bottom - 4, x + 1, bottom);
    }
    // The marker is 2 units wide, so it stops at 638 to stay visible at the end.
    float x = std::min(xOf(t), SCREEN_W - 2);
    box(o, PAINT_POSITION, x, top - 4, x + 2, bottom);
}

void preview_drawFlash(const preview_overlayt& o, const dzn_tempo& tempo, double t) {
    double beats = t * tempo.bpm() / 60;
    double phase = beats - std::floor(beats);
    const float x1 = SCREEN_W - FLASH_MARGIN, x0 = x1 - FLASH_SIDE, y0 = FLASH_MARGIN, y1 = y0 + FLASH_SIDE;
    box(o, PAINT_SHADE, x0, y0, x1, y1);
    if (phase >= FLASH_FADE) return;
    bool first = long(std::floor(beats)) % tempo.beatsPerBar == 0;
    // Fades linearly: a phase of 0.1 beat gives 1 - 0.1 / 0.25 = 0.6.
    box(o, first ? PAINT_ACCENT : PAINT_BEAT, x0, y0, x1, y1, float(1 - phase / FLASH_FADE));
}

bool preview_stripTime(int x, int y, int width, int height, double length, double& t) {
    if (width <= 0 || height <= 0) return false;
    // The mouse counts from virtual row 456 down. In a client area 960 pixels high that is y =
    // 912. t is left alone when this fails.
    if (y * double(SCREEN_H) / height < PREVIEW_STRIP_TOP - PREVIEW_STRIP_GRAB) return false;
    t = std::clamp(double(x) / width, 0.0, 1.0) * length;
    return true;
}
