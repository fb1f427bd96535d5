// The player's warm-up at go leaves the show's pictures as they were: scenes with a clip (scene 3)
// and a 3D scene (scene 4) of the real presentation, loaded twice, one copy warmed up, give the same
// pixels frame after frame through the OpenGL backend off screen.
#include "core/file.h"
#include "core/interfaces.h"
#include "main/warm.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "tools/rarwrite/input.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

const char* const PRESENTATION = BRISK_BINARY_DIR "/demo/paper-horizon";

std::vector<uint8_t> frame(designt* design, double seconds) {
    interfaces.time = float(seconds);
    interfaces.renderer->ClearBuffer();
    interfaces.zplash->showDZN(design, interfaces.time * 25);
    std::vector<uint8_t> pixels(320 * 240 * 4);
    interfaces.renderer->GetBuffer(0, 0, 320, 240, pixels.data());
    return pixels;
}

TEST(Warm, TheFirstFramesAndLaterOnesAreTheSameAsWithoutIt) {
    if (!std::filesystem::exists(PRESENTATION)) {
        if (std::getenv("BRISK_REQUIRE_FIXTURES")) FAIL() << PRESENTATION << " is missing";
        GTEST_SKIP() << PRESENTATION << " is missing: build the paper_horizon target";
    }
    window_allowOffscreen();
    ASSERT_TRUE(window_initSystem()) << window_error();
    static int fileSystemWord;
    static settingst settings{60000000, &fileSystemWord, RENDERER_OPENGL, 320, 240, 0};
    initSystem(&settings);
    std::vector<uint8_t> archive;
    std::string kind, error;
    ASSERT_TRUE(rarwrite_loadImage(PRESENTATION, archive, kind, error)) << error;
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    interfaces.video->setMode(320, 240, 32, 0, RENDERER_OPENGL);

    for (const char* scene : {"scene3.dzn", "scene4.dzn"}) {
        designt* cold = interfaces.zplash->loadDZN(scene);
        interfaces.zplash->prepareDZN(cold);
        designt* warm = interfaces.zplash->loadDZN(scene);
        interfaces.zplash->prepareDZN(warm);
        main_warmScene(warm);
        // 60 frames a second at first, then coarser: clips at 30 and the 3D scene's keys keep moving.
        for (double t : {0.0, 1 / 60.0, 2 / 60.0, 3 / 60.0, 0.1, 0.5, 1.0, 2.0})
            ASSERT_EQ(frame(cold, t), frame(warm, t)) << scene << " at " << t << " s";
    }
    freeSystem();
}

} // namespace
