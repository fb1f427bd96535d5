// The nine buttons: rectangles (menu/layout.h) and their hit, over and out actions.
#include "core/file.h"
#include "core/interfaces.h"
#include "menu/state.h"
#include "platform/window/window.h"
#include "platform/window/window_pointer.h"

#include <cstdlib>

// freeSystem comes first, because std::exit then destroys static objects such as menu.
[[noreturn]] void menu_quit() {
    freeSystem();
    std::exit(0);
}

static void menu_exit() {
    menu_quit();
}
// Only raises the flag; the message loop in menu_initMenu sees it after this event and ends.
static void menu_go() {
    menu.go = 1;
}
static void menu_nop() {}

// The index is stored separately because the size cannot tell the choice: indices 1 and 3 are both
// 800 × 600.
static void menu_setResolution(int width, int height, int fullScreen, int index) {
    menu.settings->width = width;
    menu.settings->height = height;
    menu.settings->fullScreen = fullScreen;
    menu.resolution = index;
}

static void menu_640() {
    menu_setResolution(640, 480, 1, 0);
}
static void menu_800() {
    menu_setResolution(800, 600, 1, 1);
}
static void menu_1024() {
    menu_setResolution(1024, 768, 1, 2);
}
static void menu_win() {
    menu_setResolution(800, 600, 0, 3);
}

static void menu_ogl() {
    menu.settings->rendererId = RENDERER_OPENGL;
    menu.renderer = 0;
}

static void menu_dx() {
    menu.settings->rendererId = RENDERER_DIRECT3D;
    menu.renderer = 1;
}

// A hovered button flickers: a fresh light in [0.3, 0.8) on every call.
static float menu_light() {
    return 0.3f + brisk::rand() / 65536.0f;
}
// Runs on mouse moves and on repaints, so the light flickers even under a resting pointer.
static void menu_exitLight() {
    menu.exitLight = menu_light();
}
static void menu_goLight() {
    menu.goLight = menu_light();
}
static void menu_exitLightOut() {
    menu.exitLight = 0;
}
static void menu_goLightOut() {
    menu.goLight = 0;
}

// No pointer may be null: the callers do not check, so an idle action is menu_nop.
struct menu_buttont {
    void (*hit)();
    void (*over)();
    void (*out)();
};

// In the order of menu_buttonRects.
static const menu_buttont menu_buttons[MENU_BUTTONS] = {
    {menu_exit, menu_exitLight, menu_exitLightOut},
    {menu_go, menu_goLight, menu_goLightOut},
    {menu_640, menu_nop, menu_nop},
    {menu_800, menu_nop, menu_nop},
    {menu_1024, menu_nop, menu_nop},
    {menu_win, menu_nop, menu_nop},
    {menu_ogl, menu_nop, menu_nop},
    {menu_dx, menu_nop, menu_nop},
    {menu_nop, menu_nop, menu_nop},
};

void menu_onHitRun() {
    for (int i = 0; i < MENU_BUTTONS; i++)
        if (menu_inside(menu_buttonRects[i], menu.clickX, menu.clickY)) menu_buttons[i].hit();
}

// Buttons not under the point get their out action each time, which is what puts a light out once
// the pointer leaves.
void menu_overRun(int x, int y) {
    for (int i = 0; i < MENU_BUTTONS; i++)
        (menu_inside(menu_buttonRects[i], x, y) ? menu_buttons[i].over : menu_buttons[i].out)();
}

// Subtracting the client origin turns a screen position into a client one: (900, 500) with origin
// (670, 270) gives (230, 230), inside the go button.
void menu_onOverRun() {
    int x, y, originX, originY;
    window_queryPointer(menu.hWnd, &x, &y);
    window_getClientOrigin(menu.hWnd, &originX, &originY);
    menu_overRun(x - originX, y - originY);
}
