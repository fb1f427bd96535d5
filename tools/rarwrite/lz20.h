// Match finding for the RAR 2.0 compressor: turns bytes into literals and matches that the RAR 2.0
// stream can code, tracking the decoder's four remembered distances so that a match at one of
// them uses the cheaper old-distance symbols.
//
// Matches are found through hash chains over 3-byte prefixes within the 1 MiB window, with one step
// of lazy evaluation. A tokenizer state spans several members of a solid stream: the window and
// remembered distances carry on, while matches never run past the end of the member being coded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum rarwrite_tokenkind : uint8_t {
    RARWRITE_LITERAL, // length = the byte
    RARWRITE_MATCH,   // new distance, length >= 3 plus the distance bonus
    RARWRITE_OLD,     // distance = remembered distance number oldIndex (0 = most recent)
};

struct rarwrite_tokent {
    uint32_t distance;
    uint16_t length;
    uint8_t kind;
    uint8_t oldIndex;
};

struct rarwrite_lz20t {
    std::vector<uint32_t> head;  // newest position + 1 per hash, 0 = none
    std::vector<uint32_t> chain; // previous position + 1 with the same hash, per window slot
    uint32_t oldDist[4];         // the decoder's remembered distances, most recent in oldDist[ptr - 1]
    unsigned oldDistPtr;
    int maxChain; // candidates examined per position
};

void rarwrite_lz20Init(rarwrite_lz20t* lz, int maxChain);

// Appends the tokens for data[start, end) to tokens; data[0, start) is what came before in the
// same stream (earlier members of a solid archive), reachable by matches.
void rarwrite_lz20Tokenize(rarwrite_lz20t* lz, const uint8_t* data, size_t start, size_t end,
                           std::vector<rarwrite_tokent>& tokens);
