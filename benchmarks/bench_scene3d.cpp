// One frame of a 3D scene: the CPU half (camera and node tracks, hierarchy, depth sort, draw list)
// on a scene at the limits (1000 animated mesh nodes, 50,000 vertices), and whole frames drawn by
// the OpenGL backend at 1024 × 768 for that scene and for a typical one of about 5,000 triangles.
// The drawn frames need a display (run under Xvfb; Mesa's llvmpipe draws them).
#include "tests/scene3d/z3dwrite.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "renderer/renderer.h"
#include "scene3d/internal.h"
#include "video/video.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>

namespace {

// A UV sphere: (stacks + 1)·(slices + 1) vertices, 2·stacks·slices triangles.
srcmesht sphere(int stacks, int slices, float radius, int material) {
    srcmesht m;
    m.material = material;
    for (int i = 0; i <= stacks; i++)
        for (int j = 0; j <= slices; j++) {
            float a = float(M_PI) * float(i) / float(stacks), b = 2 * float(M_PI) * float(j) / float(slices);
            pointt n{std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
            m.verts.push_back({n.x * radius, n.y * radius, n.z * radius});
        }
    for (int i = 0; i < stacks; i++)
        for (int j = 0; j < slices; j++) {
            int v = i * (slices + 1) + j;
            for (int k : {v, v + slices + 1, v + 1, v + 1, v + slices + 1, v + slices + 2})
                m.faces.push_back(k);
            pointt n{
                std::sin(float(M_PI) * (i + 0.5f) / stacks) * std::cos(2 * float(M_PI) * (j + 0.5f) / slices),
                std::sin(float(M_PI) * (i + 0.5f) / stacks) * std::sin(2 * float(M_PI) * (j + 0.5f) / slices),
                std::cos(float(M_PI) * (i + 0.5f) / stacks)};
            m.fnormals.push_back(n);
            m.fnormals.push_back(n);
        }
    return m;
}

// `groups` animated dummies in a ring, each carrying `perGroup` animated mesh nodes, every node its
// own sphere of the given grid; a moving camera and two lights.
srcscenet ring(int groups, int perGroup, int stacks, int slices) {
    srcscenet s;
    s.length = 160 * 300;
    s.materials = {srcmaterialt{}, srcmaterialt{}};
    s.materials[1].diffuse[1] = 0.5f;
    srccamerat cam;
    cam.camera = {{0, -60, 20}, {0, 0, 0}, 0, 0.9f};
    cam.hasTracks = true;
    cam.tracks[0] =
        tcbTrack({vectorKey(0, 0, -60, 20), vectorKey(150, 40, -40, 30), vectorKey(300, 0, -60, 20)});
    s.cameras = {cam};
    s.lights = {{0, 0, 50}, {30, 30, 10}};
    for (int g = 0; g < groups; g++) {
        float a = 2 * float(M_PI) * float(g) / float(groups);
        srcnodet dummy;
        dummy.name = "group";
        dummy.tracks[0] = tcbTrack({vectorKey(0, 20 * std::cos(a), 20 * std::sin(a), 0),
                                    vectorKey(100, 22 * std::cos(a), 22 * std::sin(a), 3),
                                    vectorKey(300, 20 * std::cos(a), 20 * std::sin(a), 0)});
        dummy.tracks[1] = qtTrack({rotationKey(0, 1, 0, 0, 0), rotationKey(150, 0.7071f, 0, 0, 0.7071f),
                                   rotationKey(300, 0, 0, 0, 1)});
        s.nodes.push_back(dummy);
        int d = int(s.nodes.size() - 1);
        s.nodes[0].children.push_back(d);
        for (int k = 0; k < perGroup; k++) {
            srcnodet n;
            n.name = "ball";
            n.type = NODE_MESH;
            n.mesh = int(s.meshes.size());
            s.meshes.push_back(sphere(stacks, slices, 0.6f, k % 2));
            float b = 2 * float(M_PI) * float(k) / float(perGroup);
            n.position = {3 * std::cos(b), 3 * std::sin(b), 0};
            n.tracks[0] = tcbTrack({vectorKey(0, n.position.x, n.position.y, 0),
                                    vectorKey(50 + k % 7, n.position.x, n.position.y, 2),
                                    vectorKey(300, n.position.x, n.position.y, 0)});
            n.tracks[1] = qtTrack({rotationKey(0, 1, 0, 0, 0), rotationKey(200, 0, 1, 0, 0)});
            bezkeyt s0{}, s1{};
            s0.value[1] = s0.value[2] = s0.value[3] = 1;
            s1.time = 300;
            s1.value[1] = s1.value[2] = s1.value[3] = 1.5f;
            n.tracks[2] = bezTrack({s0, s1});
            s.nodes.push_back(n);
            s.nodes[size_t(d)].children.push_back(int(s.nodes.size() - 1));
        }
    }
    return s;
}

scenet* load(const srcscenet& source) {
    std::vector<uint8_t> file = z3d_writeTest(source);
    char message[512];
    scenet* scene = z3d_readZ3d("bench.z3d", file.data(), int(file.size()), message, sizeof message);
    if (!scene) std::abort();
    return scene;
}

// 1000 mesh nodes of 50 vertices (72 triangles) each: the draw-list and vertex limits.
srcscenet limitScene() {
    return ring(50, 20, 4, 9);
}
// 10 mesh nodes of 500 triangles.
srcscenet typicalScene() {
    return ring(2, 5, 10, 25);
}

void BM_AnimateLimitScene(benchmark::State& state) {
    interfaces.mem = mem_getInterface();
    interfaces.mem->init(256 << 20);
    interfaces.math = math_getInterface();
    scenet* scene = load(limitScene());
    float frame = 0;
    for (auto _ : state) {
        z3d_animateScene(scene, "Camera01", frame);
        benchmark::DoNotOptimize(z3d_getDrawNode(0));
        frame = std::fmod(frame + 0.37f, 300.0f);
    }
    state.counters["nodes"] = z3d_getDrawCount();
    interfaces.mem->free();
}
BENCHMARK(BM_AnimateLimitScene)->Unit(benchmark::kMicrosecond);

bool openGL() {
    static bool started, usable;
    if (started) return usable;
    started = true;
    if (!std::getenv("DISPLAY")) return false;
    static settingst settings{256 << 20, nullptr, RENDERER_OPENGL, 1024, 768, 1};
    initSystem(&settings);
    interfaces.video->setMode(1024, 768, 32, 1, RENDERER_OPENGL);
    usable = interfaces.renderer != nullptr;
    return usable;
}

// Whole frames: clear, the scene at the clock, present; items per second = frames per second.
void drawFrames(benchmark::State& state, const srcscenet& source) {
    if (!openGL()) {
        state.SkipWithError("no display: run under Xvfb for the drawn frames");
        return;
    }
    scenet* scene = load(source);
    z3d_initScene(scene);
    interfaces.time = 0;
    for (auto _ : state) {
        interfaces.renderer->ClearBuffer();
        z3d_showScene(scene, "Camera01");
        interfaces.renderer->ShowBuffer();
        interfaces.time += 1.0f / 30;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_DrawLimitScene1024(benchmark::State& state) {
    drawFrames(state, limitScene());
}
BENCHMARK(BM_DrawLimitScene1024)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawTypicalScene1024(benchmark::State& state) {
    drawFrames(state, typicalScene());
}
BENCHMARK(BM_DrawTypicalScene1024)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
