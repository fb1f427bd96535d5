/*
 * Feeds small TGA files, built in memory by tgaFile, to image_decodeTGA and checks the pixels it
 * gives, the memory it takes and the errors it prints. Every test goes through decode, which
 * passes the file in along with an imaget already holding other values, so success and rejection
 * both have to overwrite them. The size test also depends on the fixture's shared allocator, and
 * the rejection test captures stderr around each call.
 */
#include "fixture.h"
#include "pictures.h"

#include "image/loaders.h"

namespace {

using Tga = ImageSystem;

imaget decode(const char* name, const std::vector<unsigned char>& file) {
    // Width and height start at 9 and size at the file's length, so the zeros expected after a
    // rejection have to come from the decoder.
    imaget image{0, 5, 9, 9, 0, static_cast<int>(file.size()), nullptr};
    image_decodeTGA(name, file.data(), static_cast<int>(file.size()), &image);
    return image;
}

TEST_F(Tga, TrueColourPixelsComeOutRgbaInStoredRowOrder) {
    // 24 bits: B,G,R per pixel, alpha becomes 255. Rows stay in file order whatever the descriptor says.
    std::vector<unsigned char> file =
        tgaFile(2, 3, 2, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
    file[17] = 0x20; // top-left origin: not read
    imaget image = decode("a.tga", file);
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.format, 0u);
    EXPECT_EQ(pixelAt(image, 0), 0xFF010203u);
    EXPECT_EQ(pixelAt(image, 5), 0xFF101112u);

    // 32 bits: B,G,R,A, alpha kept.
    image = decode("b.tga", tgaFile(2, 2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(pixelAt(image, 0), 0x04010203u);
    EXPECT_EQ(pixelAt(image, 1), 0x00050607u);
}

TEST_F(Tga, BufferCoversThePowerOfTwoSidesAndTheResamplerRow) {
    for (auto [width, height, bytes] : {std::tuple{100, 50, 128 * 64 * 4}, std::tuple{64, 64, 64 * 64 * 4},
                                        std::tuple{1000, 1, 2 * 1000 * 4}}) {
        // malloc(0) reads the allocator's current position, so two readings differ by what decode
        // took. For 1000x1, the padded 1024 * 1 * 4 = 4096 bytes are fewer than the source plus
        // one spare row, 2 * 1000 * 4 = 8000, and the larger wins. 64x64 needs no resampling and
        // gets no spare row.
        const auto before = static_cast<unsigned char*>(interfaces.mem->malloc(0));
        decode("c.tga", tgaFile(2, width, height, 24, std::vector<unsigned char>(width * height * 3, 9)));
        EXPECT_EQ(static_cast<unsigned char*>(interfaces.mem->malloc(0)) - before, bytes)
            << width << "x" << height;
    }
}

TEST_F(Tga, AnythingButUncompressedTrueColourIsRejectedNamingTheFile) {
    const std::vector<unsigned char> pixels(4 * 3 * 3, 7);
    struct Case {
        std::vector<unsigned char> file;
        const char* message;
    };
    std::vector<unsigned char> withId = tgaFile(2, 4, 3, 24, pixels), withMap = withId, negative = withId;
    withId[0] = 5;
    withMap[1] = 1;
    negative[15] = 0xFF; // height -253
    // The comma in "image type 1," keeps type 10 from matching. The 17-byte header also has an ID
    // length set, so the length check must come first.
    const std::vector<Case> cases = {
        {tgaFile(10, 4, 3, 24, pixels), "image type 10, only uncompressed true-colour"},
        {tgaFile(1, 4, 3, 8, pixels), "image type 1,"},
        {withId, "image-ID field of 5 bytes"},
        {withMap, "colour map"},
        {std::vector<unsigned char>(withId.begin(), withId.begin() + 17), "header cut short: 17 of 18 bytes"},
        {tgaFile(2, 4, 3, 24, std::vector<unsigned char>(35, 7)), "pixel data cut short: 35 bytes for 4x3"},
        {tgaFile(2, 4, 3, 32, pixels), "pixel data cut short: 36 bytes for 4x3 pixels of 4 bytes"},
        {tgaFile(2, 0, 3, 24, pixels), "size 0x3 outside 1 to 1024"},
        {negative, "size 4x-253"},
        {tgaFile(2, 1025, 1, 24, std::vector<unsigned char>(1025 * 3, 7)), "size 1025x1"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const imaget image = decode("menu\\broken.tga", c.file);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(std::string("unexpected error! menu\\broken.tga: TGA ")), std::string::npos)
            << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_EQ(image.raw, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.size, 0);
    }
}

} // namespace
