// Z3D files into native records: fields, sharing, scene start, and the faults the reader refuses.
#include "tests/scene3d/fixture.h"

#include "scene3d/z3dformat.h"

#include <cstring>
#include <functional>

namespace {

// A root with a dummy group holding a textured mesh node, a second node sharing the mesh, a null
// material entry, one camera and one light.
srcscenet richScene() {
    // Children are named by their index in s.nodes, so the order of the pushes below matters: the
    // root is 0, group 1, box 2 and twin 3. group names box before it has been pushed. The
    // malformed-file cases change nodes 1 and 2 by these numbers, so a reordering would break
    // them.
    srcscenet s;
    srcmaterialt wood;
    wood.textures = {"C:\\maps\\wood.jpg"};
    wood.diffuse[0] = 0.5f;
    // The absent material still takes slot 1, which is why material index 2, and not 1, is the
    // first one out of range.
    srcmaterialt none;
    none.present = false;
    s.materials = {wood, none};
    srcmesht mesh = squareMesh(0);
    mesh.tverts = {0, 0, 1, 0, 1, 1, 0, 1};
    s.meshes = {mesh};
    srcnodet group;
    group.name = "group";
    group.position = {1, 2, 3};
    group.children = {2};
    s.nodes[0].children = {1, 3};
    s.nodes.push_back(group);
    s.nodes.push_back(meshNode("box", 0, {4, 5, 6}, NODE_BLEND | NODE_FLAT));
    s.nodes.push_back(meshNode("twin", 0, {0, 0, 0}));
    s.cameras = {srccamerat{}};
    s.lights = {{7, 8, 9}};
    return s;
}

TEST_F(SceneTest, ReaderBuildsNativeRecordsAndKeepsSharedRecordsShared) {
    scenet* scene = read(z3d_writeTest(richScene()));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->length, 4800);
    ASSERT_EQ(scene->root->numChildren, 2);
    nodet* group = scene->root->children[0];
    EXPECT_STREQ(group->name, "group");
    EXPECT_EQ(group->type, NODE_DUMMY);
    EXPECT_EQ(group->position.z, 3);
    ASSERT_EQ(group->numChildren, 1);
    nodet* box = group->children[0];
    nodet* twin = scene->root->children[1];
    EXPECT_STREQ(box->name, "box");
    EXPECT_EQ(box->flags, unsigned(NODE_BLEND | NODE_FLAT));
    EXPECT_EQ(box->position.y, 5);
    EXPECT_EQ(box->world[15], 1);
    ASSERT_NE(box->tracks, nullptr);
    EXPECT_EQ(box->tracks[0].kind, 0);
    EXPECT_EQ(box->object, twin->object); // one mesh, two nodes
    EXPECT_EQ(scene->lists->numObjects, 1);
    EXPECT_EQ(scene->lists->objects[0], box->object);
    const objectt* o = static_cast<const objectt*>(box->object);
    EXPECT_EQ(o->numFaces, 2);
    EXPECT_EQ(o->numVerts, 4);
    // Faces are a flat list of three indices each, so entry 5 is the last corner of the second
    // triangle, (0, 2, 3). Texture vertices are u, v pairs, so tverts[5] below is the v of the
    // third pair, (1, 1).
    EXPECT_EQ(o->faces[5], 3);
    EXPECT_EQ(o->verts[2].z, 1);
    EXPECT_EQ(o->tverts[5], 1);
    EXPECT_EQ(o->vnormals, nullptr);
    EXPECT_EQ(o->tfaces, nullptr);
    ASSERT_EQ(scene->numMaterials, 2);
    EXPECT_EQ(scene->materials[1], nullptr);
    EXPECT_EQ(scene->materials[0]->diffuse[0], 0.5f);
    ASSERT_EQ(scene->materials[0]->numTextures, 1);
    EXPECT_STREQ(scene->materials[0]->textures[0]->path, "C:\\maps\\wood.jpg");
    ASSERT_EQ(scene->lists->numCameras, 1);
    EXPECT_STREQ(scene->lists->cameras[0]->name, "Camera01");
    const camerat* cam = static_cast<const camerat*>(scene->lists->cameras[0]->object);
    EXPECT_EQ(cam->position.y, -10);
    EXPECT_FLOAT_EQ(cam->fov, 0.8f);
    ASSERT_EQ(scene->lists->numLights, 1);
    EXPECT_EQ(static_cast<const lightt*>(scene->lists->lights[0]->object)->position.z, 9);
}

TEST_F(SceneTest, SceneStartLoadsTexturesByBareNameDerivesNormalsAndAddsMeshNodes) {
    srcscenet s = richScene();
    s.materials[0].textures.push_back("plain.tga"); // no backslash: the whole text
    scenet* scene = read(z3d_writeTest(s));
    ASSERT_NE(scene, nullptr);
    z3d_initScene(scene);
    EXPECT_EQ(sceneRecorder.images, (std::vector<std::string>{"wood.jpg", "plain.tga"}));
    const texturet* t = scene->materials[0]->textures[0];
    ASSERT_NE(t->image, nullptr);
    EXPECT_EQ(t->handle, 1u);
    EXPECT_EQ(scene->materials[0]->textures[1]->handle, 2u);
    EXPECT_EQ(sceneRecorder.calls, (std::vector<std::string>{"addObject box", "addObject twin"}));
    const objectt* o = scene->lists->objects[0];
    ASSERT_NE(o->vnormals, nullptr);
    // The square stores no vertex normals, so this one is derived. Vertex 1 belongs only to the
    // first face, whose normal is (0, −1, 0).
    EXPECT_EQ(o->vnormals[1].y, -1);
}

TEST_F(SceneTest, VertexNormalsAverageTheirFacesAndStoredNormalsStay) {
    srcscenet s;
    srcmesht shared; // two triangles sharing the edge 1-2; vertex 4 is used by no face
    shared.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}};
    shared.faces = {0, 1, 2, 1, 3, 2};
    // Both triangles lie in the plane z = 0, so the second normal is not the geometric one. The
    // expected values can therefore come only from averaging these stored normals.
    shared.fnormals = {{0, 0, 1}, {0, 1, 0}};
    srcmesht stored = shared;
    // No face normal has an x part, so recomputing these would turn x from 1 to 0.
    stored.vnormals = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
    // No node uses either mesh, so the normals have to be generated through the object list and
    // not by walking the hierarchy.
    s.meshes = {shared, stored};
    s.materials = {srcmaterialt{}};
    scenet* scene = read(z3d_writeTest(s));
    ASSERT_NE(scene, nullptr);
    z3d_generateSceneVertexNormals(scene);
    const pointt* n = scene->lists->objects[0]->vnormals;
    // Vertices 1 and 2 lie on both faces: ((0, 0, 1) + (0, 1, 0)) / 2 = (0, 0.5, 0.5). The mean is
    // not brought back to unit length. Vertex 4 has no face and must give zero, not the result of
    // a division by zero.
    struct {
        int vertex;
        pointt expected;
    } cases[] = {{0, {0, 0, 1}}, {1, {0, 0.5f, 0.5f}}, {2, {0, 0.5f, 0.5f}}, {3, {0, 1, 0}}, {4, {0, 0, 0}}};
    for (auto& c : cases) {
        EXPECT_FLOAT_EQ(n[c.vertex].x, c.expected.x) << c.vertex;
        EXPECT_FLOAT_EQ(n[c.vertex].y, c.expected.y) << c.vertex;
        EXPECT_FLOAT_EQ(n[c.vertex].z, c.expected.z) << c.vertex;
    }
    for (int v = 0; v < 5; v++) EXPECT_EQ(scene->lists->objects[1]->vnormals[v].x, 1);
}

TEST_F(SceneTest, TwoCamerasAndNoMeshesLoad) {
    srcscenet s;
    srccamerat second;
    second.name = "Camera02";
    second.camera.position = {1, 1, 1};
    s.cameras = {srccamerat{}, second};
    scenet* scene = read(z3d_writeTest(s));
    // A scene without meshes, materials or nodes below the root is valid.
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->lists->numCameras, 2);
    EXPECT_STREQ(scene->lists->cameras[1]->name, "Camera02");
    EXPECT_EQ(static_cast<const camerat*>(scene->lists->cameras[1]->object)->position.x, 1);
    z3d_initScene(scene);
    EXPECT_TRUE(sceneRecorder.calls.empty());
}

// Appends one relocation entry naming field (the table is the last thing in the file).
void listField(std::vector<uint8_t>& file, const z3dlayoutt& l, uint32_t field) {
    uint32_t n = getBlock32(file, l.relocations);
    putBlock32(file, l.relocations, n + 1);
    file.resize(file.size() + 4);
    putBlock32(file, l.relocations + Z3D_RELOCATION_ENTRIES + 4 * (n - 1), field);
}

TEST_F(SceneTest, MalformedFilesAreRefusedWithTheFileAndTheFault) {
    using editt = std::function<void(srcscenet&)>;
    using patcht = std::function<void(std::vector<uint8_t>&, const z3dlayoutt&)>;
    // edit changes the scene before it is written; patch changes the finished bytes, for offsets
    // and counts that contradict the rest of the file. Either may be null. fault is a part of the
    // expected message. Some limits are tested at their first bad value: material 2 of 2, or 50001
    // vertices against 50000. Texture index 4999 is reported as 5000 used, since the count needed
    // is the highest index plus one.
    struct {
        const char* fault;
        editt edit;
        patcht patch;
    } cases[] = {
        {"bad.z3d not a Z3D file!", nullptr, [](auto& f, auto&) { f[3] = '?'; }},
        {"bad.z3d not a Z3D file!", nullptr, [](auto& f, auto&) { f.resize(6); }},
        {"relocation table at 0x7fffff00 lies outside", nullptr,
         [](auto& f, auto&) { std::memcpy(f.data() + Z3D_FILE_RELOCATION, "\x00\xff\xff\x7f", 4); }},
        {"entries runs past the end of the file", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.relocations, 0x40000000); }},
        {"names 0xfffffffe, which lies outside the file", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.relocations + Z3D_RELOCATION_ENTRIES, 0xfffffffe); }},
        {"missing from the relocation table", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.relocations, getBlock32(f, l.relocations) - 1); }},
        {"runs past the end of the file", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.nodes[1] + Z3D_NODE_CHILDREN, uint32_t(f.size())); }},
        {"uses vertex 9 of 4", [](auto& s) { s.meshes[0].faces[4] = 9; }, nullptr},
        {"uses vertex -1 of 4", [](auto& s) { s.meshes[0].faces[0] = -1; }, nullptr},
        {"uses texture vertex -2", [](auto& s) { s.meshes[0].tfaces = {0, 1, 2, 0, 2, -2}; }, nullptr},
        {"(5000 used) run past the end", [](auto& s) { s.meshes[0].tfaces = {0, 1, 2, 0, 2, 4999}; },
         nullptr},
        {"uses material 2 of 2", [](auto& s) { s.meshes[0].material = 2; }, nullptr},
        {"uses material -1 of 2", [](auto& s) { s.meshes[0].material = -1; }, nullptr},
        {"has 50001 vertices, more than 50000", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.meshes[0] + Z3D_OBJECT_NUMVERTS, 50001); }},
        {"mesh face count at", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.meshes[0] + Z3D_OBJECT_NUMFACES, 0x80000000); }},
        {"not in increasing time (key 1 at 0 after 0)",
         [](auto& s) {
             // Two keys at time 0: equal times are refused too, so the order is strict.
             s.nodes[2].tracks[0] = tcbTrack({vectorKey(0, 0, 0, 0), vectorKey(0, 1, 1, 1)});
         },
         nullptr},
        {"not in increasing time (key 2 at 5 after 10)",
         [](auto& s) {
             s.nodes[2].tracks[1] = qtTrack(
                 {rotationKey(0, 1, 0, 0, 0), rotationKey(10, 1, 0, 0, 0), rotationKey(5, 1, 0, 0, 0)});
         },
         nullptr},
        {"track keys at", [](auto& s) { s.nodes[2].tracks[2] = bezTrack({bezkeyt{}}); },
         [](auto& f, auto& l) {
             // Track 2 is the third in the node's array, hence the step of two track sizes. The
             // edit gives it one real key, so only the count is false.
             putBlock32(f, l.nodeTracks[2] + 2 * Z3D_TRACK_SIZE + Z3D_TRACK_NUMKEYS, 1000000);
         }},
        {"more than one parent",
         [](auto& s) {
             s.nodes[1].children = {2, 2};
         },
         nullptr},
        {"more than one parent",
         [](auto& s) {
             // Naming the root as a child closes a loop that a recursive walk would never leave.
             s.nodes[1].children = {2, 0};
         },
         nullptr},
        {"child count at", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.nodes[1] + Z3D_NODE_NUMCHILDREN, 0xffffffff); }},
        {"9 lights, more than 8", [](auto& s) { s.lights.resize(9); }, nullptr},
        {"camera list entry 0 at", nullptr,
         [](auto& f, auto& l) { listField(f, l, getBlock32(f, l.lists + Z3D_LISTS_CAMERAS)); }},
        {"light list entry 0 at 0xfffffff0 runs past", nullptr,
         [](auto& f, auto& l) { putBlock32(f, getBlock32(f, l.lists + Z3D_LISTS_LIGHTS), 0xfffffff0); }},
        {"material texture count", nullptr,
         [](auto& f, auto& l) { putBlock32(f, l.materials[0] + Z3D_MATERIAL_NUMTEXTURES, 0xfffffff0); }},
    };
    for (auto& c : cases) {
        // Each case starts from a fresh scene, so an edit cannot reach the next one.
        srcscenet s = richScene();
        if (c.edit) c.edit(s);
        z3dlayoutt layout;
        // The layout gives the offsets of this very file, so the edit has to come before the write
        // and the patch after it.
        std::vector<uint8_t> file = z3d_writeTest(s, &layout);
        if (c.patch) c.patch(file, layout);
        // An accepted file gives an empty message, in which neither search below finds anything,
        // so the case fails.
        std::string message = refusal(file);
        EXPECT_NE(message.find("bad.z3d"), std::string::npos) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos)
            << "expected: " << c.fault << "\ngot: " << message;
    }
}

TEST_F(SceneTest, LimitsOfTheHierarchyAreChecked) {
    srcscenet wide; // 1001 mesh nodes under the root
    wide.meshes = {squareMesh()};
    wide.materials = {srcmaterialt{}};
    for (int i = 0; i < 1001; i++) {
        wide.nodes[0].children.push_back(int(wide.nodes.size()));
        wide.nodes.push_back(meshNode("m", 0, {0, 0, 0}));
    }
    EXPECT_NE(refusal(z3d_writeTest(wide)).find("more than 1000 mesh nodes"), std::string::npos);
    // Node and child entry go together, or the root would name a node that is not there. That
    // leaves exactly 1000, which is still allowed. All the nodes share one mesh, so the limit
    // counts nodes and not meshes.
    wide.nodes.pop_back();
    wide.nodes[0].children.pop_back();
    EXPECT_EQ(refusal(z3d_writeTest(wide)), "");

    srcscenet deep; // a chain of 1001 levels under the root
    for (int i = 0; i < 1001; i++) {
        // The last node gets the index of the one about to be pushed. The chain consists of
        // dummies, so the mesh node limit cannot be what refuses it.
        deep.nodes.back().children = {int(deep.nodes.size())};
        deep.nodes.push_back(srcnodet{});
    }
    EXPECT_NE(refusal(z3d_writeTest(deep)).find("deeper than 1000 levels"), std::string::npos);
}

} // namespace
