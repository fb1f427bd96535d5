#include "platform/audio_quiet.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <jack/jack.h>

#include <string>

static void alsa_discard(const char*, int, const char*, int, const char*, ...) {}
static void jack_discard(const char*) {}

// Opens LIBRARY for good (PortAudio uses it from here on); a library that is not there is added to
// MISSING and gives null.
static void* audio_open(const char* library, std::string& missing) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_GLOBAL);
    if (!handle) missing += (missing.empty() ? "" : ", ") + std::string(library);
    return handle;
}

// The call NAME of HANDLE with the type of its declaration, or null.
template <typename Call> static Call audio_call(void* handle, const char* name, Call) {
    return handle ? reinterpret_cast<Call>(dlsym(handle, name)) : nullptr;
}

const char* platform_quietAudioLibraries() {
    static std::string missing;
    missing.clear();
    void* alsa = audio_open("libasound.so.2", missing);
    if (auto set = audio_call(alsa, "snd_lib_error_set_handler", &snd_lib_error_set_handler))
        set(alsa_discard);
    void* jack = audio_open("libjack.so.0", missing);
    if (auto set = audio_call(jack, "jack_set_error_function", &jack_set_error_function)) set(jack_discard);
    if (auto set = audio_call(jack, "jack_set_info_function", &jack_set_info_function)) set(jack_discard);
    return missing.c_str();
}
