// Inside the window layer only: the SDL window behind a windowt.
#pragma once

#include <SDL.h>

struct windowt;

SDL_Window* window_sdl(windowt* window);

// Where no window manager runs, nobody acts on SDL's full-screen requests: gives the native window
// the position and size SDL reports for it.
void window_matchGeometry(SDL_Window* sdl);

// Any window of the layer, null when there is none.
SDL_Window* window_anySdl();
