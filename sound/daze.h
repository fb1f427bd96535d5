// The sound output and the music clock: plays a vorbis stream through PortAudio's default output
// device (2 channels, 16-bit, 44,100 Hz, 8,192 frames per callback) and reports how much of it the
// listener has heard.
//
// Lifecycle: initSystem in the engine's start-up, startStream once the scenes are loaded,
// getStreamTime every frame, stopStream after the last scene, freeSystem in the shut-down.
//
// Threading: the fill callback runs on a thread of the audio library, which registers with the
// crash reporter as "Sound Thread" on its first call and leaves the registry when it ends. While
// the stream runs only the callback touches count, pos, buffer and the vorbis stream; it never
// blocks, never takes memory from the pool and takes no lock of ours, except the thread registry's
// on that first call. The main thread reads the clock; stopStream and setStreamTime stop the
// callback before they touch anything.
//
// The clock: the callback counts the frames it hands over (`handed`) and records when the first
// frame of each buffer will reach the device, as the stream-clock time at which frame 0 was heard:
//   origin = outputBufferDacTime − framesHandedBefore ÷ 44100              (seconds)
// The position is then interpolated on the stream clock (PortAudio's Pa_GetStreamTime):
//   heard = (Pa_GetStreamTime − origin) × 44100, clamped to 0 … handed, never below the last result
// which follows what has been played between callbacks, stops at the end of the music and never
// runs backwards.
//
// Without an output (no sound device or server), startStream says why once on standard error and
// the stream plays silently: the clock is then the wall clock since startStream, so the pictures
// keep the music's timing. A tool that exists to test the output asks for it with
// daze_setOutputRequired instead.
//
// An output that goes away while playing (the sound server dies) stops calling back. When no
// frame has been pulled for DAZE_STALL_SECONDS before the music's end, or the stream stops or
// reports an error before it, getStreamTime says so once on standard error and the clock goes on
// from the music's position on the wall clock; should the output pull again, the clock follows
// the music again (waiting for it, never running backwards). stopStream leaves a stream whose
// output is gone to the audio library untouched (stopping it would wait on the dead server
// forever), and waits for a live one at most DAZE_STOP_SECONDS before it leaves it the same way.
#pragma once

#include "sound/vorbis.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <portaudio.h>
#include <vector>

#define SAMPLE_RATE 44100
#define DAZE_FRAMES_PER_BUFFER 0x2000
#define DAZE_STALL_SECONDS 1.5 // no frame pulled for this long: the output is gone
#define DAZE_STOP_SECONDS 2.0  // the longest stopStream waits for the audio library

struct daze_streamt {
    int count;                             // frames of the pending block not yet handed over
    int pos;                               // index of the next pending frame within buffer
    short buffer[VORBIS_BLOCK_FRAMES * 2]; // the pending block: 16-bit left, right interleaved
    PaStream* paStream;                    // the output stream; null once closed
    vorbis_streamt* vorbisStream;          // the music being played
    std::atomic<int64_t> handed{0};        // frames given to the device since the start (callback)
    std::atomic<double> origin{0};         // stream-clock seconds at which frame 0 was heard (callback)
    std::atomic<bool> finished{false};     // the music has been handed over to its end (callback)
    std::atomic<bool> inCallback{false};   // the callback is running (callback)
    std::atomic<bool> left{false};         // the stream was left: the callback plays silence (main)
    double heard = 0;                      // the clock's last result in frames (main thread)
    bool silent = false;                   // no output could be opened: the clock is the wall clock
    std::chrono::steady_clock::time_point silentStart; // when the silent stream started
    bool lost = false;                                 // the output pulls nothing: the wall clock runs
    bool told = false;                                 // the loss has been said on stderr
    int64_t lastHanded = -1;                           // handed when the main thread last saw it move
    std::chrono::steady_clock::time_point lastPulled;  // when it did
};

struct daze_interfacet {
    // Initialises PortAudio; fatal on failure.
    void (*initSystem)();
    // Releases PortAudio, closing any stream still open; harmless when initSystem never ran. After a
    // stream was left behind (see above) it does nothing: releasing would wait on that stream.
    void (*freeSystem)();
    // Opens and starts the default output stream playing vorbisStream (already through its
    // headers). When no output can be opened it says why on stderr and returns a silent stream
    // (paStream null) whose clock is the wall clock, or ends the program when daze_setOutputRequired
    // asked for an output. A stream that opens but does not start is fatal. The record lives in the
    // pool.
    daze_streamt* (*startStream)(vorbis_streamt* vorbisStream);
    // Stops the stream (returns once the callback has stopped, or after DAZE_STOP_SECONDS with the
    // stream left to the audio library) and closes it; failures are reported and the program goes
    // on. A silent stream's clock stops where it is.
    void (*stopStream)(daze_streamt* sStream);
    // Seconds of the music heard so far (frames played ÷ 44,100): monotonic, steady at the end.
    // A silent stream's: wall-clock seconds since startStream, until stopStream. Notices an output
    // that went away (see above).
    double (*getStreamTime)(daze_streamt* sStream);
    // Stops the stream, skips `blocks` decoded blocks, and restarts at the first frame of the last one.
    void (*setStreamTime)(daze_streamt* sStream, int blocks);
};

const daze_interfacet* daze_getInterface();

// What startStream does when no output can be opened: 0 (the default) plays silently on the wall
// clock, so a viewer without sound still sees the show; nonzero ends the program through the fatal
// reporter, for a tool that exists to test the output.
void daze_setOutputRequired(int required);

// The fill callback's work, without the audio library: writes `frames` frames to out from the
// pending block and newly decoded blocks. Returns paContinue, or paComplete once the Ogg data is
// used up (the block decoded in that call is not played; the rest of out is silence).
int daze_fill(daze_streamt* sStream, unsigned char* out, int frames);

// The whole music as the callback hands it to the device, for tools that need it ahead of time
// (capture's soundtrack, preview's seekable player): daze_fill's buffers of DAZE_FRAMES_PER_BUFFER
// frames, the last one ending in silence, 16-bit left and right interleaved. Reads `music` to its
// end; closing it stays with the caller.
std::vector<int16_t> daze_decodeWhole(vorbis_streamt* music);
