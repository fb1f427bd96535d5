// The OS heap: a private, fixed-size arena with zero-filled blocks and individual frees. It never
// grows; it serves the JPEG decoder's working memory. Main thread only.
#pragma once

#include <cstddef>

struct malloc_interfacet {
    // Creates the arena of heapSize bytes; a failure is reported and leaves no heap.
    void (*initSystem)(int heapSize);
    // Destroys the arena; every block is gone. Harmless when no heap exists.
    void (*freeSystem)();
    // A zero-filled block of size bytes, 16-byte aligned; null (reported) when it does not fit.
    void* (*malloc)(int size);
    // Gives a block back; null is ignored, a pointer the heap never handed out is reported.
    void (*free)(void* block);
};

const malloc_interfacet* malloc_getInterface();

void malloc_initSystem(int heapSize);
void malloc_freeSystem();
void* malloc_malloc(int size);
void malloc_free(void* block);
