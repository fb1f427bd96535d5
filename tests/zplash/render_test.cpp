// A frame of a DZN scene drawn by the real OpenGL backend, compared with a reference picture.
#include "render_scene.h"

#include "tests/renderer/frame.h"

#include "core/interfaces.h"
#include "renderer/renderer.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Within 3 per channel everywhere but 0.1 % of the pixels (edges may rasterise differently).
std::string compare(const framet& frame, const std::string& name) {
    std::string reference = std::string(BRISK_SOURCE_DIR) + "/tests/zplash/" + name + ".png";
    writePng(std::string(BRISK_BINARY_DIR) + "/" + name + ".actual.png", frame);
    const char* update = std::getenv("BRISK_UPDATE_REFERENCES");
    if (update && !std::strcmp(update, "1"))
        return writePng(reference, frame) ? "" : "cannot write " + reference;
    framet expected;
    if (!readPng(reference, &expected) || expected.width != frame.width || expected.height != frame.height)
        return "cannot read " + reference + " at the frame's size";
    size_t differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); i++) {
        uint32_t e = expected.pixels[i];
        differing += !nearColour(frame.pixels[i], red(e), green(e), blue(e), 3);
    }
    return differing * 1000 > frame.pixels.size()
               ? std::to_string(differing) + " pixels differ from " + reference
               : "";
}

TEST(Render, ASceneFrameMatchesItsReference) {
    startOpenGL(640, 480);
    renderScene_load();
    for (float t : {0.0f, 4.0f, 8.0f, 12.0f, 12.5f}) {
        interfaces.renderer->ClearBuffer();
        EXPECT_EQ(renderScene_show(t), 0);
    }
    interfaces.renderer->ClearBuffer();
    renderScene_show(13.0f); // draws the stored position 12.5
    framet frame = readFrame(640, 480);
    EXPECT_EQ(compare(frame, "scene_frame"), "");
}

} // namespace
