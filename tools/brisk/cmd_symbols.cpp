// brisk symbols EXE [--lookup HEXADDRESS]: the routine table embedded in a program, or the routine
// at an address (addresses as the program was linked, like nm shows them).
#include "crash/dbg_embed.h"
#include "crash/symbols.h"
#include "tools/brisk/command.h"
#include "tools/dbgembed/program.h"

#include <cstdio>
#include <cstring>

namespace {

// Callback for dbg_listRoutines, which run hands a null context, so the last parameter is unused.
// The name comes in four pieces that print back to back.
void printRoutine(const dbg_routinet* r, uint32_t size, void*) {
    std::printf("%08llx %8u %s%s%s%s\n", static_cast<unsigned long long>(r->start), size, r->className,
                r->separator, r->tilde, r->member);
}

int run(const brisk_args& arguments) {
    // A copy, because brisk_takeOption erases what it takes and the command receives its arguments
    // as const.
    brisk_args args = arguments;
    const std::string lookup = brisk_takeOption(args, "--lookup");
    if (args.size() != 1) throw brisk_usage_error{"expected one executable"};
    uint64_t address = 0;
    if (!lookup.empty() && !brisk_parseHex(lookup, &address))
        throw brisk_usage_error{"--lookup needs a hexadecimal address"};
    const std::string path = args[0];

    std::vector<uint8_t> file;
    if (!exe_loadFile(path, &file)) {
        std::fprintf(stderr, "brisk symbols: cannot read %s\n", path.c_str());
        return 1;
    }
    exe_programt program;
    std::string error;
    if (!exe_readProgram(file, &program, &error)) {
        std::fprintf(stderr, "brisk symbols: %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    // Stays 0 when there is no block, when the block is shorter than its header or when the magic
    // differs, so the one test below covers all three cases.
    uint32_t used = 0;
    // The header starts with 8 magic bytes, then the table's length in 4 bytes at offset 8. The
    // size check comes first so that both are read from inside the block.
    if (program.hasBlock && program.blockSize >= DBG_HEADER_SIZE &&
        std::memcmp(file.data() + program.blockOffset, DBG_MAGIC, 8) == 0)
        std::memcpy(&used, file.data() + program.blockOffset + 8, 4);
    // Testing for 0 first matters: a block smaller than the header leaves used at 0, and the
    // unsigned subtraction, which would wrap, is then not reached.
    if (!used || used > program.blockSize - DBG_HEADER_SIZE) {
        std::fprintf(stderr, "brisk symbols: %s: no symbol table embedded\n", path.c_str());
        return 1;
    }
    // The table is handed over as a pointer into file, with the link base as its base, so
    // addresses below are those of the linked program.
    if (!dbg_useTable(file.data() + program.blockOffset + DBG_HEADER_SIZE, used, program.linkBase)) {
        std::fprintf(stderr, "brisk symbols: %s: the embedded symbol table is damaged\n", path.c_str());
        return 1;
    }

    if (!lookup.empty()) {
        dbg_routinet r;
        if (!dbg_findRoutine(static_cast<uintptr_t>(address), &r)) {
            std::fprintf(stderr, "brisk symbols: %s: no routine at %llx\n", path.c_str(),
                         static_cast<unsigned long long>(address));
            return 1;
        }
        std::printf("%s%s%s%s", r.className, r.separator, r.tilde, r.member);
        // The offset is hexadecimal too: looking up 401010 in a routine that starts at 401000
        // prints its name and "+10". An exact start prints the name alone.
        if (address != r.start) std::printf("+%llx", static_cast<unsigned long long>(address - r.start));
        std::printf("\n");
        return 0;
    }
    std::printf("build %d\n", dbg_tableBuild());
    uintptr_t start;
    uint32_t length;
    // The segment count is not known beforehand; the loop ends at the first index dbg_segment
    // refuses.
    for (int i = 0; dbg_segment(i, &start, &length); ++i)
        std::printf("segment %08llx %u\n", static_cast<unsigned long long>(start), length);
    const int count = dbg_listRoutines(printRoutine, nullptr);
    std::printf("%d routines, %u bytes\n", count, used);
    return 0;
}

} // namespace

BRISK_COMMAND("symbols", "EXE [--lookup HEXADDRESS]",
              "list the routine table embedded in a program, or name the routine at an address", run);
