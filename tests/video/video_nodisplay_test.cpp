// The window module where no display exists: SDL's dummy driver gives a window without OpenGL.
// Every start-up happens in a death-test child, so the cases do not depend on one another.
#include "core/interfaces.h"
#include "platform/window/window.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Whatever the calling shell has: no display, SDL's dummy driver.
const bool noDisplay = setenv("DISPLAY", "", 1) == 0 && setenv("SDL_VIDEODRIVER", "dummy", 1) == 0;

void start() {
    static settingst settings{1 << 20, nullptr, RENDERER_OPENGL, 640, 480, 1};
    initSystem(&settings);
}

TEST(VideoNoDisplay, SetModeBeforeInitSystemReturnsMinusOne) {
    ASSERT_TRUE(noDisplay);
    EXPECT_EQ(video_getInterface()->setMode(640, 480, 32, 1, RENDERER_OPENGL), -1);
    EXPECT_EQ(video_getInterface()->getHWND(), nullptr);
}

TEST(VideoNoDisplay, ShutDownCopesWithAWindowThatNeverStarted) {
    ::testing::internal::CaptureStderr();
    video_getInterface()->freeSystem();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

void startTwice() {
    start();
    windowt* window = interfaces.video->getHWND();
    int second = interfaces.video->initSystem();
    std::exit(second == -1 && window && interfaces.video->getHWND() == window ? 0 : 1);
}

TEST(VideoNoDisplayDeathTest, SecondInitSystemReturnsMinusOneAndKeepsTheWindow) {
    EXPECT_EXIT(startTwice(), ::testing::ExitedWithCode(0), "");
}

void startWithRenderer(int id) {
    start();
    interfaces.video->setMode(640, 480, 32, 0, id);
    std::exit(0);
}

// OpenGL (32) and Direct3D (16) are the renderers; any other id ends the process.
TEST(VideoNoDisplayDeathTest, UnknownRendererIdIsFatal) {
    for (int id : {0, 1, 99})
        EXPECT_EXIT(startWithRenderer(id), ::testing::ExitedWithCode(255),
                    "fatal error! \\(int\\)z3d \\(file video\\([0-9]+\\)\\) returned 0x0\n")
            << "id " << id;
}

// The dummy driver's window has no OpenGL: the backend's Init gives no device, which is fatal.
TEST(VideoNoDisplayDeathTest, BackendWithoutADeviceIsFatal) {
    EXPECT_EXIT(
        startWithRenderer(RENDERER_OPENGL), ::testing::ExitedWithCode(255),
        "\\(int\\)\\(hDC = z3d->initSystem\\(hWnd,640,480,bpp,flag\\)\\) \\(file video\\([0-9]+\\)\\) "
        "returned 0x0\n");
}

} // namespace
