// RAR 1.5-2.0 archives held in memory: walking the blocks and extracting a member.
//
// The archive image is read through a cursor (read, seek, tell) and never written. A walk starts at
// the marker, requires the main header (type 0x73, at least 13 bytes; a longer one carries an
// embedded comment), then visits the file headers in order, skipping every other block by its
// sizes, until the archive ends, an end block comes, or a block does not fit (the walk then stops
// and flags the archive as damaged). Extraction copies stored members and decodes RAR 2.0 members,
// checks the CRC32 of what it delivered, and never writes past the capacity it is given. Members of a
// solid archive are decoded after the members they continue, whose output is discarded.
//
// Single-threaded; the caller owns the decoder state and its 1 MiB window.
#pragma once

#include "platform/rar/rar_unpack20.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct rar_cursort {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Copies up to count bytes from the cursor and moves it; returns how many were copied.
size_t rar_read(rar_cursort* cursor, void* out, size_t count);
// Moves the cursor to offset (from the start when relative is false, else from the position);
// false, cursor unchanged, when that lies outside the image.
bool rar_seek(rar_cursort* cursor, int64_t offset, bool relative);
size_t rar_tell(const rar_cursort* cursor);

struct rar_archivet {
    rar_cursort cursor;
    uint16_t mainFlags;
    bool damaged; // the walk stopped at a block that does not fit in the image
};

struct rar_membert {
    std::string name; // as stored, up to its first NUL (backslashes separate folders)
    uint16_t flags;
    uint8_t hostOs;
    uint8_t unpackVersion;
    uint8_t method;
    uint32_t crc;
    uint32_t fileTime; // MS-DOS date and time
    uint32_t attributes;
    uint64_t packedSize;
    uint64_t unpackedSize;
    size_t dataOffset; // where the packed bytes start in the image
};

enum rar_status {
    RAR_OK,
    RAR_NOT_FOUND,
    RAR_NOT_AN_ARCHIVE,      // no marker, or no main header of type 0x73 and 13 bytes
    RAR_UNSUPPORTED_VERSION, // unpack version outside 13 .. 20
    RAR_UNSUPPORTED_METHOD,  // compressed with the RAR 1.5 algorithm (version below 20)
    RAR_ENCRYPTED,
    RAR_SPLIT,     // continued from or into another volume
    RAR_TOO_LARGE, // larger than the destination's capacity
    RAR_CORRUPT,   // the packed data cannot be decoded
    RAR_CRC_MISMATCH,
};

const char* rar_statusText(rar_status status);

// Checks the marker and the main header and leaves the cursor at the first block after them.
rar_status rar_open(rar_archivet* archive, const uint8_t* data, size_t size);
// Reads the next file header into member; false when the walk is over.
bool rar_nextMember(rar_archivet* archive, rar_membert* member);

inline bool rar_isDirectory(const rar_membert& member) {
    return (member.flags & RAR_FILE_DICT_MASK) == RAR_FILE_DIRECTORY;
}

// Decides whether a stored name is the wanted one.
using rar_matcht = bool (*)(const char* storedName, const void* context);

struct rar_extractiont {
    uint8_t* destination;
    uint64_t capacity;  // bytes the destination can take
    uint64_t count;     // out: bytes delivered (0 unless the result is RAR_OK)
    rar_membert member; // out: the header of the matched member
};

// Walks the archive from its start and extracts the first file (not directory) whose name matches.
// state->window must point at RAR_WINDOW_SIZE bytes.
rar_status rar_extract(const uint8_t* data, size_t size, rar_matcht match, const void* context,
                       rar_unpack20t* state, rar_extractiont* extraction);
