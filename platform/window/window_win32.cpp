// The parts of the window layer that need the Windows desktop itself: the native window, reading
// the screen behind the launcher and the pointer. The system places every window itself, so
// nothing has to match SDL's geometry by hand as on an X11 display without a window manager.
#include "platform/window/window.h"
#include "platform/window/window_pointer.h"
#include "platform/window/window_sdl.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

uintptr_t window_getNativeId(windowt* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_sdl(window), &info) || info.subsystem != SDL_SYSWM_WINDOWS) return 0;
    return reinterpret_cast<uintptr_t>(info.info.win.window);
}

void window_matchGeometry(SDL_Window*) {}

void window_queryPointer(windowt*, int* x, int* y) {
    POINT point{};
    if (!GetCursorPos(&point)) {
        SDL_GetGlobalMouseState(x, y);
        return;
    }
    *x = point.x;
    *y = point.y;
}

// The screen DC copied into a top-down 32-bit DIB: B, G, R and an unused byte, made 255 here.
// Parts of the rectangle outside the virtual screen come back black from the copy and are given the
// backdrop colour.
static bool readScreen(uint32_t* pixels, int x, int y, int width, int height) {
    HDC screen = GetDC(nullptr);
    if (!screen) return false;
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = memory ? CreateDIBSection(memory, &format, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    bool read = false;
    if (bitmap) {
        HGDIOBJ previous = SelectObject(memory, bitmap);
        read = BitBlt(memory, 0, 0, width, height, screen, x, y, SRCCOPY | CAPTUREBLT);
        GdiFlush();
        SelectObject(memory, previous);
        if (read) {
            int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
            int right = left + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                bottom = top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
            const uint32_t* from = static_cast<const uint32_t*>(bits);
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column) {
                    size_t at = size_t(row) * width + column;
                    bool inside =
                        x + column >= left && x + column < right && y + row >= top && y + row < bottom;
                    if (inside) pixels[at] = from[at] | 0xff000000u;
                }
        }
        DeleteObject(bitmap);
    }
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return read;
}

int window_captureScreen(uint32_t* pixels, int x, int y, int width, int height) {
    std::fill_n(pixels, size_t(width) * height, WINDOW_BACKDROP);
    return width > 0 && height > 0 && readScreen(pixels, x, y, width, height);
}
