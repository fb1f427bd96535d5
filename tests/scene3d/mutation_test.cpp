// Damaged Z3D files from a deterministic mutation loop: each is refused with a message or loads,
// starts and plays; none may fault (run under the address and undefined-behaviour sanitizers too).
#include "tests/scene3d/fixture.h"

#include "scene3d/z3dformat.h"

#include <cmath>
#include <cstring>

namespace {

// Every kind of record and track: textured and untextured meshes, a dummy with children, TCB,
// quaternion and linear tracks, an animated camera, two lights.
srcscenet fullScene() {
    srcscenet s;
    srcmaterialt textured;
    textured.textures = {"maps\\a.tga", "b.jpg"};
    s.materials = {textured, srcmaterialt{}};
    srcmesht a = squareMesh(0);
    a.tverts = {0, 0, 1, 0, 1, 1, 0, 1};
    a.tfaces = {0, 1, 2, 0, 2, 3};
    srcmesht b = squareMesh(1, 2);
    b.vnormals = {{0, -1, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}};
    s.meshes = {a, b};
    srcnodet dummy;
    dummy.name = "dummy";
    dummy.tracks[1] =
        qtTrack({rotationKey(0, 1, 0, 0, 0), rotationKey(10, 0.7f, 0, 0, 0.7f), rotationKey(20, 0, 0, 0, 1)});
    dummy.children = {2, 3};
    s.nodes[0].children = {1, 4};
    s.nodes.push_back(dummy);
    srcnodet m1;
    m1.name = "m1";
    m1.type = NODE_MESH;
    m1.mesh = 0;
    m1.tracks[0] = tcbTrack({vectorKey(0, 0, 0, 0), vectorKey(5, 1, 2, 3), vectorKey(15, -1, 0, 2)});
    s.nodes.push_back(m1);
    srcnodet m2 = m1;
    m2.name = "m2";
    m2.mesh = 1;
    bezkeyt k0{}, k1{};
    k1.time = 8;
    k1.value[1] = 2;
    m2.tracks[2] = bezTrack({k0, k1});
    s.nodes.push_back(m2);
    srcnodet m3 = m1;
    m3.name = "m3";
    m3.flags = NODE_BLEND | NODE_WIRE;
    m3.tracks[0] = srctrackt{};
    s.nodes.push_back(m3);
    srccamerat cam;
    cam.hasTracks = true;
    cam.tracks[0] = tcbTrack({vectorKey(0, 0, -10, 0), vectorKey(30, 5, -10, 2)});
    cam.tracks[3] = tcbTrack({floatKey(0, 0), floatKey(30, 1)});
    s.cameras = {cam};
    s.lights = {{1, 1, 1}, {-1, -1, 4}};
    return s;
}

struct lcgt {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

void mutate(std::vector<uint8_t>& f, lcgt& rng) {
    static const uint32_t words[] = {0,          1,          2,     0x7fffffff, 0x80000000,
                                     0xffffffff, 0xfffffff8, 50000, 50001,      1000};
    int edits = 1 + int(rng.below(4));
    for (int e = 0; e < edits; e++) {
        size_t at = Z3D_BLOCK_START + rng.below(uint32_t(f.size() - Z3D_BLOCK_START));
        switch (rng.below(5)) {
        case 0:
            f[at] = uint8_t(rng.next());
            break;
        case 1:
            f[at] ^= uint8_t(1u << rng.below(8));
            break;
        case 2: // a word set to a boundary value or to an offset somewhere in the file
        case 3: {
            at &= ~size_t(3);
            if (at + 4 > f.size()) break;
            uint32_t v = rng.below(2) ? words[rng.below(sizeof words / 4)] : rng.below(uint32_t(f.size()));
            std::memcpy(&f[at], &v, 4);
            break;
        }
        case 4:
            f.resize(std::max<size_t>(Z3D_BLOCK_START, f.size() - 1 - rng.below(64)));
            break;
        }
    }
}

TEST_F(SceneTest, MutatedFilesAreRefusedOrPlayNeverFault) {
    interfaces.mem->free();
    interfaces.mem->init(1 << 30);
    const std::vector<uint8_t> good = z3d_writeTest(fullScene());
    ASSERT_NE(read(good), nullptr);
    lcgt rng{12345};
    int refused = 0, played = 0;
    const float frames[] = {0, 3.5f, 10, 29.9f, -4, 1e9f, NAN};
    for (int i = 0; i < 20000; i++) {
        std::vector<uint8_t> file = good;
        mutate(file, rng);
        // Each file's records go back to the pool, cleared, since rewound memory is not zeroed (and
        // not counted free: the pool is large, and only the pages touched are ever mapped).
        unsigned char* start = static_cast<unsigned char*>(interfaces.mem->malloc(0));
        interfaces.mem->setFreePoint();
        char message[512];
        scenet* scene = z3d_readZ3d("m.z3d", file.data(), int(file.size()), message, sizeof message);
        if (!scene) {
            ++refused;
            EXPECT_EQ(std::strncmp(message, "Z3D error: m.z3d", 16), 0) << message;
        } else {
            ++played;
            z3d_initScene(scene);
            for (float frame : frames) {
                if (z3d_animateScene(scene, "Camera01", frame) >= 0) z3d_drawScene();
                for (int k = 0; k < z3d_getDrawCount(); k++) ASSERT_NE(z3d_getDrawNode(k)->object, nullptr);
            }
        }
        unsigned char* end = static_cast<unsigned char*>(interfaces.mem->malloc(0));
        std::memset(start, 0, size_t(end - start));
        interfaces.mem->freeMemFromPoint();
        renderer_null = {};
        sceneImages.clear();
    }
    // The loop must exercise both outcomes to mean anything.
    EXPECT_GT(refused, 2000);
    EXPECT_GT(played, 2000);
}

} // namespace
