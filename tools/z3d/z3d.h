// The Z3D scene compiler behind `brisk z3d build` and `brisk z3d info`.
//
// Two front ends — a glTF 2.0 file, or a small readable JSON source for procedural scenes
// (docs/z3d-source.md) — produce a z3d_scene: the node tree, meshes, materials, cameras, lights and
// keyframe tracks in the engine's own terms (z-up world, engine quaternions, TCB keys in frames).
// z3d_check refuses anything the engine could not load or draw, and z3d_write lays the scene out
// byte for byte as a Z3D file. Textures are separate files that the engine loads by bare name: the
// front ends write them as JPEG (opaque) or TGA (with alpha) next to the scene.
//
// Errors are thrown as z3d_error with a message naming the source and the fault.
#pragma once

#include "scene3d/scene3d.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

struct z3d_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- The scene, as the engine sees it ----

// One key of any track. Vector tracks use value[1..3] (x, y, z), float tracks value[0], rotation
// tracks value[0..3] as the engine quaternion w, x, y, z. Tension, continuity and bias shape the
// curve through the key (continuity -1 with tension and bias 0 gives straight segments, slerp
// for rotations); the two eases belong to the segment that starts at this key.
struct z3d_key {
    int32_t time = 0; // frames, 30 per second
    float value[4] = {0, 0, 0, 0};
    float tension = 0, continuity = 0, bias = 0;
    float easeStart = 0, easeEnd = 0;
};

// Written as a TCB track (tcbkeyt, or qtkeyt for rotations).
struct z3d_track {
    std::vector<z3d_key> keys; // empty: not animated, the rest value holds
};

struct z3d_vec3 {
    float x = 0, y = 0, z = 0;
};

struct z3d_mesh {
    std::vector<z3d_vec3> verts;
    std::vector<int32_t> faces;     // three vertex indices per triangle, counter-clockwise = front
    std::vector<z3d_vec3> fnormals; // one per triangle
    std::vector<z3d_vec3> vnormals; // one per vertex, or empty: the engine averages the face normals
    std::vector<float> tverts;      // (u, v) per vertex (v = 0 is the picture's top row), or empty
    int32_t material = 0;
};

struct z3d_material {
    float ambient[4] = {1, 1, 1, 1};
    float diffuse[4] = {1, 1, 1, 1}; // the engine forces alpha to 1: translucency is texture alpha
    float color3[4] = {0, 0, 0, 1};
    std::string texture; // bare file name (".jpg" or ".tga"), or empty
};

struct z3d_node {
    std::string name; // empty: no name
    bool enabled = true;
    uint32_t flags = 0;               // NODE_BLEND, NODE_WIRE, NODE_FLAT ...
    int32_t type = 0;                 // NODE_DUMMY or NODE_MESH
    int mesh = -1;                    // index into z3d_scene::meshes for a mesh node
    float rotation[4] = {1, 0, 0, 0}; // engine quaternion w, x, y, z
    z3d_vec3 scale{1, 1, 1};
    z3d_vec3 position; // rest position; with a position track, only the depth-sort point
    z3d_vec3 pivot;
    z3d_track tracks[3]; // position, rotation, scale
    std::vector<int> children;
};

struct z3d_camera {
    std::string name;
    z3d_vec3 position, target;
    float roll = 0;      // radians about the viewing axis
    float fov = 1;       // the engine's unit: vertical degrees = fov × Z3D_FOV_DEGREES
    z3d_track tracks[4]; // position, target, fov, roll
};

// Vertical field of view in degrees per unit of camerat.fov.
#define Z3D_FOV_DEGREES 43.60936687437331

// A texture file a material names, encoded and waiting to be written beside the scene.
struct z3d_textureFile {
    std::string name; // bare file name
    std::vector<uint8_t> bytes;
};

struct z3d_scene {
    std::vector<z3d_node> nodes; // nodes[0] is the root: its children are the top-level nodes
    std::vector<z3d_mesh> meshes;
    std::vector<z3d_material> materials;
    std::vector<z3d_camera> cameras;
    std::vector<z3d_vec3> lights; // world positions; the writer stores them as the renderer reads them
    int32_t length = 160;         // ticks, 160 per frame
    std::vector<z3d_textureFile> textureFiles;
};

// The engine's drawing limits.
#define Z3D_MAX_VERTS 50000 // per mesh
#define Z3D_MAX_DRAWN 1000  // mesh nodes in one scene
#define Z3D_MAX_LIGHTS 8    // lights placed by the renderer
#define Z3D_TICKS_PER_FRAME 160
#define Z3D_CAMERA_NAME "Camera01" // the camera every placeholder draws through
#define Z3D_NEAR 0.1               // the renderers' depth range, units from the camera
#define Z3D_FAR 10000.0

// Throws with "<where>: <fault>" unless the engine can load and draw the scene: indices, counts,
// limits, key order, a camera named Camera01, and texture names the image loader takes.
void z3d_check(const z3d_scene& scene, const std::string& where);

// Checks the scene, then lays it out as a Z3D file.
std::vector<uint8_t> z3d_write(const z3d_scene& scene, const std::string& where);

// ---- Helpers shared by the front ends ----

// Gives every mesh node a position track (one key when it was still) and stores the node's world
// origin at frame 0 in its `position`: the engine sorts blended nodes by that field alone.
void z3d_placeSortPoints(z3d_scene& scene);

// Face normals of a mesh (unit length; zero for a degenerate triangle).
void z3d_faceNormals(z3d_mesh& mesh);

// One sample per frame 0, 1, 2 … of a value of `dims` components.
using z3d_samples = std::vector<std::vector<float>>;
// Straight-segment keys (continuity -1) through the samples, dropping every key that lies on the
// segment between its neighbours within tolerance. Rotation samples (engine quaternions) are
// joined by slerp and their signs aligned first.
std::vector<z3d_key> z3d_linearKeys(const z3d_samples& samples, bool rotation);

// Engine quaternion (w, x, y, z) for a right-handed turn of `radians` about a unit axis.
void z3d_axisAngle(float axis[3], float radians, float out[4]);

// ---- Pictures for textures ----

struct z3d_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // R, G, B, A, rows top first
};

// The picture as stem.jpg (all opaque) or stem.tga (any alpha below 255), sides above 1024 halved
// first. The front ends keep it in the scene's textureFiles; z3d_save writes it.
z3d_textureFile z3d_encodeTexture(const z3d_picture& picture, const std::string& stem);

// ---- Front ends ----

struct z3d_buildOptions {
    std::string output;    // the scene file to be written: its stem prefixes glTF texture names
    std::string camera;    // glTF: the camera to draw through, by name or number (default: the only
                           // one, else the one named Camera01, else the first; none: one is made up)
    std::string animation; // glTF: the one animation to use (default: all of them)
    std::string scene;     // glTF: the scene to build, by name or number (default: the file's own)
    FILE* warnings = stderr;
};

z3d_scene z3d_fromGltf(const std::string& path, const z3d_buildOptions& options);
z3d_scene z3d_fromSource(const std::string& json, const std::string& baseDir, const std::string& sourceName,
                         const z3d_buildOptions& options);
// Picks the front end by extension: .gltf / .glb, else the JSON source.
z3d_scene z3d_compileFile(const std::string& path, const z3d_buildOptions& options);

// ---- Inspection ----

// Validates a Z3D file image with the engine's own reader and prints its materials, cameras,
// lights and node tree; with a time (seconds), the engine animates that frame and the world
// matrices and draw order are printed too. Returns 0, or 1 after printing the fault to err.
// Starts the memory pool if nobody has.
int z3d_info(const std::string& name, const std::vector<uint8_t>& file, const float* time, FILE* out,
             FILE* err);

// Checks and lays out the scene, then writes its texture files beside `output` and the scene file
// itself, each through a temporary. A scene that fails a check writes nothing at all.
void z3d_save(const z3d_scene& scene, const std::string& where, const std::string& output);
