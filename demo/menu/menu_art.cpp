// Draws the launcher's five pictures and writes them as TGA files:
//   basenavigator.tga  the panel (246 × 264): title, a glass horizon, the display and renderer
//                      lists, the go and exit buttons; glass parts are translucent so the desktop
//                      and the selection bars underneath show through
//   line.tga           the selection bar (201 × 10), drawn under the panel
//   red.tga            the selection marker (6 × 7), drawn on top at the right end of the bar
//   go.tga, exit.tga   the lit states of the two buttons (23 × 23), drawn on top while hovered
// Every position comes from the menu's own geometry, so labels sit on the rows the buttons use.
//
// usage: menu_art OUTPUT_DIR FONT_DIR (the folder holding dejavu/ and lato/)
#include "demo/menu/canvas.h"
#include "demo/menu/text.h"
#include "menu/layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Palette: graphite panel, warm paper-white ink, one vermilion accent.
const colourt PANEL_TOP = colour_hex(0x262b34);
const colourt PANEL_BOTTOM = colour_hex(0x15181d);
const colourt INK = colour_hex(0xf1eee8);
const colourt INK_DIM = colour_hex(0x9aa1ad);
const colourt INK_FAINT = colour_hex(0x6b7280);
const colourt ACCENT = colour_hex(0xff5231);
const colourt ACCENT_LIGHT = colour_hex(0xff8a5c);
const colourt ACCENT_DEEP = colour_hex(0xc8301a);
const colourt GLASS = colour_hex(0x07090d, 0.42f);
const colourt HAIRLINE = colour_hex(0xffffff, 0.07f);

// Lists: the option wells span from WELL_LEFT to the marker column; labels end at LABEL_RIGHT.
const float WELL_LEFT = 126;
const float LABEL_RIGHT = 196;
const float MARGIN = 14;

struct fontst {
    fontt* title;
    fontt* label;
    fontt* heading;
    fontt* small;
};

// Window row of the top of selection bar `index` (resolution list or renderer list).
int resolutionRow(int index) {
    return menu_windowTop(menu_resolutionLineY(index), MENU_LINE_HEIGHT);
}
int rendererRow(int index) {
    return menu_windowTop(menu_rendererLineY(index), MENU_LINE_HEIGHT);
}

// Centre of a light image in window coordinates.
float lightCentreX() {
    return MENU_LIGHT_X + MENU_LIGHT_SIZE / 2.0f;
}
float lightCentreY(int surfaceY) {
    return menu_windowTop(surfaceY, MENU_LIGHT_SIZE) + MENU_LIGHT_SIZE / 2.0f;
}

shapet hline(float left, float right, float y, float thickness = 1) {
    return shape_roundRect(left, y, right, y + thickness, 0);
}

shapet playTriangle(float cx, float cy, float size) {
    return shape_polygon(
        {cx - size * 0.38f, cy - size * 0.5f, cx + size * 0.55f, cy, cx - size * 0.38f, cy + size * 0.5f});
}

shapet cross(float cx, float cy, float size, float thickness) {
    float h = size / 2;
    shapet a = shape_segment(cx - h, cy - h, cx + h, cy + h, thickness);
    shapet b = shape_segment(cx - h, cy + h, cx + h, cy - h, thickness);
    return [=](float x, float y) { return std::min(a(x, y), b(x, y)); };
}

void drawHero(canvast& c, const fontst& f) {
    text_draw(c, f.title, MARGIN, 27, "paper horizon", INK);
    text_draw(c, f.small, MARGIN + 1, 40, "brisk demo system v0.9", INK_FAINT);

    // A glass window onto the desktop with a low sun on a horizon: clear at the top, smoked below.
    const float top = 50, bottom = 96, left = 10, right = 236, horizon = 80;
    shapet glass = shape_roundRect(left, top, right, bottom, 5);
    c.cut(glass);
    c.fill(glass, paint_vertical(top, colour_hex(0x0b0e14, 0.18f), bottom, colour_hex(0x0b0e14, 0.72f)));
    c.fill(shape_outline(glass, 1), colour_hex(0xffffff, 0.08f));

    const float sunX = 176, sunR = 11;
    shapet sky = shape_and(glass, [=](float, float y) { return y - horizon; });
    c.fill(shape_and(sky, shape_circle(sunX, horizon + 1, sunR + 9)),
           paint_radial(sunX, horizon, sunR + 9, colour_hex(0xff6a3d, 0.35f), colour_hex(0xff6a3d, 0)));
    c.fill(shape_and(sky, shape_circle(sunX, horizon + 1, sunR)),
           paint_vertical(horizon - sunR, colour_hex(0xffb36b), horizon, colour_hex(0xff4a2a)));
    // Reflections: broken strokes on the water, shorter and fainter with depth.
    for (int i = 0; i < 5; i++) {
        float y = horizon + 3 + i * 3, half = sunR * (0.9f - i * 0.14f), alpha = 0.7f - i * 0.12f;
        c.fill(shape_roundRect(sunX - half, y, sunX + half, y + 1.2f, 0.6f),
               paint_horizontal(sunX - half, colour_hex(0xff6a3d, alpha * 0.4f), sunX,
                                colour_hex(0xff7a45, alpha)));
    }
    c.fill(hline(left + 1, right - 1, horizon, 1), [=](float x, float) {
        float t = 1 - std::min(1.0f, std::fabs(x - sunX) / 150);
        return colour_hex(0xffc9a0, 0.15f + 0.75f * t * t);
    });
}

// A list: heading at the left, a glass well at the right with one label per selection bar.
void drawList(canvast& c, const fontst& f, const char* heading, const char* const* labels, const int* rows,
              int count) {
    float top = rows[0] - 0.5f, bottom = rows[count - 1] + MENU_LINE_HEIGHT + 0.5f;
    shapet well = shape_roundRect(WELL_LEFT, top, MENU_MARKER_X + 4, bottom, 3);
    shapet clipped = shape_and(well, [](float x, float) { return x - MENU_MARKER_X; });
    c.cut(clipped);
    c.fill(clipped, GLASS);
    c.fill(shape_and(shape_outline(well, 1), [](float x, float) { return x - MENU_MARKER_X; }),
           colour_hex(0xffffff, 0.09f));
    for (int i = 1; i < count; i++)
        c.fill(hline(WELL_LEFT + 6, MENU_MARKER_X - 1, rows[i] - 0.5f, 1), colour_hex(0xffffff, 0.05f));

    text_draw(c, f.heading, MARGIN, rows[0] + 8, heading, INK_DIM);
    for (int i = 0; i < count; i++)
        text_draw(c, f.label, LABEL_RIGHT - text_width(f.label, labels[i]), rows[i] + 8, labels[i], INK);
}

void drawButtons(canvast& c, const fontst& f) {
    // Go: a vermilion ring with a play sign, which fills with light while hovered.
    float gx = lightCentreX(), gy = lightCentreY(MENU_GO_Y);
    c.fill(shape_circle(gx, gy, 10.5f), paint_vertical(gy - 10, colour_hex(0x3a2420), gy + 10, colour_hex(0x24161a)));
    c.fill(shape_outline(shape_circle(gx, gy, 10.5f), 1.6f), paint_vertical(gy - 10, ACCENT_LIGHT, gy + 10, ACCENT));
    c.fill(playTriangle(gx + 0.5f, gy, 9), paint_vertical(gy - 5, ACCENT_LIGHT, gy + 5, ACCENT));
    text_draw(c, f.small, gx - 14 - text_width(f.small, "start"), static_cast<int>(gy) + 3, "start", INK_DIM);

    // Exit: a quiet ring with a cross in the corner.
    float ex = lightCentreX(), ey = lightCentreY(MENU_EXIT_Y);
    c.fill(shape_circle(ex, ey, 9), colour_hex(0xffffff, 0.05f));
    c.fill(shape_outline(shape_circle(ex, ey, 9), 1), colour_hex(0xffffff, 0.12f));
    c.fill(cross(ex, ey, 7, 1.3f), INK_DIM);

    text_draw(c, f.small, MARGIN + 1, static_cast<int>(gy) + 3, "drag anywhere to move", INK_FAINT);
}

canvast basePanel(const fontst& f) {
    canvast c(MENU_WIDTH, MENU_HEIGHT);
    shapet card = shape_roundRect(1, 1, MENU_WIDTH - 1, MENU_HEIGHT - 1, 6);
    c.fill(shape_roundRect(0, 0, MENU_WIDTH, MENU_HEIGHT, 7), colour_hex(0x000000, 0.55f));
    c.fill(card, paint_vertical(0, PANEL_TOP, MENU_HEIGHT, PANEL_BOTTOM));
    c.fill(shape_and(shape_outline(card, 1), [](float, float y) { return y - 40; }),
           paint_vertical(0, colour_hex(0xffffff, 0.10f), 40, colour_hex(0xffffff, 0)));

    drawHero(c, f);

    int resolution[4], renderer[2];
    for (int i = 0; i < 4; i++) resolution[i] = resolutionRow(i);
    for (int i = 0; i < 2; i++) renderer[i] = rendererRow(i);
    const char* modes[] = {"640 × 480", "800 × 600", "1024 × 768", "window"};
    const char* renderers[] = {"OpenGL", "Direct3D"};

    c.fill(hline(MARGIN, MENU_WIDTH - MARGIN, resolution[0] - 8), HAIRLINE);
    drawList(c, f, "DISPLAY", modes, resolution, 4);
    text_draw(c, f.small, MARGIN, resolution[1] + 8, "full screen,", INK_FAINT);
    text_draw(c, f.small, MARGIN, resolution[2] + 8, "or 800 × 600", INK_FAINT);
    text_draw(c, f.small, MARGIN, resolution[3] + 8, "in a window", INK_FAINT);
    c.fill(hline(MARGIN, MENU_WIDTH - MARGIN, renderer[0] - 9), HAIRLINE);
    drawList(c, f, "RENDERER", renderers, renderer, 2);
    c.fill(hline(MARGIN, MENU_WIDTH - MARGIN, menu_buttonRects[MENU_BUTTON_GO].top - 4), HAIRLINE);

    drawButtons(c, f);
    return c;
}

// The selection bar: clear where the opaque panel covers it, a vermilion bar under the wells.
canvast selectionLine() {
    canvast c(MENU_LINE_WIDTH, MENU_LINE_HEIGHT);
    shapet bar = shape_roundRect(WELL_LEFT, 0.5f, MENU_LINE_WIDTH + 4, MENU_LINE_HEIGHT - 0.5f, 2);
    c.fill(bar, [](float x, float y) {
        colourt base = colour_mix(ACCENT_LIGHT, ACCENT_DEEP, y / MENU_LINE_HEIGHT);
        base.a = 0.7f + 0.3f * (x - WELL_LEFT) / (MENU_LINE_WIDTH - WELL_LEFT);
        return base;
    });
    c.fill(hline(WELL_LEFT + 2, MENU_LINE_WIDTH, 0.5f, 1), colour_hex(0xffd2bd, 0.5f));
    return c;
}

canvast marker() {
    canvast c(MENU_MARKER_WIDTH, MENU_MARKER_HEIGHT);
    c.fill(shape_polygon({0.6f, MENU_MARKER_HEIGHT / 2.0f, MENU_MARKER_WIDTH, 0.2f, MENU_MARKER_WIDTH,
                          MENU_MARKER_HEIGHT - 0.2f}),
           paint_vertical(0, ACCENT_LIGHT, MENU_MARKER_HEIGHT, ACCENT));
    return c;
}

// The lit states are drawn at 0.3 to 0.8 opacity while hovered, flickering: a bright disc with its sign.
canvast light(bool go) {
    const float s = MENU_LIGHT_SIZE, cx = s / 2, cy = s / 2;
    canvast c(MENU_LIGHT_SIZE, MENU_LIGHT_SIZE);
    c.fill(shape_circle(cx, cy, s / 2),
           paint_radial(cx, cy, s / 2, colour_hex(0xffd0b0, 0.9f), colour_hex(0xff5231, 0)));
    if (go) {
        c.fill(shape_circle(cx, cy, 10.5f), paint_vertical(cy - 10, colour_hex(0xffe0cc), cy + 10, colour_hex(0xff7650)));
        c.fill(playTriangle(cx + 0.5f, cy, 9), colour_hex(0xffffff));
    } else {
        c.fill(shape_circle(cx, cy, 9), paint_vertical(cy - 9, ACCENT_LIGHT, cy + 9, ACCENT_DEEP));
        c.fill(cross(cx, cy, 7, 1.4f), colour_hex(0xffffff));
    }
    return c;
}

bool write(const canvast& c, const std::string& dir, const char* name) {
    if (canvas_writeTGA(c, dir + "/" + name)) return true;
    std::fprintf(stderr, "menu art: cannot write %s/%s\n", dir.c_str(), name);
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: menu_art OUTPUT_DIR FONT_DIR\n");
        return 2;
    }
    std::string out = argv[1], fonts = argv[2];
    fontst f{font_open(fonts + "/lato/Lato-Regular.ttf", 20, 0.5f),
             font_open(fonts + "/dejavu/DejaVuSans.ttf", 8),
             font_open(fonts + "/dejavu/DejaVuSans-Bold.ttf", 7, 1),
             font_open(fonts + "/dejavu/DejaVuSans.ttf", 7)};
    bool ok = f.title && f.label && f.heading && f.small;
    ok = ok && write(basePanel(f), out, "basenavigator.tga") && write(selectionLine(), out, "line.tga") &&
         write(marker(), out, "red.tga") && write(light(true), out, "go.tga") &&
         write(light(false), out, "exit.tga");
    for (fontt* font : {f.title, f.label, f.heading, f.small}) font_close(font);
    return ok ? 0 : 1;
}
