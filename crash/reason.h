// The crash reason: the table of exception codes and their texts, and the reason line of the report.
// The system's fault hooks give the code (platform/crash_os.h).
#pragma once

#include "crash/context.h"

#include <cstddef>
#include <cstdint>

struct crash_reasont {
    uint32_t code;
    const char* text;
};

// Searched in order; ended by code 0.
extern const crash_reasont crashReasons[];

// "Crash reason: <text>", with the address and the kind of access for an access violation and the
// type for an uncaught C++ exception; "Crash reason: unknown exception 0x%08lx" for a code missing
// from the table. Async-signal-safe.
void crash_reasonText(char* out, size_t size, const crash_contextt* context);
