// brisk play: plays an Ogg Vorbis file through the engine's own sound modules (the vorbis stream
// and the daze output) on the default audio device, printing the music clock once a second: a
// quick check that a machine's audio works and that its clock keeps time.
#include "tools/brisk/command.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "sound/daze.h"
#include "sound/vorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#define PLAY_MAX_FILE (256 << 20)
#define PLAY_POOL_SLACK (1 << 20) // the two stream records and rounding

// What the engine's stream would refuse with a fatal error, found first with libvorbisfile so that
// the tool can name the file: empty when the music can be played.
static std::string musicProblem(const std::string& path, const std::vector<uint8_t>& data) {
    struct readert {
        const std::vector<uint8_t>* data;
        size_t at;
    } reader{&data, 0};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto* r = static_cast<readert*>(source);
        size_t n = std::min(size * count, r->data->size() - r->at);
        std::memcpy(out, r->data->data() + r->at, n);
        r->at += n;
        return size ? n / size : 0;
    };
    OggVorbis_File file;
    if (ov_test_callbacks(&reader, &file, nullptr, 0, callbacks) != 0)
        return path + ": not an Ogg Vorbis file";
    vorbis_info* info = ov_info(&file, -1);
    std::string problem;
    if (!info || info->channels != VORBIS_CHANNELS || info->rate != VORBIS_RATE)
        problem = path + ": the music must have 2 channels at 44100 Hz, not " +
                  std::to_string(info ? info->channels : 0) + " channels at " +
                  std::to_string(info ? info->rate : 0) + " Hz";
    else if (ov_test_open(&file) != 0)
        problem = path + ": its Vorbis headers are damaged or incomplete";
    ov_clear(&file);
    return problem;
}

static int play(const brisk_args& arguments) {
    brisk_args args = arguments;
    // 0: to the end of the music
    int seconds = int(brisk_takeInteger(args, "--seconds", 0, 1, 24 * 3600));
    brisk_rejectUnknownOptions(args);
    if (args.size() != 1) throw brisk_usage_error{"needs one FILE.ogg"};
    const std::string& path = args[0];
    std::vector<unsigned char> data = brisk_readInput(path, PLAY_MAX_FILE);
    if (data.empty()) throw brisk_error(path + ": empty file");
    if (std::string problem = musicProblem(path, data); !problem.empty()) throw brisk_error(problem);

    getInterfaces();
    error_setShutdown(freeSystem);
    interfaces.mem->init(static_cast<int>(data.size()) + PLAY_POOL_SLACK);
    interfaces.daze->initSystem();
    daze_setOutputRequired(1); // playing silently would hide what this command exists to check
    if (Pa_GetDefaultOutputDevice() == paNoDevice) {
        std::fprintf(stderr,
                     "brisk play: no audio output device (without a sound card, run an audio service such "
                     "as the JACK dummy server of scripts/headless.sh)\n");
        freeSystem();
        return 1;
    }
    vorbis_streamt* music = vorbis_openMemory(path.c_str(), data.data(), static_cast<int>(data.size()));
    std::printf("playing %s: %d channels, %ld Hz, %zu bytes\n", path.c_str(), music->vi.channels,
                music->vi.rate, data.size());
    daze_streamt* sound = interfaces.daze->startStream(music);

    auto start = std::chrono::steady_clock::now();
    for (int second = 1; seconds == 0 || second <= seconds; second++) {
        std::this_thread::sleep_until(start + std::chrono::seconds(second));
        std::printf("%4d s wall   %8.3f s clock\n", second, interfaces.daze->getStreamTime(sound));
        std::fflush(stdout);
        if (Pa_IsStreamActive(sound->paStream) != 1) {
            std::printf("the music has ended\n");
            break;
        }
    }
    interfaces.daze->stopStream(sound);
    interfaces.vorbis->closeStream(music);
    freeSystem();
    return 0;
}

BRISK_COMMAND(
    "play", "FILE.ogg [--seconds N]",
    "plays an Ogg Vorbis file through the engine's sound output and prints the music clock once a second",
    play);
