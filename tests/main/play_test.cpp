// The frame loop the player and the tools share, played against the null renderer: which frames of
// which scene are drawn and at what scene time, for clocks of several rates, a scene skipped, a
// stop asked for, and frames drawn through another renderer.
#include "main/play.h"
#include "tests/zplash/designs.h"
#include "tests/zplash/fixture.h"

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct PlayLoop : PlayerTest {
    std::vector<designt*> designs;
    std::vector<std::vector<float>> times; // scene times of the frames presented, per scene

    void SetUp() override {
        PlayerTest::SetUp();
        interfaces.zplash = zplash_getInterface();
        // Three frames, then two: frame numbers 0 … 3 and 0 … 2 can be drawn.
        for (int frames : {3, 2}) {
            dzn_design d = oneSquare(frames);
            d.movies[0].frames[0] = {placeShape(0, 2)};
            designs.push_back(playable(d));
        }
        times.assign(designs.size(), {});
    }

    // Plays the show on a clock of fps frames a second; present records the scene time and goes on
    // while `more(shown)`.
    long play(double fps, std::function<bool(long, int)> skip = {}, std::function<bool(long)> more = {}) {
        main_playt loop;
        loop.clock = [fps](long shown) { return double(shown) / fps; };
        loop.skip = std::move(skip);
        loop.present = [&](long shown, int scene) {
            times[size_t(scene)].push_back(interfaces.time);
            return !more || more(shown);
        };
        return main_playShow(designs.data(), int(designs.size()), loop);
    }
};

void expectTimes(const std::vector<std::vector<float>>& got,
                 const std::vector<std::vector<float>>& expected) {
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k) {
        ASSERT_EQ(got[k].size(), expected[k].size()) << "scene " << k;
        for (size_t n = 0; n < got[k].size(); ++n)
            EXPECT_EQ(got[k][n], expected[k][n]) << "scene " << k << ", frame " << n;
    }
}

TEST_F(PlayLoop, EachSceneFromItsOwnStartUntilItsLastFrame) {
    struct {
        double fps;
        std::vector<std::vector<float>> times;
    } cases[] = {
        // Clocks in 1/2^n s keep the float arithmetic exact. Scene 0 ends past frame 3, scene 1
        // past frame 2, each from the clock's reading when the previous one ended.
        {32, {{0, 1 / 32.f, 2 / 32.f, 3 / 32.f}, {0, 1 / 32.f, 2 / 32.f}}},
        {16, {{0, 1 / 16.f}, {0, 1 / 16.f}}},
        {8, {{0}, {0}}},
        {64,
         {{0, 1 / 64.f, 2 / 64.f, 3 / 64.f, 4 / 64.f, 5 / 64.f, 6 / 64.f, 7 / 64.f},
          {0, 1 / 64.f, 2 / 64.f, 3 / 64.f, 4 / 64.f, 5 / 64.f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        times.assign(designs.size(), {});
        renderer_null = {};
        long shown = play(c.fps);
        expectTimes(times, c.times);
        EXPECT_EQ(shown, long(c.times[0].size() + c.times[1].size()));
        // No frame past a scene's end is drawn: every frame begun was presented.
        EXPECT_EQ(renderer_null.clears, shown);
    }
}

TEST_F(PlayLoop, SkipEndsTheSceneAndAFalsePresentEndsTheShow) {
    struct {
        const char* what;
        std::function<bool(long, int)> skip;
        std::function<bool(long)> more;
        std::vector<std::vector<float>> times;
    } cases[] = {
        {"scene 0 skipped at its first frame",
         [](long, int scene) { return scene == 0; },
         {},
         {{}, {0, 1 / 32.f, 2 / 32.f}}},
        {"scene 0 skipped from its third frame",
         [](long shown, int scene) { return scene == 0 && shown == 2; },
         {},
         {{0, 1 / 32.f}, {0, 1 / 32.f, 2 / 32.f}}},
        {"stopped after two frames", {}, [](long shown) { return shown + 1 < 2; }, {{0, 1 / 32.f}, {}}},
        {"stopped after scene 1's first frame",
         {},
         [](long shown) { return shown + 1 < 5; },
         {{0, 1 / 32.f, 2 / 32.f, 3 / 32.f}, {0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        times.assign(designs.size(), {});
        renderer_null = {};
        long shown = play(32, c.skip, c.more);
        expectTimes(times, c.times);
        EXPECT_EQ(renderer_null.clears, shown);
    }
}

// Frames drawn through the hook's renderer reach it alone; the chosen one is back before present.
TEST_F(PlayLoop, AFrameDrawnThroughAnotherRendererLeavesTheChosenOneInPlace) {
    static int quietClears;
    renderert quiet = renderer_nullRenderer;
    quiet.ClearBuffer = [] { ++quietClears; };
    quiet.renderQuad = [](const quadt*) {};
    quietClears = 0;
    std::vector<size_t> quadsAtPresent;
    main_playt loop;
    loop.clock = [](long shown) { return double(shown) / 32; };
    loop.renderer = [&quiet](long shown) { return shown % 2 ? nullptr : &quiet; };
    loop.present = [&](long, int) {
        EXPECT_EQ(interfaces.renderer, &renderer_nullRenderer);
        quadsAtPresent.push_back(renderer_null.quads.size());
        return true;
    };
    long shown = main_playShow(designs.data(), int(designs.size()), loop);
    EXPECT_EQ(shown, 7);
    EXPECT_EQ(quietClears, 4);          // frames 0, 2, 4, 6
    EXPECT_EQ(renderer_null.clears, 3); // frames 1, 3, 5
    EXPECT_EQ(quadsAtPresent, (std::vector<size_t>{0, 1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(interfaces.renderer, &renderer_nullRenderer);
}

} // namespace
