// Bit input and canonical Huffman decoding for the RAR 2.0 decoder.
//
// The bit reader takes bits most significant first from a byte range held in memory. Past the end
// it yields zero bits, so a peek never reads outside the range; `overrun` tells the caller when more
// bits were consumed than the range holds, which is how truncated or looping streams are stopped.
//
// A code is canonical: lengths 1-15, codes of one length are consecutive in symbol order and shorter
// codes come first. Decoding looks the next RAR_QUICK_BITS bits up in a table and falls back to the
// per-length limits for longer codes.
#pragma once

#include <cstddef>
#include <cstdint>

struct rar_bitreadert {
    const uint8_t* data;
    size_t size;
    size_t next;     // index of the next byte to load (may pass size: zero bytes)
    uint64_t buffer; // loaded bits, left-aligned
    int count;       // number of valid bits in buffer
};

inline void rar_bitsInit(rar_bitreadert* in, const uint8_t* data, size_t size) {
    *in = {data, size, 0, 0, 0};
}

inline void rar_bitsFill(rar_bitreadert* in) {
    while (in->count <= 56) {
        uint64_t byte = in->next < in->size ? in->data[in->next] : 0;
        in->next++;
        in->buffer |= byte << (56 - in->count);
        in->count += 8;
    }
}

// The next 16 bits, without consuming them.
inline uint32_t rar_bitsPeek16(rar_bitreadert* in) {
    if (in->count < 16) rar_bitsFill(in);
    return static_cast<uint32_t>(in->buffer >> 48);
}

inline void rar_bitsSkip(rar_bitreadert* in, int n) {
    in->buffer <<= n;
    in->count -= n;
}

// Reads n bits (0 to 16) as an unsigned number.
inline uint32_t rar_bitsRead(rar_bitreadert* in, int n) {
    if (n == 0) return 0;
    uint32_t value = rar_bitsPeek16(in) >> (16 - n);
    rar_bitsSkip(in, n);
    return value;
}

// Bits consumed so far.
inline uint64_t rar_bitsConsumed(const rar_bitreadert* in) {
    return uint64_t{in->next} * 8 - in->count;
}

inline bool rar_bitsOverrun(const rar_bitreadert* in) {
    return rar_bitsConsumed(in) > uint64_t{in->size} * 8;
}

inline constexpr int RAR_QUICK_BITS = 10;
inline constexpr int RAR_HUFFMAN_MAX_SYMBOLS = 298;

struct rar_huffmant {
    uint16_t quickSymbol[1 << RAR_QUICK_BITS];
    uint8_t quickLength[1 << RAR_QUICK_BITS]; // 0: code longer than RAR_QUICK_BITS (or unused)
    uint32_t limit[17];                       // limit[l]: first left-aligned 16-bit code beyond length l
    uint16_t first[17];                       // index in symbols of the first code of length l
    uint16_t symbols[RAR_HUFFMAN_MAX_SYMBOLS];
    int used; // symbols with a code
};

// Builds the code for `count` symbols (at most RAR_HUFFMAN_MAX_SYMBOLS) from their lengths (0 = unused,
// values above 15 are taken modulo 16). False when the lengths over-subscribe the code space.
bool rar_huffmanBuild(rar_huffmant* code, const uint8_t* lengths, int count);

// Decodes one symbol; -1 when the bits match no code of this table.
inline int rar_huffmanDecode(const rar_huffmant* code, rar_bitreadert* in) {
    uint32_t bits = rar_bitsPeek16(in);
    uint32_t index = bits >> (16 - RAR_QUICK_BITS);
    if (int length = code->quickLength[index]) {
        rar_bitsSkip(in, length);
        return code->quickSymbol[index];
    }
    for (int length = RAR_QUICK_BITS + 1; length <= 15; ++length) {
        if (bits < code->limit[length]) {
            uint32_t offset = (bits - code->limit[length - 1]) >> (16 - length);
            rar_bitsSkip(in, length);
            return code->symbols[code->first[length] + offset];
        }
    }
    return -1;
}
