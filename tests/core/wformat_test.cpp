/*
 * Compares the text wformatf produces for its conversions, flags and widths with the expected
 * text, and checks how it cuts at the buffer's end.
 */
#include "core/wformat.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected texts must stay under 512 characters, or the result is cut.
template <typename... Args> std::string fmt(const char* format, Args... args) {
    char buffer[512];
    wformatf(buffer, sizeof buffer, format, args...);
    return buffer;
}

TEST(WFormat, Conversions) {
    EXPECT_EQ(fmt("line %d", 42), "line 42");
    EXPECT_EQ(fmt("%d", -7), "-7");
    EXPECT_EQ(fmt("%d", INT32_MIN), "-2147483648");
    EXPECT_EQ(fmt("0x%x", 0xDEADBEEFu), "0xdeadbeef");
    EXPECT_EQ(fmt("%X", 255), "FF");
    EXPECT_EQ(fmt("%08x", 0x1234), "00001234");
    EXPECT_EQ(fmt("%5d|", 42), "   42|");
    EXPECT_EQ(fmt("%-5d|", 42), "42   |");
    EXPECT_EQ(fmt("%05d", -42), "-0042");
    EXPECT_EQ(fmt("%lx %ld %lu", 10, 10, 10u), "a 10 10");
    EXPECT_EQ(fmt("%s and %s", "one", "two"), "one and two");
    EXPECT_EQ(fmt("[%8s]", "abc"), "[     abc]");
    EXPECT_EQ(fmt("[%-4s]", "ab"), "[ab  ]");
    EXPECT_EQ(fmt("%c%c", 'o', 'k'), "ok");
    EXPECT_EQ(fmt("100%%"), "100%");
    EXPECT_EQ(fmt("%s", static_cast<const char*>(nullptr)), "(null)");
    // An unknown conversion and a lone percent sign are copied unchanged.
    EXPECT_EQ(fmt("%q and %"), "%q and %");
}

TEST(WFormat, CutsAtTheBuffer) {
    char buffer[8];
    // Returns the 7 characters kept, not the 12 that snprintf would report; the eighth byte holds
    // the terminator.
    EXPECT_EQ(wformatf(buffer, sizeof buffer, "%s", "abcdefghijkl"), 7);
    EXPECT_STREQ(buffer, "abcdefg");
}

} // namespace
