// glTF files in the shapes users bring them — one file with its buffer and pictures embedded, no
// camera, no lights, repeating texture coordinates, vertex colours, several cameras or scenes —
// built as a user builds them, with what the build says about each, and drawn by both renderers.
#include "tools/z3d/z3d.h"

#include "gltf_fixture.h"
#include "z3d_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <png.h>
#include <sys/wait.h>

namespace {

// The wrap numbers a glTF sampler stores in wrapS and wrapT, which are OpenGL's own enum values.
#define WRAP_REPEAT 10497
#define WRAP_MIRRORED 33648
#define WRAP_CLAMP 33071

// Packs three bytes into 24 bits and cuts them into four 6-bit digits. A short last group is
// filled with zero bits and its missing digits become '=': the single byte 0xFF gives v =
// 0xFF0000, digits 63 and 48, so "/w==". Empty input gives an empty string.
std::string base64(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        size_t left = bytes.size() - i;
        uint32_t v = uint32_t(bytes[i]) << 16 | (left > 1 ? uint32_t(bytes[i + 1]) << 8 : 0) |
                     (left > 2 ? bytes[i + 2] : 0);
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += left > 1 ? digits[v >> 6 & 63] : '=';
        out += left > 2 ? digits[v & 63] : '=';
    }
    return out;
}

// A glTF file as the public samples come: one file, its buffer and pictures embedded as base64 data
// URIs; a unit cube node "Box" (mesh 0) in scene 0, with normals and (u, v) over the picture.
struct samplet {
    // The glTF document without its "buffers" entry, which write() adds once the final length of
    // bin is known.
    json g;
    // The one binary buffer behind the buffer views. add() appends to it, so offsets already
    // handed out stay valid.
    std::vector<uint8_t> bin;

    samplet() {
        std::vector<float> pos, nor, uv;
        std::vector<uint16_t> idx;
        gltf_cube(pos, nor, uv, idx);
        g = {{"asset", {{"version", "2.0"}}}, {"scene", 0},
             {"scenes", {{{"nodes", {0}}}}},  {"nodes", {{{"name", "Box"}, {"mesh", 0}}}},
             {"bufferViews", json::array()},  {"accessors", json::array()}};
        // The accessors are numbered in the order they are added: positions 0, normals 1,
        // coordinates 2, indices 3. The morph target case below relies on positions being accessor
        // 0.
        int p = floats(pos, "VEC3"), n = floats(nor, "VEC3"), t = floats(uv, "VEC2");
        int i = add(idx.data(), idx.size() * 2, idx.size(), "SCALAR", 5123);
        // One-element lists of a json variable are spelled json::array below, since a braced list
        // round a single json value may be taken as a copy of that value instead of an array.
        json primitive = {{"attributes", {{"POSITION", p}, {"NORMAL", n}, {"TEXCOORD_0", t}}},
                          {"indices", i}};
        g["meshes"] = json::array({{{"name", "box"}, {"primitives", json::array({primitive})}}});
    }
    // A reference into g, so edits through it change the document. It must not be held across a
    // replacement of g["meshes"].
    json& primitive() { return g["meshes"][0]["primitives"][0]; }

    // Appends the bytes as a new buffer view with one accessor over it and returns the accessor's
    // index. `count` is in elements, not bytes or components: 24 VEC3 positions are 288 bytes with
    // a count of 24.
    int add(const void* data, size_t bytes, size_t count, const char* type, int component) {
        size_t at = bin.size();
        // Padding to a multiple of four keeps the next view aligned for floats. The view's
        // byteLength leaves the padding out, while the buffer's length, taken from bin in write(),
        // includes it.
        bin.insert(bin.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
        while (bin.size() % 4) bin.push_back(0);
        g["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", bytes}});
        // The accessor names the view pushed just before, so the two pushes must stay in this
        // order.
        g["accessors"].push_back({{"bufferView", g["bufferViews"].size() - 1},
                                  {"count", count},
                                  {"type", type},
                                  {"componentType", component}});
        return int(g["accessors"].size() - 1);
    }
    int floats(const std::vector<float>& v, const char* type) {
        size_t per = std::string(type) == "VEC2" ? 2 : std::string(type) == "VEC3" ? 3 : 4;
        return add(v.data(), v.size() * 4, v.size() / per, type, 5126);
    }
    // (u, v) → (u · scale + shift, v) for every vertex.
    void stretchU(float scale, float shift) {
        // Starts from a fresh cube, so a second call does not build on the first. The new
        // coordinates become an additional accessor and the primitive is pointed at it; the old
        // one stays in the file unreferenced.
        std::vector<float> pos, nor, uv;
        std::vector<uint16_t> idx;
        gltf_cube(pos, nor, uv, idx);
        for (size_t i = 0; i < uv.size(); i += 2) uv[i] = uv[i] * scale + shift;
        primitive()["attributes"]["TEXCOORD_0"] = floats(uv, "VEC2");
    }
    // The base colour texture: an RGBA picture and its sampler, alpha kept (the material blends).
    void texture(int width, int height, const std::vector<uint8_t>& rgba, int wrapS, int wrapT) {
        // Replaces the document's images, samplers, textures and materials with one of each, so
        // index 0 is right throughout. Changes to the material, such as another alphaMode, have to
        // come after this call.
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = png_uint_32(width), png.height = png_uint_32(height);
        png.format = PNG_FORMAT_RGBA;
        // Room for the raw pixels and 1024 bytes more, because for tiny pictures the PNG's own
        // chunks outweigh any compression: a 2 × 1 picture has 8 bytes of pixels.
        std::vector<uint8_t> file(size_t(width) * height * 4 + 1024);
        // In: the buffer's capacity. Out: the bytes written, to which the vector is then cut so
        // that no trailing zeros get into the data URI.
        png_alloc_size_t size = file.size();
        // The assertion leaves this function but not the test that called it, hence the void
        // return type.
        ASSERT_TRUE(png_image_write_to_memory(&png, file.data(), &size, 0, rgba.data(), 0, nullptr));
        file.resize(size);
        g["images"] = {{{"uri", "data:image/png;base64," + base64(file)}}};
        g["samplers"] = {{{"wrapS", wrapS}, {"wrapT", wrapT}}};
        g["textures"] = {{{"source", 0}, {"sampler", 0}}};
        g["materials"] = {{{"name", "picture"},
                           {"alphaMode", "BLEND"},
                           {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
        primitive()["material"] = 0;
    }
    fs::path write(const std::string& name, int lengthError = 0) const {
        // Works on a copy, so the sample can be edited and written again under another name, as
        // the camera test does.
        json out = g;
        // A non-zero lengthError falsifies the declared length alone; the data URI still carries
        // bin unchanged.
        out["buffers"] = {{{"uri", "data:application/octet-stream;base64," + base64(bin)},
                           {"byteLength", int(bin.size()) + lengthError}}};
        fs::path dir = scratch() / name;
        fs::create_directories(dir);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on disk before its path is returned.
        std::ofstream(dir / "sample.gltf") << out.dump();
        return dir / "sample.gltf";
    }
};

struct builtt {
    z3d_scene scene;
    std::string said; // the build's notes and warnings
};

// Builds like `brisk z3d build`, keeping what it says; a fault is thrown.
builtt build(const fs::path& gltf, z3d_buildOptions options = {}) {
    // `options` is the caller's by value, so setting the output and the warnings stream here does
    // not reach the caller. The result goes beside the source, and each sample has a directory of
    // its own name.
    options.output = (gltf.parent_path() / "out.z3d").string();
    // An anonymous temporary file catches the notes; the unique_ptr closes it, also when
    // z3d_fromGltf throws, and in that case the notes are lost.
    std::unique_ptr<FILE, int (*)(FILE*)> said(std::tmpfile(), std::fclose);
    options.warnings = said.get();
    builtt b;
    b.scene = z3d_fromGltf(gltf.string(), options);
    // Needed between writing and reading the same stream, and it brings the position back to the
    // first note.
    std::rewind(said.get());
    // `c` is an int so that EOF stays distinct from a byte of value 255.
    for (int c; (c = std::fgetc(said.get())) != EOF;) b.said += char(c);
    return b;
}

// The fault's message, or "" when the build succeeds.
std::string fault(const fs::path& gltf, z3d_buildOptions options = {}) {
    // Other exceptions than z3d_error pass through and fail the test. As success gives "", a
    // search for an expected message also fails when no fault was raised.
    try {
        build(gltf, options);
    } catch (const z3d_error& error) {
        return error.what();
    }
    return "";
}

const z3d_camera& drawnThrough(const z3d_scene& s) {
    // Returns a reference into the scene, which must outlive it. When no camera matches, the throw
    // ends the test rather than letting it go on with a wrong camera.
    for (const z3d_camera& c : s.cameras)
        if (c.name == Z3D_CAMERA_NAME) return c;
    throw std::runtime_error("no Camera01");
}

// A camera in glTF space (y up): its eye, target and the unit vectors it looks along, right and up.
struct viewt {
    std::array<double, 3> eye, target, ahead, right, up;
};

std::array<double, 3> minus(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// The vector must not be zero, as the division has no guard.
std::array<double, 3> unit(const std::array<double, 3>& a) {
    double l = std::sqrt(dot(a, a));
    return {a[0] / l, a[1] / l, a[2] / l};
}
// Engine z-up → glTF y-up: (x, y, z) → (x, z, -y).
std::array<double, 3> yUp(const z3d_vec3& v) {
    return {v.x, v.z, -v.y};
}

// Derives the view from eye and target alone; the camera's roll is not looked at. The eye must
// differ from the target and the view must not be straight up or down, where `right` would have no
// length.
viewt viewOf(const z3d_camera& c) {
    viewt v;
    v.eye = yUp(c.position), v.target = yUp(c.target);
    v.ahead = unit(minus(v.target, v.eye));
    // Looking along -z, ahead (0, 0, -1) gives right (1, 0, 0), and right × ahead below gives up
    // (0, 1, 0).
    v.right = unit({-v.ahead[2], 0, v.ahead[0]}); // ahead × (0, 1, 0)
    const auto& f = v.ahead;
    const auto& r = v.right;
    v.up = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
    return v;
}

// Where a glTF point falls on a width × height picture drawn through the camera (45° × 4:3).
std::array<int, 2> onScreen(const viewt& v, const std::array<double, 3>& p, int width, int height) {
    // The 45° are the vertical angle, so at a given depth half the picture's height spans depth ·
    // tan 22.5° and half its width 4/3 of that. A point straight ahead lands at (160, 120) of 320
    // × 240. y is subtracted because rows count downwards. The point must lie in front of the eye.
    auto d = minus(p, v.eye);
    double depth = dot(d, v.ahead), half = std::tan(22.5 * std::numbers::pi / 180);
    return {int(width / 2.0 * (1 + dot(d, v.right) / (depth * half * 4 / 3))),
            int(height / 2.0 * (1 - dot(d, v.up) / (depth * half)))};
}

TEST(GltfSamples, WithoutCameraOrLightsTheSceneIsFramedAndLit) {
    struct casee {
        const char* name;
        bool camera, light; // the file's own
    };
    // The file lacks both, has its own camera, or has its own light. Each half is made up
    // independently, so a note must appear exactly when its own part is missing.
    for (const casee& k :
         {casee{"bare", false, false}, casee{"own-camera", true, false}, casee{"own-light", false, true}}) {
        samplet box;
        box.g["materials"] = {{{"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0.4, 0.2, 1}}}}}};
        box.primitive()["material"] = 0;
        box.g["nodes"][0]["translation"] = {3, 1, -2};
        box.g["nodes"][0]["scale"] = {2, 2, 2}; // world box (2, 0, -3) … (4, 2, -1)
        if (k.camera) {
            box.g["cameras"] = {{{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}}};
            box.g["nodes"].push_back({{"camera", 0}, {"translation", {3, 1, 9}}});
            // Box is node 0, so the camera just pushed is node 1. The light's index below has to
            // be computed, because it depends on whether a camera was added.
            box.g["scenes"][0]["nodes"].push_back(1);
        }
        if (k.light) {
            box.g["extensionsUsed"] = {"KHR_lights_punctual"};
            box.g["extensions"] = {{"KHR_lights_punctual", {{"lights", {{{"type", "point"}}}}}}};
            box.g["nodes"].push_back(
                {{"translation", {0, 5, 5}}, {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}});
            box.g["scenes"][0]["nodes"].push_back(int(box.g["nodes"].size() - 1));
        }
        builtt b = build(box.write(std::string("framed-") + k.name));
        EXPECT_EQ(b.said.find("no camera; made \"Camera01\", looking at the whole scene as it stands at the "
                              "start from 30° right of its front (+z) and 25° above, with a 45° field of "
                              "view") != std::string::npos,
                  !k.camera)
            << k.name << ": " << b.said;
        EXPECT_EQ(
            b.said.find("no lights; added a key light 30° left of and 10° above the camera, a rim light "
                        "behind the scene, and raised the materials' ambient colour 3.0 times") !=
                std::string::npos,
            !k.light)
            << k.name << ": " << b.said;
        ASSERT_EQ(b.scene.cameras.size(), 1u) << k.name;
        const z3d_camera& c = b.scene.cameras[0];
        EXPECT_EQ(c.name, Z3D_CAMERA_NAME);
        viewt v = viewOf(c);
        if (k.camera) { // the file's camera as it is
            // glTF gives yfov in radians, so 0.7 is about 40.1°. The eye must be the node's
            // translation.
            EXPECT_NEAR(c.fov * Z3D_FOV_DEGREES, 0.7 * 180 / std::numbers::pi, 1e-3) << k.name;
            EXPECT_NEAR(v.eye[0], 3, 1e-5);
            EXPECT_NEAR(v.eye[1], 1, 1e-5);
            EXPECT_NEAR(v.eye[2], 9, 1e-5);
        } else {
            EXPECT_NEAR(c.fov * Z3D_FOV_DEGREES, 45, 1e-4) << k.name;
            EXPECT_EQ(c.roll, 0.f);
            // At the box's centre, from 30° right of its front and 25° above.
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(v.target[size_t(i)], (std::array{3, 1, -2})[size_t(i)], 1e-5);
            // From target to eye: its y over its length is the sine of the elevation, about 0.423
            // at 25°, and atan2(x, z) is the angle from the front (+z) towards the right (+x).
            auto back = minus(v.eye, v.target);
            double distance = std::sqrt(dot(back, back));
            EXPECT_NEAR(back[1] / distance, std::sin(25 * std::numbers::pi / 180), 1e-5) << k.name;
            EXPECT_NEAR(std::atan2(back[0], back[2]) * 180 / std::numbers::pi, 30, 1e-3) << k.name;
            // Every corner within the 45° × 4:3 view, the box filling a good part of its height.
            double half = std::tan(22.5 * std::numbers::pi / 180), widest = 0;
            // The eight corners are measured as slopes, sideways offset over depth, against tan
            // 22.5° vertically and 4/3 of it horizontally. The slack of 1e-6 admits a corner
            // exactly on the edge.
            for (double x : {2, 4})
                for (double y : {0, 2})
                    for (double z : {-3, -1}) {
                        auto d = minus({x, y, z}, v.eye);
                        double depth = dot(d, v.ahead);
                        // 0.1 is the nearest distance the engine draws, as the build's note on
                        // huge scenes says; a depth above it also makes the divisions valid.
                        ASSERT_GT(depth, 0.1);
                        EXPECT_LE(std::fabs(dot(d, v.up)) / depth, half + 1e-6) << k.name;
                        EXPECT_LE(std::fabs(dot(d, v.right)) / depth, half * 4 / 3 + 1e-6) << k.name;
                        widest = std::max(widest, std::fabs(dot(d, v.up)) / depth);
                    }
            // The farthest corner must reach more than half-way from the middle of the picture to
            // its upper or lower edge. Without this lower bound, a camera set far too distant
            // would pass the checks above.
            EXPECT_GT(widest, half * 0.5) << "the box is framed, not lost in the distance";
            // Its front, right side and top face the eye; the other three face away.
            for (int axis = 0; axis < 3; ++axis)
                for (int side : {1, -1}) {
                    // The box reaches 1 unit from its middle on each axis, so moving `side` along
                    // one axis gives that face's centre. A positive product means that the eye is
                    // on the outer side of the face.
                    std::array<double, 3> n{0, 0, 0}, centre{3, 1, -2};
                    n[size_t(axis)] = side, centre[size_t(axis)] += side;
                    EXPECT_EQ(dot(minus(v.eye, centre), n) > 0, side > 0) << k.name << " face " << axis;
                }
        }
        const z3d_material& m = b.scene.materials[0];
        if (k.light) { // the file's own light, the colours as they are
            // With a light of its own, the file gets no key or rim light and its ambient colour is
            // not raised; the checks on made-up lights are skipped.
            ASSERT_EQ(b.scene.lights.size(), 1u) << k.name;
            EXPECT_FLOAT_EQ(m.ambient[0], m.diffuse[0]) << k.name;
            continue;
        }
        // The key light above and to the left of the eye, in front of the scene; the rim light behind.
        ASSERT_EQ(b.scene.lights.size(), 2u) << k.name;
        // The key light is measured from the eye along the camera's right and up, the rim light
        // from the middle of the box. A negative product puts the rim light on the far side of the
        // middle from the eye.
        std::array<double, 3> middle{3, 1, -2};
        auto key = minus(yUp(b.scene.lights[0]), v.eye), rim = minus(yUp(b.scene.lights[1]), middle);
        EXPECT_LT(dot(key, v.right), -1) << k.name;
        EXPECT_GT(dot(key, v.up), 0.5) << k.name;
        EXPECT_LT(dot(rim, minus(v.eye, middle)), 0) << k.name;
        // The factor is applied without a clamp at 1: a diffuse value of 0.8 has to give an
        // ambient of 2.4.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.ambient[i], 3 * m.diffuse[i], 1e-5) << k.name;
    }
}

TEST(GltfSamples, CamerasAreChosenByNameOrNumber) {
    samplet s;
    json perspective = {{"type", "perspective"}, {"perspective", {{"yfov", 0.7}, {"znear", 0.1}}}};
    s.g["cameras"] = {perspective, perspective};
    s.g["cameras"][1]["perspective"]["aspectRatio"] = 1.78;
    // A glTF camera looks along -z. The quaternion below, (sin(down/2), 0, 0, cos(down/2)), tips
    // it by -45° about x, so from (0, 6, 6) it looks at the origin.
    double down = -std::numbers::pi / 4;                                 // the top camera looks down at 45°
    s.g["nodes"].push_back({{"camera", 0}, {"translation", {0, 0, 5}}}); // unnamed
    s.g["nodes"].push_back({{"name", "Top"},
                            {"camera", 1},
                            {"translation", {0, 6, 6}},
                            {"rotation", {std::sin(down / 2), 0, 0, std::cos(down / 2)}}});
    // The first file defines both cameras but puts just the unnamed one's node in its scene. Its
    // empty `says` checks that a camera outside the scene causes no note.
    s.g["scenes"][0]["nodes"] = {0, 1};
    fs::path one = s.write("one-camera");
    s.g["scenes"][0]["nodes"] = {0, 1, 2};
    fs::path two = s.write("two-cameras");

    struct casee {
        fs::path file;
        const char* option;
        double eye[3];    // glTF space
        const char* says; // "" for no note about the choice
    };
    // With no option the first camera is taken and the choice is announced; a number or a name
    // picks one and makes that note unnecessary. The aspect ratio belongs to "Top", so its note
    // must appear when that camera is chosen and not for camera 0.
    const casee cases[] = {
        {one, "", {0, 0, 5}, ""},
        {two, "", {0, 0, 5}, "2 cameras: 0 (unnamed), 1 \"Top\"; drawing through 0 (unnamed)"},
        {two, "1", {0, 6, 6}, "has aspect ratio 1.78; the engine draws with the screen's (4:3)"},
        {two, "Top", {0, 6, 6}, "aspect ratio"},
        {two, "0", {0, 0, 5}, ""},
    };
    for (const casee& k : cases) {
        z3d_buildOptions options;
        options.camera = k.option;
        builtt b = build(k.file, options);
        // Whichever camera is chosen must carry the engine's camera name in the built scene, "Top"
        // included.
        const z3d_camera& c = drawnThrough(b.scene);
        auto eye = zUp(k.eye[0], k.eye[1], k.eye[2]);
        EXPECT_NEAR(c.position.x, eye[0], 1e-5) << k.option;
        EXPECT_NEAR(c.position.y, eye[1], 1e-5) << k.option;
        EXPECT_NEAR(c.position.z, eye[2], 1e-5) << k.option;
        if (*k.says) {
            EXPECT_NE(b.said.find(k.says), std::string::npos) << k.option << ": " << b.said;
        } else {
            EXPECT_EQ(b.said.find("cameras:"), std::string::npos) << k.option << ": " << b.said;
            EXPECT_EQ(b.said.find("aspect"), std::string::npos) << k.option << ": " << b.said;
        }
    }
    z3d_buildOptions options;
    // The cameras are numbered from 0, so with two of them 2 is the first number out of range.
    options.camera = "2";
    EXPECT_NE(fault(two, options)
                  .find("no perspective camera is named or numbered \"2\" (cameras: 0 "
                        "(unnamed), 1 \"Top\")"),
              std::string::npos);
}

// The baked picture's sides and its pixels along the top row: 'A' red, 'B' blue (TGA: B, G, R, A).
std::string topRow(const z3d_textureFile& t, int& width, int& height) {
    // Assumes an 18-byte TGA header with nothing between it and the pixels, and four bytes per
    // pixel. Sides are little-endian: bytes 232 and 3 make 232 + 3 · 256 = 1000. The pictures here
    // are one pixel high, so the first stored row is also the top one.
    const std::vector<uint8_t>& f = t.bytes;
    width = f[12] | f[13] << 8, height = f[14] | f[15] << 8;
    std::string row;
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = &f[18 + size_t(x) * 4];
        // The thresholds allow for small rounding; a pixel mixed from both colours becomes '?' and
        // spoils the comparison.
        row += p[2] > 200 && p[0] < 50 ? 'A' : p[0] > 200 && p[2] < 50 ? 'B' : '?';
    }
    return row;
}

TEST(GltfSamples, RepeatingTexturesAreBakedIntoOnePicture) {
    struct casee {
        const char* name;
        int side; // the picture's width: a red half and a blue half
        int wrap;
        float scale, shift; // u → u · scale + shift over each face
        int width;          // of the baked picture
        const char* row;    // its top row, when short enough to spell
        float uMax;         // of the rescaled coordinates
        const char* says;
    };
    // The baked width is tiles × side while that fits in 1024: 6 × 2 = 12. For 40 tiles of 32 it
    // would be 1280, so tiles shrink to 25 pixels, since 26 would need 1040. 2000 tiles do not fit
    // even at one pixel each, so that picture stays as it is.
    const casee cases[] = {
        {"repeat", 2, WRAP_REPEAT, 6, 0, 12, "ABABABABABAB", 1, ""},
        // Tiles -1 and 1 are the mirrored ones.
        {"mirror", 2, WRAP_MIRRORED, 3, -1, 6, "BAABBA", 1, ""},
        {"clamp", 2, WRAP_CLAMP, 6, 0, 2, "AB", 6, ""},
        {"inside", 2, WRAP_REPEAT, 1, 2, 2, "AB", 1, ""},         // 2 … 3: moved, not tiled
        {"shrunk", 32, WRAP_REPEAT, 40, 0, 1000, nullptr, 1, ""}, // 40 tiles of 25 pixels
        {"too-many", 2, WRAP_REPEAT, 2000, 0, 2, "AB", 2000,
         "repeats the texture 2000 times along u, more than a 1024-pixel texture holds; clamped"},
    };
    for (const casee& k : cases) {
        samplet s;
        std::vector<uint8_t> rgba;
        // Left half red, right half blue, so the order of the letters shows whether a tile is
        // mirrored. The alpha of 200 makes the picture partly transparent.
        for (int x = 0; x < k.side; ++x)
            rgba.insert(rgba.end(),
                        {uint8_t(x < k.side / 2 ? 255 : 0), 0, uint8_t(x < k.side / 2 ? 0 : 255), 200});
        // v stays within the picture, so the repeat along it must not add rows; the height is
        // checked to remain 1.
        s.texture(k.side, 1, rgba, k.wrap, WRAP_REPEAT);
        s.stretchU(k.scale, k.shift);
        builtt b = build(s.write(std::string("uv-") + k.name));
        ASSERT_EQ(b.scene.textureFiles.size(), 1u) << k.name;
        int width, height;
        std::string row = topRow(b.scene.textureFiles[0], width, height);
        EXPECT_EQ(width, k.width) << k.name;
        EXPECT_EQ(height, 1) << k.name;
        // The shrunk picture has no expected row; its width is the check.
        if (k.row) {
            EXPECT_EQ(row, k.row) << k.name;
        }
        // The coordinates lie flat as u, v, u, v, so steps of two visit the u values.
        const std::vector<float>& uv = b.scene.meshes[0].tverts;
        float lo = uv[0], hi = uv[0];
        for (size_t i = 0; i < uv.size(); i += 2) lo = std::min(lo, uv[i]), hi = std::max(hi, uv[i]);
        // Baked coordinates are rescaled to 0 … 1: in the mirrored case u runs from -1 to 2 and
        // becomes (u + 1) / 3. In the clamped cases they are left alone and keep their lowest
        // value, the shift.
        EXPECT_NEAR(lo, k.uMax == 1 ? 0 : k.shift, 1e-5) << k.name;
        EXPECT_NEAR(hi, k.uMax, 1e-5) << k.name;
        if (*k.says)
            EXPECT_NE(b.said.find(k.says), std::string::npos) << k.name << ": " << b.said;
        else
            EXPECT_EQ(b.said.find("TEXCOORD_0"), std::string::npos) << k.name << ": " << b.said;
    }
}

TEST(GltfSamples, VertexColoursBecomeFaceColours) {
    // Faces 0-2 red, 3-5 blue, as normalised bytes with alpha; then one corner of face 0 green.
    std::vector<uint8_t> colours;
    // The cube has 24 vertices, four to a face, so the first 12 belong to faces 0-2.
    for (int v = 0; v < 24; ++v)
        colours.insert(colours.end(), {uint8_t(v < 12 ? 255 : 0), 0, uint8_t(v < 12 ? 0 : 255), 255});
    for (bool mixed : {false, true}) {
        // Changes the array for good, which is why the plain case has to run first.
        if (mixed) colours[1] = 255, colours[0] = 0; // vertex 0: green
        samplet s;
        s.primitive()["attributes"]["COLOR_0"] = s.add(colours.data(), colours.size(), 24, "VEC4", 5121);
        // Marks the bytes as fractions of 255, so 255 reads as 1.0.
        s.g["accessors"].back()["normalized"] = true;
        builtt b = build(s.write(mixed ? "colours-mixed" : "colours"));
        // One mesh per colour, each with its own vertices and a tinted (white) material.
        std::map<std::array<int, 3>, size_t> faces; // colour → triangles
        for (const z3d_mesh& m : b.scene.meshes) {
            const z3d_material& mat = b.scene.materials[size_t(m.material)];
            faces[{int(std::lround(mat.diffuse[0] * 255)), int(std::lround(mat.diffuse[1] * 255)),
                   int(std::lround(mat.diffuse[2] * 255))}] += m.faces.size() / 3;
            // Three faces of one colour have 3 × 4 = 12 vertices. More would mean that a mesh also
            // carries vertices of the other colours.
            EXPECT_LE(m.verts.size(), 12u);
        }
        std::map<std::array<int, 3>, size_t> expected = {{{255, 0, 0}, 6}, {{0, 0, 255}, 6}};
        // Both triangles take the mean of their corners, one green and two red: (2 · 255 / 3, 255
        // / 3, 0) = (170, 85, 0). That leaves four of the six red triangles.
        if (mixed) // vertex 0 is a corner of both triangles of face 0
            expected = {{{255, 0, 0}, 4}, {{170, 85, 0}, 2}, {{0, 0, 255}, 6}};
        EXPECT_EQ(faces, expected) << mixed;
        EXPECT_EQ(b.said.find("COLOR_0") != std::string::npos, mixed) << b.said;
        if (mixed) {
            EXPECT_NE(b.said.find("COLOR_0 varies across faces"), std::string::npos) << b.said;
        }
    }
}

TEST(GltfSamples, WhatIsLeftOutIsSaid) {
    struct casee {
        const char* name;
        void (*edit)(samplet&);
        const char* says;
    };
    // Each edit adds something the build does not draw as given. It must still succeed, since a
    // fault thrown by build() would fail the test, and say what it did about it. The lambdas
    // capture nothing, so they convert to plain function pointers.
    const casee cases[] = {
        {"no-target",
         [](samplet& s) {
             int t = s.floats({0, 1}, "SCALAR"), v = s.floats({0, 0, 0, 0, 1, 0}, "VEC3");
             json channel = {{"sampler", 0}, {"target", {{"path", "translation"}}}};
             json sampler = {{"input", t}, {"output", v}};
             s.g["animations"] = json::array({{{"name", "old"},
                                               {"samplers", json::array({sampler})},
                                               {"channels", json::array({channel})}}});
         },
         "warning: animation \"old\" channel 0 has no target node; ignored"},
        {"morph",
         [](samplet& s) {
             s.primitive()["targets"] = json::array({{{"POSITION", 0}}});
         },
         "morph targets are not supported; drawn in its base shape"},
        {"huge",
         [](samplet& s) {
             // The size in the note is the diagonal of the unit cube scaled by 9000: 9000 · √3 ≈
             // 15588.
             s.g["nodes"][0]["scale"] = {9000, 9000, 9000};
         },
         "the scene is 15588 units across; the engine draws only what lies between 0.1 and 10000 units "
         "from the camera"},
        {"skin",
         [](samplet& s) {
             s.g["skins"] = json::array({{{"joints", {0}}}});
             s.g["nodes"][0]["skin"] = 0;
         },
         "skinning is not supported"},
    };
    for (const casee& k : cases) {
        samplet s;
        k.edit(s);
        builtt b = build(s.write(k.name));
        EXPECT_NE(b.said.find(k.says), std::string::npos) << k.name << ": " << b.said;
    }
}

TEST(GltfSamples, AWrongBufferLengthIsOneLine) {
    samplet s;
    // The cube's data takes 288 + 288 + 192 + 72 = 840 bytes, so the file declares 856.
    fs::path file = s.write("length", 16);
    std::string message = fault(file);
    std::string expected = "buffer 0: byteLength is " + std::to_string(s.bin.size() + 16) +
                           " but its data URI holds " + std::to_string(s.bin.size()) + " bytes";
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    // The URI itself contains "base64", so its absence shows that the message does not quote the
    // embedded data.
    EXPECT_EQ(message.find("base64"), std::string::npos) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

TEST(GltfSamples, ScenesAreChosenByNumberOrName) {
    samplet s;
    // A second node on the same mesh, placed in a scene of its own, so the built node's name tells
    // which scene was taken.
    s.g["nodes"].push_back({{"name", "Other"}, {"mesh", 0}});
    s.g["scenes"] = {{{"name", "first"}, {"nodes", {0}}}, {{"name", "second"}, {"nodes", {1}}}};
    // The default is the second scene, so a build that simply took the first would fail the case
    // without an option.
    s.g["scene"] = 1;
    fs::path file = s.write("scenes");
    struct casee {
        const char* option;
        const char* node; // the one built
    };
    // Without an option the file's default decides; otherwise the option is a number or a name.
    for (const casee& k :
         {casee{"", "Other"}, casee{"0", "Box"}, casee{"first", "Box"}, casee{"1", "Other"}}) {
        z3d_buildOptions options;
        options.scene = k.option;
        builtt b = build(file, options);
        std::set<std::string> names;
        for (const z3d_node& n : b.scene.nodes) names.insert(n.name);
        EXPECT_TRUE(names.count(k.node)) << k.option;
        // The node of the other scene must be absent, not merely accompanied by the right one.
        EXPECT_EQ(names.count(std::string(k.node) == "Box" ? "Other" : "Box"), 0u) << k.option;
        // The note belongs to the unforced choice, so it must be missing as soon as an option is
        // given.
        EXPECT_EQ(b.said.find("2 scenes; building scene 1 \"second\" (choose with --scene N|NAME)") !=
                      std::string::npos,
                  !*k.option)
            << b.said;
    }
    z3d_buildOptions options;
    options.scene = "third";
    EXPECT_NE(fault(file, options)
                  .find("no scene is named or numbered \"third\" (scenes: 0 \"first\", 1 "
                        "\"second\")"),
              std::string::npos);
}

TEST(GltfSamples, HelpNamesBothVerbs) {
    fs::path out = scratch() / "help.txt";
    for (std::string args : {"z3d info --help", "help", "help z3d"}) {
        // Only standard output is redirected, so the help text has to go there, and asking for
        // help must exit with 0.
        ASSERT_EQ(std::system((brisk() + " " + args + " >" + out.string()).c_str()), 0) << args;
        std::string text = slurp(out);
        for (const char* expected : {"build SOURCE", "info FILE.z3d [--time T]"})
            EXPECT_NE(text.find(expected), std::string::npos) << args << ": " << text;
    }
}

// Boxes without camera or lights, built and rendered by both renderers: a plain red one and one
// with an opaque picture. The front face, turned most to the camera, shows at least 70 % of its
// colour; the right side and the top, turned from the key light, are darker; the renderers agree
// within their lights' difference.
TEST(GltfSamples, BothRenderersDrawTheMadeUpSceneLit) {
    // The test is skipped rather than failed on a machine without a display.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    struct casee {
        const char* name;
        std::array<int, 3> colour; // the base colour or the picture's, 0 … 255
        bool picture;
    };
    // 204 is 0.8 · 255, matching the base colour factor set below for the red box.
    const casee cases[] = {{"red", {204, 0, 0}, false}, {"picture", {230, 200, 90}, true}};
    for (const casee& k : cases) {
        samplet s;
        if (k.picture) {
            std::vector<uint8_t> rgba;
            for (int i = 0; i < 4; ++i)
                rgba.insert(rgba.end(),
                            {uint8_t(k.colour[0]), uint8_t(k.colour[1]), uint8_t(k.colour[2]), 255});
            s.texture(2, 2, rgba, WRAP_REPEAT, WRAP_REPEAT);
            // texture() sets BLEND, so this has to follow it.
            s.g["materials"][0]["alphaMode"] = "OPAQUE";
        } else {
            s.g["materials"] = {{{"pbrMetallicRoughness", {{"baseColorFactor", {0.8, 0, 0, 1}}}}}};
            s.primitive()["material"] = 0;
        }
        fs::path file = s.write(std::string("render-") + k.name);
        fs::path dir = file.parent_path();
        std::string d = dir.string();
        fs::create_directories(dir / "data");
        ASSERT_EQ(
            std::system(
                (brisk() + " z3d build " + file.string() + " -o " + d + "/data/box.z3d 2>/dev/null").c_str()),
            0);
        // The same file is built again in the process just to learn where the made-up camera
        // stands. This build writes out.z3d beside the source, not into the data directory being
        // rendered.
        viewt v = viewOf(build(file).scene.cameras[0]);
        // The middle of each face seen: front (+z), right (+x), top (+y).
        const std::array<double, 3> middles[3] = {{0, 0, 0.5}, {0.5, 0, 0}, {0, 0.5, 0}};
        std::array<std::array<std::array<double, 3>, 3>, 2> faces; // renderer, face, colour
        const char* renderers[2] = {"gl", "d3d"};
        for (int r = 0; r < 2; ++r) {
            std::string png = d + "/" + renderers[r] + ".png";
            ASSERT_EQ(
                std::system((brisk() + " render " + d + "/data box.z3d --time 0 --size 320x240 --renderer " +
                             renderers[r] + " -o " + png + " >/dev/null 2>&1")
                                .c_str()),
                0)
                << renderers[r];
            int w = 0, h = 0;
            std::vector<uint8_t> picture = readPng(png, w, h);
            ASSERT_EQ(w, 320);
            // The first pixel is a corner of the picture, clear of the framed box, and must show
            // the default mid-grey.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(picture[size_t(c)], 128, 2) << renderers[r] << " backdrop";
            for (int f = 0; f < 3; ++f) {
                auto [x, y] = onScreen(v, middles[f], w, h);
                // Two pixels of margin on each side keep the 5 × 5 window below inside the
                // picture.
                ASSERT_TRUE(x >= 2 && x < w - 2 && y >= 2 && y < h - 2) << k.name << " face " << f;
                for (int c = 0; c < 3; ++c) { // the mean of 5 × 5 pixels
                    double sum = 0;
                    for (int dy = -2; dy <= 2; ++dy)
                        for (int dx = -2; dx <= 2; ++dx)
                            sum += picture[(size_t(y + dy) * w + size_t(x + dx)) * 3 + c];
                    faces[size_t(r)][size_t(f)][size_t(c)] = sum / 25;
                }
            }
            const auto& front = faces[size_t(r)][0];
            for (int c = 0; c < 3; ++c) {
                std::string what = std::string(k.name) + " " + renderers[r] + " channel " + std::to_string(c);
                // For the red box the front must lie between 142.8 and 206 in red. A colour
                // channel of 0 may reach 2, which catches light that tints the box.
                EXPECT_GE(front[size_t(c)], 0.7 * k.colour[size_t(c)]) << what;
                EXPECT_LE(front[size_t(c)], k.colour[size_t(c)] + 2) << what;
            }
            // Visibly darker sides: the strongest channel by 5 % of the colour or more.
            for (int f = 1; f < 3; ++f)
                EXPECT_LT(faces[size_t(r)][size_t(f)][0], front[0] - 0.05 * k.colour[0])
                    << k.name << " " << renderers[r] << " face " << f;
        }
        // Direct3D's lights give more diffuse light than OpenGL's: a little brighter where the key
        // light falls, alike elsewhere.
        for (int f = 0; f < 3; ++f)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(faces[1][size_t(f)][size_t(c)], faces[0][size_t(f)][size_t(c)], 25)
                    << k.name << " face " << f << " channel " << c;
        // The background option does not depend on the material, so it is tried once, with the red
        // box.
        if (k.picture) continue;
        // Another backdrop on request; a malformed colour is a usage error.
        std::string render =
            brisk() + " render " + d + "/data box.z3d --time 0 --size 64x48 -o " + d + "/bg.png";
        ASSERT_EQ(std::system((render + " --background 336699 >/dev/null 2>&1").c_str()), 0);
        int w = 0, h = 0;
        std::vector<uint8_t> bg = readPng(d + "/bg.png", w, h);
        ASSERT_EQ(w, 64);
        // The option is read as RRGGBB: 336699 is 0x33, 0x66, 0x99.
        EXPECT_NEAR(bg[0], 0x33, 2);
        EXPECT_NEAR(bg[1], 0x66, 2);
        EXPECT_NEAR(bg[2], 0x99, 2);
        // Five digits instead of six. std::system returns a wait status, from which WEXITSTATUS
        // takes the exit code, here 2 for wrong usage.
        EXPECT_EQ(WEXITSTATUS(std::system((render + " --background 33669 >/dev/null 2>&1").c_str())), 2);
    }
}

} // namespace
