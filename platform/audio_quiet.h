// Keeps the audio libraries below PortAudio from writing their own diagnostics to standard error.
// While PortAudio looks for devices, ALSA reports every missing sound card and the JACK client
// every server it cannot reach; none of it is an error of ours, and our own failures are reported
// through the reporters. Call before Pa_Initialize.
#pragma once

void platform_quietAudioLibraries();
