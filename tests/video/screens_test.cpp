// The show full screen at 1024 × 768 on a display that has no such mode: a 16:9 panel (1920 × 1080)
// or a 5:4 one (1280 × 1024), each on its own X server (screen_test.sh). Through both backends the
// picture keeps its 4:3 shape in the middle of the screen, black around it; the backend still draws
// the chosen size (OpenGL) or its 640 × 480 back buffer (Direct3D), so 2D and viewport arithmetic
// are those of a 4:3 screen.
#include "tests/renderer/frame.h"

#include "core/interfaces.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | b << 16 | g << 8 | r;
}

struct screent {
    int width, height;
    int x, y, areaWidth, areaHeight; // where the 4:3 picture lies
};
const screent screens[] = {{1920, 1080, 240, 0, 1440, 1080}, {1280, 1024, 0, 32, 1280, 960}};

void drawQuad(float x, float y, float w, float h, uint32_t colour) {
    imaget* image = makeImage(2, 2, std::vector<uint32_t>(4, colour));
    interfaces.renderer->AddTexture(image, 0);
    quadt quad{{{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}},
               {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
               image->texture,
               {1, 1, 1, QUAD_OPAQUE}};
    interfaces.renderer->renderQuad(&quad);
}

// Grey over the whole virtual screen, a white 240 × 240 square in its middle and a blue 32 × 32
// marker in its top-left corner, after a viewport as a 3D placeholder sets one (the way back to the
// whole screen depends on the client size the backend was told).
void drawPicture() {
    interfaces.renderer->ClearBuffer();
    interfaces.renderer->setViewport(100, 100, 50, 50);
    interfaces.renderer->resetViewport();
    drawQuad(0, 0, 640, 480, rgba(128, 128, 128, 255));
    drawQuad(200, 120, 240, 240, rgba(255, 255, 255, 255));
    drawQuad(0, 0, 32, 32, rgba(0, 0, 255, 255));
}

// The run of white pixels through (x, y) along one axis.
int whiteRun(const framet& f, int x, int y, int dx, int dy) {
    auto white = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < f.width && py < f.height &&
               nearColour(f.at(px, py), 255, 255, 255, 8);
    };
    int a = 0, b = 0;
    while (white(x - (a + 1) * dx, y - (a + 1) * dy)) a++;
    while (white(x + (b + 1) * dx, y + (b + 1) * dy)) b++;
    return white(x, y) ? a + b + 1 : 0;
}

TEST(Screens, FullScreenKeepsTheShapeBetweenBlackBars) {
    int width, height;
    ASSERT_NE(window_initSystem(), 0);
    window_getScreenSize(&width, &height);
    const screent* s = nullptr;
    for (const screent& candidate : screens)
        if (candidate.width == width && candidate.height == height) s = &candidate;
    if (!s) GTEST_SKIP() << "needs a 1920x1080 or 1280x1024 screen, not " << width << "x" << height;

    struct {
        int id;
        const char* name;
        int drawWidth, drawHeight; // what the backend draws into
    } renderers[] = {{RENDERER_DIRECT3D, "d3d", 640, 480}, {RENDERER_OPENGL, "gl", 1024, 768}};
    for (const auto& r : renderers) {
        SCOPED_TRACE(r.name);
        startRenderer(r.id, 1024, 768, 1);
        int clientWidth, clientHeight;
        window_getClientSize(interfaces.video->getHWND(), &clientWidth, &clientHeight);
        EXPECT_EQ(clientWidth, 1024);
        EXPECT_EQ(clientHeight, 768);

        // The backend's own picture: the marker at its origin, the square in its middle.
        drawPicture();
        framet drawn = readFrame(r.drawWidth, r.drawHeight);
        EXPECT_TRUE(nearColour(drawn.at(1, 1), 0, 0, 255, 8)) << describe(drawn.at(1, 1));
        EXPECT_NEAR(whiteRun(drawn, r.drawWidth / 2, r.drawHeight / 2, 1, 0), r.drawWidth * 240 / 640, 2);
        for (int i = 0; i < 3; i++) interfaces.video->showFrame();

        framet shown{width, height, std::vector<uint32_t>(size_t(width) * height)};
        window_captureScreen(shown.pixels.data(), 0, 0, width, height);
        writePng(std::string(BRISK_BINARY_DIR) + "/screens_" + std::to_string(width) + "x" +
                     std::to_string(height) + "_" + r.name + ".png",
                 shown);
        long barsLit = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                bool inArea = x >= s->x && x < s->x + s->areaWidth && y >= s->y && y < s->y + s->areaHeight;
                if (!inArea) barsLit += !nearColour(shown.at(x, y), 0, 0, 0, 0);
            }
        EXPECT_EQ(barsLit, 0) << "pixels of the bars that are not black";
        // The picture's edges and corners: grey along the sides, the marker at the top-left.
        EXPECT_TRUE(nearColour(shown.at(s->x, s->y + s->areaHeight / 2), 128, 128, 128, 8));
        EXPECT_TRUE(
            nearColour(shown.at(s->x + s->areaWidth - 1, s->y + s->areaHeight / 2), 128, 128, 128, 8));
        EXPECT_TRUE(nearColour(shown.at(s->x + s->areaWidth / 2, s->y), 128, 128, 128, 8));
        EXPECT_TRUE(
            nearColour(shown.at(s->x + s->areaWidth / 2, s->y + s->areaHeight - 1), 128, 128, 128, 8));
        EXPECT_TRUE(nearColour(shown.at(s->x + 2, s->y + 2), 0, 0, 255, 8))
            << describe(shown.at(s->x + 2, s->y + 2));
        // The square stays square, in the middle of the screen.
        int across = whiteRun(shown, width / 2, height / 2, 1, 0);
        int down = whiteRun(shown, width / 2, height / 2, 0, 1);
        EXPECT_NEAR(across, s->areaWidth * 240 / 640, 3);
        EXPECT_NEAR(down, s->areaHeight * 240 / 480, 3);
        EXPECT_NEAR(across, down, 3);
    }
    interfaces.video->freeSystem();
}

} // namespace
