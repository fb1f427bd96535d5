// What the crash reporter knows about one crash: the record crash_contextt (platform/crash_os.h),
// the faulting thread's registers as the fault left them, what went wrong, and where. Filled by the
// capture (the system's fault context, or the throw site of an uncaught exception) and read by
// every part of the report.
#pragma once

#include "platform/crash_os.h"

#include <cstdint>

#define CRASH_ADDRESS_SIZE 17

// An address as the report shows it: lower-case hexadecimal, at least eight digits ("%08lx" widened
// to 64 bits). Async-signal-safe.
inline const char* crash_formatAddress(char (&out)[CRASH_ADDRESS_SIZE], uint64_t address) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[address & 15];
        address >>= 4;
    } while (address);
    while (n < 8) digits[n++] = '0';
    int length = 0;
    while (n) out[length++] = digits[--n];
    out[length] = 0;
    return out;
}
