// The same frames through both backends. 2D quads and unlit meshes agree within a small
// tolerance: the Direct3D device samples at whole pixel coordinates where OpenGL samples at pixel
// centres, which moves edges and texel positions by half a pixel. Lit meshes differ by design
// (Direct3D's lights are 0.3 diffuse and 0.1 ambient with no scene ambient; OpenGL's are 0.2
// diffuse over a 0.2 scene ambient), and so do wireframe lines.
#include "tests/renderer/frame.h"
#include "tests/renderer/mesh.h"

#include "core/interfaces.h"
#include "renderer/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

namespace {

constexpr uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | b << 16 | g << 8 | r;
}

quadt makeQuad(float x, float y, float w, float h, uintptr_t texture, float alpha) {
    return quadt{{{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}},
                 {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                 texture,
                 {1, 1, 1, alpha}};
}

const camerat camera{{0, -10, 0}, {0, 0, 0}, 0.0f, 45.0f / 43.60936687437331f};

// Draws the frame with each backend (a fresh 640 × 480 window for each) and reads it back.
void renderBoth(const std::function<void()>& draw, framet* gl, framet* d3d, const std::string& name) {
    const int ids[2] = {RENDERER_OPENGL, RENDERER_DIRECT3D};
    framet* frames[2] = {gl, d3d};
    for (int i = 0; i < 2; i++) {
        startRenderer(ids[i], 640, 480);
        interfaces.renderer->ClearBuffer();
        draw();
        *frames[i] = readFrame(640, 480);
        interfaces.renderer->ShowBuffer();
    }
    writePng(std::string(BRISK_BINARY_DIR) + "/" + name + ".gl.png", *gl);
    writePng(std::string(BRISK_BINARY_DIR) + "/" + name + ".d3d.png", *d3d);
}

// Mean channel difference, and the share of pixels where a channel differs by more than 24.
void difference(const framet& a, const framet& b, double* mean, double* share) {
    double sum = 0;
    size_t differing = 0;
    for (size_t i = 0; i < a.pixels.size(); i++) {
        int worst = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            int d = std::abs(int(a.pixels[i] >> shift & 0xff) - int(b.pixels[i] >> shift & 0xff));
            sum += d;
            worst = std::max(worst, d);
        }
        if (worst > 24) differing++;
    }
    *mean = sum / (3.0 * double(a.pixels.size()));
    *share = double(differing) / double(a.pixels.size());
}

struct material {
    materialt record{};
    texturet texture{};
    texturet* textures[1] = {&texture};
    material(float r, float g, float b, const imaget* image = nullptr) {
        for (float* c : {record.ambient, record.diffuse, record.color3})
            c[0] = r, c[1] = g, c[2] = b, c[3] = 1;
        if (image) {
            texture.handle = image->texture;
            record.textures = textures;
            record.numTextures = 1;
        }
    }
};

imaget* texture(int width, int height, const std::vector<uint32_t>& pixels, uint32_t format = 0) {
    imaget* image = makeImage(width, height, pixels, format);
    interfaces.renderer->AddTexture(image, 0);
    return image;
}

// Every 2D mode over a grey backdrop, tinted and not, with both pixel orders, and images.
TEST(Backends, QuadsAndImagesAgree) {
    std::vector<uint32_t> ramp(64 * 64);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) ramp[y * 64 + x] = rgba(x * 4, 255 - x * 4, 128, 255 - y * 4);
    auto draw = [&] {
        imaget* image = texture(64, 64, ramp);
        imaget* swapped = texture(64, 64, ramp, IMAGE_FORMAT_BGRA);
        quadt grey =
            makeQuad(0, 240, 640, 240,
                     texture(2, 2, std::vector<uint32_t>(4, rgba(128, 128, 128, 255)))->texture, QUAD_OPAQUE);
        interfaces.renderer->renderQuad(&grey);
        const float alphas[] = {QUAD_OPAQUE, 1.0f, 0.5f};
        // The quad's colour tints its texture in every mode.
        const float tints[3][3] = {{1.0f, 0.4f, 0.2f}, {0.3f, 0.9f, 0.5f}, {0.6f, 0.2f, 1.0f}};
        for (int i = 0; i < 3; i++) {
            quadt top = makeQuad(20 + 210 * i, 20, 180, 180, image->texture, alphas[i]);
            std::copy(tints[i], tints[i] + 3, top.color);
            quadt bottom = makeQuad(20 + 210 * i, 260, 180, 90, swapped->texture, alphas[i]);
            // A rotated one, magnified from a corner of the texture.
            quadt turned{{{40.0f + 210 * i, 380, 0},
                          {180.0f + 210 * i, 360, 0},
                          {200.0f + 210 * i, 460, 0},
                          {60.0f + 210 * i, 475, 0}},
                         {{0, 0}, {0.3f, 0}, {0.3f, 0.3f}, {0, 0.3f}},
                         image->texture,
                         {1, 1, 1, alphas[i]}};
            for (quadt* q : {&top, &bottom, &turned}) interfaces.renderer->renderQuad(q);
        }
        interfaces.renderer->RenderImage(560, 200, 64, 32, 0.75f, image);
    };
    framet gl, d3d;
    renderBoth(draw, &gl, &d3d, "backends_quads");
    double mean, share;
    difference(gl, d3d, &mean, &share);
    EXPECT_LT(mean, 1.5) << "see backends_quads.gl.png and .d3d.png";
    EXPECT_LT(share, 0.01) << "see backends_quads.gl.png and .d3d.png";
}

// Both backends take images in virtual-screen pixels and read blocks back from the frame's
// lower-left corner, bottom row first: at 800 × 600 an image over the virtual (0, 0, 160, 120) covers
// the client's top-left 200 × 150.
TEST(Backends, ImagesAndReadBackShareTheirCorners) {
    for (const renderer_backendt& backend : renderer_backends) {
        SCOPED_TRACE(backend.name);
        startRenderer(backend.id, 800, 600);
        interfaces.renderer->ClearBuffer();
        interfaces.renderer->RenderImage(0, 0, 160, 120, -1.0f,
                                         texture(4, 4, std::vector<uint32_t>(16, rgba(0, 255, 0, 255))));
        struct {
            int x, y; // block's lower-left corner, from the frame's lower-left corner
            int r, g; // its lowest and its highest row: 0 red, 1 green
        } cases[] = {
            {10, 440, 0, 1},  // across the image's lower edge (150 from the top)
            {190, 500, 1, 1}, // inside, near its right edge (200 from the left)
            {210, 500, 0, 0}, // right of it
            {10, 0, 0, 0},    // the frame's lower-left corner
        };
        for (const auto& c : cases) {
            uint32_t block[20];
            interfaces.renderer->GetBuffer(c.x, c.y, 1, 20, block);
            for (auto [row, green] : {std::pair{0, c.r}, std::pair{19, c.g}})
                EXPECT_TRUE(nearColour(block[row], green ? 0 : 255, green ? 255 : 0, 0, 0))
                    << "block at " << c.x << ", " << c.y << ", row " << row << ": " << describe(block[row]);
        }
        interfaces.renderer->ShowBuffer();
    }
}

// Unlit spheres, textured, blended and overlapping (depth), and a quad behind them.
TEST(Backends, UnlitMeshesAgree) {
    std::vector<uint32_t> checker(16 * 16);
    for (int i = 0; i < 256; i++)
        checker[i] = ((i / 16 + i % 16) / 2 % 2) ? rgba(240, 200, 60, 160) : rgba(40, 90, 200, 255);
    testmesht ball;
    makeSphere(&ball, 1.6f, 24, 48, 0);
    auto draw = [&] {
        imaget* image = texture(16, 16, checker);
        quadt backdrop{{{0, 300, 0}, {640, 300, 0}, {640, 480, 0}, {0, 480, 0}},
                       {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                       image->texture,
                       {1, 1, 1, QUAD_OPAQUE}};
        interfaces.renderer->renderQuad(&backdrop);
        material textured(1, 1, 1, image);
        materialt* materials[] = {&textured.record};
        scenet scene{nullptr, materials, 1, nullptr, 0};
        interfaces.renderer->SetCamera(&camera);
        interfaces.renderer->SetLight(nullptr, -1);
        nodet nodes[] = {makeNode(&ball.object, 0, -3.5f, 0, 0), makeNode(&ball.object, 0, -1.5f, 2, 0.5f),
                         makeNode(&ball.object, NODE_BLEND, 2.5f, 0, 0),
                         makeNode(&ball.object, NODE_FLAT, 1, 3, -1.5f)};
        for (nodet& node : nodes) {
            interfaces.renderer->addObject(&node);
            interfaces.renderer->RenderObject(&node, &scene);
        }
    };
    framet gl, d3d;
    renderBoth(draw, &gl, &d3d, "backends_meshes");
    double mean, share;
    difference(gl, d3d, &mean, &share);
    // The checker is magnified 40 times: half a pixel moves its ramps by about 3 levels.
    EXPECT_LT(mean, 4.0) << "see backends_meshes.gl.png and .d3d.png";
    EXPECT_LT(share, 0.02) << "see backends_meshes.gl.png and .d3d.png";
}

// Where they differ: a lit white sphere spans 0.2 … 0.4 in OpenGL and 0.1 … 0.4 in Direct3D.
TEST(Backends, LightIntensitiesDiffer) {
    material white(1, 1, 1);
    materialt* materials[] = {&white.record};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht sphere;
    makeSphere(&sphere, 3, 24, 48, 0);
    auto draw = [&] {
        interfaces.renderer->SetCamera(&camera);
        lightt light{{-30, -30, 40}}; // world (-30, -40, 30)
        interfaces.renderer->SetLight(&light, 0);
        nodet node = makeNode(&sphere.object, 0, 0, 0, 0);
        interfaces.renderer->addObject(&node);
        interfaces.renderer->RenderObject(&node, &scene);
        interfaces.renderer->SetLight(nullptr, -1);
    };
    framet gl, d3d;
    renderBoth(draw, &gl, &d3d, "backends_lit");
    struct {
        const framet* frame;
        int low, high;
    } cases[] = {{&gl, 51, 102}, {&d3d, 26, 102}};
    for (const auto& c : cases) {
        int low = 255, high = 0;
        for (uint32_t p : c.frame->pixels)
            if (!nearColour(p, 255, 0, 0, 0)) low = std::min(low, green(p)), high = std::max(high, green(p));
        EXPECT_NEAR(low, c.low, 3);
        EXPECT_NEAR(high, c.high, 3);
    }
}

} // namespace
