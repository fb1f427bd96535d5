// The running program's own executable file, for reading data appended to it.
#pragma once

// A path that opens the executable of the running process, whatever name it was started by.
const char* platform_selfExecutablePath();
