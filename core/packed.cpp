/*
 * Finds, loads and unscrambles an archive that lies between a program and a trailer at the end of
 * the same file. file_makeTrailer masks two words with XOR, and findArchive applies the same XORs
 * to get the archive's offset back. file_packedOffset stops at that offset, while file_readPacked
 * also loads the bytes up to the trailer and runs file_scramble on them. Scrambling reseeds the
 * generator state shared through brisk::srand.
 */
#include "core/file.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#define TRAILER_KEY0 0x5a524152u // "RARZ"
#define TRAILER_KEY1 0x4b534952u // "RISK"

static uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

static void putLe32(unsigned char* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// W = rand() * 65536 + rand(), the first call giving the high half.
static uint32_t nextWord() {
    // The calls stay in separate statements because the order in which operands of one expression
    // are evaluated is not fixed. Each call gives 15 bits, so bits 15 and 31 of the word are 0.
    uint32_t high = static_cast<uint32_t>(brisk::rand());
    return high << 16 | static_cast<uint32_t>(brisk::rand());
}

// Byte i (from 7 on) is XORed with byte i mod 4 of the current word; a new word is drawn after
// every byte whose offset is a multiple of 4.
void file_scramble(unsigned char* image, size_t length) {
    if (length < 4) return;
    // The seed is the first four bytes, which the loop leaves alone, so a second run draws the
    // same words and undoes the first.
    brisk::srand(le32(image));
    uint32_t word = nextWord();
    for (size_t i = 7; i < length; ++i) {
        // Byte 7 takes the top byte of the first word and byte 8 its lowest; the second word then
        // serves bytes 9 to 12.
        unsigned k = i & 3;
        image[i] ^= static_cast<unsigned char>(word >> (8 * k));
        if (k == 0) word = nextWord();
    }
}

static uint32_t checksum(const unsigned char* bytes, size_t count) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, static_cast<uInt>(count)));
}

void file_makeTrailer(const unsigned char* program, size_t archiveOffset,
                      unsigned char trailer[FILE_TRAILER_SIZE]) {
    // Keeping covered no larger than the offset matters: findArchive refuses an offset below it.
    size_t covered = archiveOffset < FILE_TRAILER_COVERED ? archiveOffset : FILE_TRAILER_COVERED;
    putLe32(trailer, static_cast<uint32_t>(covered) ^ TRAILER_KEY0);
    putLe32(trailer + 4, static_cast<uint32_t>(archiveOffset) ^ checksum(program, covered) ^ TRAILER_KEY1);
}

// The archive offset the trailer gives for this file, or -1 when the trailer is impossible.
static long findArchive(FILE* file, long fileLength) {
    unsigned char trailer[FILE_TRAILER_SIZE];
    if (fileLength < FILE_TRAILER_SIZE || std::fseek(file, fileLength - FILE_TRAILER_SIZE, SEEK_SET) != 0 ||
        std::fread(trailer, 1, sizeof trailer, file) != sizeof trailer)
        return -1;
    uint32_t covered = le32(trailer) ^ TRAILER_KEY0;
    // covered comes from the file, so it is bounded before it serves as an allocation and read
    // size.
    if (covered > FILE_TRAILER_COVERED || covered > static_cast<uint64_t>(fileLength - FILE_TRAILER_SIZE))
        return -1;
    // malloc(0) may return null, which would pass for lack of memory.
    auto* block = static_cast<unsigned char*>(std::malloc(covered ? covered : 1));
    if (!block) return -1;
    bool read = std::fseek(file, 0, SEEK_SET) == 0 && std::fread(block, 1, covered, file) == covered;
    uint32_t sum = checksum(block, covered);
    std::free(block);
    if (!read) return -1;
    // The checksum is part of the mask, so altered bytes in the covered part generally yield
    // another offset; one outside the range tested next is refused.
    uint32_t offset = le32(trailer + 4) ^ sum ^ TRAILER_KEY1;
    if (offset < covered || offset > static_cast<uint64_t>(fileLength - FILE_TRAILER_SIZE)) return -1;
    return static_cast<long>(offset);
}

long file_packedOffset(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return -1;
    long offset = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long fileLength = std::ftell(file);
        if (fileLength >= 0) offset = findArchive(file, fileLength);
    }
    std::fclose(file);
    return offset;
}

// The caller owns the result and releases it with std::free. Every failure gives null and length
// 0; an empty archive gives a non-null block with length 0.
unsigned char* file_readPacked(const char* path, size_t* length) {
    *length = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    unsigned char* image = nullptr;
    long fileLength = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) fileLength = std::ftell(file);
    long offset = fileLength >= 0 ? findArchive(file, fileLength) : -1;
    if (offset >= 0) {
        size_t size = static_cast<size_t>(fileLength - FILE_TRAILER_SIZE - offset);
        image = static_cast<unsigned char*>(std::malloc(size ? size : 1));
        if (image && std::fseek(file, offset, SEEK_SET) == 0 && std::fread(image, 1, size, file) == size) {
            file_scramble(image, size);
            *length = size;
        } else { // out of memory, or a read failing after the trailer's: not the file's contents
            std::free(image);
            image = nullptr;
        }
    }
    std::fclose(file);
    return image;
}
