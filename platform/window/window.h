// The window layer: the program's windows, the message pump, the display mode, the cursor, the
// Escape key, an OpenGL context and a 32-bit pixel presenter, on SDL2 (and Xlib for the screen
// capture).
//
// A window has one window procedure at a time; every event taken from the queue is handed to it
// with window_dispatchEvent. Events come from the display system (through SDL) and are also sent
// at once, before the call returns, when the program itself changes what they report: moving or
// sizing a window sends WINDOW_SIZE / WINDOW_MOVE, showing, hiding, minimising or restoring sends
// WINDOW_ACTIVATE. Each state change reaches the procedure once, whichever way it is learnt first.
// A window has a pending paint from the time it is shown, exposed or invalidated until its
// procedure validates it (window_defaultProc does so); while one is pending and nothing else is
// queued, the queue yields WINDOW_PAINT, so a procedure that never validates repaints continuously.
//
// Lifecycle: window_initSystem once, then window_create; the window starts hidden, 320 × 240 at
// (0, 0), overlapped style. While any window exists the screen saver and monitor power-down are
// refused. window_restoreDisplayMode gives the desktop its own mode back after
// window_setDisplayMode, and is harmless when no switch was made.
//
// Threading: main thread only (the thread that called window_initSystem).
#pragma once

#include <cstdint>

#define WINDOW_CLASS_NAME "Brisk demo system v0.9"
#define WINDOW_INITIAL_WIDTH 320
#define WINDOW_INITIAL_HEIGHT 240

// Window styles for window_setStyle; WINDOW_STYLE_TOPMOST combines with either.
#define WINDOW_STYLE_OVERLAPPED 0x0 // caption, system menu, resizable frame, minimise and maximise boxes
#define WINDOW_STYLE_POPUP 0x1      // no caption, no border
#define WINDOW_STYLE_TOPMOST 0x2    // kept above ordinary windows

// Event types.
#define WINDOW_SIZE 1        // width, height: the new client size
#define WINDOW_ACTIVATE 2    // active: 1 activated / 0 deactivated; minimised: 1 while minimised
#define WINDOW_CLOSE 3       // the user asked to close the window (close box, system close)
#define WINDOW_KEYDOWN 4     // key
#define WINDOW_KEYUP 5       // key
#define WINDOW_MOUSEMOVE 6   // x, y: client pixels; buttons: WINDOW_MK_* held
#define WINDOW_LBUTTONDOWN 7 // x, y, buttons
#define WINDOW_LBUTTONUP 8   // x, y, buttons
#define WINDOW_PAINT 9       // the window needs drawing
#define WINDOW_MOVE 10       // x, y: the client area's new top-left corner on the screen
#define WINDOW_QUIT 11       // posted by window_postQuit; code: its exit code; window is null

// Mouse button bits in window_eventt.buttons.
#define WINDOW_MK_LBUTTON 0x1
#define WINDOW_MK_RBUTTON 0x2
#define WINDOW_MK_MBUTTON 0x10

// Key codes in window_eventt.key: ASCII for printable keys, these for the others.
#define WINDOW_KEY_ESCAPE 27
#define WINDOW_KEY_RETURN 13
#define WINDOW_KEY_SPACE 32
#define WINDOW_KEY_LEFT 0x101
#define WINDOW_KEY_RIGHT 0x102
#define WINDOW_KEY_HOME 0x103

struct windowt;

struct window_eventt {
    int type;        // WINDOW_*
    windowt* window; // the window it is for; null for WINDOW_QUIT
    int width, height;
    int active, minimised;
    int x, y, buttons;
    int key;
    int code;
};

// A window procedure: handles one event and returns its result (0 when handled).
typedef intptr_t (*window_proct)(windowt* window, const window_eventt* event);

// Starts the display connection; nonzero on success, 0 when no display can be used.
int window_initSystem();

// Why the last display or window call failed, in the display library's words.
const char* window_error();

// Creates a hidden window, 320 × 240 at (0, 0), overlapped style, with the given title, an OpenGL
// capable surface (RGB 8-8-8, double buffer, depth 24, stencil 8) and window_defaultProc as its
// procedure. Null on failure (the reason is on SDL's error string).
windowt* window_create(const char* title);
// Destroys a window and any event still queued for it; null is ignored.
void window_destroy(windowt* window);

// Installs a window procedure and returns the previous one.
window_proct window_setProc(windowt* window, window_proct proc);
// Default handling: validates a pending paint; everything else is ignored. Returns 0.
intptr_t window_defaultProc(windowt* window, const window_eventt* event);

// WINDOW_STYLE_POPUP or WINDOW_STYLE_OVERLAPPED, optionally | WINDOW_STYLE_TOPMOST.
void window_setStyle(windowt* window, int style);
// Places the window's outer frame at (x, y) screen pixels with outer size width × height; the client
// area is smaller by the frame and caption that the style and the window manager add (if any).
void window_setPlacement(windowt* window, int x, int y, int width, int height);
void window_show(windowt* window);
void window_hide(windowt* window);
// Shows the window un-minimised.
void window_restore(windowt* window);
void window_minimise(windowt* window);
// Brings the window to the front and gives it the keyboard focus.
void window_raise(windowt* window);
// 1 while the window is minimised (as last requested or reported by the display).
int window_isMinimised(windowt* window);
void window_setTitle(windowt* window, const char* title);
// The current title; valid until the next window_setTitle.
const char* window_getTitle(windowt* window);
void window_getClientSize(windowt* window, int* width, int* height);
// The client area's top-left corner in screen pixels (for screen ↔ client conversions).
void window_getClientOrigin(windowt* window, int* x, int* y);
// Marks the whole client area as needing paint.
void window_invalidate(windowt* window);
// Clears the pending paint.
void window_validate(windowt* window);
// The native window id (an X11 Window, for tools and tests), 0 when there is none.
uintptr_t window_getNativeId(windowt* window);

// Switches the display to width × height (the nearest mode the display offers) and makes the window
// cover it; bitsPerPixel is honoured where the display allows. 0 on success, else a nonzero code.
// When the mode has another size (a flat panel offers few), the window keeps a width × height client
// area for everything that draws — its procedure, window_getClientSize, OpenGL's framebuffer — and
// each presentation scales that picture into the largest area of its shape in the middle of the
// screen, with black bars beside it or above and below it.
int window_setDisplayMode(windowt* window, int width, int height, int bitsPerPixel);
// Returns every window to windowed mode and the display to the desktop's own mode. 0 on success.
int window_restoreDisplayMode();
// The largest area of shape pictureWidth : pictureHeight inside a width × height surface, centred:
// its top-left corner (x, y) and size.
void window_fitPicture(int width, int height, int pictureWidth, int pictureHeight, int* x, int* y,
                       int* areaWidth, int* areaHeight);
void window_hideCursor();
// The desktop's size in pixels.
void window_getScreenSize(int* width, int* height);
// The mouse cursor in screen pixels.
void window_getCursorPos(int* x, int* y);
// Milliseconds since window_initSystem, wrapping at 2^32.
uint32_t window_getTicks();

// Takes at most one pending event without waiting; 1 when one was taken into *event, else 0.
// A pending paint is yielded only when nothing else is queued.
int window_peekEvent(window_eventt* event);
// Hands the event to its window's current procedure and returns the result; WINDOW_QUIT and events
// for a window destroyed meanwhile return 0 untouched.
intptr_t window_dispatchEvent(const window_eventt* event);
// Blocks until an event is pending (a pending paint counts).
void window_waitEvent();
// Queues WINDOW_QUIT with the exit code; window_peekEvent yields it after the events already queued.
void window_postQuit(int code);

// The Escape key's asynchronous state: nonzero when the key was pressed since the previous call,
// whatever the event queue still holds; a key held down counts again with each keyboard repeat.
// (Scenes follow one another within a millisecond, so counting "down now" would let one ordinary
// press end every remaining scene.)
int window_escapeState();

// For the tools that draw: the next window_initSystem, when it cannot open a display (or finds
// SDL on its dummy driver), runs on SDL's dummy driver and gives windows off-screen OpenGL contexts
// (EGL on Mesa, no display server) of the client size, with the same pixels as on a display.
// The player never calls it: it always opens a real window.
void window_allowOffscreen();
// For the player: the next window_initSystem takes only a video driver that shows its windows on a
// screen, where SDL would otherwise fall back to one that draws nowhere; without a screen it returns
// 0 with the display library's reason on window_error.
void window_requireScreen();
// 1 when windows are off screen (see window_allowOffscreen).
int window_isOffscreen();

// How the OpenGL contexts created from now on pace their swaps: -1 waits for the display's
// vertical blank unless a frame is already late (adaptive; where the driver has none, it always
// waits), 1 always waits, 0 never waits (benchmarks, capture), WINDOW_SWAP_DRIVER (the default)
// leaves the driver's own choice. A driver that cannot pace (a virtual display) keeps its own.
#define WINDOW_SWAP_DRIVER 2
void window_setSwapInterval(int interval);

// Creates an OpenGL compatibility context (OpenGL 1.1 or later, immediate mode available) for the
// window and makes it current; null on failure, with the reason in window_glError. The context's
// swaps are paced as window_setSwapInterval asked. For a window shown at another size than its
// display mode (window_setDisplayMode), drawing goes to an off-screen framebuffer of the window's
// client size; where the context cannot draw off screen, the picture covers the whole screen
// instead, and stderr says so once.
void* window_createGLContext(windowt* window);
// Why the last window_createGLContext failed.
const char* window_glError();
// Releases the current binding and deletes the context; null is ignored.
void window_deleteGLContext(void* context);
// Presents the back buffer of the window's current context. After a size change the context's
// buffers take the new client size at the next swap.
void window_swapGL(windowt* window);

// Copies a width × height surface of 32-bit pixels (bytes B, G, R, A; rows top first, or bottom
// first when bottomUp is 1; no padding) to the client area, stretched to fill it, and shows it; on a
// display mode of another size than the one asked for, into the picture area between black bars.
// Once window_setSwapInterval has asked for an interval, the copy goes through an OpenGL swap with
// that interval (a context of the layer's own, where the window can have one), so with -1 or 1 it
// waits for the vertical blank and does not tear; 0 takes the same path unpaced, as benchmarks
// measure what the viewer gets.
void window_present(windowt* window, const uint32_t* pixels, int width, int height, int bottomUp);

// Copies the screen rectangle (x, y, width, height) into pixels (B, G, R, A, rows top first, alpha
// 255). Parts outside the screen, or the whole rectangle where the display cannot be read, get the
// plain backdrop colour WINDOW_BACKDROP. Returns 1 when the screen was read, 0 for the backdrop.
int window_captureScreen(uint32_t* pixels, int x, int y, int width, int height);
#define WINDOW_BACKDROP 0xff3a6ea5u
