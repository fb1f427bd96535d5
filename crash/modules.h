// The modules loaded in the process (the program, its shared libraries, the vDSO) and the nearest
// exported function below an address, from each module's ELF dynamic symbol table.
//
// The list comes from the dynamic loader's own list of loaded objects, the one that
// dl_iterate_phdr walks, but read without the loader's lock and through crash_readMemory, so the
// crash handler may build it even when the fault happened inside the loader. Async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#define CRASH_MODULES_MAX 512
#define CRASH_MODULE_NAME_SIZE 64
#define CRASH_SEGMENTS_MAX 64 // program headers looked at per module

struct crash_modulet {
    char name[CRASH_MODULE_NAME_SIZE]; // file name without directory
    uintptr_t base;                    // lowest mapped address (where its ELF header lies)
    uintptr_t size;                    // bytes from base to the end of the last loaded segment
    uintptr_t bias;                    // load bias: run-time address − address in the file
    uintptr_t dynamic;                 // its dynamic section, 0 when it has none
    uintptr_t phdr;                    // its program headers in memory
    int phnum;
};

// One loaded segment of a module: its pages and their PROT_* bits.
struct crash_segmentt {
    uintptr_t start, end;
    int protection;
};

// Fills the list (in the loader's order, the program first); returns the number of modules, 0
// when the loader's list cannot be read. The list lives in static storage until the next call.
int CrashGetModules(const crash_modulet** modules);

// The module's loaded segments, at most max of them, into segments; returns how many.
int crash_moduleSegments(const crash_modulet* module, crash_segmentt* segments, int max);

// The module that holds address, or null.
const crash_modulet* crash_findModule(const crash_modulet* modules, int count, uintptr_t address);

// The nearest exported function at or below address in the module: its name into name (size
// bytes) and its offset from the module's base into exportOffset; 0 when the module has no usable
// symbol table or no function below the address.
int CrashLookupExport(const crash_modulet* module, uintptr_t address, char* name, size_t size,
                      uintptr_t* exportOffset);
