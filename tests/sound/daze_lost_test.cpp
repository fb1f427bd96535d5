// The sound server dying under a playing stream: a JACK dummy server of the test's own, killed while
// the music plays.
#include "oggmaker.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "sound/daze.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using clockt = std::chrono::steady_clock;

double secondsSince(clockt::time_point start) {
    return std::chrono::duration<double>(clockt::now() - start).count();
}

// A JACK dummy server under a name of its own, running in real time at the music's rate.
struct jackServer {
    pid_t pid = -1;
    std::string name = "brisk-lost-" + std::to_string(getpid());

    bool start() {
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        const char* argv[] = {"jackd", "--no-realtime", "-n", name.c_str(), "-d",   "dummy",
                              "-r",    "44100",         "-p", "1024",       nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        int failed = posix_spawnp(&pid, "jackd", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed) return false;
        for (int i = 0; i < 100; ++i) {
            if (std::system("jack_lsp >/dev/null 2>&1") == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM); // a killed server would keep its slot in JACK's registry of servers
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~jackServer() { kill(); }
};

// The show goes on: the clock carries on from the music's position on the wall clock, one line says
// why, and stopping the dead stream returns (a hang here is the fault).
TEST(DazeLostOutput, ClockGoesOnAndStopReturnsWhenTheServerDies) {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs jackd (scripts/debian-packages.txt)";
    jackServer server;
    ASSERT_TRUE(server.start()) << "jackd did not start";
    interfaces.mem = mem_getInterface();
    interfaces.vorbis = vorbis_getInterface();
    interfaces.daze = daze_getInterface();
    interfaces.mem->init(64 << 20);
    interfaces.daze->initSystem();
    bytes ogg = makeOgg({2, 44100, 30 * 44100});
    vorbis_streamt* music = vorbis_openMemory("lost.ogg", ogg.data(), static_cast<int>(ogg.size()));
    daze_streamt* sStream = interfaces.daze->startStream(music);
    ASSERT_NE(sStream->paStream, nullptr) << "no output on the test's own server";

    clockt::time_point deadline = clockt::now() + std::chrono::seconds(5);
    while (interfaces.daze->getStreamTime(sStream) < 0.5 && clockt::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::testing::internal::CaptureStderr();
    double atKill = interfaces.daze->getStreamTime(sStream);
    ASSERT_GE(atKill, 0.5) << "the music did not play";
    server.kill();
    clockt::time_point killed = clockt::now();

    double previous = atKill;
    while (secondsSince(killed) < 5.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        double clock = interfaces.daze->getStreamTime(sStream);
        ASSERT_GE(clock, previous) << "the clock ran backwards";
        previous = clock;
    }
    // At most the stall before the output counts as gone is lost; the wall clock does the rest.
    EXPECT_GT(previous - atKill, 5.0 - DAZE_STALL_SECONDS - 0.5);
    EXPECT_LT(previous - atKill, 5.0 + 0.5);

    interfaces.daze->stopStream(sStream);
    double stopped = interfaces.daze->getStreamTime(sStream);
    EXPECT_GE(stopped, previous);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(interfaces.daze->getStreamTime(sStream), stopped);
    interfaces.vorbis->closeStream(music);
    interfaces.daze->freeSystem();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(said, std::regex("sound lost: [^\n]+; playing on without music\n"))) << said;
    interfaces.mem->free();
}

} // namespace
