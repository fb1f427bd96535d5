// Source pictures for the compiler: PNG (libpng), JPEG (libjpeg) and TGA (uncompressed or
// run-length true-colour, read here), all into R, G, B, A rows top first.
#include "tools/dzn/dzn.h"

#include "tools/files/files.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>

namespace {

// Loads a picture file whole and decodes it to R, G, B, A. dzn_readPicture tells PNG and JPEG by
// their first bytes and hands the rest to the TGA reader. The three readers compare the header's
// sides with maxSide before they allocate pixels, and fill in 255 where the source has no alpha.
// Failures reach the caller as dzn_error; inside the JPEG decoder they first travel as a longjmp
// and a result code, since an exception should not pass through libjpeg's C frames.
std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!files_read(path, bytes, error, DZN_MAX_PICTURE)) throw dzn_error(error);
    return bytes;
}

// Checked from the header, before decoding: a damaged or hostile header must not make the
// compiler allocate and decode a picture the engine could never use.
void checkSides(const std::string& path, uint64_t width, uint64_t height, int maxSide) {
    // Returns quietly for sides in range and throws otherwise. The 64-bit parameters take the
    // formats' unsigned sides without wrapping.
    if (width >= 1 && height >= 1 && width <= uint64_t(maxSide) && height <= uint64_t(maxSide)) return;
    throw dzn_error(path + ": " + std::to_string(width) + "x" + std::to_string(height) +
                    " pixels; the engine's textures have sides of 1 to " + std::to_string(maxSide));
}

dzn_picture readPng(const std::string& path, const std::vector<uint8_t>& data, int maxSide) {
    // libpng's simplified interface requires a zeroed structure with the version set before the
    // first read call.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data.data(), data.size()))
        throw dzn_error(path + ": " + png.message);
    // Tests the same limits as checkSides so that png can be freed first; checkSides then throws.
    if (png.width < 1 || png.height < 1 || png.width > unsigned(maxSide) || png.height > unsigned(maxSide)) {
        png_image_free(&png);
        checkSides(path, png.width, png.height, maxSide);
    }
    // Must be set before PNG_IMAGE_SIZE, which works out width x height x 4 bytes from the format.
    png.format = PNG_FORMAT_RGBA;
    dzn_picture picture;
    picture.width = int(png.width);
    picture.height = int(png.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(png));
    // The row stride of 0 asks for tightly packed rows, top row first.
    if (!png_image_finish_read(&png, nullptr, picture.rgba.data(), 0, nullptr)) {
        std::string message = png.message;
        png_image_free(&png);
        throw dzn_error(path + ": " + message);
    }
    return picture;
}

struct jpegErrort {
    // Must stay the first member: jpegFail gets a pointer to manager and casts it to the whole
    // structure.
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// Stands in for libjpeg's error_exit, which must not return to the library. It saves the message
// text and jumps back to the setjmp in decodeJpeg.
void jpegFail(j_common_ptr info) {
    auto* error = reinterpret_cast<jpegErrort*>(info->err);
    info->err->format_message(info, error->message);
    std::longjmp(error->back, 1);
}

enum jpegResult { JPEG_DECODED, JPEG_BROKEN, JPEG_SIDES };

// Keeps every C++ object out of the function that calls setjmp. JPEG_SIDES leaves the header's
// sides in picture.
jpegResult decodeJpeg(const std::vector<uint8_t>& data, int maxSide, dzn_picture* picture, char* message) {
    jpeg_decompress_struct info;
    jpegErrort error;
    info.err = jpeg_std_error(&error.manager);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite this one.
    error.manager.error_exit = jpegFail;
    // Armed before the first libjpeg call that can fail. setjmp returns 0 here at first, and 1
    // when jpegFail jumps back.
    if (setjmp(error.back)) {
        std::strcpy(message, error.message);
        jpeg_destroy_decompress(&info);
        return JPEG_BROKEN;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data.data(), data.size());
    jpeg_read_header(&info, TRUE);
    if (info.image_width < 1 || info.image_height < 1 || info.image_width > unsigned(maxSide) ||
        info.image_height > unsigned(maxSide)) {
        picture->width = int(info.image_width), picture->height = int(info.image_height);
        jpeg_destroy_decompress(&info);
        return JPEG_SIDES;
    }
    // jpeg_read_header picks a default colour space, so this comes after it. The copy loop relies
    // on three bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    picture->width = int(info.output_width);
    picture->height = int(info.output_height);
    // The 255 put into each fourth byte stays as the alpha, since the loop below writes only the
    // first three.
    picture->rgba.assign(size_t(picture->width) * picture->height * 4, 255);
    // The row lives in libjpeg's own pool, so a longjmp out of here skips no destructor.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
    while (info.output_scanline < info.output_height) {
        // The target row is taken before jpeg_read_scanlines moves output_scanline on.
        uint8_t* out = &picture->rgba[size_t(info.output_scanline) * picture->width * 4];
        jpeg_read_scanlines(&info, row, 1);
        for (int x = 0; x < picture->width; ++x) std::memcpy(out + 4 * x, &row[0][3 * x], 3);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JPEG_DECODED;
}

// Turns the result codes into exceptions once decodeJpeg has destroyed its libjpeg state. For
// JPEG_SIDES checkSides throws, because both test the same limits.
dzn_picture readJpeg(const std::string& path, const std::vector<uint8_t>& data, int maxSide) {
    dzn_picture picture;
    char message[JMSG_LENGTH_MAX] = "";
    jpegResult result = decodeJpeg(data, maxSide, &picture, message);
    if (result == JPEG_SIDES) checkSides(path, unsigned(picture.width), unsigned(picture.height), maxSide);
    if (result == JPEG_BROKEN) throw dzn_error(path + ": " + message);
    return picture;
}

// TGA: 18-byte header; image types 2 (true colour) and 10 (run-length true colour), 24 or 32
// bits per pixel, pixels B, G, R(, A); bit 5 of the descriptor puts the first row at the top.
dzn_picture readTga(const std::string& path, const std::vector<uint8_t>& data, int maxSide) {
    // Only builds the error; the caller has to throw it.
    auto bad = [&](const char* what) { return dzn_error(path + ": " + what); };
    if (data.size() < 18) throw bad("truncated TGA header");
    int idLength = data[0], colorMapType = data[1], type = data[2];
    int mapLength = data[5] | data[6] << 8, mapBits = data[7];
    int width = data[12] | data[13] << 8, height = data[14] | data[15] << 8;
    int bits = data[16], descriptor = data[17];
    if (type != 2 && type != 10) throw bad("only true-colour TGA files are read");
    if (bits != 24 && bits != 32) throw bad("only 24- and 32-bit TGA files are read");
    checkSides(path, width, height, maxSide);
    // Pixels start after the header, the id text and a colour map, which is skipped even though
    // true-colour pixels do not use it. An id of 10 bytes and a map of 256 entries of 24 bits give
    // 18 + 10 + 768 = 796.
    size_t at = 18 + size_t(idLength) + (colorMapType ? size_t(mapLength) * ((mapBits + 7) / 8) : 0);
    int bpp = bits / 8;
    size_t count = size_t(width) * height;
    // The fill of 255 is the alpha of 24-bit pixels, which overwrite only three of the four bytes.
    std::vector<uint8_t> bgra(count * 4, 255);
    // Copies the next stored pixel to place i and moves at past it, after checking that the file
    // still holds that many bytes.
    auto pixel = [&](size_t i) {
        if (at + bpp > data.size()) throw bad("TGA pixel data ends early");
        std::memcpy(&bgra[4 * i], &data[at], bpp);
        at += bpp;
    };
    for (size_t i = 0; i < count;) {
        if (type == 2) {
            pixel(i++);
            continue;
        }
        if (at >= data.size()) throw bad("TGA pixel data ends early");
        int header = data[at++];
        // The low seven bits hold the length less one: 0x83 means one stored pixel shown 4 times,
        // 0x03 means 4 stored pixels.
        size_t run = size_t(header & 0x7f) + 1;
        // Checked before either branch writes, so a run cannot go past the end of bgra.
        if (i + run > count) throw bad("TGA run passes the end of the picture");
        if (header & 0x80) {
            pixel(i);
            for (size_t k = 1; k < run; ++k) std::memcpy(&bgra[4 * (i + k)], &bgra[4 * i], 4);
            i += run;
        } else {
            for (size_t k = 0; k < run; ++k) pixel(i++);
        }
    }
    dzn_picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(count * 4);
    bool topFirst = descriptor & 0x20;
    for (int y = 0; y < height; ++y) {
        // Without the descriptor bit the rows are stored bottom first: with a height of 3, output
        // row 0 comes from stored row 2.
        const uint8_t* src = &bgra[size_t(topFirst ? y : height - 1 - y) * width * 4];
        uint8_t* dst = &picture.rgba[size_t(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            // Swaps blue and red; green and alpha keep their places.
            dst[4 * x] = src[4 * x + 2];
            dst[4 * x + 1] = src[4 * x + 1];
            dst[4 * x + 2] = src[4 * x];
            dst[4 * x + 3] = src[4 * x + 3];
        }
    }
    return picture;
}

} // namespace

dzn_picture dzn_readPicture(const std::string& path, int maxSide) {
    std::vector<uint8_t> data = readFile(path);
    static const uint8_t pngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() >= 8 && !std::memcmp(data.data(), pngMagic, 8)) return readPng(path, data, maxSide);
    if (data.size() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff)
        return readJpeg(path, data, maxSide);
    // TGA has no signature at its start, so a file of an unknown kind also ends here and fails on
    // the TGA header checks.
    return readTga(path, data, maxSide);
}
