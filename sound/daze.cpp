#include "sound/daze.h"

#include "platform/audio_quiet.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "crash/registry.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#define FRAME_BYTES 4

static void daze_initSystem();
static void daze_freeSystem();
static daze_streamt* daze_startStream(vorbis_streamt* vorbisStream);
static void daze_stopStream(daze_streamt* sStream);
static double daze_getStreamTime(daze_streamt* sStream);
static void daze_setStreamTime(daze_streamt* sStream, int blocks);

static const daze_interfacet daze_Interface = {daze_initSystem, daze_freeSystem,    daze_startStream,
                                               daze_stopStream, daze_getStreamTime, daze_setStreamTime};

const daze_interfacet* daze_getInterface() {
    return &daze_Interface;
}

// A thread that runs the callback registers with the crash reporter on its first call and leaves
// the registry when it ends (the audio library ends its threads when streams stop or the library is
// released), so the registry never keeps a thread that is gone.
struct soundThreadt {
    bool registered = false;
    ~soundThreadt() {
        if (registered) disasm_removeThread();
    }
};
static thread_local soundThreadt soundThread;

static int outputRequired;
// A stream was left to the audio library (its output went away, or it would not stop in time).
static bool streamLeft;
static std::string missingLibraries; // the sound libraries this machine lacks, named when there is no sound

void daze_setOutputRequired(int required) {
    outputRequired = required;
}

static void daze_initSystem() {
    PaError error;
    missingLibraries = platform_quietAudioLibraries();
    if ((error = Pa_Initialize()))
        error_fatal("Error 0x%x in Pa_Initialize() (file ssab(%d))\n", error, __LINE__);
}

// Without a successful Pa_Initialize this returns paNotInitialized and does nothing.
static void daze_freeSystem() {
    if (!streamLeft) Pa_Terminate();
}

int daze_fill(daze_streamt* sStream, unsigned char* out, int frames) {
    const vorbis_interfacet* vorbis = interfaces.vorbis;
    const unsigned char* buffer = reinterpret_cast<const unsigned char*>(sStream->buffer);
    if (sStream->count != 0) {
        if (frames < sStream->count) {
            std::memcpy(out, buffer + sStream->pos * FRAME_BYTES, frames * FRAME_BYTES);
            sStream->count -= frames;
            sStream->pos += frames;
            return paContinue;
        }
        std::memcpy(out, buffer + sStream->pos * FRAME_BYTES, sStream->count * FRAME_BYTES);
        out += sStream->count * FRAME_BYTES;
        frames -= sStream->count;
        sStream->count = 0;
        sStream->pos = 0;
    }
    while (frames > 0) {
        sStream->pos = 0;
        sStream->count = vorbis->getBlock(sStream->buffer, sStream->vorbisStream);
        if (vorbis->nextBlock(sStream->vorbisStream) == -1) {
            std::memset(out, 0, frames * FRAME_BYTES);
            sStream->count = 0;
            return paComplete;
        }
        if (sStream->count == 0 || sStream->count == -1) continue;
        if (frames < sStream->count) {
            std::memcpy(out, buffer, frames * FRAME_BYTES);
            sStream->count -= frames;
            sStream->pos = frames;
            return paContinue;
        }
        std::memcpy(out, buffer, sStream->count * FRAME_BYTES);
        out += sStream->count * FRAME_BYTES;
        frames -= sStream->count;
        sStream->count = 0;
        sStream->pos = 0;
    }
    return paContinue;
}

// Runs on the audio library's thread.
static int paCallback(const void*, void* output, unsigned long frameCount,
                      const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags, void* userData) {
    if (!soundThread.registered) {
        disasm_addThread("Sound Thread");
        soundThread.registered = true;
    }
    daze_streamt* sStream = static_cast<daze_streamt*>(userData);
    // The main thread sets left, then waits while inCallback is set: one of the two sees the other.
    sStream->inCallback.store(true);
    if (sStream->left.load()) {
        std::memset(output, 0, frameCount * FRAME_BYTES);
        sStream->inCallback.store(false);
        return paAbort;
    }
    int64_t before = sStream->handed.load(std::memory_order_relaxed);
    // origin (s) = when this buffer's first frame reaches the device − the frames before it ÷ 44100
    sStream->origin.store(timeInfo->outputBufferDacTime - static_cast<double>(before) / SAMPLE_RATE,
                          std::memory_order_relaxed);
    int result = daze_fill(sStream, static_cast<unsigned char*>(output), static_cast<int>(frameCount));
    if (result == paComplete) sStream->finished.store(true, std::memory_order_relaxed);
    // Publishes origin with the count: a reader that sees handed > 0 sees an origin.
    sStream->handed.store(before + static_cast<int64_t>(frameCount), std::memory_order_release);
    sStream->inCallback.store(false);
    return result;
}

static daze_streamt* daze_startStream(vorbis_streamt* vorbisStream) {
    daze_streamt* sStream;
    if (!(sStream = static_cast<daze_streamt*>(interfaces.mem->malloc(sizeof(daze_streamt)))))
        error_fail(
            "(int)(sStream = (daze_streamt *)interfaces.mem->malloc(sizeof(daze_streamt))) (file ssab(%d)) "
            "returned 0x%x\n",
            __LINE__, 0);
    sStream = new (sStream) daze_streamt;
    sStream->count = 0;
    sStream->pos = 0;
    sStream->vorbisStream = vorbisStream;
    PaError error;
    error = Pa_OpenDefaultStream(&sStream->paStream, 0, 2, paInt16, SAMPLE_RATE, DAZE_FRAMES_PER_BUFFER,
                                 paCallback, sStream);
    if (error && !outputRequired) {
        std::string missing = missingLibraries.empty() ? "" : "; not found: " + missingLibraries;
        std::fprintf(stderr, "no sound: PortAudio could not open an output (%s%s); playing without music\n",
                     Pa_GetErrorText(error), missing.c_str());
        sStream->paStream = nullptr;
        sStream->silent = true;
        sStream->silentStart = std::chrono::steady_clock::now();
        return sStream;
    }
    if (error)
        error_fatal(
            "Error 0x%x in "
            "Pa_OpenDefaultStream(&sStream->paStream,0,2,paInt16,SAMPLE_RATE,0x2000,0,paCallback,sStream) "
            "(file ssab(%d))\n",
            error, __LINE__);
    if ((error = Pa_StartStream(sStream->paStream)))
        error_fatal("Error 0x%x in Pa_StartStream(sStream->paStream) (file ssab(%d))\n", error, __LINE__);
    sStream->lastPulled = std::chrono::steady_clock::now();
    return sStream;
}

// Frames a silent stream has "played": wall-clock seconds since it started × 44100.
static double silentFrames(const daze_streamt* sStream) {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - sStream->silentStart;
    return elapsed.count() * SAMPLE_RATE;
}

// Leaves the stream to the audio library for good: a callback that still comes plays silence and
// touches nothing else, and one under way is waited for (it never blocks).
static void leaveStream(daze_streamt* sStream) {
    streamLeft = true;
    sStream->left.store(true);
    while (sStream->inCallback.load()) std::this_thread::yield();
}

// The output stopped pulling the music: the clock goes on from the music's position on the wall
// clock. Said once: an output that was only held up and pulls again takes the clock back.
static void loseOutput(daze_streamt* sStream, const char* why) {
    if (!sStream->told) std::fprintf(stderr, "sound lost: %s; playing on without music\n", why);
    sStream->told = true;
    sStream->lost = true;
    sStream->silent = true;
    sStream->silentStart =
        std::chrono::steady_clock::now() - std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(sStream->heard / SAMPLE_RATE));
}

// Notices an output that stopped pulling the music before its end, or pulls it again.
static void watchOutput(daze_streamt* sStream, int64_t handed) {
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    bool moved = handed != sStream->lastHanded;
    if (moved) {
        sStream->lastHanded = handed;
        sStream->lastPulled = now;
    }
    if (sStream->lost) {
        // Back to the music's clock, which never runs backwards: the pictures wait for the music.
        if (moved) sStream->lost = sStream->silent = false;
        return;
    }
    if (sStream->finished.load(std::memory_order_relaxed)) return;
    PaError active = Pa_IsStreamActive(sStream->paStream);
    if (active < 0)
        loseOutput(sStream, Pa_GetErrorText(active));
    else if (active == 0 && !sStream->finished.load(std::memory_order_relaxed))
        loseOutput(sStream, "the audio output stopped");
    else if (now - sStream->lastPulled > std::chrono::duration<double>(DAZE_STALL_SECONDS))
        loseOutput(sStream, "the audio output stopped taking the music");
}

// Stops and closes the stream on a helper thread and waits for it at most DAZE_STOP_SECONDS: an
// output that went away at this moment would hold the stop forever. False when it was left.
static bool stopBounded(PaStream* paStream) {
    struct stopt {
        std::mutex mutex;
        std::condition_variable done;
        bool stopped = false;
        PaError stopError = paNoError, closeError = paNoError;
    };
    auto stop = std::make_shared<stopt>();
    std::thread([stop, paStream] {
        PaError stopError = Pa_StopStream(paStream);
        PaError closeError = Pa_CloseStream(paStream);
        std::lock_guard<std::mutex> lock(stop->mutex);
        stop->stopError = stopError;
        stop->closeError = closeError;
        stop->stopped = true;
        stop->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(stop->mutex);
    if (!stop->done.wait_for(lock, std::chrono::duration<double>(DAZE_STOP_SECONDS),
                             [&] { return stop->stopped; })) {
        std::fprintf(stderr, "sound: the audio output did not stop within %g s; leaving it\n",
                     DAZE_STOP_SECONDS);
        return false;
    }
    if (stop->stopError)
        error_fail("Error 0x%x in Pa_StopStream(sStream->paStream) (file ssab(%d))\n", stop->stopError,
                   __LINE__);
    if (stop->closeError)
        error_fail("Error 0x%x in Pa_CloseStream(sStream->paStream) (file ssab(%d))\n", stop->closeError,
                   __LINE__);
    return true;
}

static void daze_stopStream(daze_streamt* sStream) {
    // Stopping a stream whose output is gone would wait on it forever.
    if (sStream->lost) leaveStream(sStream);
    if (sStream->silent) {
        // From here on the clock reads what was "handed over", as a closed stream's does.
        sStream->handed.store(static_cast<int64_t>(silentFrames(sStream)), std::memory_order_relaxed);
        sStream->silent = false;
        sStream->paStream = nullptr;
        return;
    }
    if (!stopBounded(sStream->paStream)) leaveStream(sStream);
    sStream->paStream = nullptr;
}

static double daze_getStreamTime(daze_streamt* sStream) {
    double handed = static_cast<double>(sStream->handed.load(std::memory_order_acquire));
    double heard = handed; // a closed stream has played everything it was given
    if (sStream->paStream && (!sStream->silent || sStream->lost))
        watchOutput(sStream, static_cast<int64_t>(handed));
    if (sStream->silent) {
        heard = silentFrames(sStream);
    } else if (sStream->paStream && handed > 0) {
        double origin = sStream->origin.load(std::memory_order_relaxed);
        heard = std::clamp((Pa_GetStreamTime(sStream->paStream) - origin) * SAMPLE_RATE, 0.0, handed);
    }
    sStream->heard = std::max(sStream->heard, heard);
    return sStream->heard * (1.0 / SAMPLE_RATE);
}

static void daze_setStreamTime(daze_streamt* sStream, int blocks) {
    const vorbis_interfacet* vorbis = interfaces.vorbis;
    PaError error;
    bool playing = sStream->paStream && !sStream->lost;
    if (playing && (error = Pa_StopStream(sStream->paStream)))
        error_fail("Error 0x%x in Pa_StopStream(sStream->paStream) (file ssab(%d))\n", error, __LINE__);
    for (int i = 0; i < blocks; i++) {
        sStream->count = vorbis->getBlock(sStream->buffer, sStream->vorbisStream);
        sStream->pos = 0;
        vorbis->nextBlock(sStream->vorbisStream);
    }
    if (sStream->count == -1) sStream->count = 0;
    if (playing && (error = Pa_StartStream(sStream->paStream)))
        error_fail("Error 0x%x in Pa_StartStream(sStream->paStream) (file ssab(%d))\n", error, __LINE__);
    if (playing) sStream->lastPulled = std::chrono::steady_clock::now();
}
