#include "oggmaker.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "crash/registry.h"
#include "sound/daze.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using clockt = std::chrono::steady_clock;

struct poolEnvironment : ::testing::Environment {
    void SetUp() override {
        interfaces.mem = mem_getInterface();
        interfaces.vorbis = vorbis_getInterface();
        interfaces.daze = daze_getInterface();
        interfaces.mem->init(64 << 20);
    }
};
const auto* environment = ::testing::AddGlobalTestEnvironment(new poolEnvironment);

vorbis_streamt* openMusic(const char* name, int frames) {
    bytes ogg = makeOgg({2, 44100, frames});
    return vorbis_openMemory(name, ogg.data(), static_cast<int>(ogg.size()));
}

struct fillCaset {
    const char* name;
    std::vector<int> requests; // frames asked for by successive callbacks, used in turn
};

void PrintTo(const fillCaset& c, std::ostream* os) {
    *os << c.name;
}

class DazeFill : public ::testing::TestWithParam<fillCaset> {};

// What the callbacks hand over is the decoded music from its first frame on, then silence: the
// pending block is taken up from pos whatever the request sizes.
TEST_P(DazeFill, HandsOverTheDecodedMusicInOrder) {
    bytes ogg = makeOgg({2, 44100, 3 * 44100});
    referencet reference = referenceDecode(ogg);
    auto sStream = std::make_unique<daze_streamt>();
    sStream->vorbisStream = vorbis_openMemory("fill.ogg", ogg.data(), static_cast<int>(ogg.size()));

    std::vector<short> played;
    size_t musicEnd = 0;
    const std::vector<int>& requests = GetParam().requests;
    for (size_t call = 0; call < 10000; call++) {
        int frames = requests[call % requests.size()];
        std::vector<short> out(frames * 2, 0x5555);
        int result = daze_fill(sStream.get(), reinterpret_cast<unsigned char*>(out.data()), frames);
        played.insert(played.end(), out.begin(), out.end());
        if (result == paComplete) break;
        ASSERT_EQ(result, paContinue);
        musicEnd = played.size();
    }
    interfaces.vorbis->closeStream(sStream->vorbisStream);

    ASSERT_GT(musicEnd, reference.pcm.size() / 2);
    ASSERT_LE(musicEnd, reference.pcm.size());
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + musicEnd, reference.pcm.begin()));
    // The last call plays music up to where the data ran out, then silence to the end of its buffer.
    size_t silence = played.size();
    while (silence > musicEnd && played[silence - 1] == 0) silence--;
    EXPECT_TRUE(
        std::equal(played.begin() + musicEnd, played.begin() + silence, reference.pcm.begin() + musicEnd));
}

INSTANTIATE_TEST_SUITE_P(Requests, DazeFill,
                         ::testing::Values(fillCaset{"hostBuffers", {DAZE_FRAMES_PER_BUFFER}},
                                           fillCaset{"mixed", {1, 100, 50000, 3, VORBIS_BLOCK_FRAMES, 8191}},
                                           fillCaset{"larger", {70000}}),
                         [](const auto& info) { return std::string(info.param.name); });

double secondsSince(clockt::time_point start) {
    return std::chrono::duration<double>(clockt::now() - start).count();
}

int soundThreads() {
    int count = 0;
    registry_walk(
        [](const ThreadData* thread, void* context) {
            if (!std::strcmp(thread->name, "Sound Thread")) ++*static_cast<int*>(context);
        },
        &count);
    return count;
}

// The rest of the tests play through the real default output device: the JACK dummy server of
// scripts/headless.sh, which runs at 44,100 frames per wall-clock second.
class DazeStream : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::getenv("JACK_DEFAULT_SERVER"))
            GTEST_SKIP() << "needs the JACK dummy server: source scripts/headless.sh first";
        interfaces.daze->initSystem();
    }
    void TearDown() override {
        if (IsSkipped()) return;
        interfaces.daze->freeSystem();
        EXPECT_EQ(soundThreads(), 0) << "the audio library's thread ended but stayed registered";
    }
};

// Wall-clock bounds that hold however busy the machine is: the listener cannot have heard more than
// the time since the stream started, and the clock moves. How evenly and how close to one second
// per second it runs depends on the audio server keeping up: benchmarks/bench_clock.cpp measures it.
TEST_F(DazeStream, ClockFollowsWhatIsPlayedAndStopsWithTheStream) {
    vorbis_streamt* music = openMusic("clock.ogg", 10 * 44100);
    clockt::time_point called = clockt::now();
    daze_streamt* sStream = interfaces.daze->startStream(music);
    EXPECT_LE(interfaces.daze->getStreamTime(sStream), secondsSince(called));

    clockt::time_point deadline = clockt::now() + std::chrono::seconds(3);
    while (interfaces.daze->getStreamTime(sStream) < 0.3 && clockt::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // Over three seconds: never backwards, never ahead of the wall clock, at least half a second
    // per second (the stream clock allows a few milliseconds of jitter).
    EXPECT_EQ(soundThreads(), 1);
    clockt::time_point wallStart = clockt::now();
    double clockStart = interfaces.daze->getStreamTime(sStream);
    ASSERT_GT(clockStart, 0.0);
    double previousClock = clockStart, previousWall = 0;
    while (previousWall < 3.0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        double clock = interfaces.daze->getStreamTime(sStream);
        double wall = secondsSince(wallStart);
        ASSERT_GE(clock, previousClock);
        ASSERT_LE(clock, secondsSince(called) + 0.02);
        previousClock = clock;
        previousWall = wall;
    }
    EXPECT_GT((previousClock - clockStart) / previousWall, 0.5);

    interfaces.daze->stopStream(sStream);
    int64_t handed = sStream->handed.load();
    double stopped = interfaces.daze->getStreamTime(sStream);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sStream->handed.load(), handed) << "the callback ran after stopStream returned";
    EXPECT_EQ(interfaces.daze->getStreamTime(sStream), stopped);
    EXPECT_GE(stopped, previousClock);
    interfaces.vorbis->closeStream(music);
}

TEST_F(DazeStream, ClockHoldsOnceTheMusicHasEnded) {
    vorbis_streamt* music = openMusic("short.ogg", 44100);
    daze_streamt* sStream = interfaces.daze->startStream(music);
    clockt::time_point deadline = clockt::now() + std::chrono::seconds(5);
    while (Pa_IsStreamActive(sStream->paStream) == 1 && clockt::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(Pa_IsStreamActive(sStream->paStream), 0) << "the stream did not finish at the end of the music";

    // The stream goes inactive as soon as the callback says the music is complete, but the device
    // has yet to play what it was handed: the last buffer reaches the listener after the output
    // latency and takes its own length to play (8,192 frames each, 0.37 s together). The clock
    // gets there as the stream clock runs, which on a busy machine may be late: wait for it.
    const double handed = static_cast<double>(sStream->handed.load()) / SAMPLE_RATE;
    double end = 0;
    deadline = clockt::now() + std::chrono::seconds(5);
    while ((end = interfaces.daze->getStreamTime(sStream)) < handed && clockt::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(end, 0.3);
    EXPECT_EQ(end, handed);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(interfaces.daze->getStreamTime(sStream), end);
    interfaces.daze->stopStream(sStream);
    EXPECT_EQ(interfaces.daze->getStreamTime(sStream), end);
    interfaces.vorbis->closeStream(music);
}

// A machine without any audio output: no sound card here, and a JACK server name that nothing runs.
class DazeSilent : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        if (server) savedServer = server;
        setenv("JACK_DEFAULT_SERVER", ("brisk-absent-" + std::to_string(getpid())).c_str(), 1);
        interfaces.daze->initSystem();
        if (Pa_GetDefaultOutputDevice() != paNoDevice)
            GTEST_SKIP() << "this machine has a sound output of its own; the silent path needs one without";
    }
    void TearDown() override {
        interfaces.daze->freeSystem();
        daze_setOutputRequired(0);
        if (savedServer.empty())
            unsetenv("JACK_DEFAULT_SERVER");
        else
            setenv("JACK_DEFAULT_SERVER", savedServer.c_str(), 1);
    }
    std::string savedServer;
};

// The show goes on without sound: one line on stderr in PortAudio's words, then a clock that follows
// the wall clock from the start, never runs backwards, and stops with the stream; no sound thread.
TEST_F(DazeSilent, PlaysOnTheWallClockAndSaysWhyOnce) {
    vorbis_streamt* music = openMusic("silent.ogg", 44100);
    ::testing::internal::CaptureStderr();
    clockt::time_point called = clockt::now();
    daze_streamt* sStream = interfaces.daze->startStream(music);
    clockt::time_point wallStart = clockt::now();
    std::string said = ::testing::internal::GetCapturedStderr();
    const std::string expected = "no sound: PortAudio could not open an output (" +
                                 std::string(Pa_GetErrorText(paDeviceUnavailable)) +
                                 "); playing without music\n";
    EXPECT_EQ(said, expected);
    EXPECT_EQ(sStream->paStream, nullptr);
    // The clock starts inside startStream: each reading lies between the wall time since that call
    // returned, taken before the reading, and the time since it was made, taken after.
    EXPECT_LE(interfaces.daze->getStreamTime(sStream), secondsSince(called));

    // Past the end of the one second of music: there is none to end, the show's time goes on.
    double previous = 0;
    while (secondsSince(wallStart) < 1.5) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        double before = secondsSince(wallStart);
        double clock = interfaces.daze->getStreamTime(sStream);
        ASSERT_GE(clock, previous);
        ASSERT_GE(clock, before);
        ASSERT_LE(clock, secondsSince(called));
        previous = clock;
    }
    EXPECT_EQ(soundThreads(), 0);

    interfaces.daze->stopStream(sStream);
    double stopped = interfaces.daze->getStreamTime(sStream);
    EXPECT_GE(stopped, previous);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(interfaces.daze->getStreamTime(sStream), stopped);
    interfaces.vorbis->closeStream(music);
}

void startRequiringOutput() {
    daze_setOutputRequired(1);
    interfaces.daze->startStream(openMusic("required.ogg", 44100));
    std::exit(0);
}

// A tool that exists to test the output still ends with the library's error.
TEST_F(DazeSilent, RequiredOutputStaysFatal) {
    EXPECT_EXIT(startRequiringOutput(), ::testing::ExitedWithCode(255),
                "fatal error! Error 0x[0-9a-f]+ in Pa_OpenDefaultStream\\(");
}

// The toolbox's player drives the same modules from a file on disk.
TEST_F(DazeStream, BriskPlayPrintsTheClockOnceASecond) {
    bytes ogg = makeOgg({2, 44100, 5 * 44100});
    std::string path = ::testing::TempDir() + "play_test.ogg";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(ogg.data(), 1, ogg.size(), file);
    std::fclose(file);
    std::string command =
        std::string(BRISK_BINARY_DIR "/tools/brisk play ") + path + " --seconds 2 2>/dev/null";
    FILE* output = popen(command.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof line, output)) text += line;
    EXPECT_EQ(pclose(output), 0);
    // Each second's line gives the clock then. It trails the wall clock by the time to the first
    // callback and the output latency (0.19 s on the dummy server), more on a busy machine, and
    // never runs ahead of it.
    double clocks[3] = {0, 0, 0};
    for (int second : {1, 2}) {
        const char* line = std::strstr(text.c_str(), ("   " + std::to_string(second) + " s wall").c_str());
        ASSERT_NE(line, nullptr) << text;
        int printed;
        ASSERT_EQ(std::sscanf(line, "%d s wall %lf s clock", &printed, &clocks[second]), 2) << text;
    }
    EXPECT_GE(clocks[1], 0.0) << text;
    EXPECT_GT(clocks[2], clocks[1]) << text;
    EXPECT_LE(clocks[2], 2.0) << text;
    std::remove(path.c_str());
}

} // namespace
