#include "platform/selfexe.h"

// The kernel's link stays valid even when the program was started through a relative path or a
// symlink, and has no length limit.
const char* platform_selfExecutablePath() {
    return "/proc/self/exe";
}

// The linker's symbol for the ELF header: the load address of a position-independent executable
// and the link-time base of a fixed one.
extern "C" const char __ehdr_start;

uintptr_t platform_selfImageBase() {
    return reinterpret_cast<uintptr_t>(&__ehdr_start);
}
