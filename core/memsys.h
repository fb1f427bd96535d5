// The memory pool: one fixed block taken at start-up and handed out by moving a pointer forward,
// plus the 4 MiB temporary area that every file load and the image resampler overwrite.
//
// Blocks are zero-filled, rounded up to 16 bytes and live until mem_free at shut-down; only the
// most recent block can be given back (mem_freeLast, once). An exhausted pool is fatal
// ("heap overflow!"), so pool results are never null. Main thread only.
//
// Bringing a file into the pool: size = file->loadFileToTemp(name); p = mem->malloc(size);
// mem->copyFromTemp(p, size).
#pragma once

#define TEMP_SIZE 4194304
// The player's pool: no file of a show can be larger.
#define MEM_SHOW_POOL_SIZE 60000000

struct mem_interfacet {
    // Takes heapSize bytes for the pool and TEMP_SIZE for temparea, both zeroed; fatal on failure.
    void (*init)(int heapSize);
    // Releases both blocks (failures are reported, not fatal); the state keeps its values.
    void (*free)();
    // Hands out size rounded up to 16 bytes, zero-filled; size 0 returns the current position.
    void* (*malloc)(int size);
    // Gives back and zeroes the most recent block; call once per malloc, while it is still the last.
    void (*freeLast)();
    // Saves the current position unless one is saved already (points do not nest).
    void (*setFreePoint)();
    // Rewinds to the saved point and clears it; the bytes are neither zeroed nor counted free again.
    void (*freeMemFromPoint)();
    // Copies count bytes from the start of temparea to destination; returns count.
    int (*copyFromTemp)(void* destination, int count);
    // The temporary area (TEMP_SIZE bytes); valid until the next writer.
    unsigned char* temparea;
};

mem_interfacet* mem_getInterface();

// For the tools that reload data in place (not part of the table): gives back every block handed
// out since mark, an earlier malloc(0) result, zeroed and counted free again. A mark outside the
// blocks handed out is ignored.
void mem_releaseTo(void* mark);
// Not part of the table: the bytes the pool can still hand out, so that a caller can refuse a
// large block by name before malloc's "heap overflow!".
int mem_available();
