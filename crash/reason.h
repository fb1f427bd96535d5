// The crash reason: the table of exception codes and their texts, the mapping from a signal and its
// si_code onto those codes, and the reason line of the report.
#pragma once

#include "crash/context.h"

#include <csignal>
#include <cstddef>
#include <cstdint>

#define CRASH_ACCESS_VIOLATION 0xC0000005u
#define CRASH_BREAKPOINT 0x80000003u
#define CRASH_CPP_EXCEPTION 0xE06D7363u

struct crash_reasont {
    uint32_t code;
    const char* text;
};

// Searched in order; ended by code 0.
extern const crash_reasont crashReasons[];

// The exception code for a signal with its si_code. The x87 status word and MXCSR of the context
// (when it has them) tell a denormal operand from an underflow and a stack fault from an invalid
// operation, which the kernel reports alike. A signal that no rule covers (one sent by kill, say)
// gets 0xE0000000 | signal << 8 | (si_code & 0xFF), so the unknown-exception line still names it.
uint32_t crash_exceptionCode(int signal, int signalCode, const crash_contextt* context);

// "Crash reason: <text>", with the address and the kind of access for an access violation and the
// type for an uncaught C++ exception; "Crash reason: unknown exception 0x%08lx" for a code missing
// from the table. Async-signal-safe.
void crash_reasonText(char* out, size_t size, const crash_contextt* context);
