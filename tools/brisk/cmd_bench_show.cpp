// brisk bench-show EXE|DATA [--renderer gl|d3d] [--size WxH] [--full-screen] [--seconds N] [--fps N]
//                           [--plot FILE.png] [--log FILE.tsv] [--cold] [--draw-last]
//
// Plays every scene of the show on a steady frame clock (scene time advances 1 / fps per frame,
// whatever a frame costs) as fast as the machine draws, and times each frame as a viewer sees it:
// from the end of one present to the end of the next, so the frame a scene ends on (drawn, never
// shown) and the start of the next scene count in the next frame shown. Prints per scene the mean
// and 99th-percentile frame time, the processor time a frame (all threads; steadier than the wall
// clock on a busy machine) and the slowest frames with their scene times; then the whole show
// against the goal of smooth playback at 60 Hz, and the start-up figures. The swap does not wait
// for the display's refresh.
// --full-screen shows the show as the player does in that mode on this display (scaled into the
// screen's 4:3 area when the display has no such mode).
#include "core/interfaces.h"
#include "main/scenes.h"
#include "main/warm.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "sound/vorbis.h"
#include "tools/brisk/command.h"
#include "tools/brisk/frame_chart.h"
#include "tools/brisk/frame_trace.h"
#include "tools/brisk/stage.h"
#include "tools/files/files.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <numeric>

#define FRAME_BUDGET_MS (1000.0 / 60) // one refresh at 60 Hz
#define SPIKE_MS 25.0                 // no frame may take longer once the show has run a second
#define SLOWEST_LISTED 3

namespace {

using steady = std::chrono::steady_clock;

double msBetween(steady::time_point a, steady::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct framet {
    int scene;
    double sceneTime, showTime; // seconds on the frame clock
    double ms;                  // end of the previous present to the end of this one
    double cpuMs;               // processor time of all threads over the same span
    double drawMs, presentMs;
    frame_workt work;
};

struct rowt {
    long frames = 0;
    double meanMs = 0, p99Ms = 0, cpuMs = 0;
    std::vector<const framet*> slowest;
};

// The 99th percentile: the time that 99 % of the frames do not exceed.
double percentile99(std::vector<double> ms) {
    if (ms.empty()) return 0;
    std::sort(ms.begin(), ms.end());
    size_t rank = size_t(std::ceil(0.99 * double(ms.size())));
    return ms[std::max<size_t>(rank, 1) - 1];
}

rowt summarise(const std::vector<framet>& frames, int scene) {
    rowt row;
    std::vector<double> ms;
    for (const framet& f : frames)
        if (scene < 0 || f.scene == scene) {
            ms.push_back(f.ms);
            row.cpuMs += f.cpuMs;
            row.slowest.push_back(&f);
        }
    row.frames = long(ms.size());
    if (ms.empty()) return row;
    row.meanMs = std::accumulate(ms.begin(), ms.end(), 0.0) / double(ms.size());
    row.cpuMs /= double(ms.size());
    row.p99Ms = percentile99(ms);
    size_t listed = std::min<size_t>(SLOWEST_LISTED, row.slowest.size());
    std::partial_sort(row.slowest.begin(), row.slowest.begin() + long(listed), row.slowest.end(),
                      [](const framet* a, const framet* b) { return a->ms > b->ms; });
    row.slowest.resize(listed);
    return row;
}

std::string slowestText(const rowt& row, bool showTime) {
    std::string text;
    char one[48];
    for (const framet* f : row.slowest) {
        std::snprintf(one, sizeof one, "%s%.1f@%.2fs", text.empty() ? "" : " ", f->ms,
                      showTime ? f->showTime : f->sceneTime);
        text += one;
    }
    return text;
}

void writeLog(const std::string& path, const std::vector<framet>& frames,
              const std::vector<stage_scenet>& show) {
    std::string text = "frame\tscene\tscene_s\tshow_s\tms\tcpu_ms\tdraw_ms\tpresent_ms\tuploads\tupload_kpx\t"
                       "upload_ms\tdecodes\tdecode_ms\n";
    char line[256];
    for (size_t n = 0; n < frames.size(); ++n) {
        const framet& f = frames[n];
        std::snprintf(
            line, sizeof line, "%zu\t%s\t%.4f\t%.4f\t%.2f\t%.2f\t%.2f\t%.2f\t%d\t%.0f\t%.2f\t%d\t%.2f\n", n,
            show[size_t(f.scene)].file.c_str(), f.sceneTime, f.showTime, f.ms, f.cpuMs, f.drawMs, f.presentMs,
            f.work.uploads, f.work.uploadPixels / 1000, f.work.uploadMs, f.work.decodes, f.work.decodeMs);
        text += line;
    }
    brisk_writeOutput(path, std::vector<uint8_t>(text.begin(), text.end()));
}

void writePlot(const std::string& path, const std::vector<framet>& frames) {
    std::vector<frame_chart_framet> points;
    for (const framet& f : frames) points.push_back({f.scene, f.showTime, f.ms});
    const int width = 1200, height = 400;
    std::string error;
    if (!stage_writePng(path, frame_chart_draw(points, width, height), width, height, error))
        throw brisk_error{error};
}

int benchShow(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string rendererName = brisk_takeOption(args, "--renderer", "gl");
    std::string sizeText = brisk_takeOption(args, "--size", "640x480");
    bool fullScreen = brisk_takeFlag(args, "--full-screen");
    std::string secondsText = brisk_takeOption(args, "--seconds");
    long fps = long(brisk_takeInteger(args, "--fps", 60, 1, 1000));
    std::string plot = brisk_takeOption(args, "--plot");
    std::string log = brisk_takeOption(args, "--log");
    bool warm = !brisk_takeFlag(args, "--cold");
    bool drawLast = brisk_takeFlag(args, "--draw-last");
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1) throw brisk_usage_error{"needs one EXE or DATA"};
    int width, height;
    stage_parseSize(sizeText, width, height);
    double limit = secondsText.empty() ? HUGE_VAL : brisk_parseNumber(secondsText, "--seconds", 1e-3, 1e6);
    if (!plot.empty()) brisk_checkOutput(plot);
    if (!log.empty()) brisk_checkOutput(log);
    int rendererId = stage_rendererId("brisk bench-show", rendererName);
    if (!rendererId) return 1;

    // Frames are measured as drawn, not as the display's refresh would pace them.
    window_setSwapInterval(0);
    if (!stage_open("brisk bench-show", args[0], width, height, rendererId, 60000000, true, {}, fullScreen))
        return 1;
    double toLauncher = msBetween(stage_processStart(), steady::now());
    auto go = steady::now();
    std::vector<stage_scenet> show = stage_loadShow();
    if (warm)
        for (const stage_scenet& scene : show) main_warmScene(scene.design);
    vorbis_streamt* music = interfaces.vorbis->initStream(stage_show().music);
    double firstFrame = 0;
    bool offscreen = window_isOffscreen();
    unsigned char pixel[4];
    std::vector<framet> frames;
    frame_trace_install();
    double showStart = 0;
    auto presented = steady::now();
    std::clock_t cpuPresented = std::clock();
    for (int k = 0; k < int(show.size()); ++k) {
        for (long n = 0;; ++n) {
            double sceneTime = double(n) / double(fps);
            if (sceneTime > limit) break;
            interfaces.time = float(sceneTime);
            if (zplash_isOver(show[size_t(k)].design, interfaces.time * DZN_FPS) && !drawLast) break;
            auto t0 = steady::now();
            interfaces.renderer->ClearBuffer();
            if (interfaces.zplash->showDZN(show[size_t(k)].design, interfaces.time * DZN_FPS)) break;
            // Off screen nothing is presented: reading a pixel waits until the frame is drawn.
            if (offscreen) interfaces.renderer->GetBuffer(0, 0, 1, 1, pixel);
            auto t1 = steady::now();
            interfaces.video->showFrame();
            auto t2 = steady::now();
            std::clock_t cpu = std::clock();
            frames.push_back({k, sceneTime, showStart + sceneTime, msBetween(presented, t2),
                              double(cpu - cpuPresented) * 1000.0 / CLOCKS_PER_SEC, msBetween(t0, t1),
                              msBetween(t1, t2), frame_trace_take()});
            presented = t2, cpuPresented = cpu;
            if (firstFrame == 0) firstFrame = msBetween(go, t2);
        }
        showStart = frames.empty() ? 0 : frames.back().showTime + 1.0 / double(fps);
    }
    frame_trace_remove();
    interfaces.vorbis->closeStream(music);
    const char* renderer = interfaces.renderer->QueryRenderer();
    int screenWidth, screenHeight;
    window_getScreenSize(&screenWidth, &screenHeight);
    stage_close();

    std::string where =
        offscreen    ? " off screen"
        : fullScreen ? " full screen on " + std::to_string(screenWidth) + "x" + std::to_string(screenHeight)
                     : " in a window";
    std::printf("%s, %dx%d%s, frame clock %ld fps, swap not waiting for the display\n\n", renderer, width,
                height, where.c_str(), fps);
    std::printf("%-14s %7s %8s %8s %8s %9s %9s  %s\n", "scene", "frames", "mean ms", "p99 ms", "cpu ms",
                "load ms", "prep ms", "slowest ms@scene time");
    for (size_t k = 0; k < show.size(); ++k) {
        rowt r = summarise(frames, int(k));
        std::printf("%-14s %7ld %8.2f %8.2f %8.2f %9.1f %9.1f  %s\n", show[k].file.c_str(), r.frames,
                    r.meanMs, r.p99Ms, r.cpuMs, show[k].loadSeconds * 1000, show[k].prepareSeconds * 1000,
                    slowestText(r, false).c_str());
    }
    rowt total = summarise(frames, -1);
    std::printf("%-14s %7ld %8.2f %8.2f %8.2f %9s %9s  %s (show time)\n\n", "whole show", total.frames,
                total.meanMs, total.p99Ms, total.cpuMs, "", "", slowestText(total, true).c_str());
    long over = 0;
    for (const framet& f : frames) over += f.showTime >= 1.0 && f.ms > SPIKE_MS;
    bool met = total.p99Ms <= FRAME_BUDGET_MS && over == 0;
    std::printf(
        "smooth at 60 Hz (99%% of frames within %.1f ms, none over %.0f ms after the first second): %s"
        " (p99 %.2f ms, %ld over %.0f ms)\n",
        FRAME_BUDGET_MS, SPIKE_MS, met ? "yes" : "no", total.p99Ms, over, SPIKE_MS);
    std::printf("process start -> launcher: %8.1f ms\n", toLauncher);
    std::printf("go -> first frame:         %8.1f ms (loading and preparing %zu scenes, opening the music)\n",
                firstFrame, show.size());
    if (!log.empty()) writeLog(log, frames, show);
    if (!plot.empty()) writePlot(plot, frames);
    return 0;
}

} // namespace

BRISK_COMMAND(
    "bench-show",
    "EXE|DATA [--renderer gl|d3d] [--size WxH] [--full-screen] [--seconds N] [--fps 60] [--plot FILE.png] "
    "[--log FILE.tsv] [--cold] [--draw-last]",
    "play every scene on a steady frame clock as fast as possible; frame times as a viewer sees them",
    benchShow,
    "  --full-screen    switch the display to WxH as the player's full-screen modes do\n"
    "  --seconds N      play at most N seconds of each scene\n"
    "  --plot FILE.png  the frame times of the whole show as a chart: scene boundaries, a line at\n"
    "                   16.7 ms (one refresh at 60 Hz)\n"
    "  --log FILE.tsv   one line per frame: its time, processor time, drawing and present, and the\n"
    "                   texture uploads and clip decodes it did\n"
    "  --cold           skip the player's warm-up of every scene at go, to see what it saves\n");
