#include "platform/rar/rar_bits.h"

#include <cstring>

// A code that matches no bits at all: what a failed build leaves, so a decoder holding it stops
// at its next symbol instead of reading inconsistent limits.
static void clear(rar_huffmant* code) {
    std::memset(code->limit, 0, sizeof code->limit);
    std::memset(code->first, 0, sizeof code->first);
    std::memset(code->quickLength, 0, sizeof code->quickLength);
    code->used = 0;
}

bool rar_huffmanBuild(rar_huffmant* code, const uint8_t* lengths, int count) {
    int perLength[17] = {};
    for (int i = 0; i < count; ++i) perLength[lengths[i] & 15]++;
    perLength[0] = 0;

    // Canonical codes: the first code of length l is (first code of l-1 + codes of l-1) * 2.
    uint32_t nextCode = 0; // first code of the current length, right-aligned
    code->limit[0] = 0;
    code->first[0] = 0;
    int position = 0;
    for (int length = 1; length <= 16; ++length) {
        code->first[length] = static_cast<uint16_t>(position);
        if (length == 16) break;
        position += perLength[length];
        nextCode += perLength[length];
        if (nextCode > (1u << length)) { // over-subscribed
            clear(code);
            return false;
        }
        code->limit[length] = nextCode << (16 - length);
        nextCode <<= 1;
    }
    code->limit[16] = code->limit[15];
    code->used = position;

    int fill[17];
    for (int length = 0; length <= 16; ++length) fill[length] = code->first[length];
    for (int i = 0; i < count; ++i)
        if (int length = lengths[i] & 15) code->symbols[fill[length]++] = static_cast<uint16_t>(i);

    std::memset(code->quickLength, 0, sizeof code->quickLength);
    for (int length = 1; length <= RAR_QUICK_BITS; ++length) {
        uint32_t start = code->limit[length - 1] >> (16 - RAR_QUICK_BITS);
        int span = 1 << (RAR_QUICK_BITS - length);
        for (int k = 0; k < perLength[length]; ++k) {
            uint16_t symbol = code->symbols[code->first[length] + k];
            for (int j = 0; j < span; ++j) {
                code->quickSymbol[start] = symbol;
                code->quickLength[start] = static_cast<uint8_t>(length);
                start++;
            }
        }
    }
    return true;
}
