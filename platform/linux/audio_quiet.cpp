/*
 * Replaces the message callbacks of ALSA and JACK with empty functions, so what the libraries
 * report through them is dropped.
 */
#include "platform/audio_quiet.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

static void alsa_discard(const char*, int, const char*, int, const char*, ...) {}
static void jack_discard(const char*) {}

void platform_quietAudioLibraries() {
    snd_lib_error_set_handler(alsa_discard);
    jack_set_error_function(jack_discard);
    jack_set_info_function(jack_discard);
}
