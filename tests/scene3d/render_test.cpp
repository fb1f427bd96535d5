// Scenes drawn by the real OpenGL backend under the test display, probed on the read-back pixels:
// hierarchy and enabled flags, wireframe, textures, blending in depth order, lights, an animated
// camera, and a scene placeholder of the 2D player drawn into its rectangle.
#include "tests/renderer/frame.h"
#include "tests/scene3d/z3dwrite.h"
#include "tests/scene3d/placeholder.h"

#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "renderer/renderer.h"
#include "scene3d/internal.h"
#include "tools/rarwrite/rarwrite.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// An uncompressed 32-bit TGA, rows top first, of 0xAARRGGBB pixels.
std::vector<uint8_t> tga(int width, int height, const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> f(18);
    f[2] = 2;
    f[12] = uint8_t(width), f[13] = uint8_t(width >> 8), f[14] = uint8_t(height),
    f[15] = uint8_t(height >> 8);
    f[16] = 32;
    f[17] = 0x28; // top-left origin, 8 alpha bits
    for (uint32_t p : pixels)
        f.insert(f.end(), {uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16), uint8_t(p >> 24)});
    return f;
}

// The archive the scenes' textures and the placeholder's scene come from.
void useArchive(const std::vector<rarwrite_filet>& extra = {}) {
    const uint32_t blue = 0xff0000ff, yellow = 0xffffff00, halfWhite = 0x80ffffff;
    std::vector<rarwrite_filet> files = {
        {"data\\checker.tga", tga(2, 2, {blue, yellow, blue, yellow}), 0},
        {"data\\half.tga", tga(2, 2, {halfWhite, halfWhite, halfWhite, halfWhite}), 0},
    };
    files.insert(files.end(), extra.begin(), extra.end());
    std::vector<uint8_t> archive = rarwrite_archive(files, {});
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
}

srcmaterialt colour(float r, float g, float b, const char* texture = nullptr) {
    srcmaterialt m;
    m.diffuse[0] = r, m.diffuse[1] = g, m.diffuse[2] = b;
    m.ambient[0] = r, m.ambient[1] = g, m.ambient[2] = b;
    if (texture) m.textures = {texture};
    return m;
}

// A square facing the camera, (u, v) = (0, 0) at its top-left corner.
srcmesht square(int material, float half = 1) {
    srcmesht m;
    m.verts = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    m.faces = {0, 1, 2, 0, 2, 3};
    m.fnormals = {{0, -1, 0}, {0, -1, 0}};
    m.tverts = {0, 1, 1, 1, 1, 0, 0, 0};
    m.material = material;
    return m;
}

srcnodet meshAt(const char* name, int mesh, pointt position, uint32_t flags = 0) {
    srcnodet n;
    n.name = name;
    n.type = NODE_MESH;
    n.mesh = mesh;
    n.position = position;
    n.flags = flags;
    return n;
}

int add(srcscenet& s, int parent, const srcnodet& node) {
    s.nodes.push_back(node);
    s.nodes[size_t(parent)].children.push_back(int(s.nodes.size() - 1));
    return int(s.nodes.size() - 1);
}

// Camera on −y looking at the origin with a 45° vertical field: world (x, 0, z) shows at
// (320 + 57.9·x, 240 − 57.9·z).
srccamerat frontCamera() {
    srccamerat c;
    c.camera = {{0, -10, 0}, {0, 0, 0}, 0, 45.0f / 43.60936687437331f};
    return c;
}

class SceneRender : public ::testing::Test {
  protected:
    void SetUp() override {
        startOpenGL(640, 480);
        useArchive();
        interfaces.time = 0;
        z3d_resetState();
    }
    scenet* start(const srcscenet& s) {
        std::vector<uint8_t> file = z3d_writeTest(s);
        char message[512];
        scenet* scene = z3d_readZ3d("render.z3d", file.data(), int(file.size()), message, sizeof message);
        EXPECT_NE(scene, nullptr) << message;
        if (scene) z3d_initScene(scene);
        return scene;
    }
    framet draw(scenet* scene, const char* png) {
        interfaces.renderer->ClearBuffer();
        z3d_showScene(scene, "Camera01");
        framet frame = readFrame(640, 480);
        writePng(std::string(BRISK_BINARY_DIR) + "/" + png + ".png", frame);
        return frame;
    }
};

#define EXPECT_PIXEL(frame, x, y, r, g, b, tolerance)                                                        \
    EXPECT_TRUE(nearColour((frame).at(x, y), r, g, b, tolerance))                                            \
        << "pixel (" << (x) << ", " << (y) << ") is " << describe((frame).at(x, y))

TEST_F(SceneRender, HierarchyEnabledFlagsAndWireframe) {
    srcscenet s;
    s.cameras = {frontCamera()};
    s.materials = {colour(0, 1, 0), colour(0, 0, 1), colour(1, 1, 1)};
    s.meshes = {square(0), square(1), square(2)};
    srcnodet left;
    left.position = {-3, 0, 0};
    add(s, add(s, 0, left), meshAt("green", 0, {0, 0, 0}));
    srcnodet off;
    off.enabled = 0;
    add(s, add(s, 0, off), meshAt("hidden", 1, {0, 0, 0}));
    add(s, 0, meshAt("wire", 2, {3, 0, 0}, NODE_WIRE));
    framet f = draw(start(s), "scene_hierarchy");
    EXPECT_PIXEL(f, 146, 240, 0, 255, 0, 2); // the dummy carries the mesh to x = −3
    EXPECT_PIXEL(f, 320, 240, 255, 0, 0, 0); // a disabled subtree is not drawn
    EXPECT_PIXEL(f, 494, 240, 255, 0, 0, 0); // wireframe: the inside stays clear
    int lines = 0;
    for (int y = 170; y < 310; y++)
        for (int x = 424; x < 564; x++) lines += nearColour(f.at(x, y), 255, 255, 255, 2);
    EXPECT_GT(lines, 200);
    EXPECT_LT(lines, 2000);
}

TEST_F(SceneRender, TexturesAndBlendingInDepthOrder) {
    srcscenet s;
    s.cameras = {frontCamera()};
    s.materials = {colour(1, 1, 1, "C:\\maps\\checker.tga"), colour(1, 1, 1, "half.tga"), colour(0, 1, 0)};
    s.meshes = {square(0), square(1, 1.5f), square(2, 4)};
    add(s, 0, meshAt("checker", 0, {-3, 0, 2}));
    // The translucent node comes first in the walk; it is nearer, so it must be drawn last.
    add(s, 0, meshAt("glass", 1, {2, -2, 0}, NODE_BLEND));
    add(s, 0, meshAt("wall", 2, {2, 5, 0}));
    framet f = draw(start(s), "scene_blend");
    EXPECT_PIXEL(f, 320 - 174 - 46, 124, 0, 0, 255, 3);   // checker, left half
    EXPECT_PIXEL(f, 320 - 174 + 46, 124, 255, 255, 0, 3); // checker, right half
    int x = 320 + int(2 * 57.9f * 10 / 8);                // the glass at 8 units from the camera
    EXPECT_PIXEL(f, x, 240, 128, 255, 128, 4);            // half white over the green wall
    EXPECT_PIXEL(f, 260, 240, 0, 255, 0, 2);              // the wall alone
    EXPECT_PIXEL(f, 562, 240, 255, 128, 128, 4); // the glass past the wall's edge, over the clear colour
}

TEST_F(SceneRender, LightsShadeFlatAndSmoothNodesAndGoOffAfterTheScene) {
    srcscenet s;
    s.cameras = {frontCamera()};
    s.materials = {colour(1, 1, 1)};
    srcmesht away = square(0); // vertex normals turned away from the light, face normals towards it
    away.vnormals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    s.meshes = {away};
    add(s, 0, meshAt("smooth", 0, {-2, 0, 0}));
    add(s, 0, meshAt("flat", 0, {2, 0, 0}, NODE_FLAT));
    srcscenet unlit = s;
    s.lights = {{0, 0, 10}}; // placed at world (0, −10, 0), beside the camera
    framet lit = draw(start(s), "scene_lit");
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    // Scene ambient 0.2 everywhere; the light's 0.2 diffuse only where the normal faces it.
    EXPECT_PIXEL(lit, 320 - 116, 240, 51, 51, 51, 3);
    EXPECT_PIXEL(lit, 320 + 116, 240, 102, 102, 102, 4);
    framet plain = draw(start(unlit), "scene_unlit");
    EXPECT_PIXEL(plain, 320 - 116, 240, 255, 255, 255, 1);
    EXPECT_PIXEL(plain, 320 + 116, 240, 255, 255, 255, 1);
}

TEST_F(SceneRender, AnimatedCameraFollowsTheClock) {
    srcscenet s;
    s.length = 160 * 60;
    srccamerat c = frontCamera();
    c.hasTracks = true;
    c.tracks[0] = tcbTrack({vectorKey(0, 0, -10, 0), vectorKey(30, 3, -10, 0)});
    c.tracks[1] = tcbTrack({vectorKey(0, 0, 0, 0), vectorKey(30, 3, 0, 0)});
    s.cameras = {c};
    s.materials = {colour(0, 1, 0)};
    s.meshes = {square(0)};
    add(s, 0, meshAt("still", 0, {0, 0, 0}));
    scenet* scene = start(s);
    framet at0 = draw(scene, "scene_camera0");
    EXPECT_PIXEL(at0, 320, 240, 0, 255, 0, 2);
    interfaces.time = 1; // frame 30: the camera has moved 3 units right
    framet at1 = draw(scene, "scene_camera1");
    EXPECT_PIXEL(at1, 320, 240, 255, 0, 0, 0);
    EXPECT_PIXEL(at1, 146, 240, 0, 255, 0, 2);
    interfaces.time = 2.5f; // frame 75 loops to 15: half way
    framet at2 = draw(scene, "scene_camera2");
    EXPECT_PIXEL(at2, 233, 240, 0, 255, 0, 2);
}

TEST_F(SceneRender, APlaceholderDrawsItsSceneIntoTheShapeRectangle) {
    srcscenet room;
    room.cameras = {frontCamera()};
    room.materials = {colour(0, 1, 0)};
    room.meshes = {square(0, 20)};
    add(room, 0, meshAt("floor", 0, {0, 0, 0}));
    useArchive({{"data\\room.z3d", z3d_writeTest(room), 0}});

    designt* design = placeholderDesign();

    interfaces.renderer->ClearBuffer();
    showPlaceholderDesign(design, 0);
    framet f = readFrame(640, 480);
    writePng(std::string(BRISK_BINARY_DIR) + "/scene_placeholder.png", f);
    // (10, 20) … (110, 95) moved by (100, 50), × 1.6: the viewport (176, 112, 160, 120).
    EXPECT_PIXEL(f, 256, 172, 0, 255, 0, 2);
    EXPECT_PIXEL(f, 178, 114, 0, 255, 0, 2);
    EXPECT_PIXEL(f, 334, 230, 0, 255, 0, 2);
    EXPECT_PIXEL(f, 173, 172, 255, 0, 0, 0);
    EXPECT_PIXEL(f, 256, 109, 255, 0, 0, 0);
    EXPECT_PIXEL(f, 339, 172, 255, 0, 0, 0);
    EXPECT_PIXEL(f, 256, 235, 255, 0, 0, 0);
}

} // namespace
