// Inside the window layer only: the SDL window behind a windowt.
#pragma once

#include <SDL.h>

struct windowt;

SDL_Window* window_sdl(windowt* window);
