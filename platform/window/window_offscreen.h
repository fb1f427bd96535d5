// Inside the window layer only: OpenGL contexts without a display server, from EGL on Mesa
// (the surfaceless platform, drawing into a pbuffer). The pixels are those of a window's context
// on the same rasterizer: RGBA 8-8-8-8, depth 24, stencil 8.
#pragma once

struct offscreent;

// A compatibility-profile context with a width × height pbuffer, made current; null on failure,
// with the reason in offscreen_error.
offscreent* offscreen_create(int width, int height);
// Gives the context a new pbuffer of width × height (contents undefined) unless it has that size.
void offscreen_resize(offscreent* context, int width, int height);
// Releases the binding and deletes the context and its pbuffer; null is ignored.
void offscreen_delete(offscreent* context);
// Why the last offscreen_create failed.
const char* offscreen_error();
