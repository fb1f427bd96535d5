// The running program's own executable file, for reading data appended to it, and its image.
#pragma once

#include <cstdint>

// A path that opens the executable of the running process, whatever name it was started by.
const char* platform_selfExecutablePath();

// Where the program's own image begins in memory (its file header): what the addresses of the
// embedded symbol table are relative to, wherever the system loaded the program.
uintptr_t platform_selfImageBase();
