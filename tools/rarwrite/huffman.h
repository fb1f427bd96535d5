// Huffman code construction for the RAR 2.0 compressor: code lengths limited to a maximum and the
// canonical codes the decoder derives from them (shorter codes first, symbol order within a length).
#pragma once

#include <cstdint>
#include <vector>

// Lengths (1 .. maxBits) for every symbol with a non-zero frequency, 0 for the others. At least two
// symbols always get a code (the lowest unused ones are added), so no code is a lone 1-bit prefix.
std::vector<uint8_t> rarwrite_huffmanLengths(const std::vector<uint32_t>& frequencies, int maxBits);

// The canonical code of each symbol, right-aligned in its length.
std::vector<uint16_t> rarwrite_huffmanCodes(const std::vector<uint8_t>& lengths);
