/*
 * Looks up the window's SDL handle and passes it to SDL_RaiseWindow.
 */
#include "platform/focus.h"

#include "platform/window_sdl.h"

#include <SDL.h>

void window_focus(windowt* window) {
    SDL_RaiseWindow(window_sdl(window));
}
