// A 512 × 256 clip played as the player plays it: each frame decoded in order (deblocking at the
// clips' level, conversion to B, G, R, x) and, with a display, uploaded as a texture and deleted.
// Reported as frames per second and the share of a 60 fps frame (16.7 ms) one clip frame takes.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "dv/dv.h"
#include "renderer/renderer.h"
#include "tools/dv/dvtool.h"
#include "video/video.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

#define WIDTH 512
#define HEIGHT 256

// Two seconds of moving gradients and bars: motion everywhere, as in a real clip.
std::vector<uint8_t> movingClip() {
    dvtool_clip clip;
    std::string error;
    dvtool_encodePictures(
        WIDTH, HEIGHT, 60,
        [](int i, uint8_t* rgba) {
            for (int y = 0; y < HEIGHT; ++y)
                for (int x = 0; x < WIDTH; ++x) {
                    uint8_t* p = rgba + 4 * (y * WIDTH + x);
                    double t = i / 30.0;
                    p[0] = uint8_t(127 + 127 * std::sin(x / 23.0 + 3 * t));
                    p[1] = uint8_t(127 + 127 * std::sin(y / 17.0 - 2 * t + x / 90.0));
                    p[2] = uint8_t(((x + 4 * i) / 32 + y / 32) % 2 ? 220 : 40);
                    p[3] = 255;
                }
        },
        80, clip, error);
    return dvtool_write(clip);
}

dvt* startClip() {
    static const std::vector<uint8_t> file = movingClip();
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    char message[512];
    dvt* clip = dv_readClip("bench.dv", image, int(file.size()), message, sizeof message);
    if (clip) interfaces.dv->decBegin(clip, &clip->image);
    return clip;
}

void play(benchmark::State& state, bool upload) {
    static settingst settings{64 << 20, nullptr, RENDERER_OPENGL, 640, 480, 0};
    static bool started = false;
    if (!started) {
        initSystem(&settings);
        started = true;
    }
    if (upload) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            state.SkipWithError("texture upload needs a display (source scripts/headless.sh)");
            return;
        }
        if (!interfaces.renderer) interfaces.video->setMode(640, 480, 32, 0, RENDERER_OPENGL);
    }
    dvt* clip = startClip();
    if (!clip) {
        state.SkipWithError("the clip was refused");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        auto begin = std::chrono::steady_clock::now();
        interfaces.dv->getNextFrame(clip, &clip->image);
        if (upload) {
            interfaces.renderer->AddTexture(&clip->image, 0);
            glFinish(); // the upload has happened, not just been queued
            interfaces.renderer->DeleteTexture(&clip->image);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (state.iterations())
        state.counters["share_of_60fps_frame_%"] = 100.0 * seconds / double(state.iterations()) * 60.0;
}

} // namespace

BENCHMARK_CAPTURE(play, decode_convert, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(play, decode_convert_upload, true)->Unit(benchmark::kMillisecond)->UseRealTime();
