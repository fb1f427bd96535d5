/*
 * Tests the pool allocator behind the mem_getInterface table, with a fresh 4096-byte pool for each
 * test. Blocks follow one another in memory, so the tests compare returned pointers to see how far
 * the pool has moved. They also check that the count of remaining bytes is separate from the
 * position: undoing the last block restores it, rewinding to a free point does not.
 */
#include "core/memsys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

mem_interfacet* mem = mem_getInterface();

struct Pool : ::testing::Test {
    void SetUp() override { mem->init(4096); }
    void TearDown() override { mem->free(); }
};

bool allZero(const void* p, int n) {
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (int i = 0; i < n; ++i)
        if (bytes[i]) return false;
    return true;
}

TEST_F(Pool, RoundsEveryBlockUpTo16Bytes) {
    struct Case {
        int size;
        int consumed;
    };
    for (Case c : {Case{1, 16}, Case{15, 16}, Case{16, 16}, Case{17, 32}, Case{0, 0}, Case{100, 112}}) {
        auto* a = static_cast<unsigned char*>(mem->malloc(c.size));
        // A request for 0 bytes takes no space and returns the current position, so b - a is what
        // the first block consumed.
        auto* b = static_cast<unsigned char*>(mem->malloc(0));
        EXPECT_EQ(b - a, c.consumed) << "size " << c.size;
    }
}

TEST_F(Pool, FreeLastRestoresAndZeroesTheBlock) {
    auto* a = static_cast<unsigned char*>(mem->malloc(40));
    std::memset(a, 0xAB, 40);
    mem->freeLast();
    auto* b = static_cast<unsigned char*>(mem->malloc(40));
    EXPECT_EQ(a, b);
    // The 40 bytes were rounded up to 48, and the padding must read as zero too.
    EXPECT_TRUE(allZero(b, 48));
    // The whole pool is still available after the undo.
    mem->freeLast();
    EXPECT_NE(mem->malloc(4096), nullptr);
}

TEST_F(Pool, FreePointsDoNotNestAndRewindWithoutZeroing) {
    mem->malloc(16);
    mem->setFreePoint();
    auto* first = static_cast<unsigned char*>(mem->malloc(32));
    mem->setFreePoint(); // ignored: the first point stays
    first[0] = 7;
    mem->malloc(32);
    mem->freeMemFromPoint();
    // Had the second setFreePoint moved the mark, this block would start at first + 32.
    auto* again = static_cast<unsigned char*>(mem->malloc(16));
    EXPECT_EQ(again, first);
    EXPECT_EQ(again[0], 7);  // rewound bytes keep their contents
    mem->freeMemFromPoint(); // no point set: nothing changes
    EXPECT_EQ(static_cast<unsigned char*>(mem->malloc(0)), again + 16);
}

TEST_F(Pool, ExactExhaustionSucceedsAndRewoundBytesStayCounted) {
    mem->setFreePoint();
    mem->malloc(1024);
    mem->freeMemFromPoint();
    // The rewind gave no bytes back to the count: 3072 remain, not 4096.
    EXPECT_NE(mem->malloc(3072), nullptr);
}

TEST_F(Pool, CopyFromTemp) {
    std::memcpy(mem->temparea, "abcdef", 6);
    char out[8] = {};
    EXPECT_EQ(mem->copyFromTemp(out, 6), 6);
    EXPECT_STREQ(out, "abcdef");
    EXPECT_EQ(mem->copyFromTemp(out, 0), 0);
}

using PoolDeathTest = Pool;

TEST_F(PoolDeathTest, OverflowIsFatal) {
    struct Case {
        int first, second;
    };
    // The second request breaks the limit: 4000 is already a multiple of 16 and leaves 96 bytes,
    // one short of 97. A negative size is fatal too.
    for (Case c : {Case{4096, 1}, Case{4000, 97}, Case{0, -16}}) {
        auto twoBlocks = [c] {
            mem->malloc(c.first);
            mem->malloc(c.second);
        };
        EXPECT_EXIT(twoBlocks(), ::testing::ExitedWithCode(255), "fatal error! heap overflow!")
            << c.first << " then " << c.second;
    }
}

} // namespace
