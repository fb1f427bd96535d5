// One frame through a recording renderer: the clock, the camera, lights, the hierarchy walk, the
// node transform and the depth order.
#include "tests/scene3d/fixture.h"

#include <cmath>

namespace {

using calls = std::vector<std::string>;

// A camera on −y looking at the origin, one mesh, one material, no lights.
srcscenet stage() {
    srcscenet s;
    s.meshes = {squareMesh()};
    s.materials = {srcmaterialt{}};
    s.cameras = {srccamerat{}};
    return s;
}

// The index is taken before push_back, so it is the slot the new node lands in. The parent is
// looked up after the push, because push_back may move the vector's storage. parent must already
// be an index in s.nodes.
int addNode(srcscenet& s, int parent, srcnodet node) {
    int index = int(s.nodes.size());
    s.nodes.push_back(node);
    s.nodes[size_t(parent)].children.push_back(index);
    return index;
}

pointt transformed(const float* m, pointt p) {
    interfaces.math->vPointTrans(&p, m);
    return p;
}

void expectPoint(pointt p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-4f);
    EXPECT_NEAR(p.y, y, 1e-4f);
    EXPECT_NEAR(p.z, z, 1e-4f);
}

TEST_F(SceneTest, FrameFollowsTheMusicClockAndLoopsOverTheLength) {
    srcscenet s = stage();
    // Time runs at 30 frames a second and a length of 4800 wraps at 30 frames, so 160 length units
    // make one frame. One second lands exactly on the end and gives 0, not 30. With 160000 the
    // loop is 1000 frames long, so 2 s stays at 60. Zero and negative lengths give frame 0.
    struct {
        float seconds;
        int32_t length;
        float frame;
    } cases[] = {
        {10.5f, 4800, 15},                                           // fmod(315, 30)
        {0.5f, 4800, 15},  {1, 4800, 0}, {2, 160000, 60}, {3, 0, 0}, // a still scene
        {3, -160, 0},
    };
    for (auto& c : cases) {
        s.length = c.length;
        scenet* scene = read(z3d_writeTest(s));
        EXPECT_FLOAT_EQ(z3d_frameAt(scene, c.seconds), c.frame) << c.seconds << " s, " << c.length;
    }
}

TEST_F(SceneTest, WithoutTheNamedCameraNothingIsDrawnAndNoStateChanges) {
    srcscenet s = stage();
    s.cameras[0].name = "Camera02";
    s.lights = {{1, 2, 3}};
    addNode(s, 0, meshNode("a", 0, {0, 0, 0}));
    scenet* scene = read(z3d_writeTest(s));
    // Neither name matches, so even the closing SetLight -1 must be absent. The later call with
    // the right name draws the same scene, which shows that the silence came from the name and not
    // from an empty scene.
    z3d_showScene(scene, "Camera01");
    z3d_showScene(scene, "camera01"); // names are compared byte for byte
    EXPECT_TRUE(renderer_null.calls.empty());
    z3d_showScene(scene, "Camera02");
    EXPECT_EQ(renderer_null.calls, (calls{"SetCamera", "SetLight 0 1", "RenderObject a", "SetLight -1"}));
}

TEST_F(SceneTest, DisabledNodesHideTheirWholeSubtree) {
    srcscenet s = stage();
    srcnodet off;
    off.name = "off";
    off.enabled = 0;
    int hidden = addNode(s, 0, off);
    addNode(s, hidden, meshNode("under-off", 0, {0, 0, 0}));
    int group = addNode(s, 0, srcnodet{});
    addNode(s, group, meshNode("shown", 0, {0, 0, 0}));
    srcnodet disabledMesh = meshNode("disabled", 0, {0, 0, 0});
    disabledMesh.enabled = 0;
    addNode(s, group, disabledMesh);
    scenet* scene = read(z3d_writeTest(s));
    z3d_showScene(scene, "Camera01");
    EXPECT_EQ(renderer_null.calls, (calls{"SetCamera", "RenderObject shown", "SetLight -1"}));
}

TEST_F(SceneTest, WorldMatrixIsPivotRotationScalePositionThenParent) {
    srcscenet s = stage();
    srcnodet parent;
    parent.position = {100, 0, 0};
    int p = addNode(s, 0, parent);
    srcnodet child = meshNode("child", 0, {1, 2, 3});
    child.pivot = {1, 0, 0};
    const float h = std::sqrt(0.5f); // a quarter turn about z: x → −y for row vectors
    // The quaternion is stored w first, so elements 0 and 3 are cos 45° and sin 45° about z, the
    // half angle of a 90° turn.
    child.rotation[0] = h, child.rotation[3] = h;
    // Unequal factors make the order visible: scaling before the rotation would give y = 2 − 2 = 0
    // in the result below, not 2 − 3 = −1.
    child.scale = {2, 3, 4};
    addNode(s, p, child);
    scenet* scene = read(z3d_writeTest(s));
    ASSERT_EQ(z3d_animateScene(scene, "Camera01", 0), 0);
    ASSERT_EQ(z3d_getDrawCount(), 1);
    const float* world = z3d_getDrawNode(0)->world;
    // (2, 0, 0) − pivot = (1, 0, 0) → rotated (0, −1, 0) → scaled (0, −3, 0) → + (1, 2, 3) → + parent.
    expectPoint(transformed(world, {2, 0, 0}), 101, -1, 3);
    // The node record itself carries the same matrix.
    expectPoint(transformed(scene->root->children[0]->children[0]->world, {2, 0, 0}), 101, -1, 3);
}

TEST_F(SceneTest, AnimatedDummyCarriesItsChildrenAndTracksReplaceRestValues) {
    srcscenet s = stage();
    srcnodet mover;
    mover.tracks[0] = tcbTrack({vectorKey(0, 0, 0, 0), vectorKey(10, 10, 0, 0)});
    int m = addNode(s, 0, mover);
    // The rest z of 1 is replaced, not added to: at frame 0 the child's track also gives 1, and a
    // sum would give 2.
    srcnodet child = meshNode("child", 0, {0, 0, 1});
    child.tracks[0] = bezTrack({});
    bezkeyt a{}, b{};
    a.time = 0, b.time = 4;
    a.value[3] = 1, b.value[3] = 9; // z from 1 to 9 over frames 0..4
    child.tracks[0] = bezTrack({a, b});
    child.tracks[2] = tcbTrack({vectorKey(0, 2, 2, 2)}); // one key: scale 2 at every time
    child.tracks[1].kind = 2;                            // rotation keys other than TCB do not animate
    addNode(s, m, child);
    scenet* scene = read(z3d_writeTest(s));
    // At frame 5 the mover is halfway at x = 5, while the child is past its last key at 4 and
    // holds z = 9. At frame 1 z is 1 + (9 − 1) · 1/4 = 3. Frame 20 is past both tracks, so x holds
    // 10. Going from 5 back to 1 checks that a result does not depend on the frame before it.
    struct {
        float frame;
        pointt origin;
    } cases[] = {{0, {0, 0, 1}}, {5, {5, 0, 9}}, {1, {1, 0, 3}}, {20, {10, 0, 9}}};
    for (auto& c : cases) {
        z3d_animateScene(scene, "Camera01", c.frame);
        ASSERT_EQ(z3d_getDrawCount(), 1);
        const float* world = z3d_getDrawNode(0)->world;
        expectPoint(transformed(world, {0, 0, 0}), c.origin.x, c.origin.y, c.origin.z);
        expectPoint(transformed(world, {1, 0, 0}), c.origin.x + 2, c.origin.y, c.origin.z);
    }
    EXPECT_EQ(scene->root->children[0]->tracks[0].prepared, 1);
}

TEST_F(SceneTest, NodesOfOtherTypesAreSkippedButTheirChildrenUseTheirStoredWorld) {
    srcscenet s = stage();
    // The rest position of 50 must have no effect. The child lands at 7 + 1 = 8 from the stored
    // matrix; composing the parent's position would put it at 50 + 1 = 51.
    srcnodet other = meshNode("other", 0, {50, 0, 0});
    other.type = 2;
    other.world[12] = 7; // the stored world matrix is the children's parent
    int o = addNode(s, 0, other);
    addNode(s, o, meshNode("child", 0, {1, 0, 0}));
    scenet* scene = read(z3d_writeTest(s));
    z3d_showScene(scene, "Camera01");
    EXPECT_EQ(renderer_null.calls, (calls{"SetCamera", "RenderObject child", "SetLight -1"}));
    expectPoint(transformed(renderer_null.drawn[0].world, {0, 0, 0}), 8, 0, 0);
}

TEST_F(SceneTest, FarthestRestPositionIsDrawnFirstWhateverTheAnimatedPosition) {
    srcscenet s = stage(); // camera at y = −10 looking along +y
    // Rest distances from the camera are 5 for near, 20 for far and 10 for the two ties. Sorted by
    // its animated y of 500, near would come first. It is also added first, so hierarchy order
    // alone cannot give the expected list.
    srcnodet near = meshNode("near", 0, {0, -5, 0});
    near.tracks[0] = tcbTrack({vectorKey(0, 0, 500, 0)}); // drawn far away, sorted by its rest place
    addNode(s, 0, near);
    addNode(s, 0, meshNode("far", 0, {0, 10, 0}));
    // Mirrored x values give both the same distance, so the order they were added in decides.
    addNode(s, 0, meshNode("tie-a", 0, {3, 0, 0}));
    addNode(s, 0, meshNode("tie-b", 0, {-3, 0, 0}));
    scenet* scene = read(z3d_writeTest(s));
    z3d_showScene(scene, "Camera01");
    EXPECT_EQ(renderer_null.calls, (calls{"SetCamera", "RenderObject far", "RenderObject tie-a",
                                          "RenderObject tie-b", "RenderObject near", "SetLight -1"}));
}

TEST_F(SceneTest, CameraTracksAnimateTheCameraRecord) {
    srcscenet s = stage();
    srccamerat& c = s.cameras[0];
    c.hasTracks = true;
    // Frame 15 is midway between the keys, so y is halfway from −10 to −40, which is −25, and the
    // target's z is halfway from 0 to 3.
    c.tracks[0] = tcbTrack({vectorKey(0, 0, -10, 0), vectorKey(30, 0, -40, 0)});
    bezkeyt t0{}, t1{};
    t1.time = 30, t1.value[3] = 3;
    c.tracks[1] = bezTrack({t0, t1});
    c.tracks[2] = bezTrack({t0, t1}); // a kind-2 fov track keeps the stored fov
    c.tracks[3] = tcbTrack({floatKey(0, 0.25f)});
    scenet* scene = read(z3d_writeTest(s));
    interfaces.time = 0.5f; // frame 15
    z3d_showScene(scene, "Camera01");
    ASSERT_EQ(renderer_null.cameras.size(), 1u);
    const camerat& seen = renderer_null.cameras[0];
    EXPECT_NEAR(seen.position.y, -25, 1e-4f);
    EXPECT_NEAR(seen.target.z, 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(seen.fov, 0.8f);
    EXPECT_FLOAT_EQ(seen.roll, 0.25f);
    EXPECT_EQ(z3d_getCurrentCamera(), scene->lists->cameras[0]->object);
}

TEST_F(SceneTest, LightsAreSetAfterTheCameraAndSwitchedOffAfterTheNodes) {
    srcscenet s = stage();
    s.lights = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    addNode(s, 0, meshNode("a", 0, {0, 0, 0}));
    scenet* scene = read(z3d_writeTest(s));
    z3d_showScene(scene, "Camera01");
    // SetLight -1 ends the frame even in scenes without lights, as the other expected lists show.
    EXPECT_EQ(renderer_null.calls, (calls{"SetCamera", "SetLight 0 1", "SetLight 1 2", "SetLight 2 3",
                                          "RenderObject a", "SetLight -1"}));
}

TEST_F(SceneTest, ACameraEntryWithoutACameraKeepsThePreviousOne) {
    srcscenet first = stage();
    addNode(first, 0, meshNode("a", 0, {0, 0, 0}));
    srcscenet second = first;
    second.cameras[0].hasCamera = false;
    scenet* without = read(z3d_writeTest(second));
    // This has to run before a scene with a camera is shown: once one has been, its camera is kept
    // and this call would draw.
    z3d_showScene(without, "Camera01"); // no camera has ever been given: nothing to draw with
    EXPECT_TRUE(renderer_null.calls.empty());
    scenet* with = read(z3d_writeTest(first));
    z3d_showScene(with, "Camera01");
    renderer_null.calls.clear();
    z3d_showScene(without, "Camera01"); // the renderer keeps the first scene's view
    EXPECT_EQ(renderer_null.calls, (calls{"RenderObject a", "SetLight -1"}));
    EXPECT_EQ(z3d_getCurrentCamera(), with->lists->cameras[0]->object);
}

} // namespace
