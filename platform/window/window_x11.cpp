// The parts of the window layer that need the X11 display itself: the native window id and reading
// the screen. Elsewhere (another SDL video driver) they give 0 and the plain backdrop.
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

static bool onX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && !std::strcmp(driver, "x11");
}

uintptr_t window_getNativeId(windowt* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_sdl(window), &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

static bool windowManagerRuns(Display* display) {
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool runs = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType,
                                   &type, &format, &count, &after, &data) == Success &&
                count > 0;
    if (data) XFree(data);
    return runs;
}

void window_matchGeometry(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (windowManagerRuns(display)) return;
    int x, y, width, height;
    SDL_GetWindowPosition(sdl, &x, &y);
    SDL_GetWindowSize(sdl, &width, &height);
    XMoveResizeWindow(display, info.info.x11.window, x, y, unsigned(width), unsigned(height));
    XFlush(display);
}

// Bit position and width of a channel mask, to place a channel of any TrueColor visual into 8 bits.
static void maskShift(unsigned long mask, int* shift, int* bits) {
    *shift = 0;
    *bits = 0;
    if (!mask) return;
    while (!(mask & 1)) mask >>= 1, ++*shift;
    while (mask & 1) mask >>= 1, ++*bits;
}

static uint32_t channel(unsigned long pixel, int shift, int bits) {
    if (!bits) return 0;
    uint32_t value = uint32_t(pixel >> shift) & ((1u << bits) - 1);
    return bits >= 8 ? value >> (bits - 8) : value * 255 / ((1u << bits) - 1);
}

// Reads the part of the rectangle that lies on the screen; false when the display cannot be read.
static bool readScreen(uint32_t* pixels, int x, int y, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    int left = std::max(x, 0), top = std::max(y, 0);
    int right = std::min(x + width, attributes.width), bottom = std::min(y + height, attributes.height);
    bool read = false;
    if (right > left && bottom > top) {
        XImage* image = XGetImage(display, root, left, top, right - left, bottom - top, AllPlanes, ZPixmap);
        if (image) {
            int rs, rb, gs, gb, bs, bb;
            maskShift(image->red_mask, &rs, &rb);
            maskShift(image->green_mask, &gs, &gb);
            maskShift(image->blue_mask, &bs, &bb);
            for (int row = top; row < bottom; row++)
                for (int column = left; column < right; column++) {
                    unsigned long p = XGetPixel(image, column - left, row - top);
                    pixels[size_t(row - y) * width + (column - x)] =
                        0xff000000u | channel(p, rs, rb) << 16 | channel(p, gs, gb) << 8 | channel(p, bs, bb);
                }
            XDestroyImage(image);
            read = true;
        }
    } else {
        read = true; // nothing of it is on the screen: all backdrop, but the display was readable
    }
    XCloseDisplay(display);
    return read;
}

// Waits until the server has drawn everything our own connection sent (presented frames included).
static void flushOwnDrawing() {
    SDL_Window* sdl = window_anySdl();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (sdl && SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11)
        XSync(info.info.x11.display, False);
}

int window_captureScreen(uint32_t* pixels, int x, int y, int width, int height) {
    std::fill_n(pixels, size_t(width) * height, WINDOW_BACKDROP);
    if (onX11()) flushOwnDrawing();
    return onX11() && readScreen(pixels, x, y, width, height);
}
