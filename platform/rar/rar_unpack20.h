// The RAR 2.0 decompressor: LZ blocks (literals and matches over a 1 MiB sliding window, coded with
// three Huffman codes) and multimedia blocks (per-channel adaptive delta predictors coded with one
// Huffman code per channel), switching between them wherever the stream asks for new tables.
//
// Lifecycle: the caller owns a rar_unpack20t and a window of RAR_WINDOW_SIZE bytes. Each member is
// one call to rar_unpack20; a non-solid member starts from a clean state, a solid one continues the
// window, distances, tables and predictors left by the previous call. Single-threaded; no
// allocation.
//
// Safety: every distance is checked against the bytes produced since the stream began, table
// blocks are validated before use, and input exhaustion is detected, so damaged data ends the call
// with an error instead of reading or writing out of bounds or looping.
#pragma once

#include "platform/rar/rar_bits.h"
#include "platform/rar/rar_format.h"

#include <cstddef>
#include <cstdint>

struct rar_audiochannelt {
    int k[5];         // predictor weights, -17 .. 16
    int d[4];         // last deltas and their differences
    int lastDelta;    // last byte-to-byte difference, signed 8-bit
    uint32_t dif[11]; // accumulated error of each weight candidate over 32 samples
    uint32_t byteCount;
    int lastChar; // last output byte
};

struct rar_unpack20t {
    uint8_t* window;   // RAR_WINDOW_SIZE bytes, owned by the caller
    uint64_t position; // bytes produced since the stream began (solid members keep counting)
    uint32_t oldDist[4];
    unsigned oldDistPtr;
    uint32_t lastDist;
    uint32_t lastLength;
    bool tablesRead;
    bool audioBlock;
    int channels;
    int currentChannel;
    int channelDelta;
    rar_audiochannelt audio[RAR20_MAX_CHANNELS];
    uint8_t oldTable[RAR20_TABLE_MAX];
    rar_huffmant mainCode, distCode, repCode, audioCode[RAR20_MAX_CHANNELS];
};

enum rar_unpackresult {
    RAR_UNPACK_OK,
    RAR_UNPACK_BAD_TABLE,    // a table block that cannot be decoded
    RAR_UNPACK_BAD_CODE,     // bits that match no code of the current table
    RAR_UNPACK_BAD_DISTANCE, // a match reaching before the start of the stream
    RAR_UNPACK_TRUNCATED,    // the packed data ended before the member was complete
};

// Where the decoded bytes go: `write` receives them in order, in pieces; null discards them.
struct rar_sinkt {
    void (*write)(void* context, const uint8_t* bytes, size_t count);
    void* context;
};

// Decodes one member of unpackedSize bytes from packed. solid = continue the previous state.
rar_unpackresult rar_unpack20(rar_unpack20t* state, const uint8_t* packed, size_t packedSize,
                              uint64_t unpackedSize, bool solid, rar_sinkt sink);
