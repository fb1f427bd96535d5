// A small Z3D writer for the tests: scenes described by value, laid out record after record with
// every pointer field listed for relocation, and the offsets of the records for tests that damage
// them afterwards.
#pragma once

#include "math/mathlib.h"
#include "scene3d/scene3d.h"

#include <cstdint>
#include <string>
#include <vector>

struct srctrackt {
    int32_t kind = 0; // 0: not animated
    uint32_t keySize = 0;
    std::vector<uint8_t> keys; // numKeys records of keySize bytes
    int32_t numKeys = 0;
};
srctrackt tcbTrack(const std::vector<tcbkeyt>& keys);
srctrackt qtTrack(const std::vector<qtkeyt>& keys);
srctrackt bezTrack(const std::vector<bezkeyt>& keys);
// Keys of a vector track (c1..c3) or float track (c0); no tension, continuity, bias or ease.
tcbkeyt vectorKey(int32_t time, float x, float y, float z);
tcbkeyt floatKey(int32_t time, float value);
qtkeyt rotationKey(int32_t time, float w, float x, float y, float z);

struct srcnodet {
    int32_t enabled = 1;
    uint32_t flags = 0;
    std::string name; // empty: no name
    int32_t type = NODE_DUMMY;
    int mesh = -1; // index into srcscenet::meshes
    bool hasTracks = true;
    srctrackt tracks[3]; // position, rotation, scale
    float rotation[4] = {1, 0, 0, 0};
    pointt scale{1, 1, 1}, position{0, 0, 0}, pivot{0, 0, 0};
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<int> children; // indices into srcscenet::nodes
};

struct srcmesht {
    std::vector<int32_t> faces, tfaces;            // tfaces empty: none
    std::vector<pointt> verts, fnormals, vnormals; // vnormals empty: derived
    std::vector<float> tverts;                     // empty: untextured
    int32_t material = 0;
};

struct srcmaterialt {
    bool present = true; // false: a null entry in the material table
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    float diffuse[4] = {1, 1, 1, 1};
    float color3[4] = {0, 0, 0, 1};
    std::vector<std::string> textures; // paths
};

struct srccamerat {
    std::string name = "Camera01";
    bool hasCamera = true;
    camerat camera{{0, -10, 0}, {0, 0, 0}, 0, 0.8f};
    bool hasTracks = false;
    srctrackt tracks[4]; // position, target, fov, roll
};

struct srcscenet {
    std::vector<srcnodet> nodes{srcnodet{}}; // nodes[0] is the root
    std::vector<srcmesht> meshes;
    std::vector<srcmaterialt> materials;
    std::vector<srccamerat> cameras;
    std::vector<pointt> lights;
    int32_t length = 4800;
};

// Block offsets (from file byte 8) of what the writer laid out.
struct z3dlayoutt {
    uint32_t relocations = 0, lists = 0, materialTable = 0;
    std::vector<uint32_t> nodes, meshes, materials, cameraEntries, cameras, lights;
    std::vector<uint32_t> nodeTracks, meshFaces, meshTFaces, meshTVerts;
};

std::vector<uint8_t> z3d_writeTest(const srcscenet& scene, z3dlayoutt* layout = nullptr);

// Little-endian access to a written file by block offset.
void putBlock32(std::vector<uint8_t>& file, uint32_t blockOffset, uint32_t value);
uint32_t getBlock32(const std::vector<uint8_t>& file, uint32_t blockOffset);
