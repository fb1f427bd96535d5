// What the crash reporter knows about one crash: the faulting thread's registers as the fault left
// them, what went wrong, and where. Filled by the capture (a signal's machine context, or the
// throw site of an uncaught exception) and read by every part of the report.
#pragma once

#include "crash/hex.h"

#include <cstdint>

#define CRASH_TYPE_NAME_SIZE 160
#define CRASH_ADDRESS_SIZE CRASH_HEX_SIZE

// An address as the report shows it: lower-case hexadecimal, at least eight digits ("%08lx" widened
// to 64 bits). Async-signal-safe.
inline const char* crash_formatAddress(char (&out)[CRASH_ADDRESS_SIZE], uint64_t address) {
    return crash_formatHex(out, address, 8);
}

struct crash_contextt {
    int signal;             // signal number; 0 for an uncaught exception
    int signalCode;         // the signal's si_code
    uint32_t exceptionCode; // the reason table's code for what happened
    uintptr_t dataAddress;  // memory faults: the address that could not be accessed
    int access;             // memory faults: 1 write, 0 read, -1 unknown
    uintptr_t faultAddress; // the instruction at fault (for a breakpoint, the int3 itself)
    uint32_t threadId;      // kernel id of the faulting thread

    // General registers, 64-bit; rflags; segment selectors.
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rbp, rsp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, rflags;
    uint16_t cs, ds, es, ss, fs, gs;

    // x87/MMX state from the saved floating-point area: registers in stack order (ST(0) first,
    // 80 bits each: 64-bit mantissa, then sign and exponent), the status word with TOP in bits
    // 11 to 13, and the SSE control/status register.
    uint8_t st[8][10];
    uint16_t fpuStatus;
    uint32_t mxcsr;
    int hasFpu;

    char typeName[CRASH_TYPE_NAME_SIZE]; // uncaught exception: its type, demangled
};
