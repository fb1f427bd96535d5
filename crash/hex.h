// Hexadecimal text for the report, the decoder and the disassembly view: lower case, zero-filled
// to at least minDigits (at most 16). Async-signal-safe: no allocation, no library call.
#pragma once

#include <cstdint>

#define CRASH_HEX_SIZE 17 // 16 digits and the terminating zero

inline const char* crash_formatHex(char (&out)[CRASH_HEX_SIZE], uint64_t value, int minDigits) {
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    while (n < minDigits && n < 16) digits[n++] = '0';
    int length = 0;
    while (n) out[length++] = digits[--n];
    out[length] = 0;
    return out;
}
