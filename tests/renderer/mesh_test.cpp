// 3D drawing on the real OpenGL backend: lights, node flags and materials, checked on the pixels.
#include "tests/renderer/frame.h"
#include "tests/renderer/mesh.h"

#include "core/interfaces.h"
#include "renderer/renderer.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | b << 16 | g << 8 | r;
}

// A camera on -y looking at the origin, z up, 45° vertical field of view.
const camerat camera{{0, -10, 0}, {0, 0, 0}, 0.0f, 45.0f / 43.60936687437331f};

// A light that SetLight places at world (x, y, z): it maps (px, py, pz) to (px, -pz, -py).
lightt lightAt(float x, float y, float z) {
    return lightt{{x, -z, -y}};
}

struct material {
    materialt record{};
    texturet texture{};
    texturet* textures[1] = {&texture};
    material(float r, float g, float b, const imaget* image = nullptr) {
        for (float* c : {record.ambient, record.diffuse, record.color3}) {
            c[0] = r, c[1] = g, c[2] = b, c[3] = 0.25f;
        }
        if (image) {
            texture.handle = image->texture;
            record.textures = textures;
            record.numTextures = 1;
        }
    }
};

class Meshes : public ::testing::Test {
  protected:
    void SetUp() override {
        startOpenGL(640, 480);
        interfaces.renderer->ClearBuffer();
        interfaces.renderer->SetCamera(&camera);
    }
    void TearDown() override { interfaces.renderer->SetLight(nullptr, -1); }
    imaget* texture(int width, int height, const std::vector<uint32_t>& pixels) {
        imaget* image = makeImage(width, height, pixels);
        interfaces.renderer->AddTexture(image, 0);
        return image;
    }
    // Lowest and highest grey level over the pixels that are not background red.
    static void greyRange(const framet& frame, int* low, int* high) {
        *low = 255, *high = 0;
        for (uint32_t p : frame.pixels)
            if (!nearColour(p, 255, 0, 0, 0))
                *low = std::min(*low, green(p)), *high = std::max(*high, green(p));
    }
};

// Lights have diffuse 0.2 and no ambient of their own; the scene ambient is OpenGL's 0.2, so a white
// material shows 0.2 (51) where the light does not reach and up to 0.4 (102) where it faces it.
TEST_F(Meshes, LitMeshIsShadedByTheLight) {
    material white(1, 1, 1);
    materialt* materials[] = {&white.record};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht sphere;
    makeSphere(&sphere, 3, 24, 48, 0);
    lightt light = lightAt(-30, -40, 30);
    interfaces.renderer->SetLight(&light, 0);
    nodet node = makeNode(&sphere.object, 0, 0, 0, 0);
    interfaces.renderer->RenderObject(&node, &scene);
    framet frame = readFrame(640, 480);
    int low, high;
    greyRange(frame, &low, &high);
    EXPECT_NEAR(low, 51, 2);
    EXPECT_NEAR(high, 102, 2);
    // Brighter towards the light (upper left) than away from it.
    EXPECT_GT(green(frame.at(270, 200)), green(frame.at(370, 280)) + 10);
    EXPECT_FLOAT_EQ(white.record.diffuse[3], 1.0f) << "material alpha is made opaque in the scene";
    EXPECT_EQ(compareWithReference("lit_sphere", frame), "");
}

TEST_F(Meshes, LightsOffShowsThePlainMaterialColour) {
    material orange(1, 0.5f, 0.25f);
    materialt* materials[] = {&orange.record};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht sphere;
    makeSphere(&sphere, 3, 12, 24, 0);
    lightt light = lightAt(0, -40, 0);
    for (int i = 0; i < 3; i++) interfaces.renderer->SetLight(&light, i);
    interfaces.renderer->SetLight(nullptr, -1);
    nodet node = makeNode(&sphere.object, 0, 0, 0, 0);
    interfaces.renderer->RenderObject(&node, &scene);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(320, 240), 255, 128, 64, 1)) << describe(frame.at(320, 240));
    EXPECT_TRUE(nearColour(frame.at(300, 200), 255, 128, 64, 1)) << describe(frame.at(300, 200));
}

TEST_F(Meshes, WireframeDrawsEdgesOnlyAndFillsAgainAfterwards) {
    material white(1, 1, 1);
    materialt* materials[] = {&white.record};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht square;
    makeSquare(&square, 2, 0, 0);
    nodet wire = makeNode(&square.object, NODE_WIRE, -2.5f, 0, 0);
    nodet filled = makeNode(&square.object, 0, 2.5f, 0, 0);
    interfaces.renderer->RenderObject(&wire, &scene);
    interfaces.renderer->RenderObject(&filled, &scene);
    framet frame = readFrame(640, 480);
    int edge = 0, inside = 0;
    for (int x = 150; x < 300; x++) (nearColour(frame.at(x, 240), 255, 255, 255, 0) ? edge : inside)++;
    EXPECT_GT(edge, 0) << "the diagonal and the sides are drawn";
    EXPECT_GT(inside, 140) << "the inside is left red";
    EXPECT_TRUE(nearColour(frame.at(440, 220), 255, 255, 255, 0)) << describe(frame.at(440, 220));
    EXPECT_TRUE(nearColour(frame.at(440, 260), 255, 255, 255, 0)) << describe(frame.at(440, 260));
}

// Blending (src alpha, 1 - src alpha) with lighting off for the object; texels of alpha 0 are
// discarded; back faces are drawn; lighting comes back for the next object.
TEST_F(Meshes, BlendedMeshIsUnlitTranslucentAndTwoSided) {
    std::vector<uint32_t> pixels(8 * 8, rgba(0, 0, 255, 128));
    std::fill(pixels.begin(), pixels.begin() + 8 * 4, rgba(0, 255, 0, 0)); // top half: alpha 0
    material glass(1, 1, 1, texture(8, 8, pixels));
    material white(1, 1, 1);
    materialt* materials[] = {&glass.record, &white.record};
    scenet scene{nullptr, materials, 2, nullptr, 0};
    testmesht front, back, plain;
    makeSquare(&front, 1.5f, 0, 0);
    makeSquare(&back, 1.5f, 0, 0);
    std::swap(back.faces[1], back.faces[2]); // clockwise: a back face
    std::swap(back.faces[4], back.faces[5]);
    makeSquare(&plain, 1.5f, 0, 1);
    lightt light = lightAt(0, -1000, 0);
    interfaces.renderer->SetLight(&light, 0);
    nodet a = makeNode(&front.object, NODE_BLEND, -3, 0, 0);
    nodet b = makeNode(&back.object, NODE_BLEND, 0, 0, 0);
    nodet c = makeNode(&plain.object, 0, 3, 0, 0);
    for (nodet* node : {&a, &b, &c}) interfaces.renderer->RenderObject(node, &scene);
    framet frame = readFrame(640, 480);
    for (int x : {175, 320}) {
        EXPECT_TRUE(nearColour(frame.at(x, 270), 127, 0, 128, 2)) << x << ": " << describe(frame.at(x, 270));
        EXPECT_TRUE(nearColour(frame.at(x, 210), 255, 0, 0, 0)) << x << ": " << describe(frame.at(x, 210));
    }
    EXPECT_TRUE(nearColour(frame.at(465, 240), 102, 102, 102, 2))
        << "lit again: " << describe(frame.at(465, 240));
}

TEST_F(Meshes, BlendedMeshLeavesLightingOffWhenItWasOff) {
    material white(1, 1, 1);
    materialt* materials[] = {&white.record};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht square;
    makeSquare(&square, 1.5f, 0, 0);
    nodet blended = makeNode(&square.object, NODE_BLEND, -2.5f, 0, 0);
    nodet plain = makeNode(&square.object, 0, 2.5f, 0, 0);
    interfaces.renderer->RenderObject(&blended, &scene);
    interfaces.renderer->RenderObject(&plain, &scene);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(440, 240), 255, 255, 255, 0))
        << "unlit: " << describe(frame.at(440, 240));
}

// NODE_NOZWRITE keeps the depth test but writes no depth, so what is drawn behind it later still
// shows; the next object writes depth again.
TEST_F(Meshes, NoDepthWriteObjectsDoNotHideLaterOnes) {
    material green(0, 1, 0), blue(0, 0, 1);
    materialt* materials[] = {&green.record, &blue.record};
    scenet scene{nullptr, materials, 2, nullptr, 0};
    testmesht front, back;
    makeSquare(&front, 1.0f, 0, 0);
    makeSquare(&back, 1.5f, 0, 1);
    nodet nodes[] = {makeNode(&front.object, NODE_NOZWRITE, -2.5f, -2, 0),
                     makeNode(&back.object, 0, -2.5f, 0, 0), makeNode(&front.object, 0, 2.5f, -2, 0),
                     makeNode(&back.object, 0, 2.5f, 0, 0)};
    for (nodet& node : nodes) interfaces.renderer->RenderObject(&node, &scene);
    framet frame = readFrame(640, 480);
    // Square centres: x = 320 ± 2.5 · 57.9 · 10 / 8 (the near squares are 2 units closer).
    EXPECT_TRUE(nearColour(frame.at(139, 240), 0, 0, 255, 0)) << describe(frame.at(139, 240));
    EXPECT_TRUE(nearColour(frame.at(501, 240), 0, 255, 0, 0)) << describe(frame.at(501, 240));
}

// NODE_FLAT: one normal per triangle. With a distant light straight ahead the square's face normal
// gives full light (0.4, 102) everywhere; its vertex normals, tilted 54.7° towards the corners, give
// 0.2 + 0.2·cos 54.7° (80) everywhere.
TEST_F(Meshes, FlatShadingUsesTheFaceNormals) {
    material white(1, 1, 1);
    materialt* materials[] = {&white.record};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht square;
    makeSquare(&square, 2, 1.0f, 0);
    lightt light = lightAt(0, -10000, 0);
    interfaces.renderer->SetLight(&light, 0);
    nodet flat = makeNode(&square.object, NODE_FLAT, -2.5f, 0, 0);
    nodet smooth = makeNode(&square.object, 0, 2.5f, 0, 0);
    interfaces.renderer->RenderObject(&flat, &scene);
    interfaces.renderer->RenderObject(&smooth, &scene);
    framet frame = readFrame(640, 480);
    for (int x = 70; x < 285; x += 8)
        for (int y = 130; y < 350; y += 8) {
            ASSERT_TRUE(nearColour(frame.at(x, y), 102, 102, 102, 1))
                << x << "," << y << ": " << describe(frame.at(x, y));
            ASSERT_TRUE(nearColour(frame.at(x + 290, y), 80, 80, 80, 2))
                << x + 290 << "," << y << ": " << describe(frame.at(x + 290, y));
        }
}

// NODE_FIXEDTEX applies no material and binds texture name 1, the first texture of the context.
TEST_F(Meshes, FixedTextureObjectsUseTheFirstTexture) {
    imaget* first = texture(2, 2, std::vector<uint32_t>(4, rgba(0, 255, 0, 255)));
    ASSERT_EQ(first->texture, 1u);
    material blue(1, 1, 1, texture(2, 2, std::vector<uint32_t>(4, rgba(0, 0, 255, 255))));
    materialt* materials[] = {&blue.record};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht square;
    makeSquare(&square, 1.5f, 0, 0);
    nodet normal = makeNode(&square.object, 0, -2.5f, 0, 0);
    nodet fixed = makeNode(&square.object, NODE_FIXEDTEX, 2.5f, 0, 0);
    interfaces.renderer->RenderObject(&normal, &scene);
    interfaces.renderer->RenderObject(&fixed, &scene);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(200, 240), 0, 0, 255, 1)) << describe(frame.at(200, 240));
    EXPECT_TRUE(nearColour(frame.at(440, 240), 0, 255, 0, 1)) << describe(frame.at(440, 240));
}

// A null material-table entry leaves colour and texture as the previous object left them.
TEST_F(Meshes, NullMaterialKeepsThePreviousOne) {
    material yellow(1, 1, 0);
    materialt* materials[] = {&yellow.record, nullptr};
    scenet scene{nullptr, materials, 2, nullptr, 0};
    testmesht first, second;
    makeSquare(&first, 1.5f, 0, 0);
    makeSquare(&second, 1.5f, 0, 1);
    nodet a = makeNode(&first.object, 0, -2.5f, 0, 0);
    nodet b = makeNode(&second.object, 0, 2.5f, 0, 0);
    interfaces.renderer->RenderObject(&a, &scene);
    interfaces.renderer->RenderObject(&b, &scene);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(440, 240), 255, 255, 0, 1)) << describe(frame.at(440, 240));
}

// Every mode in one picture: lit, wireframe, blended and flat-shaded spheres over a textured quad.
TEST_F(Meshes, AllModesMatchTheReference) {
    std::vector<uint32_t> checker(16 * 16);
    for (int i = 0; i < 256; i++)
        checker[i] = ((i / 16 + i % 16) / 2 % 2) ? rgba(240, 200, 60, 160) : rgba(40, 90, 200, 255);
    imaget* image = texture(16, 16, checker);
    quadt backdrop{{{0, 300, 0}, {640, 300, 0}, {640, 480, 0}, {0, 480, 0}},
                   {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                   image->texture,
                   {1, 1, 1, QUAD_OPAQUE}};
    interfaces.renderer->renderQuad(&backdrop);
    material textured(1, 1, 1, image), plain(0.9f, 0.6f, 0.3f);
    materialt* materials[] = {&textured.record, &plain.record};
    scenet scene{nullptr, materials, 2, nullptr, 0};
    testmesht ball, plainBall;
    makeSphere(&ball, 1.3f, 16, 32, 0);
    makeSphere(&plainBall, 1.3f, 16, 32, 1);
    interfaces.renderer->SetCamera(&camera);
    lightt light = lightAt(-20, -20, 20);
    interfaces.renderer->SetLight(&light, 0);
    nodet nodes[] = {
        makeNode(&ball.object, 0, -4.5f, 0, 0), makeNode(&plainBall.object, NODE_WIRE, -1.5f, 0, 0),
        makeNode(&ball.object, NODE_BLEND, 1.5f, 0, 0), makeNode(&plainBall.object, NODE_FLAT, 4.5f, 0, 0)};
    for (nodet& node : nodes) interfaces.renderer->RenderObject(&node, &scene);
    interfaces.renderer->SetLight(nullptr, -1);
    EXPECT_EQ(compareWithReference("mesh_modes", readFrame(640, 480)), "");
}

} // namespace
