/*
 * Builds OpenGL contexts that draw into EGL pbuffers. Creation opens the shared display on first
 * use, then pairs a new context with a pbuffer, both made from the one config chosen there;
 * resizing swaps the pbuffer under the same context. Display, config and error text are file-wide,
 * so resizing and deleting rely on an earlier successful creation.
 */
#include "platform/window/window_offscreen.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdio>

struct offscreent {
    EGLContext context;
    EGLSurface surface;
    int width, height;
};

// Set only once each step of openDisplay has succeeded, so after a failure the next creation tries
// again from the start.
static EGLDisplay display = EGL_NO_DISPLAY;
static EGLConfig config;
// Holds the last failure's text; a later success does not clear it.
static char reason[160];

// Returns false so that a caller can report and leave in one statement. eglGetError describes the
// latest EGL call on this thread.
static bool fail(const char* what) {
    std::snprintf(reason, sizeof reason, "%s (EGL error 0x%x)", what, unsigned(eglGetError()));
    return false;
}

// The one display, initialised on first use and kept for the process.
static bool openDisplay() {
    if (display != EGL_NO_DISPLAY) return true;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail("EGL has no platform displays");
    EGLDisplay candidate = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (candidate == EGL_NO_DISPLAY) return fail("no surfaceless EGL display (Mesa's EGL is needed)");
    EGLint major, minor;
    if (!eglInitialize(candidate, &major, &minor)) return fail("the surfaceless EGL display did not start");
    const EGLint attributes[] = {EGL_SURFACE_TYPE,
                                 EGL_PBUFFER_BIT,
                                 EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_DEPTH_SIZE,
                                 24,
                                 EGL_STENCIL_SIZE,
                                 8,
                                 EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(candidate, attributes, &config, 1, &count) || count < 1) {
        eglTerminate(candidate);
        return fail("EGL offers no OpenGL pbuffer with 8-bit colour and a depth buffer");
    }
    // EGL's initial API is OpenGL ES; the eglCreateContext calls made later on this thread follow
    // this binding.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        eglTerminate(candidate);
        return fail("EGL cannot bind desktop OpenGL");
    }
    display = candidate;
    return true;
}

static EGLSurface pbuffer(int width, int height) {
    // A side of zero or less becomes 1, so 0 × 240 gives a 1 × 240 pbuffer.
    const EGLint attributes[] = {EGL_WIDTH, width > 0 ? width : 1, EGL_HEIGHT, height > 0 ? height : 1,
                                 EGL_NONE};
    return eglCreatePbufferSurface(display, config, attributes);
}

offscreent* offscreen_create(int width, int height) {
    if (!openDisplay()) return nullptr;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        fail("EGL made no OpenGL context");
        return nullptr;
    }
    EGLSurface surface = pbuffer(width, height);
    if (surface == EGL_NO_SURFACE || !eglMakeCurrent(display, surface, surface, context)) {
        // Reported before the clean-up, whose own EGL calls would replace the error code.
        fail("EGL made no pbuffer to draw into");
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        eglDestroyContext(display, context);
        return nullptr;
    }
    return new offscreent{context, surface, width, height};
}

void offscreen_resize(offscreent* context, int width, int height) {
    if (!context || (width == context->width && height == context->height)) return;
    EGLSurface surface = pbuffer(width, height);
    // The old pbuffer and the recorded size stay, so the next call with this size tries again.
    if (surface == EGL_NO_SURFACE) return;
    // The new pbuffer is made current before the old one is destroyed, so the context keeps a
    // surface throughout.
    eglMakeCurrent(display, surface, surface, context->context);
    eglDestroySurface(display, context->surface);
    *context = {context->context, surface, width, height};
}

void offscreen_delete(offscreent* context) {
    if (!context) return;
    // Unbinds whatever context is current on this thread; the display stays open for later
    // creations.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, context->surface);
    eglDestroyContext(display, context->context);
    delete context;
}

const char* offscreen_error() {
    return reason;
}
