#include "core/file.h"

static uint32_t state;

namespace brisk {

void srand(uint32_t seed) {
    state = seed;
}

// state = state * 1103515245 + 12345 (mod 2^32); result = bits 16-30 of the new state.
int rand() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7fff);
}

} // namespace brisk
