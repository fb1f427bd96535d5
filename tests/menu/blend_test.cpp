#include "image/image.h"
#include "menu/blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(MenuBlend, PixelArithmetic) {
    struct Case {
        uint32_t source, destination;
        int weight;
        uint32_t expected;
    } cases[] = {
        {0xffffffff, 0x00000000, 64, 0xfbfbfbfb}, // opaque at full weight: f = 63, 255 → 251
        {0xffffffff, 0x00000000, 59, 0xe7e7e7e7}, // the faded-in level: f = 58
        {0xffffffff, 0x12345678, 0, 0x12345678},  // weight 0 leaves the destination
        {0x00ffffff, 0x80808080, 64, 0x80808080}, // transparent source
        {0x80ff0000, 0x00000000, 64, 0x407f0000}, // alpha 128 → f = 32: halves
        {0x80ff0000, 0x0000ff00, 64, 0x407f7f00},
        {0xfc0000ff, 0x000000ff, 64, 0xf80000fe}, // 251 + (255 × 1) >> 6 = 254: never a full copy
    };
    for (const Case& c : cases)
        EXPECT_EQ(menu_blendPixel(c.source, c.destination, c.weight), c.expected)
            << std::hex << c.source << " over " << c.destination << " weight " << std::dec << c.weight;
}

TEST(MenuBlend, WeightFromOpacity) {
    struct Case {
        float alpha;
        int weight;
    } cases[] = {{-1, 64}, {-0.001f, 64}, {0, 0}, {0.5f, 32}, {0.93f, 59}, {1, 64}, {7, 64}, {0.0155f, 0}};
    for (const Case& c : cases) EXPECT_EQ(menu_weight(c.alpha), c.weight) << c.alpha;
}

// A small surface and a 4 × 3 image whose pixels are opaque and all different.
struct BlitFixture : ::testing::Test {
    static const int SW = 8, SH = 6, IW = 4, IH = 3;
    std::vector<uint32_t> surfacePixels = std::vector<uint32_t>(SW * SH, 0);
    menu_surfacet surface{surfacePixels.data(), SW, SH};
    std::vector<uint32_t> imagePixels;
    imaget image{};

    BlitFixture() {
        for (int i = 0; i < IW * IH; i++) imagePixels.push_back(0xff000000u | uint32_t(i * 0x111111 + 0x10));
        image.width = IW;
        image.height = IH;
        image.raw = reinterpret_cast<unsigned char*>(imagePixels.data());
    }

    // What surface pixel (x, y) must hold when the image goes to whole-pixel (x0, y0) at w × h, for
    // cases where the 16.16 sums are exact (scale 1 when clipped at the start): the source pixel
    // under it, within trunc(w) × trunc(h) drawn pixels.
    uint32_t expected(int x, int y, float x0, float y0, float w, float h) const {
        float u = (x - x0) * IW / w, v = (y - y0) * IH / h;
        if (u < 0 || v < 0 || x - x0 >= int(w) || y - y0 >= int(h)) return 0;
        return menu_blendPixel(imagePixels[int(v) * IW + int(u)], 0, 64);
    }
};

TEST_F(BlitFixture, ScalesAndClipsToTheSurface) {
    struct Case {
        float x, y, w, h;
    } cases[] = {
        {0, 0, 4, 3}, {2, 1, 4, 3}, {5, 4, 4, 3}, {-2, -1, 4, 3}, {-1, -2, 4, 3},
        {0, 0, 8, 6}, {1, 1, 2, 3}, {6, 5, 8, 6}, {0, 0, 16, 12}, {4, 3, 2, 1.5f},
    };
    for (const Case& c : cases) {
        std::fill(surfacePixels.begin(), surfacePixels.end(), 0);
        menu_renderImage(&surface, c.x, c.y, c.w, c.h, -1, &image);
        for (int y = 0; y < SH; y++)
            for (int x = 0; x < SW; x++)
                ASSERT_EQ(surfacePixels[y * SW + x], expected(x, y, c.x, c.y, c.w, c.h))
                    << "draw at " << c.x << "," << c.y << " size " << c.w << "x" << c.h << ", pixel " << x
                    << "," << y;
    }
}

TEST_F(BlitFixture, DrawsNothingOutsideOrDegenerate) {
    struct Case {
        float x, y, w, h;
    } cases[] = {
        {8.5f, 0, 4, 3}, {0, 6.5f, 4, 3}, {-4, 0, 4, 3},       {0, -3, 4, 3},
        {8, 0, 4, 3},    {0, 0, 0, 3},    {0, 0, 4, 0},        {0, 0, -4, 3},
        {0, 0, 0.9f, 3}, {0, 0, NAN, 3},  {0, 0, INFINITY, 3}, {1e9f, 0, 4, 3},
    };
    for (const Case& c : cases) {
        menu_renderImage(&surface, c.x, c.y, c.w, c.h, -1, &image);
        for (uint32_t p : surfacePixels) ASSERT_EQ(p, 0u) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

// The 16.16 arithmetic itself where it is not exact: a clipped start keeps its truncated source
// column offset and the per-pixel steps start from zero after it.
TEST_F(BlitFixture, FractionalStepsFollowTheFixedPointSums) {
    image.width = 3; // read the pixels as a 3 × 4 image drawn 4 wide: step x = trunc(0.75 × 65536)
    image.height = 4;
    menu_renderImage(&surface, -1, 0, 4, 4, -1, &image);
    // skip 1: offset = 49152 >> 16 = 0; then u = 0, 49152, 98304 → columns 0, 0, 1 (not 0, 1, 2).
    EXPECT_EQ(surfacePixels[0], menu_blendPixel(imagePixels[0], 0, 64));
    EXPECT_EQ(surfacePixels[1], menu_blendPixel(imagePixels[0], 0, 64));
    EXPECT_EQ(surfacePixels[2], menu_blendPixel(imagePixels[1], 0, 64));
    EXPECT_EQ(surfacePixels[3], 0u);
}

TEST_F(BlitFixture, FractionalPositionStartsAtTheTruncatedPixel) {
    menu_renderImage(&surface, 1.7f, 2.9f, 4, 3, -1, &image);
    EXPECT_EQ(surfacePixels[2 * SW + 0], 0u);
    EXPECT_EQ(surfacePixels[2 * SW + 1], menu_blendPixel(imagePixels[0], 0, 64));
    EXPECT_EQ(surfacePixels[4 * SW + 4], menu_blendPixel(imagePixels[2 * IW + 3], 0, 64));
    EXPECT_EQ(surfacePixels[4 * SW + 5], 0u);
}

} // namespace
