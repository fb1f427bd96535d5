// Constants of the RAR 1.5-2.0 archive layout and of the RAR 2.0 compressed stream, shared by the
// decoder (platform/) and the compressor (tools/rarwrite/) so both read the same tables.
//
// Archive: a 7-byte marker, then blocks. Every block starts with HEAD_CRC (16 bits, low half of the
// CRC32 of the header from HEAD_TYPE on), HEAD_TYPE (8), HEAD_FLAGS (16), HEAD_SIZE (16); a block
// with flag 0x8000 carries a 32-bit ADD_SIZE of data after its header. A file header always carries
// its packed data size, whatever its flags. All numbers are little-endian.
//
// Compressed stream (RAR 2.0): bits are read most significant first. A table block starts with
// 4 flag bits (audio, keep old lengths, channels - 1), 19 four-bit lengths of the length code, then
// the symbol lengths coded with it. LZ blocks use three canonical Huffman codes: main (literals,
// repeats, short matches, table switch, long-match lengths), distance, and repeat-length; audio
// blocks use one 257-symbol code per channel (256 = table switch).
#pragma once

#include <cstdint>

inline constexpr unsigned char RAR_MARKER[7] = {0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00};

enum : uint8_t {
    RAR_BLOCK_MARKER = 0x72,
    RAR_BLOCK_MAIN = 0x73,
    RAR_BLOCK_FILE = 0x74,
    RAR_BLOCK_END = 0x7b,
};

enum : uint16_t {
    RAR_MAIN_SOLID = 0x0008,
    RAR_FILE_SPLIT_BEFORE = 0x0001,
    RAR_FILE_SPLIT_AFTER = 0x0002,
    RAR_FILE_ENCRYPTED = 0x0004,
    RAR_FILE_SOLID = 0x0010,     // continues the previous member's decoder state
    RAR_FILE_DICT_MASK = 0x00e0, // window size bits; all three set = directory
    RAR_FILE_DICT_1M = 0x0080,
    RAR_FILE_DIRECTORY = 0x00e0,
    RAR_FILE_LARGE = 0x0100, // 64-bit sizes follow the attributes
    RAR_LONG_BLOCK = 0x8000, // ADD_SIZE present
};

inline constexpr int RAR_MAIN_HEADER_SIZE = 13;
inline constexpr int RAR_FILE_HEADER_SIZE = 32; // fixed part, the name follows
inline constexpr uint8_t RAR_METHOD_STORE = 0x30;
inline constexpr uint8_t RAR_METHOD_NORMAL = 0x33;
inline constexpr uint8_t RAR_HOST_WIN32 = 2;
inline constexpr int RAR_MIN_VERSION = 13;
inline constexpr int RAR_MAX_VERSION = 20;

inline constexpr uint32_t RAR_WINDOW_SIZE = 1u << 20; // 1 MiB sliding window, the largest distance

// Alphabet sizes of the RAR 2.0 codes.
inline constexpr int RAR20_NC = 298; // main: 0-255 literal, 256 repeat last, 257-260 old distance,
                                     // 261-268 short distance, 269 new tables, 270-297 match length
inline constexpr int RAR20_DC = 48;  // distance slots
inline constexpr int RAR20_RC = 28;  // length slots after an old distance
inline constexpr int RAR20_BC = 19;  // length-code alphabet: 0-15 lengths, 16 repeat, 17/18 zero runs
inline constexpr int RAR20_MC = 257; // audio: 0-255 deltas, 256 new tables
inline constexpr int RAR20_MAX_CHANNELS = 4;
inline constexpr int RAR20_TABLE_MAX = RAR20_MC * RAR20_MAX_CHANNELS; // largest table block (1028 lengths)
inline constexpr int RAR20_MAX_CODE_BITS = 15;

inline constexpr int RAR20_SYM_REPEAT_LAST = 256;
inline constexpr int RAR20_SYM_OLD_DIST = 257;
inline constexpr int RAR20_SYM_SHORT_DIST = 261;
inline constexpr int RAR20_SYM_NEW_TABLE = 269;
inline constexpr int RAR20_SYM_MATCH = 270;
inline constexpr int RAR20_AUDIO_NEW_TABLE = 256;

// Length slot n: length base LDecode[n], then LBits[n] extra bits.
inline constexpr uint8_t RAR20_LDECODE[RAR20_RC] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                    12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                    64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t RAR20_LBITS[RAR20_RC] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

// Distance slot n: distance - 1 = DDecode[n] + DBits[n] extra bits; covers 1 .. 1,048,576.
inline constexpr uint32_t RAR20_DDECODE[RAR20_DC] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr uint8_t RAR20_DBITS[RAR20_DC] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

// Short match (length 2), symbol 261 + n: distance - 1 = SDDecode[n] + SDBits[n] extra bits (1 .. 256).
inline constexpr uint8_t RAR20_SDDECODE[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t RAR20_SDBITS[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Far matches are one byte longer than their coded length per threshold passed.
// New match (symbols 270+): +1 from distance 0x2000, +1 more from 0x40000.
inline constexpr int rar20_matchBonus(uint32_t distance) {
    return (distance >= 0x2000) + (distance >= 0x40000);
}
// Old-distance match (symbols 257-260): +1 from 0x101, 0x2000 and 0x40000 each.
inline constexpr int rar20_oldMatchBonus(uint32_t distance) {
    return (distance >= 0x101) + (distance >= 0x2000) + (distance >= 0x40000);
}
