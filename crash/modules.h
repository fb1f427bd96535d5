// The modules loaded in the process (the program, its shared libraries, the system's own) come from
// the system (crashos_modules, platform/crash_os.h); this finds the one that holds an address.
#pragma once

#include "platform/crash_os.h"

#include <cstdint>

// The module that holds address, or null.
const crashos_modulet* crash_findModule(const crashos_modulet* modules, int count, uintptr_t address);
