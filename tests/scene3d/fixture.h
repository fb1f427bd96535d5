// Shared set-up of the scene tests: a memory pool, the math table, and a recording renderer and
// image loader that keep what the scene module asks of them.
#pragma once

#include "core/interfaces.h"
#include "core/memsys.h"
#include "image/image.h"
#include "math/mathlib.h"
#include "renderer/renderer.h"
#include "scene3d/internal.h"
#include "tests/scene3d/z3dwrite.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct scenerecordert {
    std::vector<std::string> calls;  // "SetCamera", "SetLight 0", "RenderObject name", "addObject name"
    std::vector<camerat> cameras;    // as SetCamera saw them
    std::vector<nodet> drawn;        // as RenderObject saw them
    std::vector<std::string> images; // names given to loadImage
    uintptr_t nextTexture = 1;
};

inline scenerecordert sceneRecorder;

inline std::string nodeName(const nodet* node) {
    return node->name ? node->name : "?";
}

inline const renderert sceneRecordingRenderer = [] {
    renderert r{};
    r.SetCamera = [](const camerat* c) {
        sceneRecorder.calls.push_back("SetCamera");
        sceneRecorder.cameras.push_back(*c);
    };
    r.SetLight = [](const lightt* light, int index) {
        sceneRecorder.calls.push_back("SetLight " + std::to_string(index) +
                                      (light ? " " + std::to_string(int(light->position.x)) : ""));
    };
    r.RenderObject = [](const nodet* node, scenet*) {
        sceneRecorder.calls.push_back("RenderObject " + nodeName(node));
        sceneRecorder.drawn.push_back(*node);
    };
    r.addObject = [](nodet* node) { sceneRecorder.calls.push_back("addObject " + nodeName(node)); };
    r.AddTexture = [](imaget* image, int) { image->texture = sceneRecorder.nextTexture++; };
    return r;
}();

inline const image_interfacet sceneRecordingImages = [] {
    image_interfacet i{};
    i.loadImage = [](const char* name, imaget*) { sceneRecorder.images.push_back(name); };
    return i;
}();

struct SceneTest : ::testing::Test {
    void SetUp() override {
        interfaces.mem = mem_getInterface();
        interfaces.mem->init(64 << 20);
        interfaces.math = math_getInterface();
        interfaces.renderer = &sceneRecordingRenderer;
        interfaces.image = &sceneRecordingImages;
        interfaces.time = 0;
        sceneRecorder = scenerecordert{};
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
