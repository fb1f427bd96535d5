// Window services the launcher needs beyond window.h.
//
// window_queryPointer asks the display server itself where the pointer is, on every call: the
// launcher follows the pointer while it is dragged and lights the button under it on every repaint,
// and a cached position (SDL's global mouse state is refreshed only by input-extension events that
// synthetic pointer motion does not always produce) would leave it behind.
//
// Threading: main thread only.
#pragma once

struct windowt;

// Raises the window and asks the window manager to give it the keyboard focus; where no window
// manager runs, only the raise happens.
void window_focus(windowt* window);
// The pointer in screen pixels, read from the display now (X11), else SDL's global mouse state.
void window_queryPointer(windowt* window, int* x, int* y);
