// What `brisk preview` draws over a scene that has a tempo, for the demo maker only (never part of
// the scene): a timeline strip along the bottom edge — the scene's length across the whole width,
// a line at every bar, ticks at the beats, the loop range and the current position — and a beat
// flash in the top-right corner. Drawn with the renderer's quads on the 640 × 480 virtual screen,
// after the scene and before the frame is shown; the mouse maps onto the strip through the client
// size, which the virtual screen is stretched over.
//
// Musical time here is absolute: bar numbers as the source counts them, frame 0 at the start of
// the tempo's startBar.
#pragma once

#include "image/image.h"
#include "tools/dzn/dzn.h"

#include <cstdint>

#define PREVIEW_STRIP_TOP 464 // virtual-screen rows 464 … 479
#define PREVIEW_STRIP_GRAB 8  // rows above the strip that still catch the mouse

// A loop over whole bars from … to - 1; `on` plays it over and over.
struct preview_loopt {
    bool on = false, set = false;
    int from = 0, to = 0;
};

// One small texture per colour: quads are not tinted alike by both renderers (Direct3D takes
// only the alpha of a quad's colour), so every colour is a texture of its own.
enum preview_paint {
    PAINT_SHADE,
    PAINT_BAR,
    PAINT_TICK,
    PAINT_LOOP,
    PAINT_POSITION,
    PAINT_ACCENT,
    PAINT_BEAT,
    PAINT_COUNT
};
struct preview_overlayt {
    uint32_t pixels[PAINT_COUNT][4];
    imaget paints[PAINT_COUNT];
};

// The bar (fractional) playing at scene time t, and the scene time at which a bar position plays.
double preview_barAt(const dzn_tempo& tempo, double t);
double preview_timeOfBar(const dzn_tempo& tempo, double bar);

// Uploads the textures; again after every start of the renderer, which drops them.
void preview_overlayTextures(preview_overlayt& overlay);
// The strip for a scene `length` seconds long at scene time t.
void preview_drawStrip(const preview_overlayt& overlay, const dzn_tempo& tempo, double length, double t,
                       const preview_loopt& loop);
// A square in the top-right corner that lights on every beat and fades within a quarter beat,
// orange on the first beat of a bar, white on the others.
void preview_drawFlash(const preview_overlayt& overlay, const dzn_tempo& tempo, double t);
// True when client pixel (x, y) of a width × height client area lies on the strip (or just above
// it); t is then the scene time under it, within 0 … length.
bool preview_stripTime(int x, int y, int width, int height, double length, double& t);
