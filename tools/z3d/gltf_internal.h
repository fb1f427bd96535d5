// Shared state of the glTF front end: the loaded model, the scene being built, and the caches that
// let several nodes share one converted mesh or texture.
#pragma once

#include "tools/z3d/z3d.h"

#include <map>
#include <set>
#include <tiny_gltf.h>
#include <tuple>

// How a primitive's texture coordinates are baked into its texture: the engine clamps, so a
// repeating texture is drawn `tiles` times into one picture and the coordinates are rescaled to
// it. first: the tile the coordinates start in; mirror: MIRRORED_REPEAT on that axis (u, v).
struct gltf_tilingt {
    int tiles[2] = {1, 1};
    int first[2] = {0, 0};
    bool mirror[2] = {false, false};
    // What changes the baked picture: the tile counts and, when mirrored, the first tile's parity.
    std::tuple<int, int, int, int> key() const {
        return {tiles[0], tiles[1], mirror[0] ? 1 + (first[0] & 1) : 0, mirror[1] ? 1 + (first[1] & 1) : 0};
    }
};

// The z3d meshes one primitive became (several when vertex colours split it by colour).
struct gltf_partst {
    std::vector<int> meshes;
    bool flat = false, blend = false;
};

struct gltf_buildt {
    const tinygltf::Model& model;
    const std::string& where; // the source file, for messages
    const z3d_buildOptions& options;
    std::string stem; // output file stem, prefixes texture names
    z3d_scene scene;
    // (glTF material (-1: default), tiling) → z3d material
    std::map<std::tuple<int, std::tuple<int, int, int, int>>, int> materials;
    std::map<std::pair<int, uint32_t>, int> tinted; // (z3d material, 0xRRGGBB) → z3d material
    // (image, alpha treatment, translucent, tiling) → texture file name
    std::map<std::tuple<int, int, bool, std::tuple<int, int, int, int>>, std::string> textures;
    std::map<std::pair<int, int>, gltf_partst> prims; // (mesh, primitive) → z3d meshes
    std::set<std::string> textureNames;               // names given so far

    gltf_buildt(const tinygltf::Model& m, const std::string& w, const z3d_buildOptions& o)
        : model(m), where(w), options(o) {}

    void warn(const std::string& what) const { say("warning: " + what); }
    // Something the build decided for the user (a made-up camera or light, a choice among several).
    void say(const std::string& what) const {
        if (options.warnings) std::fprintf(options.warnings, "%s: %s\n", where.c_str(), what.c_str());
    }
    [[noreturn]] void fault(const std::string& what) const { throw z3d_error(where + ": " + what); }
};

// Material of a primitive: the z3d material index; sets *blend when the material blends. The
// texture, if any, is baked with the tiling.
int gltf_material(gltf_buildt& b, int material, const gltf_tilingt& tiling, bool* blend);
// A copy of a z3d material with its colours multiplied by rgb (0xRRGGBB), shared between faces.
int gltf_tintedMaterial(gltf_buildt& b, int material, uint32_t rgb);
// The glTF texture of a material's base colour, or null.
const tinygltf::Texture* gltf_baseTexture(const gltf_buildt& b, int material);

// One primitive as z3d meshes (shared between nodes); no meshes, with a warning, when it draws no
// triangles. flat: no normals, drawn with face normals.
const gltf_partst& gltf_primitive(gltf_buildt& b, int mesh, int primitive);

// Reads an accessor as floats, `components` per element (integer types normalised when the accessor
// says so); throws on anything out of range.
std::vector<float> gltf_readFloats(const gltf_buildt& b, int accessor, int components,
                                   const std::string& what);
// Reads an index accessor (unsigned byte, short or int).
std::vector<uint32_t> gltf_readIndices(const gltf_buildt& b, int accessor, const std::string& what);

// ---- Cameras and lights the file does not give ----

// The index of the first of names equal to wanted, else wanted read as an index; -1 for neither.
int gltf_nameOrNumber(const std::vector<std::string>& names, const std::string& wanted);

// The camera to draw through among `names` (node order; "" for unnamed): `wanted` by name, else as
// an index into the list; by default the one named Camera01, else the first. Throws naming them when
// `wanted` matches none; says which was taken when there were several.
size_t gltf_chooseCamera(const gltf_buildt& b, const std::vector<std::string>& names,
                         const std::string& wanted);

// A camera named Camera01 that frames the box lo … hi (glTF space, y up) with a 45° vertical field of
// view from 30° to the right of its front (+z) and 25° above: three faces of a box show. Warns when
// the engine's depth range cuts the scene.
z3d_camera gltf_framingCamera(const gltf_buildt& b, const double lo[3], const double hi[3]);

// Lighting for a file without lights, from the camera as it stands at frame 0: a key light above
// and to the left of the camera, as far from the middle of the box lo … hi (glTF space) as the
// camera is, a rim light opposite it behind the scene, and every material's ambient colour raised,
// so that a face turned to the camera shows about three quarters of its colour through both renderers.
void gltf_madeUpLighting(gltf_buildt& b, const z3d_camera& camera, const double lo[3], const double hi[3]);

// Reads the file's JSON before the glTF loader does: a buffer whose stated byteLength differs from
// its data is refused in one line (the buffer, both lengths) where the loader would quote a whole
// data URI, and animation channels without a target node, which the loader drops, are warned
// about. A file that is not JSON passes, for the loader to refuse.
void gltf_precheck(const std::string& path, FILE* warnings);
// A loader message with every data URI in it cut short.
std::string gltf_shortenUris(const std::string& message);
