/*
 * Keeps scene time on the steady clock and plays the music from the matching place. start, seek
 * and pause turn scene time into a sample position through followClock, and the PortAudio callback
 * copies from there and moves the position on. The two threads share playhead and silent as
 * atomics; pcm is set before the stream opens, and the callback only reads it.
 */
#include "tools/brisk/preview_clock.h"

#include <portaudio.h>

#include <algorithm>
#include <cstring>

#define PREVIEW_RATE 44100

static int fill(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                PaStreamCallbackFlags, void* user) {
    auto* clock = static_cast<preview_clockt*>(user);
    auto* out = static_cast<int16_t*>(output);
    // Two channels of two bytes make 4 bytes per frame. Zeroing first leaves silence wherever the
    // position lies before or after the music.
    std::memset(out, 0, frames * 4);
    if (clock->silent.load()) return paContinue;
    int64_t at = clock->playhead.load();
    int64_t total = int64_t(clock->pcm.size() / 2);
    for (unsigned long i = 0; i < frames; ++i, ++at)
        if (at >= 0 && at < total)
            out[i * 2] = clock->pcm[size_t(at) * 2], out[i * 2 + 1] = clock->pcm[size_t(at) * 2 + 1];
    // A seek from the main thread between the load and this store wins: compare before storing.
    int64_t expected = at - int64_t(frames);
    // Loaded at 5000 with 1024 frames, at is now 6024 and expected 5000. If a seek stored 90000
    // meanwhile, the exchange fails and 90000 stays.
    clock->playhead.compare_exchange_strong(expected, at);
    return paContinue;
}

bool preview_clockt::start(std::vector<int16_t> music, double musicOffset) {
    pcm = std::move(music);
    offset = musicOffset;
    since = std::chrono::steady_clock::now();
    if (pcm.empty()) return true;
    PaStream* opened = nullptr;
    if (Pa_GetDefaultOutputDevice() == paNoDevice ||
        Pa_OpenDefaultStream(&opened, 0, 2, paInt16, PREVIEW_RATE, 1024, fill, this) != paNoError)
        return false;
    if (Pa_StartStream(opened) != paNoError) {
        Pa_CloseStream(opened);
        return false;
    }
    stream = opened;
    if (const PaStreamInfo* info = Pa_GetStreamInfo(opened)) latency = info->outputLatency;
    // Comes after stream and latency are set, since followClock returns early without a stream and
    // adds the latency.
    followClock();
    return true;
}

void preview_clockt::stop() {
    if (!stream) return;
    Pa_StopStream(stream);
    Pa_CloseStream(stream);
    stream = nullptr;
}

double preview_clockt::now() const {
    if (!running) return base;
    return base + std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The frame handed over now is heard `latency` from now: at scene time now() + latency.
void preview_clockt::followClock() {
    if (!stream) return;
    // The position is stored before silence is lifted, so that a resumed callback does not start
    // from the old place.
    playhead.store(int64_t((now() + latency + offset) * PREVIEW_RATE));
    silent.store(!running);
}

void preview_clockt::seek(double sceneTime) {
    base = std::max(0.0, sceneTime);
    since = std::chrono::steady_clock::now();
    followClock();
}

void preview_clockt::pause(bool pause) {
    if (pause == !running) return;
    // Must be read before running changes, because now() depends on it; time then continues from
    // this value without a jump.
    base = now();
    since = std::chrono::steady_clock::now();
    running = !pause;
    followClock();
}
