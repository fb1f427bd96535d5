#include "sound/daze.h"

#include "platform/audio_quiet.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "crash/registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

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
    Pa_Terminate();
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
    int64_t before = sStream->handed.load(std::memory_order_relaxed);
    // origin (s) = when this buffer's first frame reaches the device − the frames before it ÷ 44100
    sStream->origin.store(timeInfo->outputBufferDacTime - static_cast<double>(before) / SAMPLE_RATE,
                          std::memory_order_relaxed);
    int result = daze_fill(sStream, static_cast<unsigned char*>(output), static_cast<int>(frameCount));
    // Publishes origin with the count: a reader that sees handed > 0 sees an origin.
    sStream->handed.store(before + static_cast<int64_t>(frameCount), std::memory_order_release);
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
    return sStream;
}

// Frames a silent stream has "played": wall-clock seconds since it started × 44100.
static double silentFrames(const daze_streamt* sStream) {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - sStream->silentStart;
    return elapsed.count() * SAMPLE_RATE;
}

static void daze_stopStream(daze_streamt* sStream) {
    if (sStream->silent) {
        // From here on the clock reads what was "handed over", as a closed stream's does.
        sStream->handed.store(static_cast<int64_t>(silentFrames(sStream)), std::memory_order_relaxed);
        sStream->silent = false;
        return;
    }
    PaError error;
    if ((error = Pa_StopStream(sStream->paStream)))
        error_fail("Error 0x%x in Pa_StopStream(sStream->paStream) (file ssab(%d))\n", error, __LINE__);
    if ((error = Pa_CloseStream(sStream->paStream)))
        error_fail("Error 0x%x in Pa_CloseStream(sStream->paStream) (file ssab(%d))\n", error, __LINE__);
    sStream->paStream = nullptr;
}

static double daze_getStreamTime(daze_streamt* sStream) {
    double handed = static_cast<double>(sStream->handed.load(std::memory_order_acquire));
    double heard = handed; // a closed stream has played everything it was given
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
    if (sStream->paStream && (error = Pa_StopStream(sStream->paStream)))
        error_fail("Error 0x%x in Pa_StopStream(sStream->paStream) (file ssab(%d))\n", error, __LINE__);
    for (int i = 0; i < blocks; i++) {
        sStream->count = vorbis->getBlock(sStream->buffer, sStream->vorbisStream);
        sStream->pos = 0;
        vorbis->nextBlock(sStream->vorbisStream);
    }
    if (sStream->count == -1) sStream->count = 0;
    if (sStream->paStream && (error = Pa_StartStream(sStream->paStream)))
        error_fail("Error 0x%x in Pa_StartStream(sStream->paStream) (file ssab(%d))\n", error, __LINE__);
}
