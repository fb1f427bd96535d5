// Every payload encoding decoded by the player against the pixels it was made from.
#include "designs.h"
#include "fixture.h"

#include "zplash/dznformat.h"

#include <array>
#include <cmath>
#include <zlib.h>

namespace {

using Bitmaps = PlayerTest;

// A bitmap record as the reader leaves it: format, payload size and bytes in the pool.
imaget* record(int format, const std::vector<uint8_t>& payload) {
    // Width, height and texture are left unset: zplash_parseBitmap takes the size from the payload
    // and zplash_addBitmap makes the texture. The format has to suit the payload, as nothing here
    // compares the two.
    auto* b = static_cast<imaget*>(interfaces.mem->malloc(sizeof(imaget)));
    b->id = 1;
    b->format = uint32_t(format);
    b->size = int(payload.size());
    // The record needs its own copy in the pool because a caller's payload may be a temporary that
    // is gone after the call.
    b->raw = poolCopy(payload);
    return b;
}

// A picture with many colours, partial alpha and a width that needs row padding.
dzn_picture busyPicture(int w, int h) {
    dzn_picture p;
    p.width = w, p.height = h;
    // Four bytes are appended per pixel, row after row. The casts wrap modulo 256, so alpha is 205
    // at x = 4, 255 at x = 5 and 305 - 256 = 49 at x = 6.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgba.insert(p.rgba.end(),
                          {uint8_t(x * 13 + y), uint8_t(y * 29), uint8_t(x ^ y), uint8_t(x * 50 + 5)});
    return p;
}

// What a pixel of the source becomes in the given encoding.
std::array<uint8_t, 4> expected(const uint8_t* p, int format, dzn_pixels pixels) {
    bool alpha = format == DZN_LOSSLESS_ALPHA;
    // Tested before alpha is looked at, so 16-bit pixels come out opaque even in format 5. Red and
    // blue keep five bits and green six, the lost low bits staying zero: a red of 13 becomes 8 and
    // 255 becomes 248.
    if (pixels == dzn_pixels::rgb16)
        return {uint8_t(p[0] & 0xF8), uint8_t(p[1] & 0xFC), uint8_t(p[2] & 0xF8), 255};
    return {p[0], p[1], p[2], alpha ? p[3] : uint8_t(255)};
}

TEST_F(Bitmaps, LosslessPayloadsDecodeToTheirSourcePixelsWithRowsCompact) {
    struct Case {
        int format;
        dzn_pixels pixels;
        int width, height;
    };
    // The widths cover rows with and without padding to four bytes: 5 pixels of 16 bits take 10
    // bytes plus 2, 3 mapped pixels take 3 plus 1, while 6 pixels of 16 bits and 8 mapped ones
    // need none.
    const Case cases[] = {
        {4, dzn_pixels::argb32, 7, 5}, {5, dzn_pixels::argb32, 7, 5}, {4, dzn_pixels::rgb16, 5, 3},
        {5, dzn_pixels::rgb16, 6, 2},  {4, dzn_pixels::mapped, 3, 4}, {5, dzn_pixels::mapped, 5, 3},
        {4, dzn_pixels::mapped, 1, 1}, {4, dzn_pixels::mapped, 8, 2},
    };
    for (const Case& c : cases) {
        dzn_picture source = busyPicture(c.width, c.height);
        dzn_encoding encoding;
        encoding.format = c.format;
        encoding.pixels = c.pixels;
        imaget* b = record(c.format, dzn_encodeBitmap(source, encoding));
        zplash_parseBitmap(b);
        SCOPED_TRACE(testing::Message() << "format " << c.format << " pixels " << int(c.pixels) << " "
                                        << c.width << "x" << c.height);
        // Format 0 marks a decoded record. A lossless decode that fails keeps its format, so the
        // test stops here before raw is read as pixels.
        ASSERT_EQ(b->format, 0u);
        ASSERT_EQ(b->width, c.width);
        ASSERT_EQ(b->height, c.height);
        for (int i = 0; i < c.width * c.height; ++i) {
            // Indexing by 4 * i without a row stride is what proves the rows compact: a padding
            // byte left in raw would shift the rows after it.
            std::array<uint8_t, 4> want = expected(&source.rgba[4 * i], c.format, c.pixels);
            ASSERT_EQ(std::vector<uint8_t>(b->raw + 4 * i, b->raw + 4 * i + 4),
                      std::vector<uint8_t>(want.begin(), want.end()))
                << "pixel " << i;
        }
    }
}

TEST_F(Bitmaps, AColourMapUsesAll256Entries) {
    dzn_picture source;
    source.width = 16, source.height = 16;
    // Red differs for each i, so the 16 × 16 pixels have 256 distinct colours and no two can share
    // an entry.
    for (int i = 0; i < 256; ++i)
        source.rgba.insert(source.rgba.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255});
    dzn_encoding encoding;
    encoding.format = 4;
    encoding.pixels = dzn_pixels::mapped;
    std::vector<uint8_t> payload = dzn_encodeBitmap(source, encoding);
    // The byte holds the number of entries less one, which is how 256 of them fit: 255 here means
    // a full table.
    ASSERT_EQ(payload[DZN_LOSSLESS_ENTRIES], 255);
    imaget* b = record(4, payload);
    zplash_parseBitmap(b);
    // 1024 is 256 pixels of four bytes. The source can be compared directly because its alpha is
    // 255 throughout, the value format 4 decodes to.
    EXPECT_EQ(std::vector<uint8_t>(b->raw, b->raw + 1024), source.rgba);
}

// Raw lossless payloads: header, then one zlib stream made here.
std::vector<uint8_t> rawLossless(std::vector<uint8_t> header, const std::vector<uint8_t>& data,
                                 bool holdBack = true) {
    // compressBound gives the worst case; compress then overwrites size with the real length, and
    // the resize below cuts the unused tail.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> stream(size);
    compress(stream.data(), &size, data.data(), uLong(data.size()));
    stream.resize(size);
    header.insert(header.end(), stream.begin(), stream.end());
    // A zlib stream ends in a four-byte checksum, and the decoder keeps the payload's last four
    // bytes from inflate. The spare bytes take the checksum's place there, so inflate gets all of
    // the stream.
    if (!holdBack) header.insert(header.end(), 4, 0); // four spare bytes: inflate sees the whole stream
    return header;
}

TEST_F(Bitmaps, SixteenBitWhiteAndTheWholeStreamCase) {
    // The header is pixel format 4, then width 1 and height 1 as little-endian 16-bit values. The
    // data is one 16-bit pixel, 0xFFFF, and two bytes of row padding.
    imaget* white = record(4, rawLossless({4, 1, 0, 1, 0}, {0xFF, 0xFF, 0, 0}));
    zplash_parseBitmap(white);
    EXPECT_EQ(std::vector<uint8_t>(white->raw, white->raw + 4),
              (std::vector<uint8_t>{0xF8, 0xFC, 0xF8, 255}));
    // Inflate answers stream end when it is given the checksum too: the bitmap is abandoned,
    // keeping its size and zero pixels.
    imaget* whole = record(4, rawLossless({4, 1, 0, 1, 0}, {0xFF, 0xFF, 0, 0}, false));
    zplash_parseBitmap(whole);
    EXPECT_EQ(whole->format, 4u);
    EXPECT_EQ(whole->width, 1);
    EXPECT_EQ(std::vector<uint8_t>(whole->raw, whole->raw + 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(Bitmaps, ABrokenColourTableLeavesZeroPixelsNotThePayload) {
    // A mapped 2 × 2 picture with 3 + 1 = 4 entries. 0x78 0x9c is a valid zlib header, but the
    // 0xff after it selects the reserved deflate block type, so inflate fails at once.
    std::vector<uint8_t> payload = {3, 2, 0, 2, 0, 3, 0x78, 0x9c, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
    imaget* b = record(4, payload);
    zplash_parseBitmap(b);
    EXPECT_EQ(b->width, 2);
    EXPECT_EQ(b->format, 4u);
    EXPECT_EQ(std::vector<uint8_t>(b->raw, b->raw + 16), std::vector<uint8_t>(16, 0));
}

TEST_F(Bitmaps, A640By480LosslessBitmapIsSkipped) {
    // 0x0280 is 640 and 0x01e0 is 480. Sixteen data bytes are far fewer than such a picture holds,
    // which does not matter as the pixels are skipped.
    imaget* b = record(5, rawLossless({5, 0x80, 0x02, 0xe0, 0x01}, std::vector<uint8_t>(16, 1)));
    zplash_parseBitmap(b);
    EXPECT_EQ(b->width, 1);
    EXPECT_EQ(b->height, 1);
    EXPECT_EQ(b->format, 0u);
    // This compares the pointer, not the pixels: the record refers to the shared scratch area
    // rather than to a block of its own.
    EXPECT_EQ(b->raw, interfaces.mem->temparea);
}

// Mean absolute difference per channel. Both sides step four bytes a pixel, so channels = 3 leaves
// alpha out; the picture must not be empty, or the division is by zero.
double meanError(const uint8_t* decoded, const dzn_picture& source, int channels) {
    double sum = 0;
    for (int i = 0; i < source.width * source.height; ++i)
        for (int k = 0; k < channels; ++k)
            sum += std::abs(int(decoded[4 * i + k]) - int(source.rgba[4 * i + k]));
    return sum / (source.width * source.height * channels);
}

// Smooth colours that JPEG keeps well.
dzn_picture smoothPicture(int w, int h) {
    // At 40 × 24 nothing wraps: red ends at 39 * 255 / 40 = 248 and alpha at (39 + 23) * 4 = 248,
    // so there are no sudden jumps for JPEG to blur.
    dzn_picture p;
    p.width = w, p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgba.insert(p.rgba.end(),
                          {uint8_t(x * 255 / w), uint8_t(y * 255 / h), 128, uint8_t((x + y) * 4)});
    return p;
}

TEST_F(Bitmaps, JpegPayloadsDecodeCloseToTheirSource) {
    struct Case {
        int format;
        dzn_jpegLayout layout;
    };
    const Case cases[] = {{2, dzn_jpegLayout::plain},
                          {2, dzn_jpegLayout::tables},
                          {2, dzn_jpegLayout::swapped},
                          {3, dzn_jpegLayout::plain},
                          {3, dzn_jpegLayout::tables}};
    dzn_picture source = smoothPicture(40, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " layout " << int(c.layout));
        dzn_encoding encoding;
        encoding.format = c.format;
        encoding.layout = c.layout;
        encoding.quality = 95;
        imaget* b = record(c.format, dzn_encodeBitmap(source, encoding));
        zplash_parseBitmap(b);
        ASSERT_EQ(b->format, 0u);
        ASSERT_EQ(b->width, 40);
        ASSERT_EQ(b->height, 24);
        EXPECT_LT(meanError(b->raw, source, 3), 3.0);
        // Colour is only required to be close, but alpha must match exactly: format 3 carries it
        // apart from the lossy JPEG data, and format 2 has none and decodes to 255.
        for (int i = 0; i < 40 * 24; ++i)
            ASSERT_EQ(b->raw[4 * i + 3], c.format == 3 ? source.rgba[4 * i + 3] : 255)
                << "alpha of pixel " << i;
    }
}

TEST_F(Bitmaps, AJpegTheDecoderRefusesBecomesOneEmptyPixel) {
    // A start marker followed directly by an end marker, so there is no image between them to
    // decode.
    imaget* b = record(2, {0xff, 0xd8, 0xff, 0xd9, 1, 2, 3});
    zplash_parseBitmap(b);
    // Unlike a failed lossless bitmap, which keeps its format and size, a refused JPEG counts as
    // decoded and becomes 1 × 1.
    EXPECT_EQ(b->format, 0u);
    EXPECT_EQ(b->width, 1);
    EXPECT_EQ(b->height, 1);
    EXPECT_EQ(std::vector<uint8_t>(b->raw, b->raw + 4), std::vector<uint8_t>(4, 0));
}

TEST_F(Bitmaps, AddBitmapMakesTheTextureAndTakesItsHandleAsId) {
    imaget* b = record(5, dzn_encodeBitmap(testPicture(3, 3), dzn_encoding{5, 90, {}, dzn_pixels::argb32}));
    zplash_parseBitmap(b);
    zplash_addBitmap(b);
    ASSERT_EQ(renderer_null.textures.size(), 1u);
    EXPECT_EQ(renderer_null.textures[0].width, 3);
    // record() set the id to 1; from here on the id follows the texture handle.
    EXPECT_EQ(b->id, intptr_t(b->texture));
}

} // namespace
