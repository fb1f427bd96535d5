// The loaded modules on Linux: the dynamic loader's own list of loaded objects, the one that
// dl_iterate_phdr walks, read without the loader's lock through crashos_readMemory, and the nearest
// exported function from each module's ELF dynamic symbol table.
#include "platform/crash_os.h"
#include "platform/selfexe.h"

#include <cstring>
#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <unistd.h>

// What the export lookup keeps in crashos_modulet::system: the load bias (run-time address minus
// address in the file), the dynamic section (0 when none), the program headers in memory and their count.
enum { BIAS, DYNAMIC, PHDR, PHNUM };

// One list shared by all callers: crashos_modules refills it from the start and hands out a
// pointer to it, so a later call overwrites what an earlier one returned.
static crashos_modulet moduleList[CRASHOS_MODULES_MAX];

// Keeps what follows the last slash, so "/usr/lib/libm.so.6" becomes "libm.so.6". A longer name is
// cut to leave room for the closing NUL.
static void setName(crashos_modulet* module, const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    size_t length = std::strlen(name);
    if (length >= CRASHOS_MODULE_NAME_SIZE) length = CRASHOS_MODULE_NAME_SIZE - 1;
    std::memcpy(module->name, name, length);
    module->name[length] = 0;
}

// Needs system[PHDR], system[PHNUM] and system[BIAS] filled in beforehand. Each header is copied
// out through crashos_readMemory, so an unreadable table ends the loop and the segments found so
// far are still returned.
int crashos_moduleSegments(const crashos_modulet* module, crashos_regiont* segments, int max) {
    int count = 0;
    for (int i = 0; i < static_cast<int>(module->system[PHNUM]) && i < CRASHOS_SEGMENTS_MAX && count < max;
         i++) {
        Elf64_Phdr header;
        if (!crashos_readMemory(&header, module->system[PHDR] + i * sizeof header, sizeof header)) break;
        if (header.p_type != PT_LOAD) continue;
        crashos_regiont& segment = segments[count++];
        // Mapping works in whole pages, so the start is rounded down: p_vaddr 0x3d10 with a bias
        // of 0x7f0000000000 gives 0x7f0000003000. The end stays at the exact last byte plus one.
        segment.start = (header.p_vaddr & ~static_cast<uintptr_t>(4095)) + module->system[BIAS];
        segment.end = header.p_vaddr + header.p_memsz + module->system[BIAS];
        segment.protection = (header.p_flags & PF_R ? CRASHOS_READ : 0) |
                             (header.p_flags & PF_W ? CRASHOS_WRITE : 0) |
                             (header.p_flags & PF_X ? CRASHOS_EXEC : 0);
    }
    return count;
}

// Extent of the loaded segments described by the program headers at phdr.
static int measure(crashos_modulet* module, uintptr_t phdr, int count) {
    // Both values must be stored before crashos_moduleSegments runs, since it takes them from the
    // module; crashos_findExport's callers keep them too.
    module->system[PHDR] = phdr;
    module->system[PHNUM] = static_cast<uintptr_t>(count);
    crashos_regiont segments[CRASHOS_SEGMENTS_MAX];
    int n = crashos_moduleSegments(module, segments, CRASHOS_SEGMENTS_MAX);
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < n; i++) {
        if (segments[i].start < low) low = segments[i].start;
        if (segments[i].end > high) high = segments[i].end;
    }
    // With no loadable segment found, low is still UINTPTR_MAX and high still 0, so the module is
    // refused here and its base and size stay unset.
    if (high <= low) return 0;
    module->base = low;
    module->size = high - low;
    return 1;
}

// For objects after the first, the load bias is taken as the address of the ELF header, which
// holds when the file is linked from address 0. The magic and the 64-bit class are checked before
// e_phoff is used.
static int measureFromHeader(crashos_modulet* module) {
    Elf64_Ehdr header;
    if (!crashos_readMemory(&header, module->system[BIAS], sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64)
        return 0;
    return measure(module, module->system[BIAS] + header.e_phoff, header.e_phnum);
}

// Follows the loader's linked list, filling one slot of moduleList per entry and keeping it only
// if it could be measured and named. Returns the number kept.
int crashos_modules(const crashos_modulet** modules) {
    *modules = moduleList;
    int count = 0;
    uintptr_t entry = reinterpret_cast<uintptr_t>(_r_debug.r_map);
    // The limit on visited entries ends the walk even if the list has been corrupted into a loop
    // of entries that are rejected, for which count would not grow.
    for (int visited = 0; entry && count < CRASHOS_MODULES_MAX && visited < 4 * CRASHOS_MODULES_MAX;
         visited++) {
        link_map map;
        if (!crashos_readMemory(&map, entry, sizeof map)) break;
        entry = reinterpret_cast<uintptr_t>(map.l_next);
        // A rejected entry leaves count alone, so its slot is used again; the memset keeps its old
        // values out of the next module.
        crashos_modulet* module = &moduleList[count];
        std::memset(module, 0, sizeof *module);
        module->system[BIAS] = map.l_addr;
        module->system[DYNAMIC] = reinterpret_cast<uintptr_t>(map.l_ld);
        char path[256] = "";
        if (map.l_name) crashos_readText(path, sizeof path, reinterpret_cast<uintptr_t>(map.l_name));
        int measured;
        if (visited == 0) {
            // The program itself: unnamed in the loader's list, its headers known from the auxiliary vector.
            char self[256];
            // readlink adds no NUL, hence the byte held back and the explicit terminator. A
            // failure returns -1 and yields an empty string.
            ssize_t n = readlink(platform_selfExecutablePath(), self, sizeof self - 1);
            self[n > 0 ? n : 0] = 0;
            // Without /proc: the name the program was started by.
            if (n <= 0 && getauxval(AT_EXECFN))
                crashos_readText(self, sizeof self, static_cast<uintptr_t>(getauxval(AT_EXECFN)));
            setName(module, self);
            measured = measure(module, getauxval(AT_PHDR), static_cast<int>(getauxval(AT_PHNUM)));
        } else {
            setName(module, path);
            measured = measureFromHeader(module);
        }
        // Objects without a file name are dropped too.
        if (measured && module->name[0]) count++;
    }
    return count;
}

// The loader rewrites most dynamic entries into run-time addresses; read-only sections (the vDSO)
// keep file addresses. A value below the module's base is still a file address.
static uintptr_t runtimeAddress(const crashos_modulet* module, uintptr_t value) {
    return value < module->base ? value + module->system[BIAS] : value;
}

// Run-time addresses of the tables, apart from stringSize, which is in bytes. Zero means that the
// entry was absent.
struct dynamicst {
    uintptr_t symbols, strings, stringSize, hash, gnuHash;
};

// The module must have been measured first, because runtimeAddress compares against its base.
// Succeeds only with a symbol table, a string table and at least one hash table, the least that
// the export lookup can work with.
static int readDynamic(const crashos_modulet* module, dynamicst* d) {
    std::memset(d, 0, sizeof *d);
    if (!module->system[DYNAMIC]) return 0;
    // The bound stops the scan when no DT_NULL turns up in readable memory.
    for (int i = 0; i < 512; i++) {
        Elf64_Dyn entry;
        if (!crashos_readMemory(&entry, module->system[DYNAMIC] + i * sizeof entry, sizeof entry)) return 0;
        if (entry.d_tag == DT_NULL) break;
        switch (entry.d_tag) {
        case DT_SYMTAB:
            d->symbols = runtimeAddress(module, entry.d_un.d_ptr);
            break;
        case DT_STRTAB:
            d->strings = runtimeAddress(module, entry.d_un.d_ptr);
            break;
        case DT_STRSZ:
            d->stringSize = entry.d_un.d_val;
            break;
        case DT_HASH:
            d->hash = runtimeAddress(module, entry.d_un.d_ptr);
            break;
        case DT_GNU_HASH:
            d->gnuHash = runtimeAddress(module, entry.d_un.d_ptr);
            break;
        }
    }
    return d->symbols && d->strings && (d->hash || d->gnuHash);
}

// Number of entries in the dynamic symbol table, from either hash table.
static uint32_t symbolCount(const dynamicst* d) {
    uint32_t header[4];
    // The second word of a DT_HASH table is its chain count, which equals the number of symbols,
    // so 8 bytes are enough.
    if (d->hash) return crashos_readMemory(header, d->hash, 8) ? header[1] : 0;
    if (!crashos_readMemory(header, d->gnuHash, sizeof header)) return 0;
    uint32_t buckets = header[0], offset = header[1], bloomWords = header[2];
    // The GNU table stores no total. Its buckets follow a 16-byte header and the 8-byte bloom
    // words; each bucket holds the first symbol index of its chain, so the largest one starts the
    // last chain.
    uintptr_t bucketTable = d->gnuHash + 16 + static_cast<uintptr_t>(bloomWords) * 8;
    uint32_t last = 0;
    for (uint32_t i = 0; i < buckets && i < (1u << 20); i++) {
        uint32_t bucket;
        if (!crashos_readMemory(&bucket, bucketTable + 4 * i, 4)) return 0;
        if (bucket > last) last = bucket;
    }
    // No bucket is in use, so the only symbols are the unhashed ones below offset.
    if (last < offset) return offset;
    uintptr_t chains = bucketTable + 4 * static_cast<uintptr_t>(buckets);
    // The chain array begins at symbol number offset. With offset 5 and a largest bucket of 40,
    // reading starts at chain entry 35; if the entries for 40 and 41 are even and that for 42 is
    // odd, the count is 43.
    for (uint32_t i = last; i < last + (1u << 20); i++) {
        uint32_t hash;
        if (!crashos_readMemory(&hash, chains + 4 * static_cast<uintptr_t>(i - offset), 4)) return 0;
        if (hash & 1) return i + 1; // the low bit ends a chain
    }
    return 0;
}

// Scans the whole table linearly, as symbols are not sorted by address, and keeps the closest
// function starting at or below address. Symbol sizes are not consulted. The offset handed back is
// relative to the module's base, not to its load bias.
int crashos_findExport(const crashos_modulet* module, uintptr_t address, char* name, size_t size,
                       uintptr_t* exportOffset) {
    dynamicst d;
    if (!readDynamic(module, &d)) return 0;
    uint32_t count = symbolCount(&d);
    if (count > (1u << 20)) count = 1u << 20;
    uintptr_t bestDistance = UINTPTR_MAX, bestValue = 0;
    uint32_t bestName = 0;
    Elf64_Sym symbols[64];
    // Reading 64 symbols at a time saves system calls: 130 symbols take batches of 64, 64 and 2.
    // An unreadable batch ends the search with the best match so far.
    for (uint32_t first = 0; first < count; first += 64) {
        uint32_t n = count - first < 64 ? count - first : 64;
        if (!crashos_readMemory(symbols, d.symbols + first * sizeof(Elf64_Sym), n * sizeof(Elf64_Sym))) break;
        for (uint32_t i = 0; i < n; i++) {
            const Elf64_Sym& symbol = symbols[i];
            int type = ELF64_ST_TYPE(symbol.st_info);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_value == 0 ||
                (type != STT_FUNC && type != STT_GNU_IFUNC))
                continue;
            uintptr_t value = symbol.st_value + module->system[BIAS];
            // The strict comparison keeps the first of several names for the same address.
            if (address >= value && address - value < bestDistance) {
                bestDistance = address - value;
                bestValue = value;
                bestName = symbol.st_name;
            }
        }
    }
    if (bestDistance == UINTPTR_MAX) return 0;
    // A name offset outside the string table is refused; without a DT_STRSZ entry there is no size
    // to test against.
    if (d.stringSize && bestName >= d.stringSize) return 0;
    if (!crashos_readText(name, size, d.strings + bestName)) return 0;
    *exportOffset = bestValue - module->base;
    return 1;
}
