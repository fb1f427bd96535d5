// The preview's clock and music: scene time runs on the wall clock (pause, seek, resume), and the
// music plays from the matching place of the show through the default audio device. The audio
// position is set from the clock at every start, seek and resume, ahead by the device's output
// latency, so what is heard matches what is shown.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

struct preview_clockt {
    // Scene time 0 is music time `offset` seconds; pcm is 16-bit stereo at 44,100 Hz (empty: silent).
    // False (and silent) when the audio device cannot be opened.
    bool start(std::vector<int16_t> pcm, double offset);
    void stop();
    // Scene time in seconds.
    double now() const;
    void seek(double sceneTime);
    void pause(bool paused);
    bool paused() const { return !running; }

    // The audio thread's state.
    std::vector<int16_t> pcm;
    std::atomic<int64_t> playhead{0}; // next frame of pcm to hand over
    std::atomic<bool> silent{true};   // hand over silence, playhead stays
    double offset = 0;                // music seconds at scene time 0
    double latency = 0;               // seconds from hand-over to the loudspeaker
    void* stream = nullptr;           // the audio library's stream, null when silent

  private:
    void followClock();
    bool running = true;
    double base = 0; // scene time when `since` was taken
    std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
};
