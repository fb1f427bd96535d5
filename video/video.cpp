#include "video/video.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"

// The size the presentation is designed for; the backend always gets it as its virtual screen.
#define VIRTUAL_WIDTH 640
#define VIRTUAL_HEIGHT 480
// The block video_getFrameBuffer reads back.
#define FRAME_READ_WIDTH 320
#define FRAME_READ_HEIGHT 240

static int atom;             // nonzero once the window layer is up
static windowt* hWnd;        // the one window
static const renderert* z3d; // the chosen backend (also interfaces.renderer)
static void* hDC;            // the backend's device handle; only tested for null
static unsigned char* frameBuffer;
static int done;   // 1 once the quit message was taken from the queue
static int active; // 1 while the window is not minimised

static intptr_t WndProc(windowt* window, const window_eventt* event) {
    switch (event->type) {
    case WINDOW_SIZE:
        if (z3d) z3d->Resize(event->width, event->height);
        return 0;
    case WINDOW_ACTIVATE:
        active = event->minimised ? 0 : 1;
        return 0;
    case WINDOW_CLOSE:
        window_postQuit(0);
        return 0;
    default:
        return window_defaultProc(window, event);
    }
}

static int video_initSystem() {
    if (atom || hWnd || z3d) return -1;
    if (!(atom = window_initSystem()))
        error_fatal("(int)atom = RegisterClass(&wc) (file video(%d)) returned 0x%x\n", __LINE__, atom);
    hWnd = window_create(WINDOW_CLASS_NAME);
    if (!hWnd) error_fatal("(int)hWnd (file video(%d)) returned 0x%x\n", __LINE__, 0);
    window_setProc(hWnd, WndProc);
    return 0;
}

static int video_setMode(int width, int height, int bpp, int flag, int rendererId) {
    if (!hWnd) return -1;
    int style;
    if (flag) {
        if (int code = window_setDisplayMode(hWnd, width, height, bpp))
            error_fail(
                "Error 0x%x in ChangeDisplaySettings(&dmScreenSettings,CDS_FULLSCREEN) (file video(%d))\n",
                code, __LINE__);
        window_hideCursor();
        style = WINDOW_STYLE_POPUP;
    } else {
        style = WINDOW_STYLE_OVERLAPPED;
    }
    z3d_loadRenderer(rendererId, &z3d);
    if (!z3d) error_fatal("(int)z3d (file video(%d)) returned 0x%x\n", __LINE__, 0);
    interfaces.renderer = z3d;
    // These changes already reach the backend's Resize, before its Init. The window is placed
    // topmost in both modes.
    window_setStyle(hWnd, style | WINDOW_STYLE_TOPMOST);
    window_restore(hWnd);
    window_setPlacement(hWnd, 0, 0, width, height);
    window_show(hWnd);
    // The full-screen switch sized the window before there was a backend to hear it, and placing a
    // full-screen window changes nothing: the backend learns the client size here in any case.
    int clientWidth, clientHeight;
    window_getClientSize(hWnd, &clientWidth, &clientHeight);
    z3d->Resize(clientWidth, clientHeight);
    hDC = z3d->Init(hWnd, VIRTUAL_WIDTH, VIRTUAL_HEIGHT, bpp, flag);
    if (!hDC)
        error_fatal("(int)(hDC = z3d->initSystem(hWnd,640,480,bpp,flag)) (file video(%d)) returned 0x%x\n",
                    __LINE__, 0);
    if (!frameBuffer) frameBuffer = (unsigned char*)interfaces.mem->malloc(bpp / 8 * width * height);
    return 0;
}

static void video_freeSystem() {
    if (z3d) z3d->Close();
    if (int code = window_restoreDisplayMode())
        error_fail("Error 0x%x in ChangeDisplaySettings(NULL,0) (file video(%d))\n", code, __LINE__);
}

static void video_showFrame() {
    window_eventt event;
    if (window_peekEvent(&event)) {
        if (event.type == WINDOW_QUIT)
            done = 1;
        else
            window_dispatchEvent(&event);
    }
    if (active && z3d) z3d->ShowBuffer();
}

static void video_getFrameBuffer(int, int, int, int, void** out) {
    if (z3d && frameBuffer) z3d->GetBuffer(0, 0, FRAME_READ_WIDTH, FRAME_READ_HEIGHT, frameBuffer);
    *out = frameBuffer;
}

static int video_done() {
    return done;
}

static windowt* video_getHWND() {
    return hWnd;
}

static void video_setCaption(const char* text) {
    if (hWnd) window_setTitle(hWnd, text);
}

static const video_interfacet video = {
    video_setMode,        video_freeSystem, video_initSystem, video_showFrame,
    video_getFrameBuffer, video_done,       video_getHWND,    video_setCaption,
};

const video_interfacet* video_getInterface() {
    return &video;
}
