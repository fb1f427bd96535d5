#include "core/malloc.h"

#include "core/error.h"

#include <cstdint>
#include <cstring>
#include <new>

// The arena is a sequence of blocks, each a 16-byte header followed by its payload:
// header.size = payload bytes (multiple of 16), header.used = 1 while handed out.
// Free neighbours are merged during the first-fit walk, so the walk stays short.
namespace {
struct Header {
    uint64_t size;
    uint64_t used;
};
static_assert(sizeof(Header) == 16);

unsigned char* arena;
size_t arenaSize;

Header* headerAt(size_t offset) {
    return reinterpret_cast<Header*>(arena + offset);
}
} // namespace

static const malloc_interfacet malloc_Interface = {malloc_initSystem, malloc_freeSystem, malloc_malloc,
                                                   malloc_free};

const malloc_interfacet* malloc_getInterface() {
    return &malloc_Interface;
}

void malloc_initSystem(int heapSize) {
    size_t size = heapSize > 0 ? static_cast<size_t>(heapSize) & ~size_t{15} : 0;
    // C++'s aligned allocation, which every C library offers (Windows' has no aligned_alloc).
    arena = size >= 2 * sizeof(Header)
                ? static_cast<unsigned char*>(::operator new (size, std::align_val_t{16}, std::nothrow))
                : nullptr;
    if (!arena) {
        error_fail("(int)(heap = HeapCreate(0,heapSize,heapSize)) (file malloc(%d)) returned 0x%x\n",
                   __LINE__, 0);
        return;
    }
    arenaSize = size;
    *headerAt(0) = {size - sizeof(Header), 0};
}

void malloc_freeSystem() {
    ::operator delete (arena, std::align_val_t{16});
    arena = nullptr;
    arenaSize = 0;
}

void* malloc_malloc(int size) {
    uint64_t want = size < 0 ? UINT64_MAX : (static_cast<uint64_t>(size) + 15) & ~uint64_t{15};
    for (size_t offset = 0; arena && offset < arenaSize;) {
        Header* block = headerAt(offset);
        size_t next = offset + sizeof(Header) + block->size;
        if (block->used) {
            offset = next;
            continue;
        }
        while (next < arenaSize && !headerAt(next)->used) {
            block->size += sizeof(Header) + headerAt(next)->size;
            next = offset + sizeof(Header) + block->size;
        }
        if (block->size >= want) {
            // Split when the rest can hold a header and a payload of its own.
            if (block->size - want >= 2 * sizeof(Header)) {
                *headerAt(offset + sizeof(Header) + want) = {block->size - want - sizeof(Header), 0};
                block->size = want;
            }
            block->used = 1;
            void* payload = arena + offset + sizeof(Header);
            std::memset(payload, 0, block->size);
            return payload;
        }
        offset = next;
    }
    error_fail("(int)(mem = (LPVOID)HeapAlloc(heap,HEAP_ZERO_MEMORY,size)) (file malloc(%d)) returned 0x%x\n",
               __LINE__, 0);
    return nullptr;
}

void malloc_free(void* pointer) {
    if (!pointer) return;
    // Only a payload address found by walking the arena is accepted, so a stray pointer corrupts nothing.
    unsigned char* target = static_cast<unsigned char*>(pointer);
    for (size_t offset = 0; arena && offset < arenaSize; offset += sizeof(Header) + headerAt(offset)->size) {
        if (arena + offset + sizeof(Header) == target && headerAt(offset)->used) {
            headerAt(offset)->used = 0;
            return;
        }
    }
    error_fail("(int)HeapFree(heap,0,(LPVOID)handle) (file malloc(%d)) returned 0x%x\n", __LINE__, 0);
}
