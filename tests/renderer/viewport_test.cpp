// A 3D placeholder partly off the screen, through both backends: the scene inside the viewport is
// the whole-screen scene moved by the viewport's offset and cut at the screen's edge, never
// squeezed into the part that is on the screen; outside the viewport the frame keeps its clear
// colour.
#include "tests/renderer/frame.h"
#include "tests/renderer/mesh.h"

#include "core/interfaces.h"
#include "renderer/renderer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | b << 16 | g << 8 | r;
}

const camerat camera{{0, -10, 0}, {0, 0, 0}, 0.0f, 45.0f / 43.60936687437331f};

// A checkered sphere, made for the current backend, drawn in the middle of a viewport.
struct spheret {
    texturet texture{};
    texturet* textures[1] = {&texture};
    materialt material{};
    materialt* materials[1] = {&material};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht ball;
    nodet node;

    spheret() {
        std::vector<uint32_t> checker(16 * 16);
        for (int i = 0; i < 256; i++)
            checker[i] = ((i / 16 + i % 16) / 2 % 2) ? rgba(240, 200, 60, 255) : rgba(40, 90, 200, 255);
        imaget* image = makeImage(16, 16, checker);
        interfaces.renderer->AddTexture(image, 0);
        texture.handle = image->texture;
        for (float* c : {material.ambient, material.diffuse, material.color3}) c[0] = c[1] = c[2] = c[3] = 1;
        material.textures = textures;
        material.numTextures = 1;
        makeSphere(&ball, 3, 24, 48, 0);
        node = makeNode(&ball.object, 0, 0, 0, 0);
        interfaces.renderer->addObject(&node);
    }

    // The frame with the sphere in the viewport (x, y, 640, 480), read back whole.
    framet in(float x, float y) {
        interfaces.renderer->ClearBuffer();
        interfaces.renderer->setViewport(x, y, 640, 480);
        interfaces.renderer->SetCamera(&camera);
        interfaces.renderer->SetLight(nullptr, -1);
        interfaces.renderer->RenderObject(&node, &scene);
        interfaces.renderer->resetViewport();
        framet frame = readFrame(640, 480);
        interfaces.renderer->ShowBuffer();
        return frame;
    }
};

TEST(Viewport, PartlyOffTheScreenIsCutNotSqueezed) {
    const int offsets[][2] = {{-160, -120}, {200, 90}, {-400, 0}};
    for (const renderer_backendt& r : renderer_backends) {
        startRenderer(r.id, 640, 480);
        spheret sphere;
        framet whole = sphere.in(0, 0);
        for (const auto& o : offsets) {
            int dx = o[0], dy = o[1];
            framet moved = sphere.in(float(dx), float(dy));
            std::string name =
                std::string("viewport_") + r.name + "_" + std::to_string(dx) + "_" + std::to_string(dy);
            writePng(std::string(BRISK_BINARY_DIR) + "/" + name + ".png", moved);
            long compared = 0, differing = 0, outsideWrong = 0, drawn = 0;
            for (int y = 0; y < 480; y++)
                for (int x = 0; x < 640; x++) {
                    uint32_t p = moved.at(x, y);
                    int sx = x - dx, sy = y - dy;
                    if (sx < 0 || sx >= 640 || sy < 0 || sy >= 480) {
                        outsideWrong += !nearColour(p, 255, 0, 0, 0);
                        continue;
                    }
                    uint32_t q = whole.at(sx, sy);
                    compared++;
                    drawn += !nearColour(q, 255, 0, 0, 0);
                    differing += !nearColour(p, red(q), green(q), blue(q), 8);
                }
            SCOPED_TRACE(name + ".png");
            EXPECT_EQ(outsideWrong, 0) << "drawn outside the viewport";
            EXPECT_GT(drawn, compared / 10) << "the sphere should show in the part on the screen";
            // Edges may move by a sub-pixel step where the cut changes the arithmetic.
            EXPECT_LT(differing * 200, compared) << differing << " of " << compared << " pixels differ";
        }
    }
}

} // namespace
