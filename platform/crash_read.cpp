// Reading pieces and texts of the process's own memory, for every system, on top of its
// crashos_readMemory.
#include "platform/crash_os.h"

#include <cstring>

void crashos_readPieces(uint8_t* out, uintptr_t address, size_t size, size_t piece) {
    if (crashos_readMemory(out, address, size)) return;
    for (size_t at = 0; at < size; at += piece) {
        size_t n = size - at < piece ? size - at : piece;
        if (!crashos_readMemory(out + at, address + at, n)) std::memset(out + at, 0, n);
    }
}

int crashos_readText(char* out, size_t size, uintptr_t address) {
    if (size == 0) return 0;
    size_t n = 0;
    // Page by page, so a text that ends just before an unmapped page is still read whole.
    while (n + 1 < size) {
        size_t pageLeft = 4096 - ((address + n) & 4095);
        size_t chunk = size - 1 - n < pageLeft ? size - 1 - n : pageLeft;
        if (!crashos_readMemory(out + n, address + n, chunk)) break;
        void* end = std::memchr(out + n, 0, chunk);
        if (end) return 1;
        n += chunk;
    }
    out[n] = 0;
    return n > 0;
}
