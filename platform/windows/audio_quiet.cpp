#include "platform/audio_quiet.h"

// PortAudio's WinMM and DirectSound host APIs write nothing of their own while they look for
// devices: there is no chatter to keep quiet.
void platform_quietAudioLibraries() {}
