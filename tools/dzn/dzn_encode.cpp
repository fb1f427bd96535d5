// Pictures → DZN bitmap payloads, the inverse of the player's bitmap decoders.
#include "tools/dzn/dzn.h"

#include "zplash/dznformat.h"

#include <cstring>
#include <jpeglib.h>
#include <map>
#include <zlib.h>

namespace {

// Turns an R, G, B, A picture into the payload bytes of one bitmap. dzn_encodeBitmap checks the
// sides and branches on the format: JPEG data alone, JPEG data with a compressed alpha plane
// behind it, or a short lossless header with a zlib stream behind it. The pixel packers build
// their output uncompressed, and deflateAll then compresses it in one call: compressBound gives a
// buffer large enough for the worst case, and the result is cut to the size zlib reports. Nothing
// is shared between calls; a refused picture or a zlib failure leaves as dzn_error.
std::vector<uint8_t> deflateAll(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw dzn_error("zlib could not compress a bitmap");
    out.resize(size);
    return out;
}

// One memory destination per call: libjpeg allocates it, we copy it out and free it.
struct jpegSinkt {
    // Null data with size 0 makes jpeg_mem_dest allocate a buffer of its own.
    unsigned char* data = nullptr;
    unsigned long size = 0;
    // libjpeg's memory destination uses malloc, so free is the matching release. With a layout
    // other than tables the tables sink stays null, and freeing null does nothing.
    ~jpegSinkt() { std::free(data); }
    void append(std::vector<uint8_t>& out) const { out.insert(out.end(), data, data + size); }
};

std::vector<uint8_t> encodeJpeg(const dzn_picture& picture, int quality, dzn_jpegLayout layout) {
    std::vector<uint8_t> out;
    // The swapped layout puts an end-of-image marker and a start-of-image marker before a complete
    // JPEG stream.
    if (layout == dzn_jpegLayout::swapped) out = {0xFF, 0xD9, 0xFF, 0xD8};
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from in_color_space, so it must be set before this call, and the
    // quality after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpegSinkt tables, image;
    if (layout == dzn_jpegLayout::tables) {
        jpeg_mem_dest(&info, &tables.data, &tables.size);
        jpeg_write_tables(&info);
        // Marks the tables as already written, so that jpeg_start_compress, given false for this
        // layout, leaves them out of the image stream.
        jpeg_suppress_tables(&info, TRUE);
        tables.append(out);
    }
    // The image gets a second destination and buffer; out then holds the tables stream first and
    // the image stream after it.
    jpeg_mem_dest(&info, &image.data, &image.size);
    jpeg_start_compress(&info, layout != dzn_jpegLayout::tables);
    std::vector<uint8_t> row(size_t(picture.width) * 3);
    while (info.next_scanline < info.image_height) {
        const uint8_t* in = &picture.rgba[size_t(info.next_scanline) * picture.width * 4];
        // Drops alpha while copying: pixel 2 moves from bytes 8..10 of the picture row to bytes
        // 6..8 of the JPEG row.
        for (int x = 0; x < picture.width; ++x) std::memcpy(&row[3 * x], in + 4 * x, 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The sink's pointer and size are final only once jpeg_finish_compress has flushed the
    // destination.
    image.append(out);
    return out;
}

// Writes a 4-byte JPEG length, the JPEG, then the zlib stream of one alpha byte per pixel. The
// length is what lets a reader find the alpha: with a JPEG of 1000 bytes it starts at offset 1004.
std::vector<uint8_t> jpegWithAlpha(const dzn_picture& picture, const dzn_encoding& encoding) {
    std::vector<uint8_t> jpeg = encodeJpeg(picture, encoding.quality, encoding.layout);
    std::vector<uint8_t> alpha(size_t(picture.width) * picture.height);
    for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = picture.rgba[4 * i + 3];
    std::vector<uint8_t> out(4);
    uint32_t length = uint32_t(jpeg.size());
    std::memcpy(out.data(), &length, 4);
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    std::vector<uint8_t> plane = deflateAll(alpha);
    out.insert(out.end(), plane.begin(), plane.end());
    return out;
}

// Rows of index bytes padded to 4 pixels, after a table of R, G, B (opaque) or A, R, G, B entries.
std::vector<uint8_t> mappedData(const dzn_picture& picture, bool alpha, int* entries) {
    // Maps a packed colour to its table position, numbered in order of first appearance.
    std::map<uint32_t, int> index;
    std::vector<uint8_t> table, rows;
    // Rounds up to a multiple of 4: a width of 5 gives 8, a width of 8 stays 8.
    int stride = (picture.width + 3) & ~3;
    // Both limits fill a table of 768 bytes: 192 entries of 4 or 256 entries of 3.
    int limit = alpha ? 192 : 256;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < stride; ++x) {
            if (x >= picture.width) {
                // Index 0 exists by now, because the first pixel of the first row has already
                // entered the table.
                rows.push_back(0);
                continue;
            }
            const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
            // Without alpha, pixels that differ only in alpha share one entry. With it, R, G, B, A
            // of 1, 2, 3, 4 gives 0x04010203.
            uint32_t key = uint32_t(p[0]) << 16 | p[1] << 8 | p[2] | (alpha ? uint32_t(p[3]) << 24 : 0);
            auto found = index.find(key);
            if (found == index.end()) {
                if (int(index.size()) == limit)
                    throw dzn_error("more than " + std::to_string(limit) +
                                    " colours for a colour-mapped bitmap");
                // The size is taken before the insertion, so the first colour gets 0 and the last
                // possible one 255, which still fits the index byte.
                found = index.emplace(key, int(index.size())).first;
                if (alpha) table.push_back(p[3]);
                table.insert(table.end(), {p[0], p[1], p[2]});
            }
            rows.push_back(uint8_t(found->second));
        }
    *entries = int(index.size());
    table.insert(table.end(), rows.begin(), rows.end());
    return table;
}

// value = R5 G6 B5 from the top bit down, stored high byte first; rows padded to 2 pixels.
std::vector<uint8_t> rgb16Data(const dzn_picture& picture) {
    std::vector<uint8_t> out;
    int stride = (picture.width + 1) & ~1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < stride; ++x) {
            uint16_t v = 0;
            if (x < picture.width) {
                const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
                // For example 255, 128, 8 becomes 31, 32, 1, which packs to 0xFC01 and is stored
                // as FC 01.
                v = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
            }
            out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
        }
    return out;
}

// Moves alpha to the front: 10, 20, 30, 40 becomes 40, 10, 20, 30, or 255, 10, 20, 30 for the
// opaque format. Four bytes a pixel need no row padding.
std::vector<uint8_t> argb32Data(const dzn_picture& picture, bool alpha) {
    std::vector<uint8_t> out;
    out.reserve(picture.rgba.size());
    for (size_t i = 0; i < picture.rgba.size(); i += 4)
        out.insert(out.end(), {alpha ? picture.rgba[i + 3] : uint8_t(255), picture.rgba[i],
                               picture.rgba[i + 1], picture.rgba[i + 2]});
    return out;
}

std::vector<uint8_t> lossless(const dzn_picture& picture, const dzn_encoding& encoding) {
    bool alpha = encoding.format == DZN_LOSSLESS_ALPHA;
    // Byte 0 is filled in by the switch below. The sides go low byte first, so 640 is stored as
    // 0x80, 0x02.
    std::vector<uint8_t> out = {0, uint8_t(picture.width), uint8_t(picture.width >> 8),
                                uint8_t(picture.height), uint8_t(picture.height >> 8)};
    std::vector<uint8_t> data;
    switch (encoding.pixels) {
    case dzn_pixels::mapped: {
        int entries;
        data = mappedData(picture, alpha, &entries);
        out[0] = DZN_PIXELS_MAPPED;
        // Stored less one so that 256 entries fit a byte; a picture has at least one pixel, so the
        // count is at least 1.
        out.push_back(uint8_t(entries - 1));
        break;
    }
    case dzn_pixels::rgb16:
        data = rgb16Data(picture);
        out[0] = DZN_PIXELS_RGB16;
        break;
    case dzn_pixels::argb32:
        data = argb32Data(picture, alpha);
        out[0] = DZN_PIXELS_ARGB32;
        break;
    }
    // The whole zlib stream, checksum included: the player holds its last four bytes back.
    std::vector<uint8_t> stream = deflateAll(data);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

} // namespace

// The side check comes first because the code below relies on it: a picture is not empty, and its
// sides fit the two header bytes each gets. Quality and layout matter to the JPEG formats, pixels
// to the lossless ones.
std::vector<uint8_t> dzn_encodeBitmap(const dzn_picture& picture, const dzn_encoding& encoding) {
    if (picture.width < 1 || picture.width > 1024 || picture.height < 1 || picture.height > 1024)
        throw dzn_error("bitmap sides must lie in 1..1024, not " + std::to_string(picture.width) + "x" +
                        std::to_string(picture.height));
    if (picture.width == 640 && picture.height == 480)
        throw dzn_error("the player skips 640x480 bitmaps; use another size");
    switch (encoding.format) {
    case DZN_JPEG:
        return encodeJpeg(picture, encoding.quality, encoding.layout);
    case DZN_JPEG_ALPHA:
        return jpegWithAlpha(picture, encoding);
    case DZN_LOSSLESS:
    case DZN_LOSSLESS_ALPHA:
        return lossless(picture, encoding);
    default:
        throw dzn_error("unknown bitmap format " + std::to_string(encoding.format));
    }
}
