// brisk capture EXE|DATA (-o OUT.mp4 | --frames DIR) [--fps N] [--size WxH] [--stretch]
//                        [--renderer gl|d3d] [--from S] [--to S] [--quality Q]
//
// Plays the show headless and frame-exact: the music clock is the frame counter (frame n is drawn
// at n / fps seconds), so no audio device is needed and no frame is dropped. Every frame in the
// range is read back and encoded (H.264 with the music as AAC, in MP4) or written as numbered PNG
// files. The same input gives the same file on every run. The MP4 is written under a temporary
// name and renamed when complete. A size of another shape than 4:3 (1280x720 for a video site) gets
// the picture between black bars, as a wide screen shows it; --stretch fills it instead.
#include "core/interfaces.h"
#include "main/scenes.h"
#include "tools/brisk/command.h"
#include "tools/brisk/mp4.h"
#include "tools/brisk/stage.h"
#include "tools/files/files.h"
#include "zplash/zplash.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#define CAPTURE_RATE 44100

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
    if (args.size() != 1 || out.empty() == framesDir.empty())
        throw brisk_usage_error{"needs EXE or DATA, and -o OUT.mp4 or --frames DIR"};
    double to = toText.empty() ? HUGE_VAL : seconds(toText, "--to");
    if (to <= from) throw brisk_usage_error{"--to must come after --from"};
    int width, height;
    stage_parseSize(sizeText, width, height);
    if (framesDir.empty() && (width % 2 || height % 2))
        throw brisk_usage_error{"--size needs even sides for H.264 video"};
    int rendererId = stage_rendererId("brisk capture", rendererName);
    if (!rendererId) return 1;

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
        writer = mp4_open(output->temporary(), width, height, fps, quality, error);
        if (!writer) {
            std::fprintf(stderr, "brisk capture: %s\n", error.c_str());
            stage_close();
            return 1;
        }
    } else {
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
    std::vector<uint8_t> rgb;
    std::vector<int16_t> silence;
    bool ok = true;
    stage_playShow(
        show, fps, [&](long n) { return n >= first; },
        [&](long n, int) {
            if (n < first) return true;
            stage_readFramed(frame, rgb);
            if (writer) {
                int64_t a = sampleAt(n, fps), b = sampleAt(n + 1, fps);
                silence.assign(size_t(b - a) * 2, 0);
                for (int64_t s = a; s < b && size_t(s) * 2 < music.size(); ++s)
                    silence[size_t(s - a) * 2] = music[size_t(s) * 2],
                                            silence[size_t(s - a) * 2 + 1] = music[size_t(s) * 2 + 1];
                ok = mp4_video(writer, rgb.data(), error) &&
                     mp4_audio(writer, silence.data(), int(b - a), error);
            } else {
                char name[32];
                std::snprintf(name, sizeof name, "/frame%06ld.png", n - first);
                ok = stage_writePng(framesDir + name, rgb, width, height, error);
            }
            ++written;
            if (terminal && (written % 10 == 0 || written == total)) progress(written, total, start);
            return ok && n + 1 < end;
        });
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
    if (!ok) {
        std::fprintf(stderr, "brisk capture: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %ld frames, %.2f s, %dx%d at %d fps\n", writer ? out.c_str() : framesDir.c_str(),
                written, double(written) / fps, width, height, fps);
    return 0;
}

} // namespace

BRISK_COMMAND("capture",
              "EXE|DATA (-o OUT.mp4 | --frames DIR) [--fps 60] [--size WxH] [--stretch] [--renderer gl|d3d] "
              "[--from S] [--to S] [--quality Q]",
              "play the show frame by frame off screen and write it as an MP4 (H.264 + AAC) or as PNG files",
              capture);
