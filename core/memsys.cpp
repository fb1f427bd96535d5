/*
 * Serves blocks from one zeroed allocation by moving heap forward and lowering remaining by the
 * same rounded size. mem_init must come first, since remaining starts at 0. mem_freeLast and
 * mem_releaseTo move heap back, zero the bytes they reclaim and raise remaining, which keeps later
 * blocks zero-filled; mem_freeMemFromPoint moves heap alone.
 */
#include "core/memsys.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/wformat.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

static unsigned char* start;
static unsigned char* heap;
static int32_t remaining;
static int32_t lastSize;
static unsigned char* freePoint;

static void mem_init(int heapSize);
static void mem_free();
static void* mem_malloc(int size);
static void mem_freeLast();
static void mem_setFreePoint();
static void mem_freeMemFromPoint();
static int mem_copyFromTemp(void* destination, int count);

static mem_interfacet mem_Interface = {mem_init,         mem_free,         mem_malloc,
                                       mem_freeLast,     mem_setFreePoint, mem_freeMemFromPoint,
                                       mem_copyFromTemp, nullptr};

mem_interfacet* mem_getInterface() {
    return &mem_Interface;
}

// calloc gives fixed, zero-filled blocks; the kernel pays the zeroing once, page by page.
static void mem_init(int heapSize) {
    // A size of zero or less still asks for one byte, so a null result can only mean failure.
    start = heap = static_cast<unsigned char*>(std::calloc(heapSize > 0 ? heapSize : 1, 1));
    if (!start)
        error_fatal(
            "(int)(start = heap = GlobalAlloc(GMEM_FIXED,heapSize)) (file memsys(%d)) returned 0x%x\n",
            __LINE__, 0);
    mem_Interface.temparea = static_cast<unsigned char*>(std::calloc(TEMP_SIZE, 1));
    if (!mem_Interface.temparea)
        error_fatal("(int)(mem_Interface.temparea = GlobalAlloc(GMEM_FIXED,TEMP_SIZE)) (file memsys(%d)) "
                    "returned 0x%x\n",
                    __LINE__, 0);
    remaining = heapSize;
    lastSize = 0;
    freePoint = nullptr;
}

// Releasing a block the pool never took is a no-op, so a fatal error before mem_init shuts down cleanly.
static void mem_free() {
    char line[64];
    wformatf(line, sizeof line, "mem usage: %d\n", static_cast<int>(heap - start));
    if (interfaces.log) interfaces.log->addLine(line);
    std::free(mem_Interface.temparea);
    std::free(start);
    mem_Interface.temparea = nullptr;
    start = nullptr;
}

// Adding 15 and clearing the low four bits rounds up to a multiple of 16: 20 becomes 35, then 32,
// while 16 stays 16. The sum is done in 64 bits so that a size near the int limit cannot wrap.
static void* mem_malloc(int size) {
    // A negative size (from a damaged file) can never be satisfied: treat it as an overflow too.
    int64_t rounded = size < 0 ? INT64_MAX / 2 : (static_cast<int64_t>(size) + 15) & ~int64_t{15};
    if (rounded > remaining) {
        // With -1 left even a request for 0 bytes exceeds the limit, and mem_available reports 0.
        remaining = -1;
        error_fatal("heap overflow!");
    }
    remaining -= static_cast<int32_t>(rounded);
    lastSize = static_cast<int32_t>(rounded);
    unsigned char* block = heap;
    heap += rounded;
    return block;
}

static void mem_freeLast() {
    remaining += lastSize;
    heap -= lastSize;
    std::memset(heap, 0, lastSize);
}

static void mem_setFreePoint() {
    if (!freePoint) freePoint = heap;
}

static void mem_freeMemFromPoint() {
    if (freePoint) {
        heap = freePoint;
        freePoint = nullptr;
    }
}

void mem_releaseTo(void* mark) {
    auto* point = static_cast<unsigned char*>(mark);
    if (!start || point < start || point > heap) return;
    std::memset(point, 0, size_t(heap - point));
    remaining += static_cast<int32_t>(heap - point);
    heap = point;
    // The last block may be among those released; with lastSize 0 a following mem_freeLast changes
    // nothing.
    lastSize = 0;
    // A saved point above the new end would make a later rewind move heap forward over unclaimed
    // bytes.
    if (freePoint > heap) freePoint = nullptr;
}

int mem_available() {
    return remaining > 0 ? remaining : 0;
}

// count must be at most TEMP_SIZE and fit the destination; zero or less copies nothing and is
// returned as it came.
static int mem_copyFromTemp(void* destination, int count) {
    if (count > 0) std::memcpy(destination, mem_Interface.temparea, count);
    return count;
}
