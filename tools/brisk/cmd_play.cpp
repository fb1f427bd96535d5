// brisk play: plays an Ogg Vorbis file through the engine's own sound modules (the vorbis stream
// and the daze output) on the default audio device, printing the music clock once a second: a
// quick check that a machine's audio works and that its clock keeps time.
#include "tools/brisk/command.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "sound/daze.h"
#include "sound/vorbis.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#define PLAY_MAX_FILE (256 << 20)
#define PLAY_POOL_SLACK (1 << 20) // the two stream records and rounding

static int play(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string secondsText = brisk_takeOption(args, "--seconds");
    if (args.size() != 1) throw brisk_usage_error{"needs one FILE.ogg"};
    int seconds = 0; // 0: to the end of the music
    if (!secondsText.empty()) {
        size_t used = 0;
        try {
            seconds = std::stoi(secondsText, &used);
        } catch (...) {
        }
        if (used != secondsText.size() || seconds <= 0)
            throw brisk_usage_error{"--seconds needs a whole number above 0"};
    }
    const std::string& path = args[0];
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open() || data.empty() || data.size() > PLAY_MAX_FILE) {
        std::fprintf(stderr, "brisk play: cannot read %s (missing, empty or over 256 MiB)\n", path.c_str());
        return 1;
    }

    getInterfaces();
    error_setShutdown(freeSystem);
    interfaces.mem->init(static_cast<int>(data.size()) + PLAY_POOL_SLACK);
    interfaces.daze->initSystem();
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
