/*
 * Tests the heap behind malloc_malloc and malloc_free, which the fixture sets up with 64 KiB
 * before each test and releases after it. The tests compare returned pointers to see reuse and
 * merging, and capture standard error to see what is reported.
 */
#include "core/malloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

struct OsHeap : ::testing::Test {
    void SetUp() override { malloc_initSystem(64 * 1024); }
    void TearDown() override { malloc_freeSystem(); }
};

TEST_F(OsHeap, BlocksAreZeroFilledAlignedAndReusedAfterFree) {
    auto* a = static_cast<unsigned char*>(malloc_malloc(100));
    auto* b = static_cast<unsigned char*>(malloc_malloc(100));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    EXPECT_GE(b, a + 100);
    // Dirties the block, so the zero check on c shows that recycled memory is cleared too.
    std::memset(a, 0xFF, 100);
    malloc_free(a);
    auto* c = static_cast<unsigned char*>(malloc_malloc(64));
    EXPECT_EQ(c, a);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(c[i], 0);
}

TEST_F(OsHeap, FixedSizeNeverGrowsAndCoalescesFreedNeighbours) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(malloc_malloc(64 * 1024), nullptr); // header space makes the whole arena too small
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("unexpected error!"), std::string::npos);

    void* blocks[4];
    // Four blocks of 15000 take 60000 of the 65536 bytes, so the 60000-byte request below fits
    // only where they were.
    for (auto& block : blocks) ASSERT_NE(block = malloc_malloc(15000), nullptr);
    for (auto* block : blocks) malloc_free(block);
    // Four freed neighbours merge back into one block large enough for nearly the whole arena.
    EXPECT_NE(malloc_malloc(60000), nullptr);
}

TEST_F(OsHeap, StrayPointersAreReportedAndIgnored) {
    int local = 0;
    ::testing::internal::CaptureStderr();
    malloc_free(&local);
    malloc_free(nullptr);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("HeapFree"), std::string::npos);
    EXPECT_EQ(err.find("HeapFree"), err.rfind("HeapFree")); // null is silently ignored
}

} // namespace
