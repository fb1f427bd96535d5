// brisk bench-show EXE|DATA [--renderer gl|d3d] [--size WxH] [--full-screen] [--seconds N] [--fps N]
//
// Plays every scene of the show on a steady frame clock (scene time advances 1 / fps per frame,
// whatever a frame costs) as fast as the machine draws, and prints per scene the frames, the mean
// and 1 %-low frames per second and the slowest frame; then the start-up figures: process start to
// the point where the launcher opens, "go" to the first frame shown, and each scene's load and
// prepare times. A frame counts as done when its pixels can be read back. --full-screen shows the
// show as the player does in that mode on this display (scaled into the screen's 4:3 area when the
// display has no such mode), and a frame is done once presented.
#include "core/interfaces.h"
#include "main/scenes.h"
#include "platform/window.h"
#include "renderer/renderer.h"
#include "sound/vorbis.h"
#include "tools/brisk/command.h"
#include "tools/brisk/stage.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace {

using steady = std::chrono::steady_clock;

double since(steady::time_point t) {
    return std::chrono::duration<double>(steady::now() - t).count();
}

struct rowt {
    long frames = 0;
    double seconds = 0; // wall time of all frames
    double low = 0;     // frames per second over the slowest 1 % of frames
    double slowest = 0; // seconds
};

rowt summarise(std::vector<double> times) {
    rowt row;
    row.frames = long(times.size());
    if (times.empty()) return row;
    row.seconds = std::accumulate(times.begin(), times.end(), 0.0);
    std::sort(times.begin(), times.end(), std::greater<>());
    size_t worst = std::max<size_t>(1, times.size() / 100);
    row.low = double(worst) / std::accumulate(times.begin(), times.begin() + long(worst), 0.0);
    row.slowest = times[0];
    return row;
}

int benchShow(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string rendererName = brisk_takeOption(args, "--renderer", "gl");
    std::string sizeText = brisk_takeOption(args, "--size", "640x480");
    std::string secondsText = brisk_takeOption(args, "--seconds");
    std::string fpsText = brisk_takeOption(args, "--fps", "60");
    bool fullScreen = brisk_takeFlag(args, "--full-screen");
    if (args.size() != 1) throw brisk_usage_error{"needs one EXE or DATA"};
    int width, height;
    stage_parseSize(sizeText, width, height);
    char* end = nullptr;
    double limit = secondsText.empty() ? HUGE_VAL : std::strtod(secondsText.c_str(), &end);
    if (!secondsText.empty() && (*end || !(limit > 0)))
        throw brisk_usage_error{"--seconds is the scene time to play of each scene, above 0"};
    long fps = std::strtol(fpsText.c_str(), &end, 10);
    if (*end || fps < 1 || fps > 1000) throw brisk_usage_error{"--fps is a whole number from 1 to 1000"};
    int rendererId = stage_rendererId("brisk bench-show", rendererName);
    if (!rendererId) return 1;

    if (!stage_open("brisk bench-show", args[0], width, height, rendererId, 60000000, !fullScreen, {},
                    fullScreen))
        return 1;
    double toLauncher = since(stage_processStart());
    auto go = steady::now();
    std::vector<stage_scenet> show = stage_loadShow();
    vorbis_streamt* music = interfaces.vorbis->initStream(stage_show().music);
    double firstFrame = 0;
    unsigned char pixel[4];
    std::vector<rowt> rows;
    std::vector<double> all;
    for (const stage_scenet& scene : show) {
        std::vector<double> times;
        for (long n = 0;; ++n) {
            interfaces.time = float(double(n) / double(fps));
            if (interfaces.time > limit) break;
            auto t0 = steady::now();
            interfaces.renderer->ClearBuffer();
            if (interfaces.zplash->showDZN(scene.design, interfaces.time * DZN_FPS)) break;
            interfaces.renderer->GetBuffer(0, 0, 1, 1, pixel);
            interfaces.video->showFrame();
            times.push_back(since(t0));
            if (firstFrame == 0) firstFrame = since(go);
        }
        all.insert(all.end(), times.begin(), times.end());
        rows.push_back(summarise(times));
    }
    interfaces.vorbis->closeStream(music);
    const char* renderer = interfaces.renderer->QueryRenderer();
    int screenWidth, screenHeight;
    window_getScreenSize(&screenWidth, &screenHeight);
    stage_close();

    std::string where =
        window_isOffscreen() ? " off screen"
        : fullScreen ? " full screen on " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight)
                     : " in a window";
    std::printf("%s, %dx%d%s, frame clock %ld fps\n\n", renderer, width, height, where.c_str(), fps);
    std::printf("%-14s %7s %9s %9s %12s %9s %9s\n", "scene", "frames", "mean fps", "1%-low", "slowest ms",
                "load ms", "prep ms");
    for (size_t k = 0; k < rows.size(); ++k) {
        const rowt& r = rows[k];
        std::printf("%-14s %7ld %9.1f %9.1f %12.1f %9.1f %9.1f\n", show[k].file.c_str(), r.frames,
                    r.seconds > 0 ? double(r.frames) / r.seconds : 0.0, r.low, r.slowest * 1000,
                    show[k].loadSeconds * 1000, show[k].prepareSeconds * 1000);
    }
    rowt total = summarise(all);
    std::printf("%-14s %7ld %9.1f %9.1f %12.1f\n\n", "whole show", total.frames,
                total.seconds > 0 ? double(total.frames) / total.seconds : 0.0, total.low,
                total.slowest * 1000);
    std::printf("process start -> launcher: %8.1f ms\n", toLauncher * 1000);
    std::printf("go -> first frame:         %8.1f ms (loading and preparing %zu scenes, opening the music)\n",
                firstFrame * 1000, show.size());
    return 0;
}

} // namespace

BRISK_COMMAND("bench-show",
              "EXE|DATA [--renderer gl|d3d] [--size WxH] [--full-screen] [--seconds N] [--fps 60]",
              "play every scene on a steady frame clock as fast as possible; frame rates and start-up times",
              benchShow);
