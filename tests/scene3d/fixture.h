// Shared set-up of the scene tests: a memory pool, the math table, the null renderer and a
// recording image loader, which keep what the scene module asks of them.
#pragma once

#include "core/interfaces.h"
#include "core/memsys.h"
#include "image/image.h"
#include "math/mathlib.h"
#include "renderer/null.h"
#include "scene3d/internal.h"
#include "tests/scene3d/z3dwrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Names given to the image loader.
inline std::vector<std::string> sceneImages;

inline const image_interfacet sceneRecordingImages = [] {
    image_interfacet i{};
    i.loadImage = [](const char* name, imaget*) { sceneImages.push_back(name); };
    return i;
}();

struct SceneTest : ::testing::Test {
    void SetUp() override {
        interfaces.mem = mem_getInterface();
        interfaces.mem->init(64 << 20);
        interfaces.math = math_getInterface();
        interfaces.renderer = &renderer_nullRenderer;
        interfaces.image = &sceneRecordingImages;
        interfaces.time = 0;
        renderer_null = {};
        sceneImages.clear();
        z3d_resetState();
    }
    void TearDown() override { interfaces.mem->free(); }

    // Reads a written scene; fails the test when the reader refuses it.
    scenet* read(const std::vector<uint8_t>& file, const char* name = "test.z3d") {
        char message[512] = "";
        scenet* scene = z3d_readZ3d(name, file.data(), int(file.size()), message, sizeof message);
        EXPECT_NE(scene, nullptr) << message;
        return scene;
    }
    // The reader's message for a file it must refuse ("" when it accepted the file).
    std::string refusal(const std::vector<uint8_t>& file, const char* name = "bad.z3d") {
        char message[512] = "";
        return z3d_readZ3d(name, file.data(), int(file.size()), message, sizeof message) ? "" : message;
    }
};

// A unit square in the x-z plane facing −y (towards a camera on −y), two triangles.
inline srcmesht squareMesh(int material = 0, float half = 1) {
    srcmesht m;
    m.verts = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    m.faces = {0, 1, 2, 0, 2, 3};
    m.fnormals = {{0, -1, 0}, {0, -1, 0}};
    m.material = material;
    return m;
}

// A mesh node under the root.
inline srcnodet meshNode(const std::string& name, int mesh, pointt position, uint32_t flags = 0) {
    srcnodet n;
    n.name = name;
    n.type = NODE_MESH;
    n.mesh = mesh;
    n.position = position;
    n.flags = flags;
    return n;
}
