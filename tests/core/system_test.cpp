#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "renderer/renderer.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>
#include <sys/resource.h>

namespace {

// Runs at exit in the dying child: proves that the fatal path shut the pool down.
void reportPoolState() {
    std::fprintf(stderr, "pool %s\n", mem_getInterface()->temparea ? "still held" : "released");
}

void startThenFail() {
    std::atexit(reportPoolState);
    settingst settings{1 << 20, nullptr, RENDERER_OPENGL, 640, 480, 1};
    initSystem(&settings);
    error_fatal("%s failed with %d", "something", 3);
}

TEST(SystemDeathTest, FatalErrorRunsShutDownAndExitsMinusOne) {
    EXPECT_EXIT(startThenFail(), ::testing::ExitedWithCode(255),
                "fatal error! something failed with 3\n(.|\n)*pool released");
}

#if !defined(__SANITIZE_ADDRESS__)
// A pool too large for the address-space limit fails inside initSystem itself.
void startWithTooLargePool() {
    std::atexit(reportPoolState);
    rlimit limit{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    settingst settings{2000000000, nullptr, RENDERER_OPENGL, 640, 480, 1};
    initSystem(&settings);
}

TEST(SystemDeathTest, FatalErrorInsideStartUpStillShutsDown) {
    EXPECT_EXIT(startWithTooLargePool(), ::testing::ExitedWithCode(255),
                "GlobalAlloc\\(GMEM_FIXED,heapSize\\)(.|\n)*pool released");
}

// Memory the C++ library cannot get (a memory limit, a file too large) ends in a message naming
// what was being loaded, not in a crash report.
void runOutOfMemoryLoading() {
    settingst settings{1 << 20, nullptr, RENDERER_OPENGL, 640, 480, 1};
    initSystem(&settings);
    interfaces.file->loadFileToTemp("scene7.dzn");
    rlimit limit{1u << 30, 1u << 30};
    setrlimit(RLIMIT_AS, &limit);
    std::vector<char> huge(size_t{2} << 30);
    std::fprintf(stderr, "allocated %zu\n", huge.size());
}

TEST(SystemDeathTest, OutOfMemoryNamesWhatWasLoading) {
    EXPECT_EXIT(runOutOfMemoryLoading(), ::testing::ExitedWithCode(255),
                "fatal error! out of memory while loading scene7.dzn\n");
}
#endif

TEST(System, FailReturnsToTheCaller) {
    ::testing::internal::CaptureStderr();
    error_fail("(int)x (file test(%d)) returned 0x%x\n", 12, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "unexpected error! (int)x (file test(12)) returned 0x0\n");
}

TEST(System, InitBindsTablesAndLeavesRendererAndTime) {
    settingst settings{1 << 20, nullptr, RENDERER_OPENGL, 640, 480, 1};
    interfacest* result = initSystem(&settings);
    EXPECT_EQ(result, &interfaces);
    EXPECT_NE(interfaces.mem, nullptr);
    EXPECT_NE(interfaces.malloc, nullptr);
    EXPECT_NE(interfaces.log, nullptr);
    EXPECT_NE(interfaces.video, nullptr);
    EXPECT_NE(interfaces.video->getHWND(), nullptr) << "the window exists, hidden";
    EXPECT_NE(interfaces.file, nullptr);
    EXPECT_EQ(interfaces.file->loadFileToTemp("scene1.dzn"), 0); // this test program carries no archive
    EXPECT_EQ(interfaces.renderer, nullptr);
    EXPECT_EQ(interfaces.time, 0.0f);
    EXPECT_NE(interfaces.mem->malloc(16), nullptr);
    freeSystem();
}

} // namespace
