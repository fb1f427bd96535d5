// Reading a file image whose records point at each other by 32-bit offsets (DZN and Z3D files).
//
// Offsets count from a base inside the image; a relocation table lists every pointer field, as
// N (int32), one word that is not read, then N − 1 offsets of pointer fields. Nothing is trusted:
// the table must lie inside the image, every entry must name a field inside it and appear once, and
// a pointer read through reloc_pointer must be listed exactly when it is not null and must leave
// room for its target. The first fault is kept as "<prefix>: <name>: <fault>" and every later one is
// ignored, so a reader stops at the first fault and reports that one.
#pragma once

#include <cstdint>
#include <vector>

#define RELOC_COUNT 0   // N
#define RELOC_ENTRIES 8 // N − 1 field offsets, after a word that is not read

struct relocreadert {
    const char* prefix;          // the format's message prefix ("Zplash error")
    const char* name;            // the file, as the messages name it
    const unsigned char* base;   // offset 0
    uint32_t size;               // bytes from base to the end of the image
    std::vector<uint8_t> listed; // 1 at every offset the relocation table names
    char* message;               // the first fault goes here (messageSize bytes, cut if longer)
    int messageSize;
    bool failed = false;
};

// Keeps the first fault in r.message and marks r failed; always returns false.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
bool reloc_fail(relocreadert& r, const char* format, ...);

// True when length bytes from offset lie inside the image.
bool reloc_fits(const relocreadert& r, uint32_t offset, uint64_t length);

// The little-endian words at pos, which the caller has checked to fit.
uint32_t reloc_u32(const relocreadert& r, uint32_t pos);
int32_t reloc_i32(const relocreadert& r, uint32_t pos);

// Reads the relocation table at offset table into r.listed. False after reloc_fail when the table
// or an entry lies outside the image, or an entry is listed twice.
bool reloc_readTable(relocreadert& r, uint32_t table);

// The pointer field at `field` (inside a record already checked to fit) to a target of `length`
// bytes; *target = 0 for null. `what` names the target in the messages.
bool reloc_pointer(relocreadert& r, uint32_t field, uint64_t length, const char* what, uint32_t* target);
