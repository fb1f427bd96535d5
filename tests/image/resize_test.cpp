#include "image/resize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Resized {
    std::vector<unsigned char> reference, simd;
};

// Source pixels plus the spare row filled from `random`, then the zeroed bytes the kernel may read.
Resized resizeBoth(int width, int height, int newWidth, int newHeight, std::mt19937& random) {
    std::vector<unsigned char> from(static_cast<size_t>(height + 1) * width * 4 + 20 * height, 0);
    for (size_t i = 0; i < static_cast<size_t>(height + 1) * width * 4; ++i)
        from[i] = static_cast<unsigned char>(random() % 4 == 0 ? (random() % 2) * 255 : random());
    const imaget source{0, 0, width, height, 0, 0, from.data()};
    const int xStep = static_cast<int>(static_cast<double>(width) / newWidth * 32768.0);
    const int yStep = static_cast<int>(static_cast<double>(height) / newHeight * 32768.0);
    Resized out{std::vector<unsigned char>(static_cast<size_t>(newWidth) * newHeight * 4, 0xCD),
                std::vector<unsigned char>(static_cast<size_t>(newWidth) * newHeight * 4, 0xEF)};
    imaget reference{0, 0, newWidth, newHeight, 0, 0, out.reference.data()};
    imaget simd{0, 0, newWidth, newHeight, 0, 0, out.simd.data()};
    asm_resizeReference(&source, &reference, xStep, yStep);
    asm_resize(&source, &simd, xStep, yStep);
    return out;
}

// The arithmetic on a 2 × 1 source (and its spare row) worked by hand.
TEST(Resize, ReferenceFollowsTheFixedPointFormula) {
    // Pixels a = (100, 0, 255, 1), b = (200, 10, 0, 255); spare row c = (0, 0, 0, 0), d = (50, 50, 50, 50).
    std::vector<unsigned char> from = {100, 0, 255, 1, 200, 10, 0, 255, 0, 0, 0, 0, 50, 50, 50, 50};
    from.resize(from.size() + 20, 0);
    const imaget source{0, 0, 2, 1, 0, 0, from.data()};
    std::vector<unsigned char> to(4 * 4 * 2);
    imaget destination{0, 0, 4, 2, 0, 0, to.data()};
    asm_resizeReference(&source, &destination, 16384, 16384);
    // Row 0 (fy = 0): weights (32767, 0) on an exact pixel give v - 1 for v >= 1; at fx = 16384 the
    // weights are w00 = 16383, w10 = 16384: floor(a·16383/32768) + floor(b/2).
    // Column 3 (sx = 1) reads b and the next pixel in memory, c, from the spare row.
    // Row 1 (fy = 16384) blends with the spare row: at fx = 16384, w11 = 8192 and w00 = 8191.
    const std::vector<unsigned char> expected = {99,  0,  254, 0,  149, 5,   127, 127, 199, 9,  0,
                                                 254, 99, 4,   0,  127, 49,  0,   127, 0,   86, 14,
                                                 75,  75, 124, 29, 25,  152, 61,  14,  12,  75};
    EXPECT_EQ(to, expected);
}

// At fx = fy = 32767 the weights are w00 = -1, w10 = w01 = 1, w11 = 32766: with only p00 non-zero
// the sum is floor(-2v/65536) = -1, which saturates to 0.
TEST(Resize, NegativeCornerWeightSaturatesAtZero) {
    std::vector<unsigned char> from = {255, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    from.resize(from.size() + 20, 0);
    const imaget source{0, 0, 2, 1, 0, 0, from.data()};
    std::vector<unsigned char> reference(2 * 2 * 4), simd(2 * 2 * 4);
    imaget referenceImage{0, 0, 2, 2, 0, 0, reference.data()}, simdImage{0, 0, 2, 2, 0, 0, simd.data()};
    asm_resizeReference(&source, &referenceImage, 32767, 32767);
    asm_resize(&source, &simdImage, 32767, 32767);
    EXPECT_EQ(reference, simd);
    EXPECT_EQ(reference[0], 254); // pixel (0, 0): exact hit, 255 - 1
    EXPECT_EQ(reference[12], 0);  // pixel (1, 1): -1 saturated
    EXPECT_EQ(reference[13], 0);
}

TEST(Resize, SimdEqualsReferenceOnRandomSizesAndSteps) {
    std::mt19937 random(20240601);
    for (int trial = 0; trial < 400; ++trial) {
        const int width = 1 + static_cast<int>(random() % 300), height = 1 + static_cast<int>(random() % 120);
        int newWidth, newHeight;
        switch (trial % 4) {
        case 0: // up to the next powers of two, as the texture adjustment does
            newWidth = 1;
            while (newWidth < width) newWidth *= 2;
            newHeight = 1;
            while (newHeight < height) newHeight *= 2;
            break;
        case 1: // down
            newWidth = 1 + static_cast<int>(random() % width);
            newHeight = 1 + static_cast<int>(random() % height);
            break;
        default: // anything, up to 3 times larger
            newWidth = 1 + static_cast<int>(random() % (3 * width));
            newHeight = 1 + static_cast<int>(random() % (3 * height));
        }
        const Resized out = resizeBoth(width, height, newWidth, newHeight, random);
        ASSERT_EQ(out.reference, out.simd)
            << width << "x" << height << " -> " << newWidth << "x" << newHeight << " (trial " << trial << ")";
    }
}

TEST(Resize, SimdEqualsReferenceOnTheEngineSizes) {
    std::mt19937 random(5);
    for (auto [w, h, nw, nh] :
         {std::tuple{640, 200, 1024, 256}, std::tuple{1024, 1000, 512, 512}, std::tuple{256, 100, 256, 128},
          std::tuple{1, 1, 1024, 1024}, std::tuple{1000, 1, 1, 1}}) {
        const Resized out = resizeBoth(w, h, nw, nh, random);
        EXPECT_EQ(out.reference, out.simd) << w << "x" << h << " -> " << nw << "x" << nh;
    }
}

} // namespace
