// The pointer position, asked of the display server itself on every call.
//
// The launcher follows the pointer while it is dragged and lights the button under it on every
// repaint. window_getCursorPos reads SDL's global mouse state, which on X11 is refreshed only by
// input-extension events that synthetic pointer motion does not always produce, so it can lag
// behind; this one does not.
//
// Threading: main thread only.
#pragma once

struct windowt;

// The pointer in screen pixels: read from the display now (X11, through the window's connection),
// else SDL's global mouse state.
void window_queryPointer(windowt* window, int* x, int* y);
