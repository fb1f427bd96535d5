// Opens the sound libraries below PortAudio (ALSA's libasound.so.2, the JACK client libjack.so.0)
// and keeps them from writing their own diagnostics to standard error. While PortAudio looks for
// devices, ALSA reports every missing sound card and the JACK client every server it cannot reach;
// none of it is an error of ours, and our own failures are reported through the reporters.
// The libraries are opened at run time, not linked: the portable player starts on a machine that
// lacks either, and plays silently when both are missing. Call before Pa_Initialize.
#pragma once

// Returns the sound libraries this machine lacks, as "libasound.so.2, libjack.so.0", or "" when
// none is missing. The text lives until the next call.
const char* platform_quietAudioLibraries();
