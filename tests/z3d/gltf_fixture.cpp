/*
 * Writes a small animated glTF scene (scene.gltf, scene.bin and checker.png) and computes in
 * closed form where its moving cubes must be at a given time. The motion exists twice: as
 * keyframes in gltf_writeFixture and as formulas that gltf_cubeWorld and gltf_moonWorld combine
 * into world matrices. The two must be changed together, or a comparison between a loaded scene
 * and the matrices loses its meaning. Geometry comes from gltf_cube, which both cubes share
 * through one mesh. Matrices are column-major, with the translation in elements 12 to 14.
 */
#include "gltf_fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <png.h>
#include <vector>

const double GLTF_CAMERA_EYE[3] = {0, 3, 8};
// A glTF camera looks along its own -z. From (0, 3, 8) a downward pitch of atan(3/8), about 20.6°,
// sends the view line through the origin.
const double GLTF_CAMERA_PITCH = -std::atan2(3.0, 8.0);
const double GLTF_LIGHT[3] = {2, 5, 5};

namespace {

using json = nlohmann::json;
constexpr double PI = std::numbers::pi;

// Returns a · b for column vectors, so b acts on a point first and a after it.
mat4 multiply(const mat4& a, const mat4& b) {
    mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[size_t(4 * c + row)] += a[size_t(4 * k + row)] * b[size_t(4 * c + k)];
    return r;
}
mat4 translate(double x, double y, double z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}
mat4 scale(double x, double y, double z) {
    return {x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1};
}
mat4 turnX(double a) {
    return {1, 0, 0, 0, 0, cos(a), sin(a), 0, 0, -sin(a), cos(a), 0, 0, 0, 0, 1};
}
// A positive angle turns +x towards -z: at 90° the point (1.5, 0, 0) goes to (0, 0, -1.5).
mat4 turnY(double a) {
    return {cos(a), 0, -sin(a), 0, 0, 1, 0, 0, sin(a), 0, cos(a), 0, 0, 0, 0, 1};
}

// The motion, as the glTF below animates it.
double armAngle(double t) {
    return PI / 2 * t;
} // LINEAR keys 0°, 90°, 180° at 0, 1, 2 s
double cubeRise(double t) {
    return 0.5 * t;
} // LINEAR (1.5, 0, 0) → (1.5, 1, 0) over 2 s
// At exactly t = 1 the second key already holds, as STEP interpolation requires.
std::array<double, 3> cubeScale(double t) { // STEP at 1 s
    return t < 1 ? std::array<double, 3>{0.6, 0.4, 0.6} : std::array<double, 3>{0.9, 0.9, 0.5};
}
const double CUBE_TILT = PI / 6;
// CUBICSPLINE from (-2, 0, 0), out-tangent (0, 2, 0), to (-2, 1, 0), in-tangent (0, -1, 0), over 2 s.
std::array<double, 3> moonPath(double t) {
    // Hermite weights over u = t / 2, with the tangents multiplied by the key distance dt. The
    // weight of the first value is left out because its y is 0. At t = 1 the weights are 0.125,
    // 0.5 and -0.125, so y = 0.5 + 0.5 + 0.25 = 1.25, above the end value of 1. x stays at -2
    // because both keys have it and the tangents have no x.
    double u = t / 2, dt = 2, u2 = u * u, u3 = u2 * u;
    double h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2, h11 = u3 - u2;
    return {-2, h10 * dt * 2 + h01 * 1 + h11 * dt * -1, 0};
}

// Copies the floats in the host's byte order; glTF buffers are little-endian, so the host has to
// be too.
void put(std::vector<uint8_t>& bin, std::initializer_list<float> values) {
    for (float v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bin.insert(bin.end(), b, b + 4);
    }
}

void writeChecker(const std::string& path) {
    // 2 × 2: bright yellow and darker yellow, so the texture shows but the cube stays yellow.
    uint8_t px[16] = {255, 230, 60, 255, 200, 180, 40, 255, 200, 180, 40, 255, 255, 230, 60, 255};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png.height = 2;
    png.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&png, path.c_str(), 0, px, 0, nullptr);
}

} // namespace

// Appends 24 vertices and 36 indices. Corners are not shared between faces, since each face needs
// its own normals and picture corners.
void gltf_cube(std::vector<float>& pos, std::vector<float>& nor, std::vector<float>& uv,
               std::vector<uint16_t>& idx) {
    // Cube: four vertices per face, each with its face normal; (u, v) corners of the picture.
    const float faces[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        float n[3] = {faces[f][0], faces[f][1], faces[f][2]};
        // Two axes spanning the face, u × v = n, so corners go counter-clockwise seen from outside.
        float u[3] = {n[1] + n[2] != 0 ? 1.f : 0.f, n[0] != 0 ? 1.f : 0.f, 0};
        // The x faces keep u = (0, 1, 0) from the line above; z faces get (1, 0, 0) and y faces
        // (0, 0, 1). In each case u is perpendicular to n.
        if (n[2] != 0) u[0] = 1, u[1] = 0;
        if (n[1] != 0) u[0] = 0, u[1] = 0, u[2] = 1;
        // v = n × u, which for perpendicular unit vectors gives u × v = n.
        float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        uint16_t base = uint16_t(pos.size() / 3);
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (auto [a, b] : corners) {
            // The face centre lies at n / 2 and the corners half a unit along u and v, so
            // coordinates are ±0.5, matching the min and max written for the position accessor.
            for (int k = 0; k < 3; ++k) pos.push_back(0.5f * (n[k] + a * u[k] + b * v[k]));
            nor.insert(nor.end(), n, n + 3);
            // v is flipped because glTF counts it downwards from the top of the picture: corner
            // (-1, -1) gets (0, 1).
            uv.insert(uv.end(), {(a + 1) / 2, (1 - b) / 2});
        }
        idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                               uint16_t(base + 3)});
    }
}

// Arm matrix times the cube's own translation, rotation and scale, in glTF's node order. At t = 1
// the cube's centre (1.5, 0.5, 0) is turned by 90° and lifted by 0.5, to (0, 1, -1.5).
mat4 gltf_cubeWorld(double t) {
    auto s = cubeScale(t);
    return multiply(
        multiply(multiply(translate(0, 0.5, 0), turnY(armAngle(t))), translate(1.5, cubeRise(t), 0)),
        multiply(turnX(CUBE_TILT), scale(s[0], s[1], s[2])));
}

mat4 gltf_moonWorld(double t) {
    auto p = moonPath(t);
    return multiply(translate(p[0], p[1], p[2]), scale(0.3, 0.3, 0.3));
}

// dir must already exist. edit may be null; otherwise it changes only the JSON, as scene.bin and
// checker.png are written before it runs.
void gltf_writeFixture(const std::string& dir, void (*edit)(json&)) {
    std::vector<uint8_t> bin;
    json views = json::array(), accessors = json::array();
    // Call this right after appending the data that begins at start: the length is taken from the
    // current end of bin. Padding follows only afterwards, so it is not counted but keeps the next
    // view on a 4-byte boundary. One view and one accessor are added per call, so their indices
    // stay equal.
    auto add = [&](size_t start, int count, const char* type, int component, json extra = json::object()) {
        views.push_back({{"buffer", 0}, {"byteOffset", start}, {"byteLength", bin.size() - start}});
        json a = {
            {"bufferView", views.size() - 1}, {"count", count}, {"type", type}, {"componentType", component}};
        a.update(extra);
        accessors.push_back(a);
        while (bin.size() % 4) bin.push_back(0);
    };
    std::vector<float> pos, nor, uv;
    std::vector<uint16_t> idx;
    gltf_cube(pos, nor, uv, idx);
    size_t at = bin.size();
    for (float p : pos) put(bin, {p});
    add(at, 24, "VEC3", 5126, {{"min", {-0.5, -0.5, -0.5}}, {"max", {0.5, 0.5, 0.5}}});
    at = bin.size();
    for (float p : nor) put(bin, {p});
    add(at, 24, "VEC3", 5126);
    at = bin.size();
    for (float p : uv) put(bin, {p});
    add(at, 24, "VEC2", 5126);
    at = bin.size();
    for (uint16_t i : idx) bin.insert(bin.end(), {uint8_t(i), uint8_t(i >> 8)});
    // The four geometry calls come first, which makes them accessors 0 to 3, the numbers written
    // into the mesh below.
    add(at, 36, "SCALAR", 5123);

    // Keys must be ascending and not empty: the first and last serve as the min and max that glTF
    // demands of an animation input.
    auto times = [&](std::initializer_list<float> t) {
        size_t start = bin.size();
        put(bin, t);
        add(start, int(t.size()), "SCALAR", 5126, {{"min", {*t.begin()}}, {"max", {*(t.end() - 1)}}});
        return accessors.size() - 1;
    };
    auto values = [&](std::initializer_list<float> v, const char* type, int count) {
        size_t start = bin.size();
        put(bin, v);
        add(start, count, type, 5126);
        return accessors.size() - 1;
    };
    double s45 = std::sin(PI / 4);
    size_t armT = times({0, 1, 2});
    // Quaternions as x, y, z, w with half the angle: 0°, 90° and 180° about y. The middle one uses
    // s45 twice because sin 45° = cos 45°.
    size_t armR = values({0, 0, 0, 1, 0, float(s45), 0, float(s45), 0, 1, 0, 0}, "VEC4", 3);
    size_t cubeT = times({0, 2});
    size_t cubeP = values({1.5f, 0, 0, 1.5f, 1, 0}, "VEC3", 2);
    size_t stepT = times({0, 1});
    size_t cubeS = values({0.6f, 0.4f, 0.6f, 0.9f, 0.9f, 0.5f}, "VEC3", 2);
    size_t moonT = times({0, 2});
    // CUBICSPLINE stores in-tangent, value and out-tangent for each key, hence six vectors for two
    // times. The first in-tangent and last out-tangent have no effect and are zero.
    size_t moonP = values({0, 0, 0, -2, 0, 0, 0, 2, 0, /**/ 0, -1, 0, -2, 1, 0, 0, 0, 0}, "VEC3", 6);
    std::ofstream(dir + "/scene.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), std::streamsize(bin.size()));
    writeChecker(dir + "/checker.png");

    double tilt[4] = {std::sin(CUBE_TILT / 2), 0, 0, std::cos(CUBE_TILT / 2)};
    double pitch[4] = {std::sin(GLTF_CAMERA_PITCH / 2), 0, 0, std::cos(GLTF_CAMERA_PITCH / 2)};
    // Node 1 is missing from the scene's roots because it is the child of node 0. The resting
    // translations and scales equal the animation at t = 0.
    json g = {
        {"asset", {{"version", "2.0"}}},
        {"extensionsUsed", {"KHR_lights_punctual"}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0, 2, 3, 4}}}}},
        {"nodes",
         {{{"name", "Arm"}, {"translation", {0, 0.5, 0}}, {"children", {1}}},
          {{"name", "Cube"},
           {"mesh", 0},
           {"translation", {1.5, 0, 0}},
           {"rotation", tilt},
           {"scale", {0.6, 0.4, 0.6}}},
          {{"name", "Moon"}, {"mesh", 0}, {"translation", {-2, 0, 0}}, {"scale", {0.3, 0.3, 0.3}}},
          {{"name", "Camera01"}, {"camera", 0}, {"translation", GLTF_CAMERA_EYE}, {"rotation", pitch}},
          {{"name", "Lamp"},
           {"translation", GLTF_LIGHT},
           {"extensions", {{"KHR_lights_punctual", {{"light", 0}}}}}}}},
        {"meshes",
         {{{"name", "box"},
           {"primitives",
            {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}},
              {"indices", 3},
              {"material", 0}}}}}}},
        {"materials",
         {{{"name", "gold"},
           {"pbrMetallicRoughness",
            {{"baseColorFactor", {1, 0.9, 0.6, 1}}, {"baseColorTexture", {{"index", 0}}}}}}}},
        {"textures", {{{"source", 0}}}},
        {"images", {{{"uri", "checker.png"}}}},
        {"cameras",
         {{{"type", "perspective"},
           {"perspective", {{"yfov", 0.8}, {"znear", 0.1}, {"aspectRatio", 1.333}}}}}},
        {"extensions",
         {{"KHR_lights_punctual",
           {{"lights", {{{"type", "point"}, {"color", {1, 1, 1}}, {"intensity", 10}}}}}}}},
        {"animations",
         {{{"name", "move"},
           {"samplers",
            {{{"input", armT}, {"output", armR}, {"interpolation", "LINEAR"}},
             {{"input", cubeT}, {"output", cubeP}, {"interpolation", "LINEAR"}},
             {{"input", stepT}, {"output", cubeS}, {"interpolation", "STEP"}},
             {{"input", moonT}, {"output", moonP}, {"interpolation", "CUBICSPLINE"}}}},
           {"channels",
            {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "rotation"}}}},
             {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}},
             {{"sampler", 2}, {"target", {{"node", 1}, {"path", "scale"}}}},
             {{"sampler", 3}, {"target", {{"node", 2}, {"path", "translation"}}}}}}}}},
        {"buffers", {{{"uri", "scene.bin"}, {"byteLength", bin.size()}}}},
        {"bufferViews", views},
        {"accessors", accessors},
    };
    if (edit) edit(g);
    std::ofstream(dir + "/scene.gltf") << g.dump(1);
}
