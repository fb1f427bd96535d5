// The repaint: desktop under the window, selection lines, the panel with its shimmering glass,
// markers and button lights, blended by the software blit and presented.
#include "core/file.h"
#include "menu/state.h"
#include "platform/window/window.h"

#include <algorithm>

// The menu's own software blit, with the renderer operation's name and argument order; it draws
// into the menu surface.
static void z3d_RenderImage(float x, float y, float w, float h, float alpha, const imaget* image) {
    menu_renderImage(&menu.surface, x, y, w, h, alpha, image);
}

void menu_noise(const imaget* source, imaget* copy) {
    const uint32_t* from = reinterpret_cast<const uint32_t*>(source->raw);
    uint32_t* to = reinterpret_cast<uint32_t*>(copy->raw);
    int count = source->width * source->height;
    for (int i = 0; i < count; i++) {
        float e = 0.7f + brisk::rand() * (1.0f / 131072); // [0.7, 0.95)
        uint32_t p = from[i];
        if (p >> 24 == 255) continue;
        uint32_t out = p & 0xff000000u;
        for (int shift = 0; shift < 24; shift += 8)
            out |= static_cast<uint32_t>(((p >> shift) & 255) * e) << shift;
        to[i] = out;
    }
}

// The rectangle of the screen under the window, clipped to the screen.
struct menu_screenRectt {
    int left, top, right, bottom;
};

static menu_screenRectt menu_underWindow() {
    return {std::max(menu.menuX, 0), std::max(menu.menuY, 0),
            std::min(menu.menuX + menu.wWidth, menu.screenWidth),
            std::min(menu.menuY + menu.wHeight, menu.screenHeight)};
}

void menu_captureDesktop() {
    size_t size = size_t(menu.screenWidth) * menu.screenHeight;
    if (menu.desktop.size() != size) {
        menu.desktop.assign(size, WINDOW_BACKDROP);
        window_captureScreen(menu.desktop.data(), 0, 0, menu.screenWidth, menu.screenHeight);
        return;
    }
    std::vector<uint32_t> previous = menu.desktop;
    window_captureScreen(menu.desktop.data(), 0, 0, menu.screenWidth, menu.screenHeight);
    menu_screenRectt r = menu_underWindow();
    for (int y = r.top; y < r.bottom; y++)
        std::copy(previous.begin() + size_t(y) * menu.screenWidth + r.left,
                  previous.begin() + size_t(y) * menu.screenWidth + r.right,
                  menu.desktop.begin() + size_t(y) * menu.screenWidth + r.left);
}

// The desktop under the window becomes the surface's base; off-screen parts get the backdrop.
static void menu_copyDesktop() {
    for (int row = 0; row < menu.wHeight; row++) {
        uint32_t* line = menu.pixels + size_t(menu.wHeight - 1 - row) * menu.wWidth; // bottom row first
        int y = menu.menuY + row;
        for (int column = 0; column < menu.wWidth; column++) {
            int x = menu.menuX + column;
            bool onScreen = x >= 0 && y >= 0 && x < menu.screenWidth && y < menu.screenHeight;
            line[column] = onScreen ? menu.desktop[size_t(y) * menu.screenWidth + x] : WINDOW_BACKDROP;
        }
    }
}

void menu_paint() {
    if (menu.captureBackground) {
        menu_captureDesktop();
        menu.captureBackground = 0;
    }
    menu_noise(&menu.images[MENU_IMAGE_SOURCE], &menu.images[MENU_IMAGE_BACKGROUND]);
    menu_copyDesktop();

    // The lines lie under the panel and show through its glass; markers and lights lie on top.
    float fade = menu.fade;
    const imaget* images = menu.images;
    z3d_RenderImage(0, menu_rendererLineY(menu.renderer), MENU_LINE_WIDTH, MENU_LINE_HEIGHT, fade,
                    &images[MENU_IMAGE_LINE]);
    z3d_RenderImage(0, menu_resolutionLineY(menu.resolution), MENU_LINE_WIDTH, MENU_LINE_HEIGHT, fade,
                    &images[MENU_IMAGE_LINE]);
    z3d_RenderImage(0, 0, MENU_WIDTH, MENU_HEIGHT, fade, &images[MENU_IMAGE_BACKGROUND]);
    z3d_RenderImage(MENU_MARKER_X, menu_rendererMarkerY(menu.renderer), MENU_MARKER_WIDTH, MENU_MARKER_HEIGHT,
                    fade, &images[MENU_IMAGE_MARKER]);
    z3d_RenderImage(MENU_MARKER_X, menu_resolutionMarkerY(menu.resolution), MENU_MARKER_WIDTH,
                    MENU_MARKER_HEIGHT, fade, &images[MENU_IMAGE_MARKER]);
    z3d_RenderImage(MENU_LIGHT_X, MENU_GO_Y, MENU_LIGHT_SIZE, MENU_LIGHT_SIZE, menu.goLight * fade,
                    &images[MENU_IMAGE_GO]);
    z3d_RenderImage(MENU_LIGHT_X, MENU_EXIT_Y, MENU_LIGHT_SIZE, MENU_LIGHT_SIZE, menu.exitLight * fade,
                    &images[MENU_IMAGE_EXIT]);

    window_present(menu.hWnd, menu.pixels, menu.wWidth, menu.wHeight, 1);
}
