// The window module: the program's one window, the full-screen display mode, the choice of
// renderer backend and the message pump that runs once per frame.
//
// Lifecycle: video_initSystem (from initSystem) creates the window hidden, 320 × 240; the launcher
// borrows it through getHWND; setMode turns it into the presentation window, picks the backend
// (interfaces.renderer) and initialises it for the 640 × 480 virtual screen; showFrame pumps one
// event and presents each frame; freeSystem (from freeSystem) closes the backend and gives the
// desktop its own display mode back. The window is never destroyed.
//
// Threading: main thread only.
#pragma once

struct windowt;

struct video_interfacet {
    // Switches to width × height (full screen when fullScreen != 0, else an ordinary window of that
    // outer size), selects and initialises the backend rendererId (32 OpenGL, 16 Direct3D 8).
    // Returns 0, or -1 when there is no window. An unknown renderer id is fatal.
    int (*setMode)(int width, int height, int bitsPerPixel, int fullScreen, int rendererId);
    // Closes the backend if one was chosen and restores the desktop's display mode.
    void (*freeSystem)();
    // Creates the hidden window. Returns 0, or -1 when it has already run.
    int (*initSystem)();
    // Takes at most one pending event (a quit sets the done flag, anything else goes to the
    // window procedure), then presents the frame unless the window is minimised.
    void (*showFrame)();
    // Reads the 320 × 240 block at the picture's origin into the module's frame buffer and stores
    // the frame buffer's address in *out. The four integers are ignored.
    void (*getFrameBuffer)(int, int, int, int, void** out);
    // 1 once the quit message that a close request posts has been taken from the queue.
    int (*done)();
    // The window, null before initSystem.
    windowt* (*getHWND)();
    // Sets the window title.
    void (*setCaption)(const char* text);
};

const video_interfacet* video_getInterface();
