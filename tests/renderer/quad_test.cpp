// 2D drawing and textures on the real OpenGL backend, checked on the pixels read back.
#include "tests/renderer/frame.h"

#include "core/interfaces.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "video/video.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

// R, G, B, A bytes as a little-endian word.
constexpr uint32_t rgba(int r, int g, int b, int a) {
    // Each channel must lie in 0 … 255, since nothing is masked and a larger value would spill
    // into the channel above it. Alpha is cast to unsigned before the shift because 255 << 24 does
    // not fit a signed int.
    return uint32_t(a) << 24 | b << 16 | g << 8 | r;
}

// Corners run clockwise on the screen from the top left, with y growing downwards, and the texture
// corners follow the same order, so (0, 0) of the texture lands at (x, y). The alpha goes into the
// colour's fourth component, which also selects the blend mode.
quadt makeQuad(float x, float y, float w, float h, uintptr_t texture, float alpha) {
    return quadt{{{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}},
                 {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                 texture,
                 {1, 1, 1, alpha}};
}

// All four texels are equal, so neither filtering nor the texture coordinates can change the
// sampled colour. The handle is read after AddTexture, which fills it in.
uintptr_t uniformTexture(uint32_t word) {
    imaget* image = makeImage(2, 2, std::vector<uint32_t>(4, word));
    interfaces.renderer->AddTexture(image, 0);
    return image->texture;
}

// Every test starts on a freshly cleared red 640 × 480 frame, so a pixel that is still red was not
// drawn on.
class Quads : public ::testing::Test {
  protected:
    void SetUp() override {
        startOpenGL(640, 480);
        interfaces.renderer->ClearBuffer();
    }
};

TEST_F(Quads, ClearBufferIsRed) {
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(0, 0), 255, 0, 0, 0)) << describe(frame.at(0, 0));
    EXPECT_TRUE(nearColour(frame.at(639, 479), 255, 0, 0, 0)) << describe(frame.at(639, 479));
}

// A half-transparent blue texture (alpha 128) over the red background, in each blend mode.
TEST_F(Quads, BlendModeFollowsTheColourAlpha) {
    uintptr_t texture = uniformTexture(rgba(0, 0, 255, 128));
    // Over red, alpha 1 gives red 255 · 127/255 = 127 and leaves blue at 255, as the source is
    // added unscaled. Below 1 the red stays at 255 and blue is scaled: 255 · 0.5 · 128/255 = 64,
    // and 0.3 · 128 = 38.4 gives 38.
    struct {
        float alpha;
        int r, g, b;
    } cases[] = {
        {QUAD_OPAQUE, 0, 0, 255}, // no blending
        {1.0f, 127, 0, 255},      // src + dst·(1 − 128/255)
        {0.5f, 255, 0, 64},       // dst + src·(0.5·128/255)
        {0.3f, 255, 0, 38},       // dst + src·(0.3·128/255)
    };
    for (size_t i = 0; i < std::size(cases); i++) {
        // Quads start at x = 20, 170, 320 and 470, leaving 50 pixels between them, so no blend
        // result feeds into the next.
        quadt quad = makeQuad(20 + 150 * i, 100, 100, 100, texture, cases[i].alpha);
        interfaces.renderer->renderQuad(&quad);
    }
    framet frame = readFrame(640, 480);
    for (size_t i = 0; i < std::size(cases); i++) {
        // The centre of quad i: x = 70, 220, 370 or 520.
        uint32_t p = frame.at(70 + 150 * i, 150);
        EXPECT_TRUE(nearColour(p, cases[i].r, cases[i].g, cases[i].b, 2))
            << "alpha " << cases[i].alpha << ": " << describe(p);
    }
    EXPECT_TRUE(nearColour(frame.at(10, 10), 255, 0, 0, 0)) << "outside the quads";
}

TEST_F(Quads, UploadHonoursTheBgraFlag) {
    // Red and blue are far apart (10 and 200), so a swap of the two cannot hide within a
    // tolerance.
    uint32_t word = rgba(10, 20, 200, 255);
    imaget* rgbaImage = makeImage(2, 2, std::vector<uint32_t>(4, word));
    imaget* bgraImage = makeImage(2, 2, std::vector<uint32_t>(4, word), IMAGE_FORMAT_BGRA);
    interfaces.renderer->AddTexture(rgbaImage, 0);
    interfaces.renderer->AddTexture(bgraImage, 0);
    quadt left = makeQuad(0, 0, 320, 480, rgbaImage->texture, QUAD_OPAQUE);
    quadt right = makeQuad(320, 0, 320, 480, bgraImage->texture, QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&left);
    interfaces.renderer->renderQuad(&right);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(160, 240), 10, 20, 200, 0)) << describe(frame.at(160, 240));
    // The same bytes read as B, G, R, A: 10 becomes blue, 200 becomes red and green stays 20.
    EXPECT_TRUE(nearColour(frame.at(480, 240), 200, 20, 10, 0)) << describe(frame.at(480, 240));
}

// Texture row 0 is the top of a quad or image; GetBuffer's rows come bottom first.
TEST_F(Quads, TextureTopRowIsDrawnAtTheTop) {
    // Four rows green over four rows blue: the samples taken stay clear of the clamped edges.
    std::vector<uint32_t> rows(4 * 8, rgba(0, 255, 0, 255));
    // 16 texels are four rows of width 4, so blue starts at row 4.
    std::fill(rows.begin() + 16, rows.end(), rgba(0, 0, 255, 255));
    imaget* image = makeImage(4, 8, rows);
    interfaces.renderer->AddTexture(image, 0);
    quadt quad = makeQuad(100, 100, 100, 200, image->texture, QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&quad);
    interfaces.renderer->RenderImage(400, 100, 100, 200, -1.0f, image);
    // At 0.5 the image is mixed with the background, taking red down to 128, whereas renderQuad at
    // 0.5 adds and keeps red at 255.
    interfaces.renderer->RenderImage(250, 350, 100, 100, 0.5f, image);
    framet frame = readFrame(640, 480);
    // x = 150 is the middle of the quad and 450 the middle of the image. Over a height of 200, y =
    // 120 falls at texel row 20/200 · 8 = 0.8 and y = 280 at row 7.2, both well away from the
    // colour change at row 4.
    for (int x : {150, 450}) {
        EXPECT_TRUE(nearColour(frame.at(x, 120), 0, 255, 0, 0)) << x << ": " << describe(frame.at(x, 120));
        EXPECT_TRUE(nearColour(frame.at(x, 280), 0, 0, 255, 0)) << x << ": " << describe(frame.at(x, 280));
    }
    // Half of green over red.
    EXPECT_TRUE(nearColour(frame.at(300, 370), 128, 128, 0, 2)) << describe(frame.at(300, 370));
}

TEST_F(Quads, AddTextureKeepsTheRecordSize) {
    imaget* image = makeImage(300, 200, std::vector<uint32_t>(300 * 200, rgba(1, 2, 3, 255)));
    interfaces.renderer->AddTexture(image, 0);
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    EXPECT_NE(image->texture, 0u);
    GLint width = 0, height = 0;
    // The size is asked of OpenGL itself, and the level queries below act on whichever texture is
    // bound.
    glBindTexture(GL_TEXTURE_2D, GLuint(image->texture));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    // Storage takes the next powers of two, 300 to 512 and 200 to 256, while the record keeps the
    // image's own size.
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 256);
}

// Every level is averaged from level 0 with spacing 2^L; samples past the edge take the edge.
TEST_F(Quads, MipmapLevelsAreMadeFromLevelZero) {
    std::vector<uint32_t> pixels(16);
    for (int i = 0; i < 16; i++) pixels[i] = rgba(i * 8, 255 - i * 8, i, 255);
    imaget* image = makeImage(4, 4, pixels);
    interfaces.renderer->AddTexture(image, 1);
    glBindTexture(GL_TEXTURE_2D, GLuint(image->texture));
    // Returns the four bytes of a level 0 texel, with column and row clamped to 3, the last index.
    auto texel = [&](int c, int r) {
        return reinterpret_cast<const uint8_t*>(&pixels[std::min(r, 3) * 4 + std::min(c, 3)]);
    };
    // Level 1 has side 2 and spacing 2, level 2 side 1 and spacing 4. The level 2 texel averages
    // pixels 0, 3, 12 and 15, so its red is (0 + 24 + 96 + 120) / 4 = 60; averaging level 1 again
    // would give 70.
    for (int level = 1; level <= 2; level++) {
        int side = 4 >> level, s = 1 << level;
        std::vector<uint32_t> got(side * side);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        for (int r = 0; r < side; r++)
            for (int c = 0; c < side; c++)
                for (int b = 0; b < 4; b++) {
                    int sum = texel(c * s, r * s)[b] + texel(c * s + s, r * s)[b] +
                              texel(c * s, r * s + s)[b] + texel(c * s + s, r * s + s)[b];
                    // The shift drops the remainder, and the comparison is exact: blue of level 1
                    // texel (1, 1) is (10 + 11 + 14 + 15) >> 2 = 12.
                    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&got[r * side + c])[b], sum >> 2)
                        << "level " << level << " texel " << c << "," << r << " byte " << b;
                }
    }
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR);
}

TEST_F(Quads, DeletedTextureNameIsFree) {
    imaget* image = makeImage(2, 2, std::vector<uint32_t>(4, rgba(0, 0, 0, 255)));
    interfaces.renderer->AddTexture(image, 0);
    EXPECT_TRUE(glIsTexture(GLuint(image->texture)));
    interfaces.renderer->DeleteTexture(image);
    // The record is read again here, so DeleteTexture must leave it allocated.
    EXPECT_FALSE(glIsTexture(GLuint(image->texture)));
}

// (100, 50, 200, 150) of the 640 × 480 virtual screen in a 1280 × 960 client area is the window
// rectangle (200, 560, 400, 300), bottom-left origin.
TEST_F(Quads, ViewportIsScaledFromTheVirtualScreen) {
    windowt* window = interfaces.video->getHWND();
    window_setPlacement(window, 0, 0, 1280, 960);
    int width, height;
    window_getClientSize(window, &width, &height);
    // The expected rectangle rests on a scale of exactly 2, so the test stops if the window did
    // not get this size.
    ASSERT_EQ(width, 1280);
    ASSERT_EQ(height, 960);
    // As in a running frame loop, the GL surface takes the new size at the next presentation.
    interfaces.renderer->ShowBuffer();
    interfaces.renderer->ClearBuffer();
    // The bottom edge is measured from below: 960 − 2 · (50 + 150) = 560.
    interfaces.renderer->setViewport(100, 50, 200, 150);
    quadt quad = makeQuad(0, 0, 640, 480, uniformTexture(rgba(255, 255, 255, 255)), QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&quad);
    interfaces.renderer->resetViewport();
    framet frame = readFrame(1280, 960);
    // The bounds start inside out, so the first drawn pixel sets all four, and a frame with
    // nothing drawn fails the checks.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (!nearColour(frame.at(x, y), 255, 0, 0, 0)) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Top-down rows: window rows 560 … 859 are frame rows 100 … 399.
    EXPECT_EQ(left, 200);
    EXPECT_EQ(right, 599);
    EXPECT_EQ(top, 100);
    EXPECT_EQ(bottom, 399);
    window_setPlacement(window, 0, 0, 640, 480);
}

// A texture with a colour ramp across and an alpha ramp down, in every 2D mode over a grey quad.
TEST_F(Quads, AllModesMatchTheReference) {
    std::vector<uint32_t> ramp(64 * 64);
    // Red climbs from 0 to 252 while green falls from 255 to 3, and alpha falls from 255 to 3, so
    // even the bottom row is not fully transparent.
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) ramp[y * 64 + x] = rgba(x * 4, 255 - x * 4, 128, 255 - y * 4);
    imaget* image = makeImage(64, 64, ramp);
    imaget* swapped = makeImage(64, 64, ramp, IMAGE_FORMAT_BGRA);
    interfaces.renderer->AddTexture(image, 0);
    interfaces.renderer->AddTexture(swapped, 0);
    // Drawn first because the blended quads mix with what is already there: the upper row blends
    // over red, the lower one over grey.
    quadt grey = makeQuad(0, 240, 640, 240, uniformTexture(rgba(128, 128, 128, 255)), QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&grey);
    float alphas[] = {QUAD_OPAQUE, 1.0f, 0.5f};
    for (int i = 0; i < 3; i++) {
        quadt top = makeQuad(20 + 210 * i, 20, 180, 180, image->texture, alphas[i]);
        quadt bottom = makeQuad(20 + 210 * i, 260, 180, 90, image->texture, alphas[i]);
        interfaces.renderer->renderQuad(&top);
        interfaces.renderer->renderQuad(&bottom);
    }
    // A rotated, tinted quad and the two image modes.
    quadt tilted{{{60, 370, 0}, {180, 360, 0}, {190, 470, 0}, {50, 460, 0}},
                 {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                 swapped->texture,
                 {1.0f, 0.6f, 0.6f, 1.0f}};
    interfaces.renderer->renderQuad(&tilted);
    interfaces.renderer->RenderImage(250, 370, 160, 100, 0.5f, image);
    interfaces.renderer->RenderImage(440, 370, 160, 100, -1.0f, swapped);
    // An empty string means the frame matched; otherwise the returned text appears in the failure.
    EXPECT_EQ(compareWithReference("quad_modes", readFrame(640, 480)), "");
}

TEST_F(Quads, QueryRendererNamesTheBackend) {
    EXPECT_STREQ(interfaces.renderer->QueryRenderer(), "Z3D OpenGL Renderer v0.02.");
}

} // namespace
