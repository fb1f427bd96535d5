// A small glTF 2.0 writer for the generated 3D scenes: one binary buffer beside the .gltf, meshes,
// materials with a PNG texture, a node tree, one camera, point lights and sampled animations.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>; // x, y, z, w (glTF order)

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals; // empty: drawn with face normals
    std::vector<std::array<float, 2>> uvs;
    std::vector<uint16_t> indices;
};

class GltfWriter {
  public:
    // Returns the image's texture index.
    int addTexture(const std::string& pngFile);
    // alpha < 1 or a texture with alpha: blend; doubleSided for paper seen from both faces.
    int addMaterial(const std::string& name, Vec3 colour, int texture, bool blend, bool doubleSided);
    int addMesh(const std::string& name, const MeshData& mesh, int material);
    // A node; parent -1 puts it at the top of the scene.
    int addNode(const std::string& name, int parent, Vec3 translation = {0, 0, 0},
                Quat rotation = {0, 0, 0, 1});
    void setMesh(int node, int mesh);
    void setCamera(int node, float yfovRadians);
    void addPointLight(int node, float intensity);
    // Linearly interpolated keys at the given times (seconds).
    void animateTranslation(int node, const std::vector<float>& times, const std::vector<Vec3>& values);
    void animateRotation(int node, const std::vector<float>& times, const std::vector<Quat>& values);
    // Writes NAME.gltf and NAME.bin into dir; false on I/O errors.
    bool write(const std::string& dir, const std::string& name);

  private:
    int addAccessor(const void* data, size_t bytes, int count, int componentType, const char* type,
                    int target, bool bounds);
    void addChannel(int node, const char* path, const std::vector<float>& times, const void* values,
                    size_t bytes, const char* type);

    std::vector<uint8_t> buffer_;
    nlohmann::json doc_ = {{"asset", {{"version", "2.0"}, {"generator", "paper horizon models3d"}}}};
    nlohmann::json animation_ = {
        {"name", "flight"}, {"channels", nlohmann::json::array()}, {"samplers", nlohmann::json::array()}};
};
