// The launcher's start-up, window procedure and message loop.
#include "menu/menu.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "menu/state.h"
#include "platform/window/window.h"
#include "platform/window/window_pointer.h"
#include "video/video.h"

menu_statet menu;

static window_proct menu_previousProc;

#define MENU_FADE_END 2.0f
#define MENU_FADE_MAX 0.93f
#define MENU_FADE_RATE 0.4650081376424087 // per second, so the fade reaches its top at 2 s

static void menu_loadData() {
    static const char* const files[MENU_IMAGES] = {"menu\\basenavigator.tga",
                                                   "menu\\basenavigator.tga",
                                                   "menu\\line.tga",
                                                   "menu\\red.tga",
                                                   "menu\\go.tga",
                                                   "menu\\exit.tga"};
    // The loader gives R, G, B, A; exchanging red and blue again gives the surface's B, G, R, A.
    for (int i = 0; i < MENU_IMAGES; i++) {
        interfaces.image->loadImage(files[i], &menu.images[i]);
        interfaces.image->swapColors(&menu.images[i]);
    }
}

static void menu_initMenuDCs() {
    window_getScreenSize(&menu.screenWidth, &menu.screenHeight);
    menu.menuX = menu.screenWidth / 2 - menu.wWidth / 2;
    menu.menuY = menu.screenHeight / 2 - menu.wHeight / 2;
    window_setStyle(menu.hWnd, WINDOW_STYLE_POPUP | WINDOW_STYLE_TOPMOST);
    window_setPlacement(menu.hWnd, menu.menuX, menu.menuY, menu.wWidth, menu.wHeight);
    window_show(menu.hWnd);
    window_raise(menu.hWnd);
    menu.surface = {menu.pixels, menu.wWidth, menu.wHeight};
}

static intptr_t menu_WndProc(windowt* window, const window_eventt* event) {
    switch (event->type) {
    case WINDOW_PAINT:
        // Never validated: the queue keeps yielding paints, so the menu repaints continuously.
        if (menu.lastKeys & WINDOW_MK_LBUTTON) {
            int x, y;
            window_queryPointer(window, &x, &y);
            menu.menuX = x - menu.clickX;
            menu.menuY = y - menu.clickY;
            window_setPlacement(window, menu.menuX, menu.menuY, menu.wWidth, menu.wHeight);
        }
        menu_onOverRun();
        menu_paint();
        return 0;
    case WINDOW_CLOSE:
        window_postQuit(0);
        return 0;
    case WINDOW_ACTIVATE: {
        // Restoring and minimising report themselves as activation changes at once; those echoes
        // are the same change and are not acted on again.
        static bool changing;
        if (changing) return 0;
        changing = true;
        if (event->active) {
            menu_captureDesktop();
            window_restore(window);
        } else {
            window_minimise(window);
        }
        changing = false;
        return 0;
    }
    case WINDOW_MOVE:
        return 0;
    case WINDOW_MOUSEMOVE:
        menu.lastKeys = event->buttons;
        menu_onOverRun();
        return 0;
    case WINDOW_LBUTTONDOWN:
        menu.clickX = event->x & 0xffff;
        menu.clickY = event->y & 0xffff;
        menu_onHitRun();
        return 0;
    default:
        return window_defaultProc(window, event);
    }
}

void menu_initMenu(settingst* settings) {
    menu.settings = settings;
    settings->width = 640;
    settings->height = 480;
    settings->fullScreen = 1;
    settings->rendererId = RENDERER_OPENGL;
    menu.wWidth = MENU_WIDTH;
    menu.wHeight = MENU_HEIGHT;
    menu.captureBackground = 1;
    menu_loadData();

    if (!(menu.hWnd = interfaces.video->getHWND()))
        error_fatal("(int)(hWnd = interfaces.video->getHWND()) (file menu(%d)) returned 0x%x\n", __LINE__, 0);
    menu_initMenuDCs();
    menu_previousProc = window_setProc(menu.hWnd, menu_WndProc);

    uint32_t start = window_getTicks();
    while (!menu.go) {
        window_eventt event;
        if (window_peekEvent(&event)) {
            if (event.type == WINDOW_QUIT) {
                if (!menu.go) menu_quit();
                break;
            }
            window_dispatchEvent(&event);
        } else {
            window_waitEvent();
        }
        float elapsed = static_cast<float>((window_getTicks() - start) * 0.001);
        menu.fade = elapsed < MENU_FADE_END ? static_cast<float>(elapsed * MENU_FADE_RATE) : MENU_FADE_MAX;
    }

    // The procedure goes back first, so the deactivation that hiding reports does not minimise.
    window_setProc(menu.hWnd, menu_previousProc);
    window_hide(menu.hWnd);
}
