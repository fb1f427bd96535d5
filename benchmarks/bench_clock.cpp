// The music clock against the wall clock on the default output (the JACK dummy server of
// scripts/headless.sh), three seconds of it polled every 10 ms as a frame loop would:
//   rate           clock seconds per wall second (1 is exact)
//   worst_step_ms  the largest difference between a poll's clock step and its wall step
//   lag_ms         how far the clock trails the wall clock since startStream: the time to the first
//                  callback plus the output latency (8,192 frames, 0.19 s, on the dummy server)
// A busy machine's audio server falls behind; the tests hold the clock only to what any machine
// meets, and these figures say how well this one keeps time.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "sound/daze.h"
#include "tests/sound/oggmaker.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace {

using clockt = std::chrono::steady_clock;

double secondsSince(clockt::time_point start) {
    return std::chrono::duration<double>(clockt::now() - start).count();
}

void musicClock(benchmark::State& state) {
    if (!std::getenv("JACK_DEFAULT_SERVER")) {
        state.SkipWithError("needs the JACK dummy server: source scripts/headless.sh first");
        return;
    }
    interfaces.mem = mem_getInterface();
    interfaces.vorbis = vorbis_getInterface();
    interfaces.daze = daze_getInterface();
    interfaces.mem->init(64 << 20);
    bytes ogg = makeOgg({2, 44100, 6 * 44100});
    double rate = 0, worstStep = 0, lag = 0;
    for (auto _ : state) {
        interfaces.daze->initSystem();
        vorbis_streamt* music = vorbis_openMemory("clock.ogg", ogg.data(), static_cast<int>(ogg.size()));
        daze_streamt* sStream = interfaces.daze->startStream(music);
        clockt::time_point started = clockt::now();
        while (interfaces.daze->getStreamTime(sStream) <= 0 && secondsSince(started) < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        clockt::time_point wallStart = clockt::now();
        double clockStart = interfaces.daze->getStreamTime(sStream), previousClock = clockStart;
        double previousWall = 0;
        while (previousWall < 3.0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            double clock = interfaces.daze->getStreamTime(sStream), wall = secondsSince(wallStart);
            worstStep = std::max(worstStep, std::abs((clock - previousClock) - (wall - previousWall)));
            previousClock = clock;
            previousWall = wall;
        }
        rate = (previousClock - clockStart) / previousWall;
        lag = secondsSince(started) - previousClock;
        interfaces.daze->stopStream(sStream);
        interfaces.vorbis->closeStream(music);
        interfaces.daze->freeSystem();
    }
    state.counters["rate"] = rate;
    state.counters["worst_step_ms"] = worstStep * 1000;
    state.counters["lag_ms"] = lag * 1000;
    interfaces.mem->free();
}

} // namespace

BENCHMARK(musicClock)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
