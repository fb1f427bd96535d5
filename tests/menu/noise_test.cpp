/*
 * Checks menu_noise on a three-pixel row against the brightness formula worked out here from the
 * same random numbers.
 */
#include "menu/state.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(MenuNoise, ScalesTranslucentPixelsAndSkipsOpaqueOnes) {
    uint32_t source[3] = {0x80c86432, 0xff102030, 0x00ffffff};
    uint32_t copy[3] = {0, 0x11111111, 0};
    imaget from{}, to{};
    from.width = 3;
    from.height = 1;
    from.raw = reinterpret_cast<unsigned char*>(source);
    to = from;
    to.raw = reinterpret_cast<unsigned char*>(copy);
    // Seeding again with the same value makes menu_noise draw these three numbers again; r1
    // belongs to the opaque pixel, so the third pixel must be scaled by r2.
    srand(1);
    int r0 = rand(), r1 = rand(), r2 = rand();
    srand(1);
    menu_noise(&from, &to);
    auto scaled = [](uint32_t p, int r) {
        float e = 0.7f + r * (1.0f / 131072);
        return (p & 0xff000000u) | uint32_t(((p >> 16) & 255) * e) << 16 |
               uint32_t(((p >> 8) & 255) * e) << 8 | uint32_t((p & 255) * e);
    };
    EXPECT_EQ(copy[0], scaled(source[0], r0));
    EXPECT_EQ(copy[1], 0x11111111u); // opaque: not written, but it still drew its number
    EXPECT_EQ(copy[2], scaled(source[2], r2));
    (void)r1;
}

} // namespace
