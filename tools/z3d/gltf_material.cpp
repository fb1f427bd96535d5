// glTF materials and base-colour textures → z3d materials and texture files. Repeating textures are
// baked: the engine clamps texture coordinates, so the picture is tiled as often as a primitive's
// coordinates span and the coordinates are rescaled to the tiled picture.
#include "tools/z3d/gltf_internal.h"

#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Converts one decoded image of one to four channels, 8 or 16 bits each, to 8-bit RGBA. The checks
// come before the copy because the loop indexes the pixel array without testing: a bad index, an
// unusual format or an array shorter than width × height × pixel size is a fault.
z3d_picture picture(const gltf_buildt& b, int imageIndex, const std::string& what) {
    if (imageIndex < 0 || size_t(imageIndex) >= b.model.images.size()) b.fault(what + ": image out of range");
    const tinygltf::Image& image = b.model.images[size_t(imageIndex)];
    int channels = image.component, bytes = image.bits / 8;
    if (image.width < 1 || image.height < 1 || channels < 1 || channels > 4 || (bytes != 1 && bytes != 2) ||
        image.image.size() < size_t(image.width) * image.height * size_t(channels * bytes))
        b.fault(what + ": image " + std::to_string(imageIndex) + " could not be decoded");
    z3d_picture p;
    p.width = image.width, p.height = image.height;
    p.rgba.resize(size_t(p.width) * p.height * 4);
    for (size_t i = 0, n = size_t(p.width) * p.height; i < n; ++i) {
        uint8_t c[4] = {0, 0, 0, 255};
        // Sample k of pixel i starts at (i * channels + k) * bytes. Adding bytes - 1 picks the
        // second byte of a 16-bit sample, so with the low byte stored first 0x80FF becomes 0x80;
        // for 8-bit samples it adds nothing.
        for (int k = 0; k < channels; ++k)
            c[k] = image.image[(i * size_t(channels) + size_t(k)) * size_t(bytes) +
                               size_t(bytes - 1)]; // high byte
        // One channel is grey, two are grey and alpha. The alpha has to leave c[1] before the grey
        // is spread over c[1] and c[2].
        if (channels <= 2) c[3] = channels == 2 ? c[1] : 255, c[1] = c[2] = c[0];
        std::memcpy(&p.rgba[i * 4], c, 4);
    }
    return p;
}

// Area-average resize to width × height (no larger than the picture): every output pixel is the mean
// of the source pixels it covers, weighted by the covered fraction.
z3d_picture shrink(const z3d_picture& p, int width, int height) {
    if (width == p.width && height == p.height) return p;
    z3d_picture out;
    out.width = width, out.height = height;
    out.rgba.resize(size_t(width) * height * 4);
    double sx = double(p.width) / width, sy = double(p.height) / height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            // Source rows and columns are visited from the floor of the covered span to its
            // ceiling, and those cut by an edge count in part. Going from 3 pixels to 2, sx is
            // 1.5: output pixel 0 takes source pixel 0 with weight 1 and source pixel 1 with
            // weight 0.5, then divides by the area 1.5.
            for (int v = int(y * sy); v < std::min(p.height, int(std::ceil((y + 1) * sy))); ++v) {
                double wy = std::min(double(v + 1), (y + 1) * sy) - std::max(double(v), y * sy);
                for (int u = int(x * sx); u < std::min(p.width, int(std::ceil((x + 1) * sx))); ++u) {
                    double w = wy * (std::min(double(u + 1), (x + 1) * sx) - std::max(double(u), x * sx));
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * p.rgba[(size_t(v) * p.width + size_t(u)) * 4 + c];
                    area += w;
                }
            }
            for (int c = 0; c < 4; ++c)
                out.rgba[(size_t(y) * width + size_t(x)) * 4 + c] = uint8_t(std::lround(sum[c] / area));
        }
    return out;
}

// The picture drawn tiles[0] × tiles[1] times, each tile shrunk so the whole stays within the
// engine's largest side; with mirroring, the tiles whose absolute index is odd are flipped.
z3d_picture tile(const z3d_picture& p, const gltf_tilingt& t) {
    if (t.tiles[0] == 1 && t.tiles[1] == 1 && !t.mirror[0] && !t.mirror[1]) return p;
    // Shrinking the single tile first gives each repeat the same whole number of pixels, so the
    // tile borders fall exactly at multiples of 1 / tiles, where the rescaled coordinates expect
    // them.
    z3d_picture one = shrink(p, std::min(p.width, IMAGE_MAX_SIDE / t.tiles[0]),
                             std::min(p.height, IMAGE_MAX_SIDE / t.tiles[1]));
    z3d_picture out;
    out.width = one.width * t.tiles[0], out.height = one.height * t.tiles[1];
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y) {
        int ty = y / one.height, sy = y % one.height;
        // The parity is that of the tile in the original coordinates, not in the baked picture.
        // With first = -1, the tiles -1, 0, 1 give remainders -1, 0, 1, and both nonzero ones
        // flip, so negative tiles need no special case.
        if (t.mirror[1] && (t.first[1] + ty) % 2) sy = one.height - 1 - sy;
        for (int x = 0; x < out.width; ++x) {
            int tx = x / one.width, sx = x % one.width;
            if (t.mirror[0] && (t.first[0] + tx) % 2) sx = one.width - 1 - sx;
            std::memcpy(&out.rgba[(size_t(y) * out.width + size_t(x)) * 4],
                        &one.rgba[(size_t(sy) * one.width + size_t(sx)) * 4], 4);
        }
    }
    return out;
}

// Makes an image name usable in a file name: characters other than letters, digits, '-' and '_'
// become '_'. Different names can end up equal ("a b" and "a.b" both give "a_b"), so the caller
// still has to make the result unique.
std::string safeName(const std::string& s) {
    std::string out;
    for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
    return out;
}

} // namespace

// Null covers the default material (-1), an index past the list and a material without a
// base-colour texture; only a texture index past the list is a fault. The pointer refers into the
// model, not to a copy.
const tinygltf::Texture* gltf_baseTexture(const gltf_buildt& b, int material) {
    if (material < 0 || size_t(material) >= b.model.materials.size()) return nullptr;
    int texture = b.model.materials[size_t(material)].pbrMetallicRoughness.baseColorTexture.index;
    if (texture < 0) return nullptr;
    if (size_t(texture) >= b.model.textures.size())
        b.fault("material \"" + b.model.materials[size_t(material)].name + "\": texture out of range");
    return &b.model.textures[size_t(texture)];
}

// Looks up or builds the z3d material for a glTF material and tiling. The tiling is part of the
// cache key because it changes the baked picture, so one glTF material can become several z3d
// materials. *blend is set before the lookup, so a cached result reports it too.
int gltf_material(gltf_buildt& b, int index, const gltf_tilingt& tiling, bool* blend) {
    const tinygltf::Material* g =
        index >= 0 && size_t(index) < b.model.materials.size() ? &b.model.materials[size_t(index)] : nullptr;
    if (index >= 0 && !g) b.fault("material " + std::to_string(index) + " does not exist");
    *blend = g && g->alphaMode == "BLEND";
    auto found = b.materials.find({index, tiling.key()});
    if (found != b.materials.end()) return found->second;

    z3d_material m;
    std::string what = g ? "material \"" + g->name + "\"" : "the default material";
    if (g) {
        const auto& f = g->pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4)
            for (int c = 0; c < 3; ++c)
                m.diffuse[c] = m.ambient[c] = float(std::clamp(f[size_t(c)], 0.0, 1.0));
        float alpha = f.size() == 4 ? float(std::clamp(f[3], 0.0, 1.0)) : 1.f;
        const tinygltf::Texture* texture = gltf_baseTexture(b, index);
        // The engine's colours are always opaque; coverage travels in the texture's alpha.
        int treatment = g->alphaMode == "BLEND" ? 2 : g->alphaMode == "MASK" ? 1 : 0;
        // A blending material with a factor alpha below 1 but no texture gets a plain white 4 × 4
        // picture (64 bytes of RGBA), just to carry that alpha.
        if (texture || (treatment == 2 && alpha < 1)) {
            z3d_picture p;
            int image = -1;
            if (texture) {
                image = texture->source;
                p = picture(b, image, what);
                if (g->pbrMetallicRoughness.baseColorTexture.texCoord != 0)
                    b.warn(what + ": only TEXCOORD_0 is used");
            } else {
                p.width = p.height = 4;
                p.rgba.assign(64, 255);
            }
            float cutoff = float(g->alphaCutoff);
            // Starts at 3 and steps by 4 to touch alpha bytes alone. A stored 128 with a factor
            // alpha of 0.5 gives a = 0.251: opaque writes 255, a mask with cutoff 0.5 writes 0,
            // blending writes 64.
            for (size_t i = 3; i < p.rgba.size(); i += 4) {
                float a = p.rgba[i] / 255.f * alpha;
                p.rgba[i] = treatment == 0   ? 255
                            : treatment == 1 ? (a >= cutoff ? 255 : 0)
                                             : uint8_t(std::lround(a * 255));
            }
            auto key = std::make_tuple(image, treatment, alpha < 1, tiling.key());
            auto written = b.textures.find(key);
            // The key tells only whether the factor alpha is below 1, not its value, so a picture
            // with a scaled alpha is not reused: 0.3 and 0.6 need different files.
            if (written != b.textures.end() && alpha == 1) {
                m.texture = written->second;
            } else {
                std::string base = b.stem + "-" +
                                   safeName(image >= 0 && !b.model.images[size_t(image)].name.empty()
                                                ? b.model.images[size_t(image)].name
                                                : "tex" + std::to_string(b.textureNames.size()));
                std::string stem = base;
                // The first holder of a name keeps it bare; later ones get "-2", "-3" and so on
                // until one is free.
                for (int n = 2; b.textureNames.count(stem); ++n) stem = base + "-" + std::to_string(n);
                b.textureNames.insert(stem);
                b.scene.textureFiles.push_back(z3d_encodeTexture(tile(p, tiling), stem));
                m.texture = b.scene.textureFiles.back().name;
                b.textures[key] = m.texture;
            }
        }
    }
    b.scene.materials.push_back(m);
    int at = int(b.scene.materials.size() - 1);
    b.materials[{index, tiling.key()}] = at;
    return at;
}

// The cache key is the z3d material, so equal tints of one material share a copy, while two
// tilings of one glTF material are tinted apart. The material index must be valid; it is not
// checked here.
int gltf_tintedMaterial(gltf_buildt& b, int material, uint32_t rgb) {
    auto found = b.tinted.find({material, rgb});
    if (found != b.tinted.end()) return found->second;
    // A copy, not a reference: the push_back below may move the vector's elements. The texture
    // name comes along, so the tint adds no texture file.
    z3d_material m = b.scene.materials[size_t(material)];
    for (int c = 0; c < 3; ++c) {
        // The shift is 16, 8, 0 for red, green, blue: 0xFF8000 scales them by 1, 0.502 and 0.
        float k = float((rgb >> (16 - 8 * c)) & 0xFF) / 255.f;
        m.diffuse[c] *= k, m.ambient[c] *= k;
    }
    b.scene.materials.push_back(m);
    int at = int(b.scene.materials.size() - 1);
    b.tinted[{material, rgb}] = at;
    return at;
}
