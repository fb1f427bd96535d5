// The RAR 2.0 LZ bit stream: Huffman tables and coded tokens, most significant bit first.
//
// A stream is cut into blocks; each block has its own main, distance and repeat-length codes,
// written as a table block that the previous block announces with symbol 269. In a solid archive
// one stream runs through several members: each member's packed bytes end at its last token,
// padded to a byte, and the next member goes on with the codes in force (a block may span
// members); a table switch always lies in the member whose tokens use the new codes.
#pragma once

#include "tools/rarwrite/lz20.h"

#include <cstdint>
#include <vector>

// Codes the members' tokens as one stream; returns the packed bytes of each member in order.
// memberTokens[i] must be non-empty.
std::vector<std::vector<uint8_t>>
rarwrite_encode20(const std::vector<std::vector<rarwrite_tokent>>& memberTokens);
