/*
 * Reports errors through SDL's ready-made message box.
 */
#include "platform/window/messagebox.h"

#include <SDL.h>

void platform_messageBox(const char* title, const char* text) {
    // Works even before SDL_Init; a failure result is dropped.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
}
