/*
 * Asks the X server for the pointer over SDL's own connection, falling back to SDL's mouse state
 * when that fails.
 */
#include "platform/window/window_pointer.h"

#include "platform/window/window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

void window_queryPointer(windowt* window, int* x, int* y) {
    SDL_SysWMinfo info;
    // SDL checks this version, so it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window_sdl(window), &info) && info.subsystem == SDL_SYSWM_X11) {
        Display* display = info.info.x11.display;
        Window root, child;
        int windowX, windowY;
        unsigned mask;
        if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, x, y, &windowX, &windowY,
                          &mask))
            return;
    }
    SDL_GetGlobalMouseState(x, y);
}
