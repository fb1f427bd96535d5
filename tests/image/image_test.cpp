/*
 * Checks the pixel operations of the image table and the resizing of pictures to power-of-two
 * sides. The tests fill a pool buffer from 32-bit words with imageOf, call an operation through
 * image(), then read words back with pixelAt or look at the logged text and stderr. A word keeps
 * the first byte of a pixel in its low bits, so alpha is its top byte. Buffers for resizing are
 * larger than the picture, to hold both the result and a spare row.
 */
#include "fixture.h"

#include <cstring>
#include <tuple>

namespace {

const image_interfacet* image() {
    return interfaces.image;
}

// Zero means that the side can stay as it is, so callers must not take the result as a size: 512
// gives 0, 513 gives 1024. Anything above 1024 gives -1, and zero or a negative number gives 1.
TEST(Check2n, NextPowerOfTwoOrZeroOrMinusOne) {
    for (auto [n, expected] : {std::pair{0, 1},
                               {-5, 1},
                               {1, 0},
                               {2, 0},
                               {3, 4},
                               {100, 128},
                               {512, 0},
                               {513, 1024},
                               {1023, 1024},
                               {1024, 0},
                               {1025, -1},
                               {65535, -1}})
        EXPECT_EQ(check2n(n), expected) << "n = " << n;
}

using Image = ImageSystem;

// The steps build on each other, so their order matters. Pixel 1 goes from 0x11223344 to
// 0xFF223344, then 0x80223344 after the second addAlpha, and 0x80443322 once its first and third
// bytes are swapped.
TEST_F(Image, PixelOperations) {
    const std::vector<uint32_t> pixels = {0x00000000, 0x11223344, 0xFFFFFFFF, 0x80FF0001};
    imaget picture = imageOf(2, 2, pixels);
    image()->addAlpha(&picture, -1);
    EXPECT_EQ(pixelAt(picture, 0), 0xFF000000u);
    EXPECT_EQ(pixelAt(picture, 1), 0xFF223344u);
    image()->addAlpha(&picture, 0x1280); // only the low byte counts
    EXPECT_EQ(pixelAt(picture, 3), 0x80FF0001u);

    image()->swapColors(&picture);
    EXPECT_EQ(pixelAt(picture, 1), 0x80443322u);
    EXPECT_EQ(pixelAt(picture, 3), 0x800100FFu);
    image()->swapColors(&picture);
    EXPECT_EQ(pixelAt(picture, 1), 0x80223344u);

    // Inversion leaves alpha alone: pixel 3 goes from 0x80FF0001 to 0x8000FFFE.
    image()->invertColors(&picture);
    EXPECT_EQ(pixelAt(picture, 0), 0x80FFFFFFu);
    EXPECT_EQ(pixelAt(picture, 3), 0x8000FFFEu);
}

TEST_F(Image, AdjustTo2nResizesOnlyWhatIsNotAPowerOfTwo) {
    struct Case {
        int width, height, newWidth, newHeight;
        const char* log;
    };
    // The logged size is the plain result of check2n, so a side that is already a power of two
    // shows as 0 although it is kept: 256x100 logs 0x128 and ends as 256x128.
    for (Case c : {Case{256, 256, 256, 256, ""},
                   Case{640, 200, 1024, 256, "warning! resizing picture! from 640x200 to 1024x256\n"},
                   Case{256, 100, 256, 128, "warning! resizing picture! from 256x100 to 0x128\n"},
                   Case{3, 1, 4, 1, "warning! resizing picture! from 3x1 to 4x0\n"}}) {
        loggedText().clear();
        const int w = check2n(c.width) ? check2n(c.width) : c.width;
        const int h = check2n(c.height) ? check2n(c.height) : c.height;
        // Room for the final size plus one row: 640x200 needs (256 + 1) * 1024 * 4 bytes.
        imaget picture = imageOf(c.width, c.height, std::vector<uint32_t>(c.width * c.height, 0x80402010),
                                 (h + 1) * w * 4);
        image()->adjustTo2n(&picture);
        EXPECT_EQ(loggedText(), c.log);
        EXPECT_EQ(picture.width, c.newWidth);
        EXPECT_EQ(picture.height, c.newHeight);
        // Untouched pixels keep their bytes; resampled ones inside the picture are lowered by one.
        const uint32_t expected = c.newWidth == c.width && c.newHeight == c.height ? 0x80402010 : 0x7F3F1F0F;
        EXPECT_EQ(pixelAt(picture, 0), expected) << c.width << "x" << c.height;
    }
}

// Passing 0 for both sides keeps the size, yet the bytes are still resampled. A zero byte stays
// zero instead of wrapping to 255, as 0x10000010 becoming 0x0F00000F shows.
TEST_F(Image, ResampleToTheSameSizeLowersEveryNonZeroByte) {
    imaget picture =
        imageOf(3, 2, {0x00000000, 0x01020304, 0xFFFFFFFF, 0x00FF00FF, 0x10000010, 0x7F800001}, 3 * 3 * 4);
    image()->resample(&picture, 0, 0);
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    const std::vector<uint32_t> expected = {0x00000000, 0x00010203, 0xFEFEFEFE,
                                            0x00FE00FE, 0x0F00000F, 0x7E7F0000};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixelAt(picture, i), expected[i]) << "pixel " << i;
}

TEST_F(Image, ResampleDownPicksEverySecondPixel) {
    std::vector<uint32_t> pixels(4 * 4);
    // The extra 1 makes up for the lowering by one: source pixel 2 holds 21 in each byte and comes
    // out as 20. The largest value, 151, still fits a byte.
    for (int i = 0; i < 16; ++i) pixels[i] = 0x01010101u * (10 * i + 1);
    imaget picture = imageOf(4, 4, pixels, 5 * 4 * 4);
    image()->resample(&picture, 2, 2);
    // Steps of 2.0 land exactly on pixels (0,0), (2,0), (0,2), (2,2).
    for (auto [out, in] : {std::pair{0, 0}, {1, 2}, {2, 8}, {3, 10}})
        EXPECT_EQ(pixelAt(picture, out), 0x01010101u * (10 * in)) << "pixel " << out;
}

TEST_F(Image, SidesBeyond1024AreReportedAndClamped) {
    imaget picture = imageOf(1100, 3, std::vector<uint32_t>(1100 * 3, 0xFFFFFFFF), 1100 * 1024 * 4);
    ::testing::internal::CaptureStderr();
    image()->adjustTo2n(&picture);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("unexpected error! (int)(newWidth = check2n(image->width))!=-1 (file image("),
              std::string::npos)
        << errors;
    // This is the -1 of check2n for 1100, printed as unsigned.
    EXPECT_NE(errors.find(") returned 0xffffffff\n"), std::string::npos);
    EXPECT_EQ(picture.width, 1024);
    EXPECT_EQ(picture.height, 4);
}

TEST_F(Image, ResampleLeavesWhatItCannotHold) {
    // An empty record (a rejected file) has nothing to resample.
    imaget empty{};
    image()->adjustTo2n(&empty);
    EXPECT_EQ(empty.raw, nullptr);
    // A 1024 x 1024 source and its spare row do not fit in the temporary area: reported, unchanged.
    imaget large = imageOf(1024, 1024, {0x12345678}, 1025 * 1024 * 4);
    ::testing::internal::CaptureStderr();
    image()->resample(&large, 512, 512);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("<= TEMP_SIZE"), std::string::npos);
    EXPECT_EQ(large.width, 1024);
    EXPECT_EQ(pixelAt(large, 0), 0x12345678u);
}

TEST_F(Image, LoadImageIgnoresOtherExtensions) {
    // Arbitrary values that must survive. The last name ends in .jpg and is still ignored, so the
    // first dot decides, not the last.
    imaget picture{7, 0, 5, 6, 0, 9, nullptr};
    for (const char* name : {"picture.png", "picture", "archive.bmp.jpg"}) {
        image()->loadImage(name, &picture);
        EXPECT_EQ(picture.width, 5) << name;
        EXPECT_EQ(picture.size, 9) << name;
    }
}

} // namespace
