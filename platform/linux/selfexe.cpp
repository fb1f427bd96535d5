#include "platform/selfexe.h"

// The kernel's link stays valid even when the program was started through a relative path or a
// symlink, and has no length limit.
const char* platform_selfExecutablePath() {
    return "/proc/self/exe";
}
