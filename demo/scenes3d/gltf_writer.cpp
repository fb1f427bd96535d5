/*
 * Builds a glTF document as JSON in memory, packs vertices, indices and animation keys into one
 * byte buffer, and saves the two side by side. Mesh and key data pass through addAccessor, which
 * appends the bytes and describes them with a buffer view and an accessor. The indices handed back
 * by addTexture, addMaterial, addMesh and addNode are what later calls take, so a texture comes
 * before its material and a parent before its children. Animation channels collect in a separate
 * object that joins the document only in write.
 */
#include "gltf_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>

using nlohmann::json;

namespace {
// glTF stores component types and buffer targets as the numeric values of the OpenGL enums.
constexpr int FLOAT = 5126, UNSIGNED_SHORT = 5123;
constexpr int ARRAY_BUFFER = 34962, ELEMENT_ARRAY_BUFFER = 34963;
} // namespace

int GltfWriter::addAccessor(const void* data, size_t bytes, int count, int componentType, const char* type,
                            int target, bool bounds) {
    while (buffer_.size() % 4) buffer_.push_back(0);
    // The padding keeps offsets at multiples of 4, as float accessors need: after three 16-bit
    // indices (6 bytes) two zeros follow and the next view starts at 8.
    size_t offset = buffer_.size();
    buffer_.resize(offset + bytes);
    std::memcpy(buffer_.data() + offset, data, bytes);
    json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}};
    // Target 0 stands for animation data, which is neither a vertex nor an index buffer and so
    // carries no target.
    if (target) view["target"] = target;
    doc_["bufferViews"].push_back(view);
    json accessor = {{"bufferView", doc_["bufferViews"].size() - 1},
                     {"componentType", componentType},
                     {"count", count},
                     {"type", type}};
    if (bounds) {
        // POSITION accessors and animation inputs must carry their bounds.
        int n = std::strcmp(type, "VEC3") == 0 ? 3 : 1;
        // Bounds read the data as floats and start from the first element, so count must be at
        // least 1. Positions (1,5,0) and (3,2,0) give min (1,2,0) and max (3,5,0).
        const float* f = static_cast<const float*>(data);
        std::vector<float> lo(f, f + n), hi(f, f + n);
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < n; ++c) {
                lo[c] = std::min(lo[c], f[k * n + c]);
                hi[c] = std::max(hi[c], f[k * n + c]);
            }
        accessor["min"] = lo;
        accessor["max"] = hi;
    }
    doc_["accessors"].push_back(accessor);
    return int(doc_["accessors"].size()) - 1;
}

int GltfWriter::addTexture(const std::string& pngFile) {
    doc_["images"].push_back({{"uri", pngFile}});
    doc_["textures"].push_back({{"source", doc_["images"].size() - 1}});
    return int(doc_["textures"].size()) - 1;
}

int GltfWriter::addMaterial(const std::string& name, Vec3 colour, int texture, bool blend, bool doubleSided) {
    // Alpha is fixed at 1, so a blended material gets its transparency from the texture. The
    // metallic factor is written out because glTF's default is 1, full metal.
    json pbr = {{"baseColorFactor", {colour[0], colour[1], colour[2], 1.0f}}, {"metallicFactor", 0.0f}};
    if (texture >= 0) pbr["baseColorTexture"] = {{"index", texture}};
    doc_["materials"].push_back({{"name", name},
                                 {"pbrMetallicRoughness", pbr},
                                 {"alphaMode", blend ? "BLEND" : "OPAQUE"},
                                 {"doubleSided", doubleSided}});
    return int(doc_["materials"].size()) - 1;
}

int GltfWriter::addMesh(const std::string& name, const MeshData& mesh, int material) {
    // The position count also sizes the normal and uv reads, so those arrays must be empty or just
    // as long.
    int count = int(mesh.positions.size());
    json attributes = {{"POSITION", addAccessor(mesh.positions.data(), count * sizeof(Vec3), count, FLOAT,
                                                "VEC3", ARRAY_BUFFER, true)}};
    if (!mesh.normals.empty())
        attributes["NORMAL"] =
            addAccessor(mesh.normals.data(), count * sizeof(Vec3), count, FLOAT, "VEC3", ARRAY_BUFFER, false);
    if (!mesh.uvs.empty())
        attributes["TEXCOORD_0"] = addAccessor(mesh.uvs.data(), count * sizeof(float) * 2, count, FLOAT,
                                               "VEC2", ARRAY_BUFFER, false);
    int indices =
        addAccessor(mesh.indices.data(), mesh.indices.size() * sizeof(uint16_t), int(mesh.indices.size()),
                    UNSIGNED_SHORT, "SCALAR", ELEMENT_ARRAY_BUFFER, false);
    // The primitive names no mode, which glTF reads as a triangle list: indices count in threes.
    doc_["meshes"].push_back(
        {{"name", name},
         {"primitives", {{{"attributes", attributes}, {"indices", indices}, {"material", material}}}}});
    return int(doc_["meshes"].size()) - 1;
}

int GltfWriter::addNode(const std::string& name, int parent, Vec3 translation, Quat rotation) {
    doc_["nodes"].push_back({{"name", name}, {"translation", translation}, {"rotation", rotation}});
    int index = int(doc_["nodes"].size()) - 1;
    // The first top-level node also creates scene 0, since the json library turns a missing value
    // into an array on indexing. The parent must already exist: indexing past the end would add
    // null nodes instead of failing.
    if (parent < 0)
        doc_["scenes"][0]["nodes"].push_back(index);
    else
        doc_["nodes"][size_t(parent)]["children"].push_back(index);
    return index;
}

void GltfWriter::setMesh(int node, int mesh) {
    doc_["nodes"][size_t(node)]["mesh"] = mesh;
}

void GltfWriter::setCamera(int node, float yfovRadians) {
    doc_["cameras"].push_back(
        {{"type", "perspective"},
         {"perspective",
          {{"yfov", yfovRadians}, {"aspectRatio", 4.0 / 3.0}, {"znear", 0.1}, {"zfar", 200.0}}}});
    doc_["nodes"][size_t(node)]["camera"] = doc_["cameras"].size() - 1;
}

void GltfWriter::addPointLight(int node, float intensity) {
    // The reference stays valid while the node is changed below, because inserting keys into a
    // json object does not move its other values.
    json& lights = doc_["extensions"]["KHR_lights_punctual"]["lights"];
    lights.push_back({{"type", "point"}, {"intensity", intensity}});
    doc_["nodes"][size_t(node)]["extensions"]["KHR_lights_punctual"]["light"] = lights.size() - 1;
    // Assigned, not appended, so that several lights still list the extension once.
    doc_["extensionsUsed"] = {"KHR_lights_punctual"};
}

// Needs one value per key time, because the output accessor takes its count from times while its
// bytes come from values. There must be at least one key, and glTF wants the times strictly
// increasing.
void GltfWriter::addChannel(int node, const char* path, const std::vector<float>& times, const void* values,
                            size_t bytes, const char* type) {
    int input =
        addAccessor(times.data(), times.size() * sizeof(float), int(times.size()), FLOAT, "SCALAR", 0, true);
    int output = addAccessor(values, bytes, int(times.size()), FLOAT, type, 0, false);
    animation_["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", "LINEAR"}});
    // The sampler index counts within this animation, whereas node is an index into the whole
    // document.
    animation_["channels"].push_back(
        {{"sampler", animation_["samplers"].size() - 1}, {"target", {{"node", node}, {"path", path}}}});
}

void GltfWriter::animateTranslation(int node, const std::vector<float>& times,
                                    const std::vector<Vec3>& values) {
    addChannel(node, "translation", times, values.data(), values.size() * sizeof(Vec3), "VEC3");
}

void GltfWriter::animateRotation(int node, const std::vector<float>& times, const std::vector<Quat>& values) {
    addChannel(node, "rotation", times, values.data(), values.size() * sizeof(Quat), "VEC4");
}

bool GltfWriter::write(const std::string& dir, const std::string& name) {
    // Working on a copy leaves doc_ free of the closing entries, so more can be added and written
    // again.
    json doc = doc_;
    doc["scene"] = 0;
    doc["buffers"] = {{{"uri", name + ".bin"}, {"byteLength", buffer_.size()}}};
    // glTF does not allow an animation without channels, so a still scene omits it.
    if (!animation_["channels"].empty()) doc["animations"] = {animation_};
    std::ofstream bin(dir + "/" + name + ".bin", std::ios::binary);
    bin.write(reinterpret_cast<const char*>(buffer_.data()), std::streamsize(buffer_.size()));
    std::ofstream gltf(dir + "/" + name + ".gltf");
    gltf << doc.dump(1) << '\n';
    // A stream that failed to open or write stays failed, so testing after the flush covers every
    // earlier step too.
    return bool(bin.flush()) && bool(gltf.flush());
}
