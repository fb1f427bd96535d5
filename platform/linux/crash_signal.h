// Linux only: the exception code of a fault signal, for the fault hooks and their tests.
#pragma once

#include "platform/crash_os.h"

// The exception code for a signal with its si_code. The x87 status word and MXCSR of the context
// (when it has them) tell a denormal operand from an underflow and a stack fault from an invalid
// operation, which the kernel reports alike. A signal that no rule covers (one sent by kill, say)
// gets 0xE0000000 | signal << 8 | (si_code & 0xFF), so the unknown-exception line still names it.
// Async-signal-safe.
uint32_t crashos_exceptionCode(int signal, int signalCode, const crash_contextt* context);
