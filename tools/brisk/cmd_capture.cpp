// brisk capture EXE|DATA (-o OUT.mp4 | --frames DIR) [--fps N] [--size WxH] [--stretch]
//                        [--renderer gl|d3d] [--from S] [--to S] [--quality Q] [--preset NAME]
//
// Plays the show headless and frame-exact: the music clock is the frame counter (frame n is drawn
// at n / fps seconds), so no audio device is needed and no frame is dropped. Every frame in the
// range is read back and encoded (H.264 with the music as AAC, in MP4) or written as numbered PNG
// files. The same input gives the same file on every run. The MP4 is written under a temporary
// name and renamed when complete. A size of another shape than 4:3 (1280x720 for a video site) gets
// the picture between black bars, as a wide screen shows it; --stretch fills it instead.
//
// Drawing and encoding run side by side: a worker thread encodes (or compresses to PNG) each frame
// read back while the next one is drawn, and the video encoder runs on a fixed number of threads of
// its own, so the bytes do not depend on the machine.
#include "core/interfaces.h"
#include "main/scenes.h"
#include "platform/window/window.h"
#include "tools/brisk/command.h"
#include "tools/brisk/mp4.h"
#include "tools/brisk/stage.h"
#include "tools/brisk/worker.h"
#include "tools/files/files.h"
#include "zplash/zplash.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#define CAPTURE_RATE 44100
#define CAPTURE_QUEUE 3 // frames drawn ahead of the encoder: enough to ride out its uneven pace

namespace {

using steady = std::chrono::steady_clock;

double seconds(const std::string& text, const char* option) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end || !(value >= 0) || value > 36000)
        throw brisk_usage_error{std::string(option) + " is seconds from 0"};
    return value;
}

int whole(const std::string& text, const char* option, int low, int high) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || value < low || value > high)
        throw brisk_usage_error{std::string(option) + " is a whole number from " + std::to_string(low) +
                                " to " + std::to_string(high)};
    return int(value);
}

std::string clock(double s) {
    char text[32];
    long t = long(s + 0.5);
    std::snprintf(text, sizeof text, "%ld:%02ld", t / 60, t % 60);
    return text;
}

// One line, redrawn in place: a bar, the frames, the time taken and the time still to go.
void progress(long done, long total, steady::time_point start) {
    double elapsed = std::chrono::duration<double>(steady::now() - start).count();
    double share = total > 0 ? std::min(1.0, double(done) / double(total)) : 0;
    char bar[31];
    for (int i = 0; i < 30; ++i) bar[i] = i < int(share * 30) ? '#' : '-';
    bar[30] = 0;
    std::string left = done > 0 ? clock(elapsed * double(total - done) / double(done)) : "?";
    std::fprintf(stderr, "\r[%s] %ld/%ld frames  %s elapsed  %s left ", bar, done, total,
                 clock(elapsed).c_str(), left.c_str());
}

// The first frame drawn at or after s seconds: the smallest n with n / fps ≥ s.
long frameAt(double s, int fps) {
    return long(std::ceil(s * fps - 1e-9));
}

// The music sample that frame n starts at.
int64_t sampleAt(long n, int fps) {
    return int64_t(n) * CAPTURE_RATE / fps;
}

int capture(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    std::string framesDir = brisk_takeOption(args, "--frames");
    int fps = whole(brisk_takeOption(args, "--fps", "60"), "--fps", 1, 240);
    std::string sizeText = brisk_takeOption(args, "--size", "640x480");
    bool stretch = brisk_takeFlag(args, "--stretch");
    std::string rendererName = brisk_takeOption(args, "--renderer", "gl");
    double from = seconds(brisk_takeOption(args, "--from", "0"), "--from");
    std::string toText = brisk_takeOption(args, "--to");
    int quality = whole(brisk_takeOption(args, "--quality", "18"), "--quality", 0, 51);
    std::string preset = brisk_takeOption(args, "--preset", "medium");
    if (!mp4_isPreset(preset)) {
        std::string names;
        for (const char* const* p = mp4_presets; *p; ++p)
            names += std::string(names.empty() ? "" : ", ") + *p;
        throw brisk_usage_error{"--preset is one of " + names};
    }
    bool drawOnly = brisk_takeFlag(args, "--draw-only");
    if (args.size() != 1 || int(!out.empty()) + int(!framesDir.empty()) + int(drawOnly) != 1)
        throw brisk_usage_error{"needs EXE or DATA, and -o OUT.mp4, --frames DIR or --draw-only"};
    double to = toText.empty() ? HUGE_VAL : seconds(toText, "--to");
    if (to <= from) throw brisk_usage_error{"--to must come after --from"};
    int width, height;
    stage_parseSize(sizeText, width, height);
    if (framesDir.empty() && (width % 2 || height % 2))
        throw brisk_usage_error{"--size needs even sides for H.264 video"};
    int rendererId = stage_rendererId("brisk capture", rendererName);
    if (!rendererId) return 1;

    window_setSwapInterval(0); // on a display, never wait for its refresh
    stage_framet frame = stage_frame(width, height, stretch);
    if (!stage_open("brisk capture", args[0], frame.pictureWidth, frame.pictureHeight, rendererId, 60000000,
                    true))
        return 1;
    std::vector<stage_scenet> show = stage_loadShow();
    std::vector<int16_t> music = stage_decodeMusic();
    long first = frameAt(from, fps);
    long end = std::isinf(to) ? LONG_MAX : frameAt(to, fps);
    // The show's length at this rate: a scene of N frames ends at its first frame past N / 25 s.
    long total = 0;
    for (const stage_scenet& scene : show)
        total += long(std::floor(double(scene.design->movies[0]->frameCount) * fps / DZN_FPS)) + 1;
    total = std::min(total, end) - first;

    // The video goes to a temporary name that is renamed only once the file is complete.
    std::optional<files_output> output;
    std::string error;
    mp4_writert* writer = nullptr;
    if (!out.empty()) {
        output.emplace(out);
        writer = mp4_open(output->temporary(), width, height, fps, quality, preset, error);
        if (!writer) {
            std::fprintf(stderr, "brisk capture: %s\n", error.c_str());
            stage_close();
            return 1;
        }
    } else if (!framesDir.empty()) {
        std::error_code code;
        std::filesystem::create_directories(framesDir, code);
        if (code) {
            std::fprintf(stderr, "brisk capture: %s: %s\n", framesDir.c_str(), code.message().c_str());
            stage_close();
            return 1;
        }
    }

    bool terminal = isatty(2);
    auto start = steady::now();
    long written = 0;
    bool ok = true;
    {
        worker encoder(CAPTURE_QUEUE);
        stage_playShow(
            show, fps, [&](long n) { return n >= first; },
            [&](long n, int) {
                if (n < first) return true;
                int w = frame.width, h = frame.height;
                std::vector<uint8_t> rgb;
                stage_readFramed(frame, rgb);
                if (writer) {
                    // The music of the frame's span, silence past its end.
                    int64_t a = sampleAt(n, fps), b = sampleAt(n + 1, fps);
                    std::vector<int16_t> pcm(size_t(b - a) * 2, 0);
                    for (int64_t s = a; s < b && size_t(s) * 2 < music.size(); ++s)
                        pcm[size_t(s - a) * 2] = music[size_t(s) * 2],
                                            pcm[size_t(s - a) * 2 + 1] = music[size_t(s) * 2 + 1];
                    ok = encoder.add(
                        [writer, rgb = std::move(rgb), pcm = std::move(pcm)](std::string& failure) {
                            return mp4_video(writer, rgb.data(), failure) &&
                                   mp4_audio(writer, pcm.data(), int(pcm.size() / 2), failure);
                        });
                } else if (!drawOnly) {
                    char name[32];
                    std::snprintf(name, sizeof name, "/frame%06ld.png", n - first);
                    ok = encoder.add(
                        [path = framesDir + name, rgb = std::move(rgb), w, h](std::string& failure) {
                            return stage_writePng(path, rgb, w, h, failure, true);
                        });
                }
                ++written;
                if (terminal && (written % 10 == 0 || written == total)) progress(written, total, start);
                return ok && n + 1 < end;
            });
        ok = encoder.finish(error) && ok;
    }
    if (terminal) std::fputc('\n', stderr);
    stage_close();
    if (ok && written == 0) {
        char text[80];
        std::snprintf(text, sizeof text, "the show has ended before %.2f s: nothing captured", from);
        ok = false, error = text;
    }
    if (writer) {
        if (ok)
            ok = mp4_finish(writer, error) && output->commit(error);
        else
            mp4_abandon(writer);
    }
    double seconds = std::chrono::duration<double>(steady::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "brisk capture: %s\n", error.c_str());
        return 1;
    }
    const char* what = drawOnly ? "drawn and read back" : writer ? "drawn and encoded" : "drawn and written";
    std::printf("%s: %ld frames, %.2f s, %dx%d at %d fps; %s at %.1f frames a second\n",
                writer     ? out.c_str()
                : drawOnly ? "(nothing written)"
                           : framesDir.c_str(),
                written, double(written) / fps, width, height, fps, what, double(written) / seconds);
    return 0;
}

} // namespace

BRISK_COMMAND("capture",
              "EXE|DATA (-o OUT.mp4 | --frames DIR | --draw-only) [--fps 60] [--size WxH] [--stretch] "
              "[--renderer gl|d3d] [--from S] [--to S] [--quality Q] [--preset medium]",
              "play the show frame by frame off screen and write it as an MP4 (H.264 + AAC) or as PNG files",
              capture);
