// On Windows the window layer always draws into a window: the tools that draw without a display
// (render, capture, benchmarks) run on Linux, where EGL gives them a context.
#include "platform/window/window_offscreen.h"

offscreent* offscreen_create(int, int) {
    return nullptr;
}

void offscreen_resize(offscreent*, int, int) {}

void offscreen_delete(offscreent*) {}

const char* offscreen_error() {
    return "no off-screen OpenGL on Windows: the tools that draw without a display run on Linux";
}
