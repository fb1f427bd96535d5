// The RAR 2.0 compressor's output pieces, shared by the archive writer and the fuzz seed that makes
// the blocks the writer never chooses: a most-significant-bit-first writer, Huffman codes on it, and
// the little-endian header fields.
#pragma once

#include "tools/rarwrite/huffman.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// Readers that look ahead a fixed number of bits past the last code fail at the very end of the
// member's data unless some bytes follow it; fewer than 5 keep a decoder from taking them for a
// table switch.
constexpr size_t RARWRITE_TAIL_BYTES = 2;

struct rarwrite_bitwritert {
    std::vector<uint8_t> bytes;
    uint64_t buffer = 0; // pending bits, right-aligned
    int count = 0;

    void put(uint32_t value, int bits) {
        if (bits == 0) return;
        buffer = buffer << bits | (value & ((1u << bits) - 1));
        count += bits;
        while (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<uint8_t>(buffer >> count));
        }
    }
    // Pads the last byte with zero bits, adds the tail bytes and hands the bytes over.
    std::vector<uint8_t> take() {
        if (count > 0) put(0, 8 - count);
        bytes.insert(bytes.end(), RARWRITE_TAIL_BYTES, 0);
        buffer = 0;
        return std::move(bytes);
    }
};

struct rarwrite_codet {
    std::vector<uint8_t> lengths;
    std::vector<uint16_t> codes;
    void put(rarwrite_bitwritert& out, int symbol) const { out.put(codes[symbol], lengths[symbol]); }
};

inline rarwrite_codet rarwrite_makeCode(const std::vector<uint32_t>& frequencies, int maxBits) {
    rarwrite_codet code;
    code.lengths = rarwrite_huffmanLengths(frequencies, maxBits);
    code.codes = rarwrite_huffmanCodes(code.lengths);
    return code;
}

inline void rarwrite_put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void rarwrite_put32(std::vector<uint8_t>& out, uint32_t v) {
    rarwrite_put16(out, v & 0xffff);
    rarwrite_put16(out, v >> 16);
}
