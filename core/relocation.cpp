/*
 * Validates the offsets in a file image before they are followed. reloc_readTable must succeed
 * first: it sizes r.listed to the image and marks the fields named there, and reloc_pointer then
 * compares each field's value with its mark. Both test ranges through reloc_fits and report
 * through reloc_fail.
 */
#include "core/relocation.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool reloc_fail(relocreadert& r, const char* format, ...) {
    if (r.failed) return false;
    r.failed = true;
    if (!r.message || r.messageSize <= 0) return false;
    int used = std::snprintf(r.message, size_t(r.messageSize), "%s: %s: ", r.prefix, r.name);
    // When the prefix and name alone fill the buffer, their cut-off text stays and the fault is
    // left out.
    if (used < 0 || used >= r.messageSize) return false;
    va_list args;
    va_start(args, format);
    std::vsnprintf(r.message + used, size_t(r.messageSize - used), format, args);
    va_end(args);
    return false;
}

bool reloc_fits(const relocreadert& r, uint32_t offset, uint64_t length) {
    // In 32 bits 0xfffffffc + 8 would wrap to 4 and pass.
    return uint64_t{offset} + length <= r.size;
}

uint32_t reloc_u32(const relocreadert& r, uint32_t pos) {
    uint32_t v;
    // memcpy allows a pos that is not a multiple of 4; the bytes are taken in the host's order.
    std::memcpy(&v, r.base + pos, 4);
    return v;
}

int32_t reloc_i32(const relocreadert& r, uint32_t pos) {
    return static_cast<int32_t>(reloc_u32(r, pos));
}

bool reloc_readTable(relocreadert& r, uint32_t table) {
    r.listed.assign(r.size, 0);
    if (!reloc_fits(r, table, RELOC_ENTRIES))
        return reloc_fail(r, "relocation table at 0x%x lies outside the file", table);
    int32_t n = reloc_i32(r, table + RELOC_COUNT);
    // N is one more than the number of entries, so 1 means none; returning here also keeps a zero
    // or negative N out of the unsigned arithmetic below.
    if (n <= 1) return true;
    uint32_t entries = table + RELOC_ENTRIES;
    if (!reloc_fits(r, entries, 4 * (uint64_t(n) - 1)))
        return reloc_fail(r, "relocation table at 0x%x with %d entries runs past the end of the file", table,
                          n);
    for (int32_t i = 0; i < n - 1; i++) {
        uint32_t field = reloc_u32(r, entries + 4 * uint32_t(i));
        if (!reloc_fits(r, field, 4))
            return reloc_fail(r, "relocation entry %d names 0x%x, which lies outside the file", i, field);
        if (r.listed[field]) return reloc_fail(r, "relocation entry %d (0x%x) is listed twice", i, field);
        // Only the field's first byte is marked, so lookups need its exact offset.
        r.listed[field] = 1;
    }
    return true;
}

bool reloc_pointer(relocreadert& r, uint32_t field, uint64_t length, const char* what, uint32_t* target) {
    uint32_t v = reloc_u32(r, field);
    bool isListed = r.listed[field] != 0;
    *target = v;
    // Zero stands for null, so no pointer can lead to offset 0.
    if (v == 0) {
        if (isListed)
            return reloc_fail(r, "%s pointer at 0x%x is null but listed for relocation", what, field);
        return true;
    }
    if (!isListed)
        return reloc_fail(r, "%s pointer at 0x%x is missing from the relocation table", what, field);
    if (!reloc_fits(r, v, length)) return reloc_fail(r, "%s at 0x%x runs past the end of the file", what, v);
    return true;
}
