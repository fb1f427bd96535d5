// The window layer on a real X display (Xvfb, no window manager): what the launcher and the
// software device rely on — events, continuous paint, placement, presenting pixels, screen capture.
#include "platform/window/window.h"
#include "platform/window/window_sdl.h"

#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Status, ...) would clash with the test framework's names: included last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

std::vector<window_eventt> received;
bool validatePaint = true;

intptr_t recordingProc(windowt* window, const window_eventt* event) {
    received.push_back(*event);
    if (event->type == WINDOW_PAINT && validatePaint) window_validate(window);
    return 0;
}

class Window : public ::testing::Test {
  protected:
    windowt* window = nullptr;
    void SetUp() override {
        ASSERT_NE(window_initSystem(), 0);
        window = window_create(WINDOW_CLASS_NAME);
        ASSERT_NE(window, nullptr);
        window_setProc(window, recordingProc);
        received.clear();
        validatePaint = true;
    }
    void TearDown() override { window_destroy(window); }
    // Handles every pending event (at most `limit`), as a message loop would.
    void pump(int limit = 200) {
        window_eventt event;
        for (int i = 0; i < limit && window_peekEvent(&event); i++) window_dispatchEvent(&event);
    }
    int count(int type) {
        int n = 0;
        for (const window_eventt& e : received) n += e.type == type;
        return n;
    }
    void showPopup(int x, int y, int width, int height) {
        window_setStyle(window, WINDOW_STYLE_POPUP | WINDOW_STYLE_TOPMOST);
        window_setPlacement(window, x, y, width, height);
        window_show(window);
        pump();
        received.clear();
    }
    uint32_t screenAt(int x, int y) {
        uint32_t pixel;
        window_captureScreen(&pixel, x, y, 1, 1);
        return pixel & 0xffffff;
    }
};

TEST_F(Window, StartsHiddenSmallAndTitled) {
    int width, height;
    window_getClientSize(window, &width, &height);
    EXPECT_EQ(width, WINDOW_INITIAL_WIDTH);
    EXPECT_EQ(height, WINDOW_INITIAL_HEIGHT);
    EXPECT_STREQ(window_getTitle(window), "Brisk demo system v0.9");
    window_eventt event;
    for (int i = 0; i < 100 && window_peekEvent(&event); i++)
        EXPECT_NE(event.type, WINDOW_PAINT) << "a hidden window is never painted";
}

// Changes the program makes reach the procedure before the call returns, once each.
TEST_F(Window, OwnChangesAreSentAtOnce) {
    window_setPlacement(window, 30, 40, 200, 100);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type, WINDOW_SIZE);
    EXPECT_EQ(received[0].width, 200);
    EXPECT_EQ(received[0].height, 100);
    EXPECT_EQ(received[1].type, WINDOW_MOVE);
    EXPECT_EQ(received[1].x, 30);
    EXPECT_EQ(received[1].y, 40);
    window_show(window);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].type, WINDOW_ACTIVATE);
    EXPECT_EQ(received[2].active, 1);
    EXPECT_EQ(received[2].minimised, 0);
    window_minimise(window);
    EXPECT_EQ(received.back().minimised, 1);
    EXPECT_EQ(window_isMinimised(window), 1);
    window_restore(window);
    EXPECT_EQ(received.back().minimised, 0);
    pump();
    EXPECT_EQ(count(WINDOW_SIZE), 1) << "the display's own report of the size is not repeated";
}

// A window shown at the size it was created with still tells its procedure that size, once: the
// renderer backends scale every viewport by it.
TEST_F(Window, FirstShowTellsTheSizeEvenWhenItDidNotChange) {
    window_setPlacement(window, 0, 0, WINDOW_INITIAL_WIDTH, WINDOW_INITIAL_HEIGHT);
    EXPECT_EQ(count(WINDOW_SIZE), 0);
    window_show(window);
    ASSERT_EQ(count(WINDOW_SIZE), 1);
    EXPECT_EQ(received[0].type, WINDOW_SIZE);
    EXPECT_EQ(received[0].width, WINDOW_INITIAL_WIDTH);
    EXPECT_EQ(received[0].height, WINDOW_INITIAL_HEIGHT);
    window_hide(window);
    window_show(window);
    pump();
    EXPECT_EQ(count(WINDOW_SIZE), 1) << "told once, not at every showing";
}

// A procedure that never validates is painted whenever the queue is empty, as the launcher needs.
TEST_F(Window, PaintRepeatsUntilValidated) {
    validatePaint = false;
    showPopup(0, 0, 100, 100);
    window_waitEvent(); // returns at once: a paint is pending
    pump(20);
    EXPECT_EQ(count(WINDOW_PAINT), 20);
    window_validate(window);
    received.clear();
    pump();
    EXPECT_EQ(count(WINDOW_PAINT), 0);
    validatePaint = true;
    window_invalidate(window);
    pump();
    EXPECT_EQ(count(WINDOW_PAINT), 1) << "painted once, then validated";
}

TEST_F(Window, QuitIsQueuedWithItsCode) {
    window_postQuit(7);
    window_waitEvent();
    window_eventt event;
    bool quit = false;
    while (!quit && window_peekEvent(&event)) quit = event.type == WINDOW_QUIT;
    ASSERT_TRUE(quit);
    EXPECT_EQ(event.code, 7);
    EXPECT_EQ(event.window, nullptr);
    EXPECT_EQ(window_dispatchEvent(&event), 0);
}

TEST_F(Window, MouseEventsCarryClientCoordinatesAndButtons) {
    showPopup(100, 50, 246, 264);
    ASSERT_EQ(std::system("xdotool mousemove 130 70 click 1 >/dev/null 2>&1"), 0);
    for (int i = 0; i < 100 && !count(WINDOW_LBUTTONUP); i++) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const window_eventt* down = nullptr;
    for (const window_eventt& e : received)
        if (e.type == WINDOW_LBUTTONDOWN) down = &e;
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->x, 30);
    EXPECT_EQ(down->y, 20);
    EXPECT_EQ(down->buttons & WINDOW_MK_LBUTTON, WINDOW_MK_LBUTTON);
    EXPECT_GE(count(WINDOW_MOUSEMOVE), 1);
    int x, y;
    window_getCursorPos(&x, &y);
    EXPECT_EQ(x, 130);
    EXPECT_EQ(y, 70);
}

// One event is taken per frame: motion queued meanwhile collapses into its latest position, so the
// key pressed in the middle of the flood is not kept waiting behind it.
TEST_F(Window, PendingPointerMotionCollapsesIntoItsLatestPosition) {
    showPopup(100, 50, 300, 300);
    window_raise(window); // the keys come to this window
    pump();
    received.clear();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (int i = 0; i < 500; i++) XTestFakeMotionEvent(display, -1, 110 + i % 200, 60 + i % 100, 0);
    KeyCode a = XKeysymToKeycode(display, XK_a);
    XTestFakeKeyEvent(display, a, True, 0);
    XTestFakeKeyEvent(display, a, False, 0);
    for (int i = 0; i < 500; i++) XTestFakeMotionEvent(display, -1, 120 + i % 150, 70 + i % 90, 0);
    XSync(display, False);
    XCloseDisplay(display);
    // Let the whole flood reach the queue before the first event is taken, as it would behind a slow frame.
    for (int settled = 0, queued = -1, i = 0; settled < 10 && i < 500; i++) {
        SDL_PumpEvents();
        int now = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION);
        settled = now == queued ? settled + 1 : 0;
        queued = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pump(50);
    ASSERT_EQ(count(WINDOW_KEYDOWN), 1);
    ASSERT_EQ(count(WINDOW_MOUSEMOVE), 1) << "every superseded position was handed on";
    for (const window_eventt& e : received)
        if (e.type == WINDOW_MOUSEMOVE) {
            EXPECT_EQ(e.x, 120 + 499 % 150 - 100);
            EXPECT_EQ(e.y, 70 + 499 % 90 - 50);
        }
}

// Gives a window the keyboard focus, as a window manager does when the viewer clicks it (none runs
// here).
void focus(windowt* window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, ::Window(window_getNativeId(window)), RevertToParent, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// Another window taking the focus leaves a full-screen window in its mode, shown and full screen.
// Without a window manager SDL's minimising would go unseen, so the setting that asks for it is
// checked as well.
TEST_F(Window, FullScreenKeepsItsModeWhenTheFocusGoesElsewhere) {
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, SDL_TRUE));
    window_setStyle(window, WINDOW_STYLE_POPUP | WINDOW_STYLE_TOPMOST);
    window_show(window);
    ASSERT_EQ(window_setDisplayMode(window, 1024, 768, 32), 0);
    windowt* other = window_create("other");
    window_show(other);
    for (windowt* focused : {window, other}) {
        focus(focused);
        for (int i = 0; i < 20; i++) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_TRUE(SDL_GetWindowFlags(window_sdl(window)) & SDL_WINDOW_FULLSCREEN);
    EXPECT_EQ(window_isMinimised(window), 0);
    int width, height;
    window_getClientSize(window, &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    window_destroy(other);
    window_restoreDisplayMode();
}

// A 2 × 2 surface stretched over a 200 × 200 client area, given top row first and bottom row first:
// copied by the display's blitter, and through a swap once a swap interval was asked for.
TEST_F(Window, PresentStretchesTheSurfaceInEitherRowOrder) {
    const uint32_t red = 0xffff0000, green = 0xff00ff00, blue = 0xff0000ff, white = 0xffffffff;
    const uint32_t surface[4] = {red, green, blue, white};
    for (int interval : {WINDOW_SWAP_DRIVER, 0, 1, -1}) {
        window_setSwapInterval(interval);
        window_destroy(window);
        window = window_create(WINDOW_CLASS_NAME);
        showPopup(100, 100, 200, 200);
        window_present(window, surface, 2, 2, 0);
        EXPECT_EQ(screenAt(150, 150), red & 0xffffff) << "interval " << interval;
        EXPECT_EQ(screenAt(250, 150), green & 0xffffff) << "interval " << interval;
        EXPECT_EQ(screenAt(150, 250), blue & 0xffffff) << "interval " << interval;
        EXPECT_EQ(screenAt(250, 250), white & 0xffffff) << "interval " << interval;
        window_present(window, surface, 2, 2, 1);
        EXPECT_EQ(screenAt(150, 150), blue & 0xffffff) << "interval " << interval;
        EXPECT_EQ(screenAt(250, 250), green & 0xffffff) << "interval " << interval;
    }
    window_setSwapInterval(WINDOW_SWAP_DRIVER);
}

// The launcher presents pixels into the window before the OpenGL backend takes it over.
TEST_F(Window, OpenGlTakesOverAfterPixelsWerePresented) {
    showPopup(0, 0, 64, 64);
    std::vector<uint32_t> surface(64 * 64, 0xff0000ff);
    window_present(window, surface.data(), 64, 64, 0);
    EXPECT_EQ(screenAt(32, 32), 0x0000ffu);
    void* context = window_createGLContext(window);
    ASSERT_NE(context, nullptr);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    window_swapGL(window);
    EXPECT_EQ(screenAt(32, 32), 0x00ff00u);
    window_deleteGLContext(context);
}

TEST_F(Window, CaptureFillsWhatIsOffTheScreenWithTheBackdrop) {
    showPopup(0, 0, 64, 64);
    std::vector<uint32_t> surface(64 * 64, 0xff123456);
    window_present(window, surface.data(), 64, 64, 0);
    std::vector<uint32_t> pixels(16 * 16);
    EXPECT_EQ(window_captureScreen(pixels.data(), -8, -8, 16, 16), 1);
    EXPECT_EQ(pixels[0], WINDOW_BACKDROP) << "above and left of the screen";
    EXPECT_EQ(pixels[15 * 16 + 15], 0xff123456u);
    int width, height;
    window_getScreenSize(&width, &height);
    EXPECT_EQ(window_captureScreen(pixels.data(), width, 0, 16, 16), 1);
    EXPECT_EQ(pixels[0], WINDOW_BACKDROP);
}

} // namespace
