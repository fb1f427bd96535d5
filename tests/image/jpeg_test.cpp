/*
 * Checks the JPEG decoder against djpeg and against streams that are split, cut short or carry
 * false sizes. Pictures come from syntheticPicture and encodeJPEG; parse copies the stream into
 * the pool, runs parseJPEG on a record that points at it and returns the record. The format field
 * tells the outcome: parse sets it to 77, a decoded or skipped picture has 0, and a rejected one
 * keeps 77. Other tests follow the memory: where the pixels land in the pool, and whether the
 * library returns what it took from the OS heap.
 */
#include "fixture.h"
#include "pictures.h"

#include "image/loaders.h"

#include <cstring>
#include <tuple>

namespace {

using Jpeg = ImageSystem;

// Decodes a copy of the stream held in the pool, as a loaded file or a DZN payload would be.
imaget parse(const std::vector<unsigned char>& jpeg) {
    auto* bytes = static_cast<unsigned char*>(interfaces.mem->malloc(static_cast<int>(jpeg.size())));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!jpeg.empty()) std::memcpy(bytes, jpeg.data(), jpeg.size());
    imaget image{0, 77, 0, 0, 0, static_cast<int>(jpeg.size()), bytes};
    interfaces.image->parseJPEG(&image);
    return image;
}

// Every pixel of the record against the reference: R,G,B,255 for colour, Y,Y,Y,255 for grey.
void expectPixels(const imaget& image, const picturet& reference) {
    // The sizes are asserted first because the comparison below reads width * height * 4 bytes
    // from raw. An ASSERT only leaves this helper; the calling test goes on.
    ASSERT_EQ(image.width, reference.width);
    ASSERT_EQ(image.height, reference.height);
    ASSERT_NE(image.raw, nullptr);
    EXPECT_EQ(image.format, 0u);
    const size_t count = static_cast<size_t>(reference.width) * reference.height;
    std::vector<unsigned char> expected(count * 4);
    for (size_t i = 0; i < count; ++i) {
        for (int b = 0; b < 3; ++b)
            expected[i * 4 + b] = reference.bytes[i * reference.channels + (reference.channels == 3 ? b : 0)];
        expected[i * 4 + 3] = 255;
    }
    EXPECT_TRUE(std::memcmp(image.raw, expected.data(), expected.size()) == 0);
}

TEST_F(Jpeg, DecodesLikeDjpeg) {
    // Neither side is a multiple of 8 or 16, so the right and bottom edges end in partly used
    // blocks with each sampling option.
    const picturet picture = syntheticPicture(203, 77);
    for (const char* options :
         {"-quality 90", "-progressive", "-grayscale", "-restart 1", "-restart 3B -quality 60", "-sample 2x2",
          "-sample 1x1", "-sample 2x1 -optimize", "-dct float"}) {
        const std::vector<unsigned char> jpeg = encodeJPEG(picture, options);
        ASSERT_FALSE(jpeg.empty()) << "cjpeg " << options;
        const picturet reference = decodeWithDjpeg(jpeg);
        // A failed djpeg gives an empty picture of width 0, which stops the test here rather than
        // in a confusing comparison.
        ASSERT_EQ(reference.width, 203) << "djpeg on cjpeg " << options;
        // Names the options in failures reported from inside expectPixels.
        SCOPED_TRACE(options);
        expectPixels(parse(jpeg), reference);
    }
}

TEST_F(Jpeg, GreyBecomesGreyNotCyan) {
    const std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(16, 16), "-grayscale -quality 100");
    const imaget image = parse(jpeg);
    for (int i = 0; i < 16 * 16; ++i) {
        const unsigned char* p = image.raw + i * 4;
        ASSERT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == 255) << "pixel " << i;
    }
}

TEST_F(Jpeg, BufferHasPowerOfTwoSidesAndASpareRow) {
    const std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(640, 481), "-quality 50");
    // The place where the pixels should start: asking for 0 bytes gives the current pool position,
    // and the encoded copy that parse makes takes its size rounded up to 16, so 1000 bytes take
    // 1008. Nothing else may be allocated from the pool between this line and parse.
    const auto encoded = static_cast<unsigned char*>(interfaces.mem->malloc(0)) + ((jpeg.size() + 15) & ~15u);
    imaget image = parse(jpeg);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 481);
    EXPECT_EQ(image.raw, encoded);
    // (512 + 1) × 1024 × 4 bytes, and the row buffer given back.
    EXPECT_EQ(static_cast<unsigned char*>(interfaces.mem->malloc(0)) - image.raw, (512 + 1) * 1024 * 4);
}

TEST_F(Jpeg, A640By480PictureIsSkipped) {
    const std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(640, 480), "-quality 50");
    const imaget image = parse(jpeg);
    EXPECT_EQ(image.width, 1);
    EXPECT_EQ(image.height, 1);
    EXPECT_EQ(image.format, 0u);
    EXPECT_EQ(image.raw, interfaces.mem->temparea);
    EXPECT_EQ(loggedText(), "warning: skipping image!\n");
}

// Splits a stream into a tables-only block (SOI, DQT and DHT segments, EOI) and the image without them.
std::vector<unsigned char> withTablesInFront(const std::vector<unsigned char>& jpeg) {
    std::vector<unsigned char> tables = {0xFF, 0xD8}, image = {0xFF, 0xD8};
    size_t i = 2;
    // Stops at the start-of-scan marker, FF DA, because the coded data after it is no longer a
    // chain of segments with lengths.
    while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
        // The stored length is big-endian and counts its own two bytes but not the marker: 00 43
        // is 67, so the whole segment takes 69 bytes.
        const size_t length = 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
        auto& to = jpeg[i + 1] == 0xDB || jpeg[i + 1] == 0xC4 ? tables : image;
        to.insert(to.end(), jpeg.begin() + i, jpeg.begin() + i + length);
        i += length;
    }
    // The scan header and everything after it are copied unchanged, with the end marker of the
    // stream.
    image.insert(image.end(), jpeg.begin() + i, jpeg.end());
    tables.insert(tables.end(), {0xFF, 0xD9});
    tables.insert(tables.end(), image.begin(), image.end());
    return tables;
}

TEST_F(Jpeg, OpeningsThatDecodeLikeThePlainStream) {
    const std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(40, 24), "-quality 85");
    const picturet reference = decodeWithDjpeg(jpeg);
    {
        SCOPED_TRACE("tables-only block in front");
        const std::vector<unsigned char> split = withTablesInFront(jpeg);
        ASSERT_GT(split.size(), jpeg.size()); // the tables really moved into a block of their own
        expectPixels(parse(split), reference);
    }
    {
        SCOPED_TRACE("FF D9 FF D8 opening");
        // The complete stream follows with its own FF D8, so the decoder meets two start markers
        // in a row after the stray end marker.
        std::vector<unsigned char> opened = {0xFF, 0xD9, 0xFF, 0xD8};
        opened.insert(opened.end(), jpeg.begin(), jpeg.end());
        expectPixels(parse(opened), reference);
    }
}

TEST_F(Jpeg, BrokenStreamsEndThePictureAndKeepTheRecord) {
    const std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(64, 64), "-quality 85");
    ::testing::internal::CaptureStderr();
    // These cuts leave at most 100 bytes, too little to reach the image data, so no size may show
    // up in the record.
    for (size_t length : {size_t{0}, size_t{1}, size_t{3}, size_t{100}}) {
        std::vector<unsigned char> cut(jpeg.begin(), jpeg.begin() + length);
        const imaget image = parse(cut);
        EXPECT_EQ(image.width, 0) << "cut at " << length;
        EXPECT_EQ(image.size, static_cast<int>(length));
        EXPECT_EQ(image.format, 77u); // the encoded-bytes state stays
    }
    // Cut inside the entropy-coded data: the missing part decodes as flat blocks, nothing is read
    // past the end.
    std::vector<unsigned char> half(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    const imaget image = parse(half);
    EXPECT_EQ(image.width, 64);
    // The alpha of the last pixel, at index 16383: the buffer was filled to its end although half
    // of the stream is gone.
    EXPECT_EQ(image.raw[64 * 64 * 4 - 1], 255);
    ::testing::internal::GetCapturedStderr();
}

// A header that claims sides beyond the texture limit and too large for the resampler.
TEST_F(Jpeg, PicturesThatCanNeverBeTexturesAreNotDecoded) {
    std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(24, 16), "-quality 85");
    // Finds the baseline frame header, FF C0. After the marker come two length bytes and one
    // precision byte, so the height is at offset 5 and the width at offset 7, both big-endian.
    size_t sof = 2;
    while (sof + 9 < jpeg.size() && !(jpeg[sof] == 0xFF && jpeg[sof + 1] == 0xC0)) ++sof;
    ASSERT_LT(sof + 9, jpeg.size());
    // Being wider than 1024 is not enough to be refused: 1100x500 is still decoded at its full
    // size, while 2000x1200 is not.
    for (auto [width, height, decoded] : {std::tuple{60000, 60000, false}, std::tuple{2000, 1200, false},
                                          std::tuple{1100, 500, true}, std::tuple{1024, 1024, true}}) {
        // 60000 is 0xEA60 and is stored as EA 60. Only the header changes; the coded data still
        // covers 24x16.
        jpeg[sof + 5] = static_cast<unsigned char>(height >> 8);
        jpeg[sof + 6] = static_cast<unsigned char>(height);
        jpeg[sof + 7] = static_cast<unsigned char>(width >> 8);
        jpeg[sof + 8] = static_cast<unsigned char>(width);
        // Each case gives its pool memory back, so the large pictures do not add up.
        interfaces.mem->setFreePoint();
        ::testing::internal::CaptureStderr();
        const imaget image = parse(jpeg);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(image.width, decoded ? width : 0);
        EXPECT_EQ(errors.find("is too large to become a texture") != std::string::npos, !decoded) << errors;
        interfaces.mem->freeMemFromPoint();
    }
}

TEST_F(Jpeg, LibraryMemoryComesFromTheOsHeapAndGoesBack) {
    const std::vector<unsigned char> jpeg = encodeJPEG(syntheticPicture(100, 60), "-progressive");
    std::vector<unsigned char> broken = jpeg;
    // Drops the end of the last scan, so that the decoder runs into the damaged header added next.
    broken.resize(broken.size() - 40);
    broken.insert(broken.end(), {0xFF, 0xDA, 0x00, 0x03, 0x09}); // a scan header cut short
    // Repeating makes a small leak add up. The pool is not rewound here, but a 100x60 picture
    // needs only (64 + 1) * 128 * 4 = 33280 bytes, so the rounds fit.
    for (int i = 0; i < 50; ++i) {
        parse(jpeg);
        parse(broken);
    }
    // Nothing leaked: the whole heap is one free block again.
    void* all = malloc_malloc(4194304 - 16);
    EXPECT_NE(all, nullptr);
    malloc_free(all);

    // Without the OS heap the library has no memory and the picture is not decoded.
    malloc_freeSystem();
    ::testing::internal::CaptureStderr();
    const imaget image = parse(jpeg);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("HeapAlloc"), std::string::npos);
    EXPECT_EQ(image.width, 0);
    // TearDown frees the OS heap, so it has to exist again by then.
    malloc_initSystem(4194304);
}

} // namespace
