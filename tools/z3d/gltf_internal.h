// Shared state of the glTF front end: the loaded model, the scene being built, and the caches that
// let several nodes share one converted mesh or texture.
#pragma once

#include "tools/z3d/z3d.h"

#include <map>
#include <set>
#include <tiny_gltf.h>

struct gltf_buildt {
    const tinygltf::Model& model;
    const std::string& where; // the source file, for messages
    const z3d_buildOptions& options;
    std::string stem; // output file stem, prefixes texture names
    z3d_scene scene;
    std::map<int, int> materials;             // glTF material (-1: default) → z3d material
    std::map<int, std::string> textures;      // key: image · 4 + alpha treatment → texture file name
    std::map<std::pair<int, int>, int> prims; // (mesh, primitive) → z3d mesh
    std::set<std::string> textureNames;       // names given so far
    bool warnedUv = false;

    gltf_buildt(const tinygltf::Model& m, const std::string& w, const z3d_buildOptions& o)
        : model(m), where(w), options(o) {}

    void warn(const std::string& what) const {
        if (options.warnings)
            std::fprintf(options.warnings, "%s: warning: %s\n", where.c_str(), what.c_str());
    }
    [[noreturn]] void fault(const std::string& what) const { throw z3d_error(where + ": " + what); }
};

// Material of a primitive: the z3d material index; sets *blend when the material blends.
int gltf_material(gltf_buildt& b, int material, bool* blend);

// One primitive as a z3d mesh (shared between nodes); -1 with a warning when it draws no triangles.
// *flat is set when the primitive has no normals and must be drawn with face normals.
int gltf_primitive(gltf_buildt& b, int mesh, int primitive, bool* flat, bool* blend);

// Reads an accessor as floats, `components` per element (integer types normalised when the accessor
// says so); throws on anything out of range.
std::vector<float> gltf_readFloats(const gltf_buildt& b, int accessor, int components,
                                   const std::string& what);
// Reads an index accessor (unsigned byte, short or int).
std::vector<uint32_t> gltf_readIndices(const gltf_buildt& b, int accessor, const std::string& what);
