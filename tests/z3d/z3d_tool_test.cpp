// The Z3D compiler: keys that the engine's splines turn back into the sampled motion, a glTF scene
// built and animated by the engine's own reader and frame code against the motion the glTF
// describes, a table of bad JSON sources and malformed glTF files with their messages, and the
// brisk commands end to end (rendered under the X display when there is one).
#include "tools/z3d/z3d.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "gltf_fixture.h"
#include "math/mathlib.h"
#include "scene3d/scene3d.h"
#include "scene3d/z3dformat.h"
#include "z3d_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- Keys from samples ----

TEST(Z3dKeys, StraightSegmentsKeepOnlyTheBendsAndTheEngineRetracesThem) {
    // Piecewise-linear motion bending at frames 7, 20 and 21, still from 21 to 30.
    const int bends[] = {0, 7, 20, 21, 30};
    const float at[] = {0, 3.5f, -1, 4, 4};
    // Finds the segment holding f and interpolates in it. Frame 10 falls between bends 7 and 20,
    // giving 3.5 + (-1 - 3.5) * 3 / 13, about 2.46.
    auto value = [&](double f) {
        // The first segment whose end reaches f wins. A frame exactly on a bend belongs to the
        // segment ending there, which gives the same value as the next one because the motion has
        // no jumps.
        for (int i = 0; i < 4; ++i)
            if (f <= bends[i + 1])
                return at[i] + (at[i + 1] - at[i]) * (f - bends[i]) / (bends[i + 1] - bends[i]);
        return double(at[4]);
    };
    z3d_samples samples;
    // The second component bends wherever the first does and the third never moves, so the three
    // together need no more keys than the first alone.
    for (int f = 0; f <= 30; ++f) samples.push_back({float(value(f)), float(2 * value(f)), 1});
    std::vector<z3d_key> keys = z3d_linearKeys(samples, false);
    std::vector<int> times;
    for (const auto& k : keys) times.push_back(k.time);
    EXPECT_EQ(times, std::vector<int>({0, 7, 20, 21})); // still after 21: the last key holds

    startEngine();
    std::vector<tcbkeyt> engine(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        // Clearing the key first leaves every spline parameter that is not copied below at zero.
        engine[i] = {};
        // 16 bytes are four floats, though a sample of this motion uses three.
        std::memcpy(engine[i].value, keys[i].value, 16);
        engine[i].continuity = keys[i].continuity, engine[i].time = keys[i].time;
    }
    // The difference pass works over the whole key array, so it comes after all values, times and
    // continuities are in place and before the first lookup.
    interfaces.math->TCBSplineCalcDiff(engine.data(), int(engine.size()));
    // The frames fall on a key (7), between keys (12.75, and 20.5 in the one-frame segment) and
    // past the last key at 21, where 25 and 30 must still give 4 and 8.
    for (double f : {0.0, 3.3, 7.0, 12.75, 20.5, 25.0, 30.0}) {
        float out[3];
        interfaces.math->TCBSplineGetValue(engine.data(), int(engine.size()), float(f), out, 3);
        EXPECT_NEAR(out[0], value(f), 1e-4) << "frame " << f;
        EXPECT_NEAR(out[1], 2 * value(f), 1e-4) << "frame " << f;
    }
}

TEST(Z3dKeys, RotationKeysAreSlerpThroughTheEngineSpline) {
    // Turns about z: 0° → 100° over 10 frames, then about x back over 20 frames; signs flipped
    // on the way (same rotations).
    auto rotation = [](double f) {
        // Only the z axis is needed up to frame 10; frame 5 gives 5 / 10 * 100 = 50 degrees.
        float q[4], axis[3] = {0, 0, 1};
        if (f <= 10) {
            z3d_axisAngle(axis, float(f / 10 * 100 * M_PI / 180), q);
        } else {
            float a[4], x[3] = {1, 0, 0};
            z3d_axisAngle(axis, float(100 * M_PI / 180), a);
            // The second turn is added to the finished 100 degrees: frame 20 gives 10 / 20 * 60 =
            // 30 degrees about x, and frame 30 gives 60.
            z3d_axisAngle(x, float((f - 10) / 20 * 60 * M_PI / 180), q);
            float r[4];
            interfaces.math->qtMulQuater(a, q, r);
            std::memcpy(q, r, 16);
        }
        return std::array<float, 4>{q[0], q[1], q[2], q[3]};
    };
    // Has to come before the sampling loop, because rotation calls interfaces.math for frames
    // after 10.
    startEngine();
    z3d_samples samples;
    for (int f = 0; f <= 30; ++f) {
        auto q = rotation(f);
        // Negates frames 0, 3, 6 and so on. A quaternion and its negative are the same rotation,
        // so the key finder must not take the flips for motion or blend the long way round between
        // them.
        float sign = f % 3 ? 1.f : -1.f;
        samples.push_back({sign * q[0], sign * q[1], sign * q[2], sign * q[3]});
    }
    std::vector<z3d_key> keys = z3d_linearKeys(samples, true);
    // The start, the change of axis at frame 10 and the end are the least that can describe this
    // motion. Further keys are allowed, since the comparison below judges the motion and not the
    // count.
    ASSERT_GE(keys.size(), 3u);
    std::vector<qtkeyt> engine(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        engine[i] = {};
        std::memcpy(engine[i].q, keys[i].value, 16);
        engine[i].continuity = keys[i].continuity, engine[i].time = keys[i].time;
    }
    interfaces.math->qtTCBSplineCalcDiff(engine.data(), int(engine.size()));
    // 9.9 and 10.0 sit on either side of the change of axis, where a tangent carried over from one
    // turn into the other would show.
    for (double f : {0.0, 2.5, 5.0, 9.9, 10.0, 17.25, 30.0}) {
        float out[4], m[16], e[16];
        interfaces.math->qtTCBSplineGetValue(engine.data(), int(engine.size()), float(f), out);
        auto want = rotation(f);
        // Compare as rotations (matrices), whatever the quaternion's sign.
        interfaces.math->mLoadIdentity(m), interfaces.math->mLoadIdentity(e);
        interfaces.math->qtGetMatrixFromQuater(out, m);
        interfaces.math->qtGetMatrixFromQuater(want.data(), e);
        // Indices 0 to 10 take in the whole 3x3 rotation part of the 4x4 matrix, whose last
        // element is 10; 3 and 7 are compared along with it.
        for (int i = 0; i < 11; ++i) EXPECT_NEAR(m[i], e[i], 2e-4) << "frame " << f << " element " << i;
    }
}

// ---- glTF ----

struct GltfScene : ::testing::Test {
    // One folder serves every test of this fixture.
    static fs::path dir() { return scratch() / "gltf"; }
    static void SetUpTestSuite() {
        // GoogleTest calls this once before the first test of the suite, so the glTF is written a
        // single time and the tests only read it. The folder has to exist before the fixture is
        // written into it.
        fs::create_directories(dir());
        gltf_writeFixture(dir().string());
    }
    std::vector<uint8_t> build(const std::string& out = "scene.z3d") {
        // Goes the whole way through a file: converts the glTF, saves it, and returns the bytes
        // read back from disk, so the tests load what a user of the saved file would get. Each
        // call with the same name replaces the earlier output.
        z3d_buildOptions options;
        options.output = (dir() / out).string();
        options.warnings = nullptr;
        z3d_save(z3d_fromGltf((dir() / "scene.gltf").string(), options), "scene.gltf", options.output);
        std::ifstream in(options.output, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// Mesh-node world (row vectors) against the glTF's world (column vectors) turned z-up, by the
// cube's corners.
void expectSameWorld(const float* w, const mat4& g, const std::string& what) {
    // The eight corners of a unit cube around the origin pin down the whole affine transform, so
    // comparing them covers rotation, scale and translation without comparing matrices that follow
    // different conventions.
    for (double x : {-0.5, 0.5})
        for (double y : {-0.5, 0.5})
            for (double z : {-0.5, 0.5}) {
                // Translation sits at 12 to 14 in both matrices, so the index pattern is the same
                // for g and w.
                double gx = g[0] * x + g[4] * y + g[8] * z + g[12],
                       gy = g[1] * x + g[5] * y + g[9] * z + g[13],
                       gz = g[2] * x + g[6] * y + g[10] * z + g[14];
                // Only the glTF result is turned. The engine matrix takes the same unturned local
                // corner and must already yield z-up coordinates, so the change of axes has to be
                // inside the node transforms.
                auto want = zUp(gx, gy, gz);
                double got[3] = {x * w[0] + y * w[4] + z * w[8] + w[12],
                                 x * w[1] + y * w[5] + z * w[9] + w[13],
                                 x * w[2] + y * w[6] + z * w[10] + w[14]};
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR(got[k], want[size_t(k)], 2e-3) << what << " corner axis " << k;
            }
}

TEST_F(GltfScene, TheEngineMovesNodesAsTheGltfDescribes) {
    scenet* s = load(build());
    ASSERT_NE(s, nullptr);
    // At 30 frames a second, two seconds are 60 frames.
    EXPECT_EQ(s->length, 60 * Z3D_TICKS_PER_FRAME);        // two seconds
    const nodet* cube = findNode(s->root, "Cube (scale)"); // non-uniform scale under a rotation: split
    const nodet* moon = findNode(s->root, "Moon");
    ASSERT_TRUE(cube && moon);
    EXPECT_EQ(cube->type, NODE_MESH);
    // Frames on whole numbers for every channel; between frames for the straight (LINEAR) ones.
    for (double t : {0.0, 0.2, 0.5, 1.0, 1.3, 1.9}) {
        // Animating rewrites the world matrices inside the loaded nodes, so cube and moon can be
        // looked up once and read again after each call. A negative result means that the call
        // failed, and the matrices would then say nothing about time t.
        ASSERT_GE(z3d_animateScene(s, "Camera01", z3d_frameAt(s, float(t))), 0);
        expectSameWorld(cube->world, gltf_cubeWorld(t), "cube at " + std::to_string(t));
        expectSameWorld(moon->world, gltf_moonWorld(t), "moon at " + std::to_string(t));
    }
    // 0.51 s is frame 15.3 and 0.937 s is frame 28.11. Both lie before frame 29, the last key with
    // the old scale, so the change of scale cannot blur the comparison.
    for (double t : {0.51, 0.937}) { // the cube's scale changes only at 1 s: linear channels between frames
        ASSERT_GE(z3d_animateScene(s, "Camera01", z3d_frameAt(s, float(t))), 0);
        expectSameWorld(cube->world, gltf_cubeWorld(t), "cube between frames at " + std::to_string(t));
    }
}

TEST_F(GltfScene, LinearKeysOnWholeFramesAreKeptAsTheyAre) {
    scenet* s = load(build());
    ASSERT_NE(s, nullptr);
    // In a node's tracks, index 0 is position, 1 is rotation and 2 is scale.
    const nodet* arm = findNode(s->root, "Arm");
    const nodet* cube = findNode(s->root, "Cube");
    ASSERT_TRUE(arm && cube);
    // With no segment allowed past 120 degrees, 180 degrees take at least two segments and so
    // three keys.
    EXPECT_EQ(arm->tracks[1].numKeys, 3);  // an even 180° turn, cut where a segment would pass 120°
    EXPECT_EQ(arm->tracks[0].numKeys, 0);  // still: the rest position holds
    EXPECT_EQ(cube->tracks[0].numKeys, 2); // a straight rise
    // The split puts the scale track on this extra node, while the rise stays on "Cube".
    const nodet* scaled = findNode(s->root, "Cube (scale)");
    ASSERT_TRUE(scaled);
    // Keys are joined by straight segments, so a jump needs the old value repeated one frame
    // before the new one. Without the key at 29 the scale would slide towards its new value from
    // the start.
    EXPECT_EQ(scaled->tracks[2].numKeys, 3); // the step: held to frame 29, new value from frame 30
}

TEST_F(GltfScene, CameraLightAndTexture) {
    scenet* s = load(build());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->lists->numCameras, 1);
    const camerat* c = static_cast<const camerat*>(s->lists->cameras[0]->object);
    // The fixture gives its positions y-up, so expected values pass through zUp before they are
    // compared.
    auto eye = zUp(GLTF_CAMERA_EYE[0], GLTF_CAMERA_EYE[1], GLTF_CAMERA_EYE[2]);
    EXPECT_NEAR(c->position.x, eye[0], 1e-5);
    EXPECT_NEAR(c->position.y, eye[1], 1e-5);
    EXPECT_NEAR(c->position.z, eye[2], 1e-5);
    // Looking along the glTF -z turned down by the pitch: towards the origin.
    double dx = c->target.x - c->position.x, dy = c->target.y - c->position.y,
           dz = c->target.z - c->position.z;
    // The camera is pitched but not turned sideways, so the line of sight has no x part.
    EXPECT_NEAR(dx, 0, 1e-5);
    // glTF's viewing direction (0, 0, -1) becomes (0, 1, 0) after zUp. The pitch is therefore the
    // angle from +y towards +z, negative when looking down.
    EXPECT_NEAR(std::atan2(dz, dy), GLTF_CAMERA_PITCH, 1e-5);
    EXPECT_NEAR(c->roll, 0, 1e-5);
    // The engine keeps the field of view in its own unit, and Z3D_FOV_DEGREES converts it to
    // degrees: 0.8 radians are about 45.84 degrees.
    EXPECT_NEAR(c->fov * Z3D_FOV_DEGREES, 0.8 * 180 / M_PI, 1e-3);
    ASSERT_EQ(s->lists->numLights, 1);
    // Stored as the renderer reads it: world (x, y, z) is kept as (x, -z, -y).
    const lightt* l = static_cast<const lightt*>(s->lists->lights[0]->object);
    auto lamp = zUp(GLTF_LIGHT[0], GLTF_LIGHT[1], GLTF_LIGHT[2]);
    EXPECT_NEAR(l->position.x, lamp[0], 1e-5);
    // Undoes the stored order: the stored z is minus the world y, and the stored y on the next
    // line is minus the world z.
    EXPECT_NEAR(-l->position.z, lamp[1], 1e-5);
    EXPECT_NEAR(-l->position.y, lamp[2], 1e-5);
    ASSERT_EQ(s->numMaterials, 1);
    ASSERT_EQ(s->materials[0]->numTextures, 1);
    // The scene stores a bare file name, so the image has to lie in the same folder as the built
    // scene.
    EXPECT_STREQ(s->materials[0]->textures[0]->path, "scene-tex0.jpg");
    EXPECT_TRUE(fs::exists(dir() / "scene-tex0.jpg"));
    EXPECT_NEAR(s->materials[0]->diffuse[2], 0.6, 1e-6);
}

TEST(Z3dGltf, ATurnedCameraKeepsItsUpDirection) {
    // Camera turned 40° about the vertical, pitched down 20° and rolled 30°: the renderer's up vector
    // (sin -roll, 0, cos -roll), seen from the camera, must point where the glTF camera's +y does.
    fs::path dir = scratch() / "rolled";
    fs::create_directories(dir);
    // The callback edits the fixture's JSON before it is written, which leaves everything but the
    // camera's rotation as in the other tests.
    gltf_writeFixture(dir.string(), [](json& g) {
        auto quat = [](double ax, double ay, double az, double a) {
            return std::array<double, 4>{ax * std::sin(a / 2), ay * std::sin(a / 2), az * std::sin(a / 2),
                                         std::cos(a / 2)};
        };
        // In a product of quaternions the right-hand factor acts first.
        auto mul = [](std::array<double, 4> p, std::array<double, 4> q) { // Hamilton, (x, y, z, w)
            return std::array<double, 4>{p[3] * q[0] + p[0] * q[3] + p[1] * q[2] - p[2] * q[1],
                                         p[3] * q[1] - p[0] * q[2] + p[1] * q[3] + p[2] * q[0],
                                         p[3] * q[2] + p[0] * q[1] - p[1] * q[0] + p[2] * q[3],
                                         p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]};
        };
        // Read from the right: the roll of 0.52 about z comes first, then the pitch of -0.35 about
        // x, then the turn of 0.7 about y, all in radians. The check below has to apply them in
        // the same order.
        auto r = mul(mul(quat(0, 1, 0, 0.7), quat(1, 0, 0, -0.35)), quat(0, 0, 1, 0.52));
        g["nodes"][3]["rotation"] = r;
    });
    z3d_buildOptions options;
    options.output = (dir / "out.z3d").string();
    options.warnings = nullptr;
    // The converted scene is examined directly, without writing or loading it, so a failure here
    // points at the conversion.
    z3d_scene scene = z3d_fromGltf((dir / "scene.gltf").string(), options);
    ASSERT_EQ(scene.cameras.size(), 1u);
    const z3d_camera& c = scene.cameras[0];
    double f[3] = {c.target.x - c.position.x, c.target.y - c.position.y, c.target.z - c.position.z};
    double up[3] = {std::sin(-c.roll), 0, std::cos(-c.roll)};
    // Taken from the untouched up vector before the loop changes it; computing it inside the loop
    // would mix old and new components.
    double d = up[0] * f[0] + up[1] * f[1] + up[2] * f[2];
    // Removing the part along the line of sight leaves the direction that appears as up in the
    // picture, square to f.
    for (int k = 0; k < 3; ++k) up[k] -= d * f[k]; // f is a unit vector
    // The projection shortens the vector, so it is divided by its length before being compared
    // with a unit direction.
    double l = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    // The glTF camera's +y: the same three turns applied to (0, 1, 0), then z-up.
    double a = 0.7, p = -0.35, rl = 0.52;
    // Worked out with plain sines and cosines instead of the quaternion helpers above, so a
    // mistake in those cannot cancel itself out.
    double y0[3] = {-std::sin(rl), std::cos(rl), 0}; // roll about z
    double y1[3] = {y0[0], y0[1] * std::cos(p) - y0[2] * std::sin(p),
                    y0[1] * std::sin(p) + y0[2] * std::cos(p)}; // pitch about x
    double y2[3] = {y1[0] * std::cos(a) + y1[2] * std::sin(a), y1[1],
                    -y1[0] * std::sin(a) + y1[2] * std::cos(a)}; // turn about y
    auto want = zUp(y2[0], y2[1], y2[2]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(up[k] / l, want[size_t(k)], 1e-4) << k;
}

TEST(Z3dGltf, MalformedFilesAreRefusedWithAMessage) {
    // The name becomes part of the folder, edit damages the fixture, and expected is a fragment to
    // be found in the message.
    struct casee {
        const char* name;
        std::function<void(json&)> edit;
        const char* expected;
    };
    // Each edit damages one thing in a fixture that otherwise builds, so the message can be tied
    // to that fault. Accessor 99 does not exist, for instance, and making node 0 a child of node 1
    // closes a loop.
    const std::vector<casee> cases = {
        {"accessor", [](json& g) { g["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 99; },
         "accessor"},
        {"index", [](json& g) { g["accessors"][3]["count"] = 40; }, "past its buffer"},
        {"view", [](json& g) { g["bufferViews"][0]["byteLength"] = 100000; }, ""},
        {"cycle", [](json& g) { g["nodes"][1]["children"] = {0}; }, "reached twice"},
        {"times", [](json& g) { g["accessors"][4]["count"] = 2; }, "counts do not match"},
        {"interpolation", [](json& g) { g["animations"][0]["samplers"][0]["interpolation"] = "BOUNCE"; },
         "BOUNCE"},
        {"twice", [](json& g) { g["animations"][0]["channels"][1]["target"]["node"] = 2; }, "animated twice"},
        {"light", [](json& g) { g["nodes"][4]["extensions"]["KHR_lights_punctual"]["light"] = 5; },
         "light out of range"},
    };
    for (const auto& c : cases) {
        // A folder for each case keeps the files of one damaged fixture away from the next.
        fs::path dir = scratch() / (std::string("bad-") + c.name);
        fs::create_directories(dir);
        // The lambda given to gltf_writeFixture captures nothing, but it may name a static
        // variable. This is how the current case's edit reaches it, so edit must be assigned
        // before the fixture is written.
        static std::function<void(json&)> edit;
        edit = c.edit;
        gltf_writeFixture(dir.string(), [](json& g) { edit(g); });
        z3d_buildOptions options;
        options.output = (dir / "out.z3d").string();
        options.warnings = nullptr;
        try {
            // Converting and writing stand in one expression because a fault may be found in
            // either step, and either counts.
            z3d_write(z3d_fromGltf((dir / "scene.gltf").string(), options), "scene.gltf");
            // Reached only when neither step threw.
            ADD_FAILURE() << c.name << ": no fault";
        } catch (const z3d_error& error) {
            std::string message = error.what();
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
            // Besides the fault itself, the message has to name the file it was found in.
            EXPECT_NE(message.find("scene.gltf"), std::string::npos) << c.name << ": " << message;
        }
    }
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // converter opens it.
    std::ofstream(scratch() / "text.gltf") << "this is not JSON";
    z3d_buildOptions options;
    options.warnings = nullptr;
    // Demands the tool's own error type; an exception of the JSON library getting through would
    // fail the test.
    EXPECT_THROW(z3d_fromGltf((scratch() / "text.gltf").string(), options), z3d_error);
}

// ---- JSON source ----

std::vector<uint8_t> compile(const std::string& source) {
    z3d_buildOptions options;
    options.output = (scratch() / "json.z3d").string();
    options.warnings = nullptr;
    // Returns the bytes without saving them. The scratch folder is passed as the place of the
    // source, and "scene.json" is the name that messages must begin with.
    return z3d_write(z3d_fromSource(source, scratch().string() + "/", "scene.json", options), "scene.json");
}

// The smallest camera list that compiles. A camera without a name becomes "Camera01", the one the
// build looks for by default, so sources using this fragment get as far as their own fault.
const char* CAMERA = R"("cameras": [{"position": [0, -5, 2], "target": [0, 0, 0]}])";

TEST(Z3dSource, BadSourcesAreNamedByPath) {
    // Each pair holds a source and a fragment of its message, mostly the JSON path of the fault
    // with the reason. Several cases sit just past a rule: nine lights where eight are allowed,
    // two keys on the same frame, or a turn of exactly 180 degrees, which could go either way
    // round.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"nodes": [{"postion": [1, 2, 3]}], )" + std::string(CAMERA) + "}",
         R"(nodes[0].postion: unknown key (did you mean "position"?))"},
        {R"({"nodes": [{"position": "up"}], )" + std::string(CAMERA) + "}",
         "nodes[0].position: expected an array of 3 numbers, got string"},
        {R"({"nodes": [{"position": [1, 2]}], )" + std::string(CAMERA) + "}",
         "nodes[0].position: expected an array of 3 numbers, got an array of 2"},
        {R"({"nodes": []})", "needs \"cameras\""},
        {R"({"nodes": [], "cameras": [{"name": "Side", "position": [0, -5, 2], "target": [0, 0, 0]}]})",
         "no camera is named \"Camera01\""},
        {R"({"nodes": [], "cameras": [{"position": [1, 1, 1], "target": [1, 1, 1]}]})",
         "is where the camera stands"},
        {R"({"nodes": [], "cameras": [{"position": [0, -5, 2], "target": [0, 0, 0], "fov": 200}]})",
         "cameras[0].fov: must lie in 1 … 170"},
        {R"({"nodes": [{"keys": {"position": [{"frame": 5, "value": [0, 0, 0]}, {"frame": 5, "value": [1, 0, 0]}]}}], )" +
             std::string(CAMERA) + "}",
         "nodes[0].keys.position[1].frame: frames must increase"},
        {R"({"nodes": [{"keys": {"rotation": [{"frame": 0, "axis": [0, 0, 1], "angle": 0},
                                              {"frame": 9, "axis": [0, 0, 1], "angle": 180}]}}], )" +
             std::string(CAMERA) + "}",
         "nodes[0].keys.rotation[1]: turns 180 degrees or more"},
        {R"({"nodes": [{"keys": {"rotation": [{"frame": 4, "axis": [0, 0, 1], "angle": 0},
                                              {"frame": 9, "axis": [0, 0, 1], "angle": 90}]}}], )" +
             std::string(CAMERA) + "}",
         "rotation keys must start at frame 0"},
        {R"({"nodes": [{"keys": {"scale": [{"frame": 0}]}}], )" + std::string(CAMERA) + "}",
         "nodes[0].keys.scale[0]: needs \"value\""},
        {R"({"nodes": [{"keys": {"position": [{"frame": 1.5, "value": [0, 0, 0]}]}}], )" +
             std::string(CAMERA) + "}",
         "frame: expected a whole number"},
        {R"({"nodes": [{"mesh": {"box": [1, 1, 1]}, "material": "gold"}], )" + std::string(CAMERA) + "}",
         "nodes[0].material: no material is named \"gold\""},
        {R"({"nodes": [{"mesh": {"box": [1, 1, 1]}, "kind": ["flat", "glow"]}], )" + std::string(CAMERA) +
             "}",
         "nodes[0].kind[1]: unknown kind \"glow\""},
        {R"({"nodes": [{"mesh": {"box": [1, 1, 1], "plane": [1, 1]}}], )" + std::string(CAMERA) + "}",
         "give exactly one of"},
        {R"({"nodes": [{"mesh": {"sphere": 1, "segments": 500}}], )" + std::string(CAMERA) + "}",
         "nodes[0].mesh.segments: must lie in 3 … 220"},
        {R"({"nodes": [{"mesh": {"box": [1, 1, 1], "depth": 2}}], )" + std::string(CAMERA) + "}",
         "nodes[0].mesh.depth: belongs to \"extrude\""},
        {R"({"nodes": [{"mesh": {"extrude": [[0, 0], [1, 1], [1, 0], [0, 1]]}}], )" + std::string(CAMERA) +
             "}",
         "must not cross itself"},
        {R"({"nodes": [{"children": [{"material": "x"}]}], )" + std::string(CAMERA) + "}",
         "nodes[0].children[0].material: a node without a mesh has no material"},
        {R"({"materials": {"m": {"texture": "missing.png"}}, "nodes": [], )" + std::string(CAMERA) + "}",
         "materials.m.texture: "},
        {R"({"materials": {"m": {"colour": [1, 0, 0]}}, "nodes": [], )" + std::string(CAMERA) + "}",
         R"(materials.m.colour: unknown key (did you mean "color"?))"},
        {R"({"nodes": [], "lights": [{"position": [0, 0, 0]}, {"position": [0, 0, 0]}, {"position": [0, 0, 0]},
            {"position": [0, 0, 0]}, {"position": [0, 0, 0]}, {"position": [0, 0, 0]}, {"position": [0, 0, 0]},
            {"position": [0, 0, 0]}, {"position": [0, 0, 0]}], )" +
             std::string(CAMERA) + "}",
         "lights: the renderer places at most 8 lights"},
        {R"({"nodes": [], "length": 0, )" + std::string(CAMERA) + "}", "length: must lie in 1"},
        {R"({"nodes": [], "frames": 10, )" + std::string(CAMERA) + "}", "scene.frames: unknown key"},
        {R"({"nodes": [] )", "not valid JSON"},
    };
    for (const auto& [source, expected] : cases) {
        try {
            compile(source);
            ADD_FAILURE() << "no fault for " << expected;
        } catch (const z3d_error& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
            // rfind starting at position 0 can match only there, so this tests that the message
            // begins with the source's name.
            EXPECT_EQ(std::string(error.what()).rfind("scene.json: ", 0), 0u) << error.what();
        }
    }
}

TEST(Z3dSource, ScenesBeyondTheEngineLimitsAreRefused) {
    std::string many = R"({"nodes": [)";
    // The bound is inclusive, so this writes 1001 mesh nodes; the comma goes before each one but
    // the first.
    for (int i = 0; i <= 1000; ++i) many += std::string(i ? "," : "") + R"({"mesh": {"plane": [1, 1]}})";
    EXPECT_THROW(compile(many + "], " + CAMERA + "}"), z3d_error);

    // Built by hand to reach the writer's own checks without the source parser, which has limits
    // of its own.
    z3d_scene big;
    big.nodes.resize(2);
    // Children are indices into the scene's node list: node 0 is the root and node 1 hangs below
    // it.
    big.nodes[0].children = {1};
    big.nodes[1].type = NODE_MESH, big.nodes[1].mesh = 0;
    big.materials.resize(1);
    big.cameras.resize(1);
    big.cameras[0].name = "Camera01", big.cameras[0].position = {0, -1, 0};
    z3d_mesh m;
    // One vertex over the limit, while the single triangle uses only the first three, so the count
    // alone is at fault.
    m.verts.resize(Z3D_MAX_VERTS + 1);
    m.faces = {0, 1, 2};
    // Computed before push_back, since the scene receives a copy of m and later changes to m would
    // not reach it.
    z3d_faceNormals(m);
    big.meshes.push_back(m);
    try {
        z3d_write(big, "big");
        ADD_FAILURE() << "a mesh of 50001 vertices was written";
    } catch (const z3d_error& error) {
        EXPECT_NE(std::string(error.what()).find("50001 vertices"), std::string::npos) << error.what();
    }
    big.meshes[0].verts.resize(3);
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
    big.meshes[0].faces = {0, 1, 3};
    EXPECT_THROW(z3d_write(big, "big"), z3d_error); // index out of range
    // With only the index put right the same scene loads, which shows that the two refusals came
    // from the faults planted here and not from something else in the hand-built scene.
    big.meshes[0].faces = {0, 1, 2};
    EXPECT_NO_THROW(load(z3d_write(big, "big")));

    // The engine's reader takes 1000 levels of nodes, the root counting as one.
    z3d_scene deep = big;
    // Adds one level per pass, starting with the third, so the chain ends at exactly Z3D_MAX_DEPTH
    // levels.
    for (int level = 3; level <= Z3D_MAX_DEPTH; ++level) { // big has two
        // The size before push_back is the index that the new node will get: with two nodes, the
        // child is number 2. Linking after the push would make back() the new node, and it would
        // become its own child.
        deep.nodes.back().children = {int(deep.nodes.size())};
        deep.nodes.push_back(z3d_node{});
    }
    EXPECT_NO_THROW(load(z3d_write(deep, "deep")));
    // One level more than the chain that just loaded, so the two checks together fix the limit
    // from both sides.
    deep.nodes.back().children = {int(deep.nodes.size())};
    deep.nodes.push_back(z3d_node{});
    EXPECT_THROW(z3d_write(deep, "deep"), z3d_error);
}

TEST(Z3dSource, ProceduralSceneLoadsAndAnimates) {
    std::string source = R"({
      "materials": {"red": {"color": [1, 0, 0]}, "glass": {"color": [0.5, 0.8, 1], "alpha": 0.5}},
      "nodes": [
        {"name": "spin", "keys": {"rotation": [{"frame": 0, "axis": [0, 0, 1], "angle": 0},
                                               {"frame": 30, "axis": [0, 0, 1], "angle": 90, "continuity": -1}]},
         "children": [{"name": "box", "mesh": {"box": [1, 2, 3]}, "material": "red", "position": [2, 0, 0]},
                      {"name": "pane", "mesh": {"plane": [2, 2]}, "material": "glass"}]},
        {"name": "ball", "mesh": {"sphere": 0.5, "segments": 8, "rings": 4}, "kind": "flat", "position": [0, 0, 2]},
        {"name": "star", "mesh": {"extrude": [[0, 1], [0.3, 0.3], [1, 0], [0.3, -0.3], [0, -1], [-0.3, -0.3],
                                              [-1, 0], [-0.3, 0.3]], "depth": 0.2}, "kind": ["wireframe"],
         "position": [0, 5, 0]}
      ],
      "cameras": [{"position": [0, -8, 3], "target": [0, 0, 0], "fov": 50,
                   "keys": {"roll": [{"frame": 0, "value": 0}, {"frame": 60, "value": 10}]}}],
      "lights": [{"position": [5, -5, 5]}]
    })";
    std::vector<uint8_t> file = compile(source);
    scenet* s = load(file);
    ASSERT_NE(s, nullptr);
    // The source gives no length, so it comes from the latest key of all: the camera's roll at
    // frame 60, not the rotation ending at 30.
    EXPECT_EQ(s->length, 60 * Z3D_TICKS_PER_FRAME); // the last key
    const nodet* box = findNode(s->root, "box");
    const nodet* pane = findNode(s->root, "pane");
    const nodet* ball = findNode(s->root, "ball");
    const nodet* star = findNode(s->root, "star");
    ASSERT_TRUE(box && pane && ball && star);
    // The low byte of the flags holds the kind of drawing. The pane names no kind in the source,
    // so its blending comes from the material's alpha of 0.5.
    EXPECT_EQ(pane->flags & 0xff, unsigned(NODE_BLEND)); // translucent material
    EXPECT_EQ(ball->flags & 0xff, unsigned(NODE_FLAT));
    EXPECT_EQ(star->flags & 0xff, unsigned(NODE_WIRE));
    // 8 segments and 4 rings make a grid of (8 + 1) * (4 + 1) = 45 vertices, with the column at
    // the seam stored twice.
    EXPECT_EQ(static_cast<const objectt*>(ball->object)->numVerts, 9 * 5);
    // The outline has 8 points, so each of the two caps takes 8 - 2 = 6 triangles and each of the
    // 8 sides takes 2: 12 + 16 = 28.
    EXPECT_EQ(static_cast<const objectt*>(star->object)->numFaces, 2 * 6 + 2 * 8);
    ASSERT_GE(z3d_animateScene(s, "Camera01", 15), 0);
    // Half way: 45° about z, right-handed, carries the box from (2, 0, 0) to (√2, √2, 0).
    EXPECT_NEAR(box->world[12], std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(box->world[13], std::sqrt(2.0), 1e-4);
    // The roll goes from 0 to 10 degrees over 60 frames, so frame 15 has 10 * 15 / 60 = 2.5, held
    // by the camera in radians.
    EXPECT_NEAR(z3d_getCurrentCamera()->roll, 2.5 * M_PI / 180, 1e-5);
    // Sort points: world origins at frame 0 (the engine sorts by this field alone).
    EXPECT_NEAR(box->position.x, 2, 1e-6);
    EXPECT_NEAR(star->position.y, 5, 1e-6);
    // Farthest from the camera (at y = -8) first.
    ASSERT_EQ(z3d_getDrawCount(), 4);
    // Four meshes are drawn, as "spin" has none. The star at y = 5 is over 13 units from the
    // camera, and the other three are less than 9 away.
    EXPECT_STREQ(z3d_getDrawNode(0)->name, "star");

    // Byte level: magic, relocation-table count, and every listed field holds an offset inside the block.
    ASSERT_EQ(std::memcmp(file.data(), "Z3D!", 4), 0);
    uint32_t r, n;
    // r is the table's offset counted from the start of the block, not of the file, which is why
    // Z3D_BLOCK_START is added to every position below. memcpy reads the words without needing
    // them aligned.
    std::memcpy(&r, &file[Z3D_FILE_RELOCATION], 4);
    std::memcpy(&n, &file[Z3D_BLOCK_START + r], 4);
    ASSERT_GT(n, 1u);
    // The stored count is one more than the number of entries read here, hence i + 1 < n.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        uint32_t field, target;
        // Two steps: the entry gives the place of a field in the block, and the field gives the
        // offset it points to. A target of 0 would be an empty pointer, which has no place in the
        // table.
        std::memcpy(&field, &file[Z3D_BLOCK_START + r + Z3D_RELOCATION_ENTRIES + 4 * i], 4);
        std::memcpy(&target, &file[Z3D_BLOCK_START + field], 4);
        EXPECT_GT(target, 0u);
        EXPECT_LT(target, file.size() - Z3D_BLOCK_START);
    }
}

// ---- The brisk commands ----

TEST(Z3dCommand, BuildInfoAndBadFiles) {
    fs::path dir = scratch() / "cmd";
    fs::create_directories(dir);
    gltf_writeFixture(dir.string());
    std::string d = dir.string();
    // The tool's error output goes to a file so that a failed build can show it in the test's own
    // message.
    ASSERT_EQ(
        std::system(
            (brisk() + " z3d build " + d + "/scene.gltf -o " + d + "/scene.z3d 2>" + d + "/w.txt").c_str()),
        0)
        << slurp(dir / "w.txt");
    EXPECT_FALSE(fs::exists(dir / "scene.z3d.part")); // no temporary left behind
    ASSERT_EQ(std::system((brisk() + " z3d info " + d + "/scene.z3d --time 1 > " + d + "/info.txt").c_str()),
              0);
    std::string info = slurp(dir / "info.txt");
    // These lines agree with the fixture as the other tests see it: 60 frames are two seconds,
    // 9600 ticks make 160 a frame, and the arm has three rotation keys.
    for (const char* expected : {"length 9600 ticks (60 frames, 2.000 s)", "\"Arm\" dummy; 3 rotation keys",
                                 "\"Camera01\" at (0.000 -8.000 3.000)", "texture \"scene-tex0.jpg\"",
                                 "at 1.000 s (frame 30.000)", "draw order (farthest first)"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;

    std::vector<uint8_t> bytes;
    {
        std::ifstream in(dir / "scene.z3d", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Entries are 4 bytes each, so this takes the last two while the count at the head of the
    // table still promises them.
    bytes.resize(bytes.size() - 8); // relocation table cut short
    std::ofstream(dir / "bad.z3d", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // std::system returns a wait status, from which WEXITSTATUS takes the program's exit code.
    int status = std::system((brisk() + " z3d info " + d + "/bad.z3d 2>" + d + "/err.txt").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(slurp(dir / "err.txt").find("bad.z3d"), std::string::npos) << slurp(dir / "err.txt");

    // The source has no cameras either, but the message must still name the misspelt key.
    std::ofstream(dir / "bad.json") << R"({"nodes": [{"postion": [0, 0, 0]}]})";
    status = std::system(
        (brisk() + " z3d build " + d + "/bad.json -o " + d + "/bad-out.z3d 2>" + d + "/err.txt").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(dir / "bad-out.z3d"));
    EXPECT_NE(slurp(dir / "err.txt").find("nodes[0].postion: unknown key"), std::string::npos);
    status = std::system((brisk() + " z3d build " + d + "/scene.gltf 2>/dev/null").c_str());
    // A command line without -o ends with 2, which tells wrong usage apart from the 1 given for
    // bad input.
    EXPECT_EQ(WEXITSTATUS(status), 2);

    // The camera is looked for after the textured mesh was converted: the failed build leaves no
    // texture behind either.
    fs::create_directories(dir / "late");
    status = std::system((brisk() + " z3d build " + d + "/scene.gltf -o " + d +
                          "/late/scene.z3d --camera Nobody 2>" + d + "/err.txt")
                             .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(slurp(dir / "err.txt").find("Nobody"), std::string::npos) << slurp(dir / "err.txt");
    // An empty folder rules out the scene, its texture and a temporary file all at once.
    EXPECT_TRUE(fs::is_empty(dir / "late"));
}

// Pixel (x, y) of a world point through the engine's camera: view by cameraMatrix, projection as
// the renderer sets it (vertical fov · Z3D_FOV_DEGREES, aspect 4:3).
std::array<int, 2> project(const camerat* c, std::array<double, 3> p, int width, int height) {
    float view[16];
    interfaces.math->cameraMatrix(c, view);
    pointt v = {float(p[0]), float(p[1]), float(p[2])};
    // Transforms v in place, from world to view space.
    interfaces.math->vPointTrans(&v, view);
    // Dividing by 360 instead of 180 turns the full angle in degrees into half of it in radians.
    // For the fixture's 0.8 radians, f is 1 / tan(0.4), about 2.37.
    double f = 1 / std::tan(c->fov * Z3D_FOV_DEGREES * M_PI / 360);
    // The view looks along -z, so -v.z is the distance ahead and must be positive for the result
    // to mean anything.
    double x = f / (4.0 / 3) * v.x / -v.z, y = f * v.y / -v.z;
    // Maps -1 to 1 onto the picture, with y reversed because rows count from the top. The middle
    // of the view lands on (160, 120) at 320 by 240, a size that keeps the 4:3 ratio assumed
    // above.
    return {int((x + 1) / 2 * width), int((1 - y) / 2 * height)};
}

TEST(Z3dCommand, RenderedFramesFollowTheMotion) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    fs::path dir = scratch() / "render";
    // The render command takes a data folder and a scene name inside it, so the scene gets a
    // folder of its own.
    fs::create_directories(dir / "data");
    gltf_writeFixture(dir.string());
    std::string d = dir.string();
    ASSERT_EQ(
        std::system(
            (brisk() + " z3d build " + d + "/scene.gltf -o " + d + "/data/scene.z3d 2>/dev/null").c_str()),
        0);
    std::ifstream in(dir / "data/scene.z3d", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    scenet* s = load(file);
    ASSERT_NE(s, nullptr);
    const double times[] = {0, 0.6, 1.4};
    std::vector<std::array<int, 2>> centres;
    // All places are computed before any picture is examined, because each picture is checked at
    // the cube's place for every time.
    for (double t : times) {
        ASSERT_GE(z3d_animateScene(s, "Camera01", z3d_frameAt(s, float(t))), 0);
        // Elements 12 to 14 are the cube's translation, which is its centre since its corners lie
        // evenly around the origin.
        mat4 g = gltf_cubeWorld(t);
        // The current camera belongs to the time animated last, so the projection has to follow
        // the call above in the same pass.
        centres.push_back(project(z3d_getCurrentCamera(), zUp(g[12], g[13], g[14]), 320, 240));
    }
    for (size_t i = 0; i < std::size(times); ++i) {
        std::string png = d + "/frame" + std::to_string(i) + ".png";
        ASSERT_EQ(std::system((brisk() + " render " + d + "/data scene.z3d --time " +
                               std::to_string(times[i]) + " --size 320x240 -o " + png + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
        int w = 0, h = 0;
        std::vector<uint8_t> px = readPng(png, w, h);
        // An unreadable picture leaves w at 0 and stops here, before the empty pixel list is
        // indexed.
        ASSERT_EQ(w, 320);
        // The cube covers its own centre (lit gold, not the grey backdrop) and has left the places
        // it had at the other times.
        for (size_t j = 0; j < centres.size(); ++j) {
            auto [x, y] = centres[j];
            // Keeps the index below within the picture.
            ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << "centre off screen";
            // Rows follow each other with 3 bytes a pixel, so (160, 120) starts at (120 * 320 +
            // 160) * 3 = 115680.
            const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            bool background =
                std::abs(p[0] - 128) < 3 && std::abs(p[1] - 128) < 3 && std::abs(p[2] - 128) < 3;
            // Backdrop is expected exactly where the two times differ. A cube that stood still
            // would fail at the other places, and an empty picture would fail at its own.
            EXPECT_EQ(background, i != j) << "frame " << i << " at the cube's place of time " << times[j]
                                          << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    }
}

} // namespace
