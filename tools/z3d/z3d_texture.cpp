// Texture files beside the scene: JPEG when every pixel is opaque, else uncompressed 32-bit TGA
// (the two formats the engine's image loader reads), and saving the scene with them.
#include "tools/z3d/z3d.h"

#include "image/image.h"
#include "tools/files/files.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>

namespace {

// Box filter to half size (an odd last row or column is dropped).
z3d_picture halve(const z3d_picture& p) {
    z3d_picture h;
    h.width = std::max(1, p.width / 2), h.height = std::max(1, p.height / 2);
    h.rgba.resize(size_t(h.width) * h.height * 4);
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        int sx = std::min(p.width - 1, 2 * x + dx), sy = std::min(p.height - 1, 2 * y + dy);
                        sum += p.rgba[(size_t(sy) * p.width + sx) * 4 + c];
                    }
                h.rgba[(size_t(y) * h.width + x) * 4 + c] = uint8_t((sum + 2) / 4);
            }
    return h;
}

std::vector<uint8_t> encodeJpeg(const z3d_picture& p) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(p.width);
    info.image_height = JDIMENSION(p.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t(p.width) * 3);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x)
            std::memcpy(&row[size_t(x) * 3], &p.rgba[(size_t(y) * p.width + x) * 4], 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> out(data, data + size);
    std::free(data);
    return out;
}

// Uncompressed true colour, 32 bits. The engine reads rows in stored order as top first, so they are
// stored top first and the header says so (origin bit 0x20) for other readers.
std::vector<uint8_t> encodeTga(const z3d_picture& p) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = uint8_t(p.width), out[13] = uint8_t(p.width >> 8);
    out[14] = uint8_t(p.height), out[15] = uint8_t(p.height >> 8);
    out[16] = 32;
    out[17] = 0x28; // top-left origin, eight alpha bits
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = &p.rgba[(size_t(y) * p.width + x) * 4];
            out.insert(out.end(), {s[2], s[1], s[0], s[3]});
        }
    return out;
}

} // namespace

z3d_textureFile z3d_encodeTexture(const z3d_picture& input, const std::string& stem) {
    if (input.width < 1 || input.height < 1 || input.rgba.size() != size_t(input.width) * input.height * 4)
        throw z3d_error("texture " + stem + ": empty or malformed picture");
    z3d_picture p = input;
    while (p.width > IMAGE_MAX_SIDE || p.height > IMAGE_MAX_SIDE) p = halve(p);
    bool alpha = false;
    for (size_t i = 3; i < p.rgba.size() && !alpha; i += 4) alpha = p.rgba[i] != 255;
    return {stem + (alpha ? ".tga" : ".jpg"), alpha ? encodeTga(p) : encodeJpeg(p)};
}

void z3d_save(const z3d_scene& scene, const std::string& where, const std::string& output) {
    std::vector<uint8_t> file = z3d_write(scene, where);
    std::filesystem::path dir = std::filesystem::path(output).parent_path();
    std::vector<files_entry> entries;
    for (const z3d_textureFile& texture : scene.textureFiles)
        entries.push_back({(dir / texture.name).string(), &texture.bytes});
    entries.push_back({output, &file});
    std::string error;
    if (!files_writeAll(entries, error)) throw z3d_error(error);
}
