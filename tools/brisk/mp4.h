// An MP4 writer for `brisk capture`: H.264 video (libx264 through libavcodec, yuv420p) and AAC
// audio (libavcodec's own encoder), fed with R, G, B frames and 16-bit stereo samples at 44,100 Hz.
//
// Deterministic: the same frames and samples give the same bytes on every run and every machine.
// The video encoder runs on a fixed number of frame threads (MP4_VIDEO_THREADS, whatever the
// machine's cores; the file's comment and the encoder's own options string
// in the stream state it), every codec and the muxer run with their
// bit-exact flags (no library version strings), and no creation time or other wall-clock metadata
// is written. One thread at a time may use a writer.
#pragma once

#include <cstdint>
#include <string>

struct mp4_writert;

// Two keep both cores of a small machine busy; more would change the bytes from machine to machine
// if they followed the core count.
#define MP4_VIDEO_THREADS 2

// The encoder's speed presets, fastest first; "medium" is the default.
extern const char* const mp4_presets[];
bool mp4_isPreset(const std::string& name);

// Opens path for writing. quality is the constant rate factor (0 lossless … 51 worst), preset one
// of mp4_presets. Null with a message on failure.
mp4_writert* mp4_open(const std::string& path, int width, int height, int fps, int quality,
                      const std::string& preset, std::string& error);
// One video frame, width × height R, G, B pixels, rows top first.
bool mp4_video(mp4_writert* writer, const uint8_t* rgb, std::string& error);
// frames stereo frames (left, right interleaved) that follow the ones given before.
bool mp4_audio(mp4_writert* writer, const int16_t* pcm, int frames, std::string& error);
// Flushes both encoders and completes the file; frees the writer either way.
bool mp4_finish(mp4_writert* writer, std::string& error);
// Frees the writer without completing the file.
void mp4_abandon(mp4_writert* writer);
