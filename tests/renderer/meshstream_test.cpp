// Mesh streams: packing into the shared buffers (first fit, the per-buffer limit, the pool limit)
// and the vertex layout. The first test sees the pool empty: tests run in the order written.
#include "tests/renderer/frame.h"
#include "tests/renderer/mesh.h"

#include "core/interfaces.h"
#include "renderer/direct3d/stream/meshstream.h"
#include "renderer/renderer.h"

#include <gtest/gtest.h>

namespace {

// A mesh of `faces` triangles over 3 vertices (contents do not matter for packing).
struct stripmesht {
    std::vector<int32_t> faces;
    pointt verts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    objectt object{};
    explicit stripmesht(int count) : faces(size_t(count) * 3) {
        for (size_t i = 0; i < faces.size(); i++) faces[i] = int32_t(i % 3);
        object.faces = faces.data();
        object.verts = verts;
        object.numFaces = count;
        object.numVerts = 3;
    }
};

msObjt* add(objectt* object, unsigned flags = 0) {
    nodet node = makeNode(object, flags, 0, 0, 0);
    interfaces.renderer->addObject(&node);
    return static_cast<msObjt*>(node.handle);
}

class MeshStreams : public ::testing::Test {
  protected:
    void SetUp() override { startRenderer(RENDERER_DIRECT3D, 640, 480); }
};

// 3000, 2000 and 4000 triangles: vertices 0 … 8999 and 9000 … 14999 of buffer 0, then buffer 1
// at 0 (buffer 0 has 1384 left); 5461 triangles (16383 vertices) fit an empty buffer; 500 more go to
// the first buffer with more than 1500 left.
TEST_F(MeshStreams, FirstFitPacking) {
    ASSERT_EQ(numVB, 0);
    stripmesht a(3000), b(2000), c(4000), full(5461), small(500);
    struct {
        objectt* object;
        int VBnum, vertStart, numVerts;
    } cases[] = {{&a.object, 0, 0, 9000},
                 {&b.object, 0, 9000, 6000},
                 {&c.object, 1, 0, 12000},
                 {&full.object, 2, 0, 16383},
                 {&small.object, 1, 12000, 1500}};
    for (const auto& expected : cases) {
        msObjt* obj = add(expected.object);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->flags, uint32_t(MS_EXPANDED));
        EXPECT_EQ(obj->VBnum, expected.VBnum) << expected.object->numFaces;
        EXPECT_EQ(obj->vertStart, expected.vertStart) << expected.object->numFaces;
        EXPECT_EQ(obj->numVerts, expected.numVerts) << expected.object->numFaces;
    }
    EXPECT_EQ(numVB, 3);
    EXPECT_EQ(msVB[0].numVerts, 15000);
    EXPECT_EQ(msVB[1].numVerts, 13500);
    EXPECT_EQ(msVB[2].numVerts, 16383);
}

TEST_F(MeshStreams, NodeWithoutMeshGetsNoStream) {
    int before = numVB;
    EXPECT_EQ(add(nullptr), nullptr);
    EXPECT_EQ(numVB, before);
}

// NODE_FLAT puts the triangle's normal on its three corners; otherwise each corner has its vertex
// normal. Texture coordinates follow tfaces; without tverts the set stays 0.
TEST_F(MeshStreams, VertexLayout) {
    testmesht square;
    makeSquare(&square, 2, 1.0f, 0);
    std::vector<int32_t> tfaces = {3, 2, 1, 3, 1, 0};
    square.object.tfaces = tfaces.data();
    for (unsigned flags : {0u, unsigned(NODE_FLAT)}) {
        msObjt* obj = add(&square.object, flags);
        EXPECT_EQ(obj->flags, flags ? uint32_t(MS_EXPANDED | MS_FACENORMALS) : uint32_t(MS_EXPANDED));
        const auto* v =
            reinterpret_cast<const VERTEX_W_2TEXTUREt*>(msVB[obj->VBnum].VB->bytes) + obj->vertStart;
        for (int t = 0; t < 2; t++)
            for (int k = 0; k < 3; k++) {
                const VERTEX_W_2TEXTUREt& out = v[3 * t + k];
                int i = square.faces[3 * t + k];
                EXPECT_EQ(out.x, square.verts[i].x);
                EXPECT_EQ(out.z, square.verts[i].z);
                const pointt& n = flags ? square.fnormals[t] : square.vnormals[i];
                EXPECT_EQ(out.nx, n.x) << flags << " corner " << t << "," << k;
                EXPECT_EQ(out.nz, n.z) << flags << " corner " << t << "," << k;
                EXPECT_EQ(out.u0, square.tverts[2 * tfaces[3 * t + k]]);
                EXPECT_EQ(out.v0, square.tverts[2 * tfaces[3 * t + k] + 1]);
                EXPECT_EQ(out.u1, 0.0f);
            }
    }
    square.object.tverts = nullptr;
    square.object.vnormals = nullptr;
    msObjt* bare = add(&square.object);
    const auto* v =
        reinterpret_cast<const VERTEX_W_2TEXTUREt*>(msVB[bare->VBnum].VB->bytes) + bare->vertStart;
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(v[i].u0, 0.0f);
        EXPECT_EQ(v[i].v0, 0.0f);
        EXPECT_EQ(v[i].nx, 0.0f);
        EXPECT_EQ(v[i].ny, 0.0f);
    }
}

using MeshStreamsDeathTest = MeshStreams;

// One mesh must fit one buffer: 5462 triangles fail the lock. The pool holds 40 buffers.
TEST_F(MeshStreamsDeathTest, Limits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            stripmesht big(5462);
            add(&big.object);
        },
        ::testing::ExitedWithCode(255),
        "in cVB->VB->lpVtbl->Lock\\(cVB->VB,.*\\(file stream\\\\meshstream\\(");
    EXPECT_EXIT(
        {
            stripmesht full(5461);
            for (int i = 0; i <= MAX_VB; i++) add(&full.object);
        },
        ::testing::ExitedWithCode(255), "VertexBuffer overrun!");
}

} // namespace
