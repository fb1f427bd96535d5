// The window module on a real X display (Xvfb) with the OpenGL backend: the per-frame pump, close,
// minimise, display modes, and what the backend learns of the client size.
#include "tests/renderer/frame.h"

#include "core/interfaces.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "video/video.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include <X11/Xlib.h> // last: its macros (None, Bool) clash with the test framework's names

namespace {

constexpr uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | b << 16 | g << 8 | r;
}

// Events the window procedure received, counted by a procedure chained in front of the module's.
window_proct moduleProc;
int dispatched, keyEvents, closeEvents;
intptr_t countingProc(windowt* window, const window_eventt* event) {
    dispatched++;
    keyEvents += event->type == WINDOW_KEYDOWN || event->type == WINDOW_KEYUP;
    closeEvents += event->type == WINDOW_CLOSE;
    return moduleProc(window, event);
}

class Video : public ::testing::Test {
  protected:
    windowt* window = nullptr;
    void SetUp() override {
        startOpenGL(640, 480);
        window = interfaces.video->getHWND();
        moduleProc = window_setProc(window, countingProc);
        // Work off whatever showing the window queued.
        for (int i = 0; i < 50; i++) interfaces.video->showFrame();
        dispatched = keyEvents = closeEvents = 0;
    }
    void TearDown() override { window_setProc(window, moduleProc); }
    void xdotool(const std::string& arguments) {
        std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    std::string id() { return std::to_string(window_getNativeId(window)); }
    // Waits until SDL has taken events of the given kinds from the display.
    static bool arrived(Uint32 first, Uint32 last) {
        for (int i = 0; i < 200; i++) {
            SDL_PumpEvents();
            if (SDL_HasEvents(first, last)) return true;
            SDL_Delay(10);
        }
        return false;
    }
    // Fills the client area with one colour through the backend and shows the frame.
    void drawFrame(uint32_t colour) {
        imaget* image = makeImage(2, 2, std::vector<uint32_t>(4, colour));
        interfaces.renderer->AddTexture(image, 0);
        quadt quad{{{0, 0, 0}, {640, 0, 0}, {640, 480, 0}, {0, 480, 0}},
                   {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                   image->texture,
                   {1, 1, 1, QUAD_OPAQUE}};
        interfaces.renderer->ClearBuffer();
        interfaces.renderer->renderQuad(&quad);
        interfaces.video->showFrame();
    }
    // What the display shows at the middle of the window.
    uint32_t onScreen() {
        uint32_t pixel;
        window_captureScreen(&pixel, 320, 240, 1, 1);
        return pixel;
    }
};

TEST_F(Video, SecondInitSystemReturnsMinusOne) {
    EXPECT_EQ(interfaces.video->initSystem(), -1);
    EXPECT_EQ(interfaces.video->getHWND(), window);
}

TEST_F(Video, OneEventIsHandledPerFrame) {
    xdotool("key --window " + id() + " a b c");
    ASSERT_TRUE(arrived(SDL_KEYDOWN, SDL_KEYUP));
    int frames = 0;
    while (keyEvents < 6 && frames < 2000) {
        int before = dispatched;
        interfaces.video->showFrame();
        frames++;
        ASSERT_LE(dispatched - before, 1) << "frame " << frames;
        if (dispatched == before) SDL_Delay(1); // the rest may still be on its way from the server
    }
    EXPECT_EQ(keyEvents, 6);
    EXPECT_GE(frames, 6);
}

TEST_F(Video, CloseRequestEndsAtTheNextDoneCheck) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = Window(window_getNativeId(window));
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, close.xclient.window, False, NoEventMask, &close);
    XCloseDisplay(display);
    ASSERT_TRUE(arrived(SDL_WINDOWEVENT, SDL_WINDOWEVENT));
    for (int frame = 0; frame < 100 && !closeEvents; frame++) interfaces.video->showFrame();
    ASSERT_EQ(closeEvents, 1);
    EXPECT_EQ(interfaces.video->done(), 0) << "the frame that handled the close request ends normally";
    for (int frame = 0; frame < 10 && !interfaces.video->done(); frame++) interfaces.video->showFrame();
    EXPECT_EQ(interfaces.video->done(), 1);
    EXPECT_NE(window_getNativeId(window), 0u) << "the window is not destroyed";
}

TEST_F(Video, MinimisedFramesAreDrawnButNotPresented) {
    drawFrame(rgba(0, 255, 0, 255));
    EXPECT_TRUE(nearColour(onScreen(), 0, 255, 0, 0)) << describe(onScreen());
    window_minimise(window);
    drawFrame(rgba(0, 0, 255, 255));
    EXPECT_TRUE(nearColour(onScreen(), 0, 255, 0, 0))
        << "still the last presented frame: " << describe(onScreen());
    window_restore(window);
    drawFrame(rgba(0, 0, 255, 255));
    EXPECT_TRUE(nearColour(onScreen(), 0, 0, 255, 0)) << describe(onScreen());
}

// The backend learns the client size through Resize: resetViewport then covers exactly the client.
void expectBackendCoversClient(int width, int height) {
    interfaces.renderer->ShowBuffer(); // the GL surface follows the window at a presentation
    interfaces.renderer->ClearBuffer();
    interfaces.renderer->setViewport(0, 0, 10, 10);
    interfaces.renderer->resetViewport();
    imaget* image = makeImage(2, 2, std::vector<uint32_t>(4, rgba(255, 255, 255, 255)));
    interfaces.renderer->AddTexture(image, 0);
    quadt quad{{{0, 0, 0}, {640, 0, 0}, {640, 480, 0}, {0, 480, 0}},
               {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
               image->texture,
               {1, 1, 1, QUAD_OPAQUE}};
    interfaces.renderer->renderQuad(&quad);
    framet frame = readFrame(width, height);
    for (int y : {0, height / 2, height - 1})
        for (int x : {0, width / 2, width - 1})
            EXPECT_TRUE(nearColour(frame.at(x, y), 255, 255, 255, 0))
                << x << "," << y << ": " << describe(frame.at(x, y));
}

TEST_F(Video, WindowedModeGivesTheBackendTheClientSize) {
    ASSERT_EQ(interfaces.video->setMode(800, 600, 32, 0, RENDERER_OPENGL), 0);
    int width, height, x, y;
    window_getClientSize(window, &width, &height);
    window_getClientOrigin(window, &x, &y);
    // Xvfb has no window manager: no frame or caption, the client is the whole outer size.
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    expectBackendCoversClient(width, height);
}

// Xvfb offers one mode, its screen size (4:3 here): the switch succeeds and says once that it took
// that mode; the backend still draws 640 × 480, and the picture is scaled over the whole screen.
TEST_F(Video, FullScreenCoversTheDisplayAndShutDownRestoresIt) {
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(interfaces.video->setMode(640, 480, 32, 1, RENDERER_OPENGL), 0);
    int width, height, screenWidth, screenHeight;
    window_getClientSize(window, &width, &height);
    window_getScreenSize(&screenWidth, &screenHeight);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    expectBackendCoversClient(width, height);
    interfaces.video->showFrame();
    for (int y : {0, screenHeight - 1})
        for (int x : {0, screenWidth - 1}) {
            uint32_t pixel;
            window_captureScreen(&pixel, x, y, 1, 1);
            EXPECT_TRUE(nearColour(pixel, 255, 255, 255, 0)) << x << "," << y << ": " << describe(pixel);
        }
    interfaces.video->freeSystem();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "640 \u00d7 480 is not available; showing full screen at " + std::to_string(screenWidth) +
                  " \u00d7 " + std::to_string(screenHeight) + "\n");
    EXPECT_FALSE(SDL_GetWindowFlags(SDL_GetWindowFromID(1)) & SDL_WINDOW_FULLSCREEN);
}

TEST_F(Video, EscapeIsSeenAlsoAfterItWasReleased) {
    window_escapeState();
    xdotool("key --window " + id() + " Escape");
    ASSERT_TRUE(arrived(SDL_KEYUP, SDL_KEYUP));
    EXPECT_NE(window_escapeState(), 0) << "pressed since the last query";
    EXPECT_EQ(window_escapeState(), 0) << "and that was reported once";
    xdotool("keydown --window " + id() + " Escape");
    ASSERT_TRUE(arrived(SDL_KEYDOWN, SDL_KEYDOWN));
    EXPECT_NE(window_escapeState(), 0);
    EXPECT_EQ(window_escapeState(), 0) << "a held key counts once until the keyboard repeats it";
    xdotool("keyup --window " + id() + " Escape");
    ASSERT_TRUE(arrived(SDL_KEYUP, SDL_KEYUP));
    EXPECT_EQ(window_escapeState(), 0);
}

TEST_F(Video, CaptionSetsTheTitle) {
    interfaces.video->setCaption("paper horizon....");
    EXPECT_STREQ(window_getTitle(window), "paper horizon....");
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(1)), "paper horizon....");
}

} // namespace
