// Inside the window layer only: a 32-bit pixel surface presented through an OpenGL swap that waits
// for the display's vertical blank. A copy into an X window lands whenever the server gets to it,
// mid-refresh included, and the picture tears; a swap can wait. The surface becomes a texture drawn
// over the whole client area (stretched, nearest texel, so 1:1 is exact). Main thread only; the
// presenter's context is its own and is current after each present.
#pragma once

#include <SDL.h>

#include <cstdint>

struct window_vsynct;

// A presenter for the window with the swap interval asked (-1 adaptive, falling back to 1; 1 every
// refresh); null when the window has no OpenGL surface or no context can be made.
window_vsynct* window_vsyncCreate(SDL_Window* sdl, int interval);
// Presents width × height pixels (bytes B, G, R, A; rows top first, or bottom first when bottomUp)
// over the whole client area, or, when pictureWidth > 0, into the largest area of that shape centred
// in it, between black bars.
void window_vsyncPresent(window_vsynct* presenter, SDL_Window* sdl, const uint32_t* pixels, int width,
                         int height, int bottomUp, int pictureWidth, int pictureHeight);
// Deletes the presenter and its context, leaving no context current; null is ignored.
void window_vsyncDelete(window_vsynct* presenter, SDL_Window* sdl);
