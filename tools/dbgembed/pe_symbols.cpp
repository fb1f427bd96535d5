// A small reader of 64-bit PE files. Field offsets are those of the published PE/COFF layout; the
// GNU linker keeps the COFF symbol table (18-byte records, then the string table) in a program it
// links, with each symbol's value counted from the start of its section, and writes a section name
// longer than eight bytes as "/offset" into that string table.
#include "tools/dbgembed/pe_symbols.h"

#include "crash/dbg_embed.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns the bytes of a PE program into its image base, routines, code sections and reserved block.
// The string table is located before the section table is read, because long section names are
// looked up in it, and the sections come before the symbols, because a symbol only gives a section
// number and a distance into that section. Ranges are tested with inside before get reads from
// them, as get itself tests nothing. The addresses handed on are relative to the image base.
constexpr uint16_t machineAmd64 = 0x8664;
constexpr uint16_t optionalMagicPe32Plus = 0x20B;
constexpr uint32_t sectionCode = 0x20, sectionExecute = 0x20000000;
constexpr size_t fileHeaderSize = 20, sectionHeaderSize = 40, symbolSize = 18;
constexpr uint8_t classExternal = 2, classStatic = 3;
constexpr uint16_t typeFunction = 0x20; // derived type "function" in bits 4-5

struct sectiont {
    std::string name;
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset, flags;
};

// Puts a little-endian number together from its last byte down: the bytes 64 86 give 0x86, then
// 0x8664. At most four bytes fit the result, so the 8-byte image base is read in two halves.
uint32_t get(const std::vector<uint8_t>& file, uint64_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | file[at + i];
    return v;
}

// Subtracting from the file size avoids at + size, which could wrap round.
bool inside(const std::vector<uint8_t>& file, uint64_t at, uint64_t size) {
    return at <= file.size() && size <= file.size() - at;
}

// A name from the string table at offset (the table's own 4-byte size counts); empty when outside.
std::string stringAt(const std::vector<uint8_t>& file, uint64_t table, uint64_t tableSize, uint64_t offset) {
    // Offsets below 4 would point into the size field, so the first name sits at 4.
    if (offset < 4 || offset >= tableSize) return "";
    const char* start = reinterpret_cast<const char*>(file.data() + table + offset);
    return std::string(start, strnlen(start, tableSize - offset));
}

} // namespace

bool pe_readProgram(const std::vector<uint8_t>& file, exe_programt* program, std::string* error) {
    *program = exe_programt{};
    if (!inside(file, 0, 0x40) || file[0] != 'M' || file[1] != 'Z') {
        *error = "not a PE file";
        return false;
    }
    const uint64_t pe = get(file, 0x3C, 4);
    if (!inside(file, pe, 4 + fileHeaderSize) || std::memcmp(file.data() + pe, "PE\0\0", 4) != 0) {
        *error = "not a PE file (no PE signature)";
        return false;
    }
    const uint64_t header = pe + 4;
    if (get(file, header, 2) != machineAmd64) {
        *error = "not an x86-64 PE file";
        return false;
    }
    const uint32_t sectionCount = get(file, header + 2, 2);
    const uint64_t symbols = get(file, header + 8, 4);
    const uint64_t symbolCount = get(file, header + 12, 4);
    const uint64_t optional = header + fileHeaderSize, optionalSize = get(file, header + 16, 2);
    // 32 bytes is the least that holds the image base, at 24 to 31.
    if (optionalSize < 32 || !inside(file, optional, optionalSize) ||
        get(file, optional, 2) != optionalMagicPe32Plus) {
        *error = "not a 64-bit (PE32+) program";
        return false;
    }
    program->linkBase = get(file, optional + 24, 4) | uint64_t{get(file, optional + 28, 4)} << 32;

    if (!symbols || !symbolCount) {
        *error = "no symbol table (the program is stripped)";
        return false;
    }
    // The string table has no offset of its own in the header; it starts where the last symbol
    // record ends: 100 symbols take 1,800 bytes.
    const uint64_t strings = symbols + symbolCount * symbolSize;
    // The order matters: the size may be read only once its four bytes are known to be in the
    // file, and it counts those four itself, so less than 4 is refused.
    if (!inside(file, symbols, symbolCount * symbolSize) || !inside(file, strings, 4) ||
        get(file, strings, 4) < 4 || !inside(file, strings, get(file, strings, 4))) {
        *error = "symbol table or its string table outside the file";
        return false;
    }
    const uint64_t stringsSize = get(file, strings, 4);

    const uint64_t table = optional + optionalSize;
    if (!inside(file, table, uint64_t{sectionCount} * sectionHeaderSize)) {
        *error = "section table outside the file";
        return false;
    }
    std::vector<sectiont> sections(sectionCount);
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = table + uint64_t{i} * sectionHeaderSize;
        sectiont& s = sections[i];
        const char* raw = reinterpret_cast<const char*>(file.data() + at);
        // A name of exactly eight bytes has no closing zero.
        s.name.assign(raw, strnlen(raw, 8));
        if (s.name.size() > 1 && s.name[0] == '/')
            s.name = stringAt(file, strings, stringsSize, std::strtoull(s.name.c_str() + 1, nullptr, 10));
        s.virtualSize = get(file, at + 8, 4);
        s.virtualAddress = get(file, at + 12, 4);
        s.rawSize = get(file, at + 16, 4);
        s.rawOffset = get(file, at + 20, 4);
        s.flags = get(file, at + 36, 4);
        if (s.name == DBG_SECTION_NAME) {
            // The raw size is padded to the file alignment and the virtual size may run past the
            // stored bytes, so the smaller one is used: 0x1234 and 0x1400 give 0x1234.
            const uint32_t size = std::min(s.virtualSize, s.rawSize);
            if (!size || !inside(file, s.rawOffset, size)) {
                *error = "the symbol-table block's section has no bytes in the file";
                return false;
            }
            program->hasBlock = true;
            program->blockOffset = s.rawOffset;
            program->blockSize = size;
        }
    }

    std::vector<bool> used(sections.size(), false);
    uint64_t end = 0;
    for (uint64_t i = 0; i < symbolCount; ++i) {
        const uint64_t at = symbols + i * symbolSize;
        const uint32_t value = get(file, at + 8, 4);
        const uint32_t section = get(file, at + 12, 2); // 1-based; 0 and the special values fail below
        const uint32_t type = get(file, at + 14, 2);
        const uint8_t storage = file[at + 16];
        // With one auxiliary record, symbol 10 moves i to 11 and the loop goes on at 12; record 11
        // read as a symbol would give nonsense.
        i += file[at + 17]; // auxiliary records follow their symbol
        if ((type & 0x30) != typeFunction || (storage != classExternal && storage != classStatic) ||
            section == 0 || section > sections.size())
            continue;
        const sectiont& home = sections[section - 1];
        if (!(home.flags & (sectionCode | sectionExecute)) || value >= home.virtualSize) continue;
        std::string name;
        // Four zero bytes mean the name is too long for the field and the next four hold its
        // offset in the string table.
        if (get(file, at, 4) == 0) {
            name = stringAt(file, strings, stringsSize, get(file, at + 4, 4));
        } else {
            const char* raw = reinterpret_cast<const char*>(file.data() + at);
            name.assign(raw, strnlen(raw, 8));
        }
        // Section addresses already count from the image base, so linkBase is not subtracted here.
        const uint64_t address = uint64_t{home.virtualAddress} + value;
        if (name.empty() || address > 0xFFFFFFFFu) continue;
        program->routines.push_back({static_cast<uint32_t>(address), exe_displayName(name.c_str())});
        used[section - 1] = true;
    }
    exe_sortRoutines(program);
    for (size_t i = 0; i < sections.size(); ++i)
        if (used[i]) {
            program->segments.push_back({sections[i].virtualAddress, sections[i].virtualSize});
            program->segmentOffsets.push_back(sections[i].rawOffset);
            end = std::max<uint64_t>(end, uint64_t{sections[i].virtualAddress} + sections[i].virtualSize);
        }
    program->end = static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFu));
    return true;
}
