// The embedded symbol table: the reserved block, its checks and the routine lookups.
#include "crash/symbols.h"

#include "crash/dbg_embed.h"
#include "platform/selfexe.h"

#include <cstring>
#include <initializer_list>

// Filled after the link by the build step (brisk_embed_symbols); until then its size field is 0.
// Read-only data of its own section, so that the step finds it by name and can fill it in place.
extern "C" __attribute__((section(DBG_SECTION_NAME), used, aligned(16)))
const unsigned char brisk_dbg_table[DBG_RESERVED_SIZE] = {DBG_MAGIC_BYTES};

namespace {

struct tablet {
    int build;
    uintptr_t base;          // real address of routine 0
    const uint8_t* sizes;    // variable-length sizes …
    const uint8_t* sizesEnd; // … up to the class list
    const char* classes;
    const char* classesEnd;
    const char* names;
    const char* namesEnd;
    const uint8_t* segments; // start, length pairs
    uint32_t segmentCount;
    uintptr_t imageBase;
};

tablet table; // build 0: no table

uint32_t read32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The index-th string of [list, end), or null when the list is shorter.
const char* nameAt(const char* list, const char* end, uint32_t index) {
    const char* p = list;
    for (;;) {
        if (p >= end) return nullptr;
        if (index == 0) return p;
        const void* zero = std::memchr(p, 0, static_cast<size_t>(end - p));
        if (!zero) return nullptr;
        p = static_cast<const char*>(zero) + 1;
        --index;
    }
}

// One variable-length number at *p (7 bits a byte, most significant first); false when the list
// ends inside it or it does not fit in 32 bits.
bool readSize(const uint8_t** p, const uint8_t* end, uint32_t* value) {
    uint64_t v = 0;
    for (int n = 0; n < 5; ++n) {
        if (*p >= end) return false;
        const uint8_t byte = *(*p)++;
        v = (v << 7) | (byte & 0x7F);
        if (!(byte & 0x80)) {
            if (v > 0xFFFFFFFFu) return false;
            *value = static_cast<uint32_t>(v);
            return true;
        }
    }
    return false;
}

// The last component of a class name without template arguments ("ns::List<int>" → "List").
void classShortName(const char* className, char* out, size_t room) {
    const char* start = className;
    int depth = 0;
    for (const char* p = className; *p; ++p) {
        if (*p == '<' || *p == '(')
            ++depth;
        else if ((*p == '>' || *p == ')') && depth)
            --depth;
        else if (!depth && p[0] == ':' && p[1] == ':')
            start = p + 2;
    }
    size_t n = 0;
    for (const char* p = start; *p && *p != '<' && n + 1 < room; ++p) out[n++] = *p;
    out[n] = 0;
}

void copyText(char* out, size_t room, const char* text) {
    size_t n = 0;
    while (text[n] && n + 1 < room) {
        out[n] = text[n];
        ++n;
    }
    out[n] = 0;
}

// Display parts of routine-name entry index.
bool describe(uint32_t index, dbg_routinet* r) {
    const char* entry = nameAt(table.names, table.namesEnd, index);
    if (!entry) return false;
    r->className = r->separator = r->tilde = "";
    const uint8_t first = static_cast<uint8_t>(entry[0]);
    if (first >= 0x20 || first == 0) {
        copyText(r->member, sizeof(r->member), entry);
        return true;
    }
    const uint8_t second = static_cast<uint8_t>(entry[1]);
    if (!second) return false; // damaged: the entry ends inside the class index
    const uint32_t classIndex = (first - 1u) * 128u + (second - 1u);
    const char* className = nameAt(table.classes, table.classesEnd, classIndex);
    if (!className) return false;
    r->className = className;
    r->separator = "::";
    const uint8_t kind = static_cast<uint8_t>(entry[2]);
    if (kind == 1 || kind == 2) {
        if (kind == 2) r->tilde = "~";
        classShortName(className, r->member, sizeof(r->member));
    } else if (kind < 0x20) {
        copyText(r->member, sizeof(r->member), "(special)");
    } else {
        copyText(r->member, sizeof(r->member), entry + 2);
    }
    return true;
}

// Routine containing address: its index and the bytes from its start.
bool locate(uintptr_t address, uint32_t* index, uint32_t* into) {
    if (!table.build || address < table.base) return false;
    int64_t offset = static_cast<int64_t>(address - table.base);
    int64_t i = -1;
    const uint8_t* p = table.sizes;
    uint32_t size = 0;
    do {
        if (!readSize(&p, table.sizesEnd, &size)) return false;
        offset -= size;
        ++i;
    } while (offset >= 0);
    *index = static_cast<uint32_t>(i);
    *into = static_cast<uint32_t>(offset + size);
    return true;
}

} // namespace

int dbg_useTable(const uint8_t* block, size_t size, uintptr_t imageBase) {
    table = tablet{};
    if (!block || size < 24) return 0;
    const uint32_t build = read32(block);
    const uint64_t classPos = 20ull + read32(block + 4);
    const uint64_t classLen = read32(block + 8);
    const uint64_t nameLen = read32(block + 12);
    const uint64_t segments = read32(block + 16);
    const uint64_t segmentsAt = classPos + classLen + nameLen;
    if (!build || classPos < 24 || segmentsAt + 8 * segments > size) return 0;
    if (classLen && block[classPos + classLen - 1]) return 0;
    if (!nameLen || block[classPos + classLen + nameLen - 1]) return 0;
    table.build = static_cast<int>(build);
    table.imageBase = imageBase;
    table.base = imageBase + read32(block + 20);
    table.sizes = block + 24;
    table.sizesEnd = block + classPos;
    table.classes = reinterpret_cast<const char*>(block + classPos);
    table.classesEnd = table.classes + classLen;
    table.names = table.classesEnd;
    table.namesEnd = table.names + nameLen;
    table.segments = block + segmentsAt;
    table.segmentCount = static_cast<uint32_t>(segments);
    return 1;
}

void InitDBG() {
    // A volatile read keeps the compiler from folding the header of the (still empty) block.
    const volatile unsigned char* reserved = brisk_dbg_table;
    unsigned char header[DBG_HEADER_SIZE];
    for (int i = 0; i < DBG_HEADER_SIZE; ++i) header[i] = reserved[i];
    const uint32_t used = read32(header + 8);
    if (std::memcmp(header, DBG_MAGIC, 8) != 0 || used > DBG_RESERVED_SIZE - DBG_HEADER_SIZE) {
        table = tablet{};
        return;
    }
    dbg_useTable(const_cast<const uint8_t*>(reserved + DBG_HEADER_SIZE), used, platform_selfImageBase());
}

const char* GetNameFromHeap(const char* list, int index) {
    while (index-- > 0) list += std::strlen(list) + 1;
    return list;
}

int GetRoutineByAddr(uintptr_t address, char* text) {
    text[0] = 0;
    uint32_t index, into;
    dbg_routinet r;
    if (!locate(address, &index, &into) || into != 0 || !describe(index, &r)) return 0;
    size_t n = 0;
    for (const char* part : {r.className, r.separator, r.tilde, static_cast<const char*>(r.member)})
        for (; *part && n + 1 < DBG_NAME_SIZE; ++part) text[n++] = *part;
    text[n] = 0;
    return 1;
}

int dbg_findRoutine(uintptr_t address, dbg_routinet* routine) {
    uint32_t index, into;
    if (!locate(address, &index, &into) || !describe(index, routine)) return 0;
    routine->start = address - into;
    return 1;
}

int dbg_inSegment(uintptr_t address) {
    for (uint32_t i = 0; i < table.segmentCount; ++i) {
        const uintptr_t start = table.imageBase + read32(table.segments + 8 * i);
        if (address >= start && address - start < read32(table.segments + 8 * i + 4)) return 1;
    }
    return 0;
}

int dbg_tableBuild() {
    return table.build;
}

int dbg_listRoutines(void (*visit)(const dbg_routinet* routine, uint32_t size, void* context),
                     void* context) {
    if (!table.build) return 0;
    const uint8_t* p = table.sizes;
    uintptr_t start = table.base;
    uint32_t size;
    int count = 0;
    while (readSize(&p, table.sizesEnd, &size)) {
        dbg_routinet r;
        if (!describe(static_cast<uint32_t>(count), &r)) break;
        r.start = start;
        visit(&r, size, context);
        start += size;
        ++count;
    }
    return count;
}

int dbg_segment(int i, uintptr_t* start, uint32_t* length) {
    if (i < 0 || static_cast<uint32_t>(i) >= table.segmentCount) return 0;
    *start = table.imageBase + read32(table.segments + 8 * i);
    *length = read32(table.segments + 8 * i + 4);
    return 1;
}
