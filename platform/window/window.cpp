#include "platform/window/window.h"
#include "platform/window/window_offscreen.h"
#include "platform/window/window_picture.h"
#include "platform/window/window_sdl.h"
#include "platform/window/window_vsync.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

struct windowt {
    SDL_Window* sdl;
    window_proct proc;
    std::string title;
    int paintPending;
    int minimised; // as last requested or reported
    int active;
    // What the procedure was last told; a change is reported once, whoever notices it first.
    int toldWidth, toldHeight, toldX, toldY, toldActive, toldMinimised;
    int sizeTold;                  // 1 once the procedure has been told a size
    std::vector<uint32_t> flipped; // scratch for bottom-up surfaces
    offscreent* offscreen;         // the off-screen OpenGL context, when there is no display
    // Full screen in a mode of another size than asked: the asked size, which is all that drawing
    // sees of the window; 0 otherwise.
    int pictureWidth, pictureHeight;
    void* glContext;        // the context window_createGLContext made on the display
    picturetargett picture; // where that context draws while there is a picture size
    window_vsynct* vsync;   // presents pixel surfaces paced by the display, once made
    int vsyncTried;
};

static std::vector<windowt*> windows;

static Uint32 quitEventType;
static int escapePressed;
static Uint32 heldButtons; // SDL button mask as of the last button event taken from the queue
static int offscreenAllowed, offscreen, screenRequired;
static char glError[200];
static int swapInterval = WINDOW_SWAP_DRIVER;

static windowt* findWindow(Uint32 id) {
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    for (windowt* w : windows)
        if (w->sdl == sdl) return w;
    return nullptr;
}

static bool alive(const windowt* window) {
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

// The client size as everything that draws sees it.
static void clientSize(windowt* w, int* width, int* height) {
    if (w->pictureWidth) {
        *width = w->pictureWidth;
        *height = w->pictureHeight;
        return;
    }
    SDL_GetWindowSize(w->sdl, width, height);
}

// Runs as events enter SDL's queue, so a press is seen however late the queue is worked off. The
// keyboard's own repeat counts as further presses.
static int watchEscape(void*, SDL_Event* event) {
    if (event->type == SDL_KEYDOWN && event->key.keysym.sym == SDLK_ESCAPE) escapePressed = 1;
    return 1;
}

// SDL's drivers that draw nowhere: off screen, or nothing at all (dummy, and dummy with evdev input).
static bool showsNothing(const char* driver) {
    return !driver || !std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy") ||
           !std::strcmp(driver, "evdev");
}

// Every video driver this SDL has that shows windows on a screen, in its order of preference, as a
// comma-separated list for SDL_HINT_VIDEODRIVER.
static std::string screenDrivers() {
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
        const char* driver = SDL_GetVideoDriver(i);
        if (showsNothing(driver)) continue;
        if (!list.empty()) list += ',';
        list += driver;
    }
    return list;
}

int window_initSystem() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return 1;
    // Present through the display's own blitter, not through a GL renderer the window would share.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // A full-screen window keeps its display mode and stays up when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // With no display server named, probing for one only prints complaints: go off screen at once.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (offscreenAllowed && !(x11 && *x11) && !(wayland && *wayland))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    // A driver named in SDL_VIDEODRIVER is taken as asked for.
    const char* named = std::getenv("SDL_VIDEODRIVER");
    if (screenRequired && !(named && *named))
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, screenDrivers().c_str(), SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (!offscreenAllowed) return 0;
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (screenRequired && showsNothing(driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetError("the %s video driver shows nothing", driver);
        return 0;
    }
    offscreen = offscreenAllowed && showsNothing(driver);
    quitEventType = SDL_RegisterEvents(1);
    SDL_AddEventWatch(watchEscape, nullptr);
    return 1;
}

const char* window_error() {
    return SDL_GetError();
}

windowt* window_create(const char* title) {
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    SDL_Window* sdl = offscreen ? nullptr
                                : SDL_CreateWindow(title, 0, 0, WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT,
                                                   flags | SDL_WINDOW_OPENGL);
    // Without OpenGL the window still serves the pixel presenter.
    if (!sdl) sdl = SDL_CreateWindow(title, 0, 0, WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT, flags);
    if (!sdl) return nullptr;
    windowt* window = new windowt{};
    window->sdl = sdl;
    window->proc = window_defaultProc;
    window->title = title;
    SDL_GetWindowSize(sdl, &window->toldWidth, &window->toldHeight);
    SDL_GetWindowPosition(sdl, &window->toldX, &window->toldY);
    windows.push_back(window);
    SDL_DisableScreenSaver();
    return window;
}

void window_destroy(windowt* window) {
    if (!window || !alive(window)) return;
    windows.erase(std::find(windows.begin(), windows.end(), window));
    offscreen_delete(window->offscreen);
    window_vsyncDelete(window->vsync, window->sdl);
    SDL_DestroyWindow(window->sdl);
    delete window;
    if (windows.empty()) SDL_EnableScreenSaver();
}

window_proct window_setProc(windowt* window, window_proct proc) {
    window_proct previous = window->proc;
    window->proc = proc;
    return previous;
}

intptr_t window_defaultProc(windowt* window, const window_eventt* event) {
    if (event->type == WINDOW_PAINT) window_validate(window);
    return 0;
}

// Compares what the display now says with what the procedure was last told; fills *event with the
// first difference and records it as told. 1 when there was one.
static int nextChange(windowt* w, window_eventt* event) {
    int width, height, x, y;
    clientSize(w, &width, &height);
    SDL_GetWindowPosition(w->sdl, &x, &y);
    *event = window_eventt{};
    event->window = w;
    if (width != w->toldWidth || height != w->toldHeight) {
        w->toldWidth = width;
        w->toldHeight = height;
        w->sizeTold = 1;
        event->type = WINDOW_SIZE;
        event->width = width;
        event->height = height;
        return 1;
    }
    if (x != w->toldX || y != w->toldY) {
        w->toldX = x;
        w->toldY = y;
        event->type = WINDOW_MOVE;
        event->x = x;
        event->y = y;
        return 1;
    }
    if (w->active != w->toldActive || w->minimised != w->toldMinimised) {
        w->toldActive = w->active;
        w->toldMinimised = w->minimised;
        event->type = WINDOW_ACTIVATE;
        event->active = w->active;
        event->minimised = w->minimised;
        return 1;
    }
    return 0;
}

// After the program changed the window itself: the procedure hears of it before the call returns.
static void sendChanges(windowt* w) {
    window_matchGeometry(w->sdl);
    window_eventt event;
    while (alive(w) && nextChange(w, &event)) w->proc(w, &event);
}

void window_setStyle(windowt* window, int style) {
    bool popup = style & WINDOW_STYLE_POPUP;
    SDL_SetWindowBordered(window->sdl, popup ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(window->sdl, popup ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowAlwaysOnTop(window->sdl, (style & WINDOW_STYLE_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    sendChanges(window);
}

void window_setPlacement(windowt* window, int x, int y, int width, int height) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    SDL_SetWindowPosition(window->sdl, x + left, y + top);
    SDL_SetWindowSize(window->sdl, std::max(1, width - left - right), std::max(1, height - top - bottom));
    sendChanges(window);
}

// Showing a window tells its procedure the size if it has never been told one, even when the size
// has not changed since creation: code that sizes its drawing from that message (the renderer
// backends) hears it once.
static void firstShow(windowt* window) {
    if (!window->sizeTold) window->toldWidth = window->toldHeight = -1;
}

// A window shown by the program is activated and takes the keyboard, as the viewer expects of a
// window that just opened.
void window_show(windowt* window) {
    firstShow(window);
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
    window->active = 1;
    window->paintPending = 1;
    sendChanges(window);
}

void window_hide(windowt* window) {
    SDL_HideWindow(window->sdl);
    window->active = 0;
    sendChanges(window);
}

void window_restore(windowt* window) {
    firstShow(window);
    SDL_ShowWindow(window->sdl);
    SDL_RestoreWindow(window->sdl);
    window->minimised = 0;
    window->active = 1;
    window->paintPending = 1;
    sendChanges(window);
}

void window_minimise(windowt* window) {
    SDL_MinimizeWindow(window->sdl);
    window->minimised = 1;
    window->active = 0;
    sendChanges(window);
}

SDL_Window* window_anySdl() {
    return windows.empty() ? nullptr : windows.front()->sdl;
}

void window_raise(windowt* window) {
    SDL_RaiseWindow(window->sdl);
    sendChanges(window);
}

SDL_Window* window_sdl(windowt* window) {
    return window->sdl;
}

int window_isMinimised(windowt* window) {
    return window->minimised;
}

void window_setTitle(windowt* window, const char* title) {
    window->title = title;
    SDL_SetWindowTitle(window->sdl, title);
}

const char* window_getTitle(windowt* window) {
    return window->title.c_str();
}

void window_getClientSize(windowt* window, int* width, int* height) {
    clientSize(window, width, height);
}

void window_getClientOrigin(windowt* window, int* x, int* y) {
    SDL_GetWindowPosition(window->sdl, x, y);
}

void window_invalidate(windowt* window) {
    window->paintPending = 1;
}

void window_validate(windowt* window) {
    window->paintPending = 0;
}

// Gives the window's context the off-screen target that its picture size needs, or takes it away.
// A context that cannot draw off screen shows the picture over the whole screen, as a window of
// the mode's size.
static void matchPictureTarget(windowt* w) {
    if (!w->glContext) return;
    SDL_GL_MakeCurrent(w->sdl, w->glContext);
    if (w->picture.framebuffer &&
        (w->picture.width != w->pictureWidth || w->picture.height != w->pictureHeight))
        picture_delete(&w->picture);
    if (!w->pictureWidth || w->picture.framebuffer) return;
    if (picture_create(&w->picture, w->pictureWidth, w->pictureHeight)) return;
    static bool told = false;
    if (!told)
        std::fprintf(stderr, "OpenGL cannot draw off screen here (no framebuffer objects); the picture fills "
                             "the whole screen\n");
    told = true;
    w->pictureWidth = w->pictureHeight = 0;
}

void window_fitPicture(int width, int height, int pictureWidth, int pictureHeight, int* x, int* y,
                       int* areaWidth, int* areaHeight) {
    // Wider than the picture: all of the height; otherwise all of the width. Rounded to whole pixels.
    if (int64_t(width) * pictureHeight >= int64_t(height) * pictureWidth) {
        *areaHeight = height;
        *areaWidth = int((int64_t(height) * pictureWidth + pictureHeight / 2) / pictureHeight);
    } else {
        *areaWidth = width;
        *areaHeight = int((int64_t(width) * pictureHeight + pictureWidth / 2) / pictureWidth);
    }
    *x = (width - *areaWidth) / 2;
    *y = (height - *areaHeight) / 2;
}

int window_setDisplayMode(windowt* window, int width, int height, int bitsPerPixel) {
    int display = std::max(0, SDL_GetWindowDisplayIndex(window->sdl));
    SDL_DisplayMode wanted{bitsPerPixel == 16 ? Uint32(SDL_PIXELFORMAT_RGB565) : 0u, width, height, 0,
                           nullptr};
    SDL_DisplayMode mode;
    if (!SDL_GetClosestDisplayMode(display, &wanted, &mode) && SDL_GetDesktopDisplayMode(display, &mode) != 0)
        return 1;
    // Another mode still plays well: the picture keeps the asked size and shape and is scaled into
    // it. The viewer learns of it once.
    static bool told = false;
    if ((mode.w != width || mode.h != height) && !told) {
        std::fprintf(stderr, "%d × %d is not available; showing full screen at %d × %d\n", width, height,
                     mode.w, mode.h);
        told = true;
    }
    if (SDL_SetWindowDisplayMode(window->sdl, &mode) != 0) return 2;
    if (SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) != 0) return 3;
    bool scaled = mode.w != width || mode.h != height;
    window->pictureWidth = scaled ? width : 0;
    window->pictureHeight = scaled ? height : 0;
    matchPictureTarget(window);
    sendChanges(window);
    return 0;
}

int window_restoreDisplayMode() {
    int result = 0;
    for (windowt* w : windows) {
        if (!(SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN)) continue;
        if (SDL_SetWindowFullscreen(w->sdl, 0) != 0) result = 1;
        w->pictureWidth = w->pictureHeight = 0;
        matchPictureTarget(w);
        sendChanges(w);
    }
    return result;
}

void window_hideCursor() {
    SDL_ShowCursor(SDL_DISABLE);
}

void window_getScreenSize(int* width, int* height) {
    SDL_DisplayMode mode{};
    SDL_GetDesktopDisplayMode(0, &mode);
    *width = mode.w;
    *height = mode.h;
}

void window_getCursorPos(int* x, int* y) {
    SDL_GetGlobalMouseState(x, y);
}

uint32_t window_getTicks() {
    return SDL_GetTicks();
}

static int mouseButtons(Uint32 state) {
    return ((state & SDL_BUTTON_LMASK) ? WINDOW_MK_LBUTTON : 0) |
           ((state & SDL_BUTTON_RMASK) ? WINDOW_MK_RBUTTON : 0) |
           ((state & SDL_BUTTON_MMASK) ? WINDOW_MK_MBUTTON : 0);
}

// The window state an SDL window event reports; 1 when it is news for the procedure.
static int windowEvent(const SDL_WindowEvent& e, window_eventt* event) {
    windowt* w = findWindow(e.windowID);
    if (!w) return 0;
    switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
        w->paintPending = 1;
        return 0;
    case SDL_WINDOWEVENT_CLOSE:
        *event = window_eventt{};
        event->type = WINDOW_CLOSE;
        event->window = w;
        return 1;
    case SDL_WINDOWEVENT_MINIMIZED:
        w->minimised = 1;
        w->active = 0;
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        w->minimised = 0;
        w->active = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        w->active = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        w->active = 0;
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MOVED:
        break;
    default:
        return 0;
    }
    return nextChange(w, event);
}

// Turns one SDL event into a window event; 0 for events the windows do not hear of.
static int translate(const SDL_Event& e, window_eventt* event) {
    if (e.type == SDL_WINDOWEVENT) return windowEvent(e.window, event);
    *event = window_eventt{};
    if (e.type == quitEventType) {
        event->type = WINDOW_QUIT;
        event->code = e.user.code;
        return 1;
    }
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event->type = e.type == SDL_KEYDOWN ? WINDOW_KEYDOWN : WINDOW_KEYUP;
        // Only our windows receive keys; SDL names none when it has not seen the focus arrive (no
        // window manager), and then the first window takes them.
        event->window = findWindow(e.key.windowID);
        if (!event->window && !windows.empty()) event->window = windows.front();
        switch (e.key.keysym.sym) {
        case SDLK_LEFT:
            event->key = WINDOW_KEY_LEFT;
            break;
        case SDLK_RIGHT:
            event->key = WINDOW_KEY_RIGHT;
            break;
        case SDLK_HOME:
            event->key = WINDOW_KEY_HOME;
            break;
        default:
            event->key = e.key.keysym.sym;
        }
        break;
    case SDL_MOUSEMOTION:
        event->type = WINDOW_MOUSEMOVE;
        event->window = findWindow(e.motion.windowID);
        event->x = e.motion.x;
        event->y = e.motion.y;
        event->buttons = mouseButtons(e.motion.state);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        // The buttons held as of this event, not as of now: the queue may already hold the release.
        if (e.type == SDL_MOUSEBUTTONDOWN)
            heldButtons |= SDL_BUTTON(e.button.button);
        else
            heldButtons &= ~SDL_BUTTON(e.button.button);
        if (e.button.button != SDL_BUTTON_LEFT) return 0;
        event->type = e.type == SDL_MOUSEBUTTONDOWN ? WINDOW_LBUTTONDOWN : WINDOW_LBUTTONUP;
        event->window = findWindow(e.button.windowID);
        event->x = e.button.x;
        event->y = e.button.y;
        event->buttons = mouseButtons(heldButtons);
        break;
    default:
        return 0;
    }
    return event->window != nullptr;
}

static windowt* paintPending() {
    for (windowt* w : windows)
        if (w->paintPending && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN)) return w;
    return nullptr;
}

// True when a later event of the queue carries what e says: pointer motion is superseded by any
// later motion, a keyboard repeat by a later repeat of the same key. One event is taken per frame,
// so without this a fast mouse would keep close and key messages waiting for seconds.
static bool superseded(const SDL_Event& e, int laterMotions) {
    if (e.type == SDL_MOUSEMOTION) return laterMotions > 0;
    if (e.type != SDL_KEYDOWN || !e.key.repeat) return false;
    SDL_Event next;
    return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
           next.type == SDL_KEYDOWN && next.key.repeat && next.key.keysym.sym == e.key.keysym.sym;
}

int window_peekEvent(window_eventt* event) {
    SDL_PumpEvents();
    int motions = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (e.type == SDL_MOUSEMOTION) motions--;
        if (!superseded(e, motions) && translate(e, event)) return 1;
    }
    if (windowt* w = paintPending()) {
        *event = window_eventt{};
        event->type = WINDOW_PAINT;
        event->window = w;
        return 1;
    }
    return 0;
}

intptr_t window_dispatchEvent(const window_eventt* event) {
    if (event->type == WINDOW_QUIT || !alive(event->window)) return 0;
    return event->window->proc(event->window, event);
}

void window_waitEvent() {
    if (!paintPending()) SDL_WaitEvent(nullptr);
}

void window_postQuit(int code) {
    SDL_Event e{};
    e.type = quitEventType;
    e.user.code = code;
    SDL_PushEvent(&e);
}

int window_escapeState() {
    SDL_PumpEvents();
    int state = escapePressed;
    escapePressed = 0;
    return state;
}

void window_allowOffscreen() {
    offscreenAllowed = 1;
}

void window_requireScreen() {
    screenRequired = 1;
}

int window_isOffscreen() {
    return offscreen;
}

void* window_createGLContext(windowt* window) {
    if (offscreen) {
        if (window->offscreen) return nullptr; // one context per window
        int width, height;
        clientSize(window, &width, &height);
        window->offscreen = offscreen_create(width, height);
        if (!window->offscreen) std::snprintf(glError, sizeof glError, "%s", offscreen_error());
        return window->offscreen;
    }
    if (!(SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_OPENGL)) {
        std::snprintf(glError, sizeof glError, "the window has no OpenGL surface");
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    void* context = SDL_GL_CreateContext(window->sdl);
    if (!context) {
        std::snprintf(glError, sizeof glError, "%s", SDL_GetError());
        return nullptr;
    }
    if (swapInterval != WINDOW_SWAP_DRIVER && SDL_GL_SetSwapInterval(swapInterval) != 0 && swapInterval < 0)
        SDL_GL_SetSwapInterval(1);
    // A target made in an earlier context stays with that one.
    window->picture = picturetargett{};
    window->glContext = context;
    matchPictureTarget(window);
    return context;
}

void window_setSwapInterval(int interval) {
    swapInterval = interval;
}

const char* window_glError() {
    return glError;
}

void window_deleteGLContext(void* context) {
    if (!context) return;
    for (windowt* w : windows)
        if (w->offscreen == context) {
            offscreen_delete(w->offscreen);
            w->offscreen = nullptr;
            return;
        }
    for (windowt* w : windows)
        if (w->glContext == context) {
            SDL_GL_MakeCurrent(w->sdl, context);
            picture_delete(&w->picture);
            w->glContext = nullptr;
        }
    SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    SDL_GL_DeleteContext(context);
}

// Off screen there is nothing to present; the buffer follows the client size as a window's does.
void window_swapGL(windowt* window) {
    if (window->offscreen) {
        int width, height;
        clientSize(window, &width, &height);
        offscreen_resize(window->offscreen, width, height);
        return;
    }
    if (window->picture.framebuffer) {
        int width, height, x, y, areaWidth, areaHeight;
        SDL_GL_GetDrawableSize(window->sdl, &width, &height);
        window_fitPicture(width, height, window->pictureWidth, window->pictureHeight, &x, &y, &areaWidth,
                          &areaHeight);
        picture_blit(&window->picture, width, height, x, y, areaWidth, areaHeight);
    }
    SDL_GL_SwapWindow(window->sdl);
}

void window_present(windowt* window, const uint32_t* pixels, int width, int height, int bottomUp) {
    // Through a swap once an interval was asked for, unless an OpenGL renderer has the window: that
    // one presents by its own swaps.
    bool paced = swapInterval != WINDOW_SWAP_DRIVER;
    if (paced && !window->vsyncTried && !offscreen && !SDL_GL_GetCurrentContext()) {
        window->vsyncTried = 1;
        window->vsync = window_vsyncCreate(window->sdl, swapInterval);
    }
    if (window->vsync && width > 0 && height > 0) {
        window_vsyncPresent(window->vsync, window->sdl, pixels, width, height, bottomUp, window->pictureWidth,
                            window->pictureHeight);
        return;
    }
    SDL_Surface* target = SDL_GetWindowSurface(window->sdl);
    if (!target || width <= 0 || height <= 0) return;
    if (bottomUp) {
        window->flipped.resize(size_t(width) * height);
        for (int row = 0; row < height; row++)
            std::copy_n(pixels + size_t(height - 1 - row) * width, width,
                        window->flipped.data() + size_t(row) * width);
        pixels = window->flipped.data();
    }
    // ARGB8888 is the 32-bit word 0xAARRGGBB: bytes B, G, R, A in memory.
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                             width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    SDL_Rect area{0, 0, target->w, target->h};
    if (window->pictureWidth) {
        window_fitPicture(target->w, target->h, window->pictureWidth, window->pictureHeight, &area.x, &area.y,
                          &area.w, &area.h);
        // The bars: left and right of the area, or above and below it.
        const SDL_Rect bars[2] = {
            area.x ? SDL_Rect{0, 0, area.x, target->h} : SDL_Rect{0, 0, target->w, area.y},
            area.x ? SDL_Rect{area.x + area.w, 0, target->w - area.x - area.w, target->h}
                   : SDL_Rect{0, area.y + area.h, target->w, target->h - area.y - area.h}};
        SDL_FillRects(target, bars, 2, SDL_MapRGB(target->format, 0, 0, 0));
    }
    if (width == area.w && height == area.h)
        SDL_BlitSurface(source, nullptr, target, &area);
    else
        SDL_BlitScaled(source, nullptr, target, &area);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(window->sdl);
}
