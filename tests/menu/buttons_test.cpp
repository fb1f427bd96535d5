#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "menu/state.h"
#include "renderer/renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Choice {
    int width, height, fullScreen, rendererId;
    bool operator==(const Choice&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Choice& c) {
    return out << c.width << "x" << c.height << (c.fullScreen ? " full screen " : " windowed ")
               << c.rendererId;
}

struct Click {
    int x, y;
};

// Runs a sequence of clicks through the hit test, from the defaults the menu starts with.
Choice clickThrough(const std::vector<Click>& clicks) {
    static settingst settings;
    settings = {0, nullptr, RENDERER_OPENGL, 640, 480, 1};
    menu = {};
    menu.settings = &settings;
    for (const Click& c : clicks) {
        menu.clickX = c.x;
        menu.clickY = c.y;
        menu_onHitRun();
    }
    return {settings.width, settings.height, settings.fullScreen, settings.rendererId};
}

const Choice DEFAULTS{640, 480, 1, RENDERER_OPENGL};

TEST(MenuButtons, HitTestTable) {
    struct Case {
        Click click;
        Choice expected;
    } cases[] = {
        {{180, 117}, DEFAULTS},                         // 640 × 480
        {{180, 126}, {800, 600, 1, RENDERER_OPENGL}},   // 800 × 600
        {{160, 139}, {1024, 768, 1, RENDERER_OPENGL}},  // 1024 × 768, near its corner
        {{200, 148}, {800, 600, 0, RENDERER_OPENGL}},   // window
        {{150, 176}, DEFAULTS},                         // OpenGL
        {{150, 185}, {640, 480, 1, RENDERER_DIRECT3D}}, // Direct3D
        // Strict edges: a shared edge belongs to neither row, an outer edge is outside.
        {{180, 122}, DEFAULTS},
        {{180, 131}, DEFAULTS},
        {{180, 140}, DEFAULTS},
        {{180, 149}, DEFAULTS},
        {{159, 126}, DEFAULTS},
        {{201, 126}, DEFAULTS},
        {{149, 185}, DEFAULTS},
        {{180, 181}, DEFAULTS},
        {{180, 190}, DEFAULTS},
        {{170, 195}, DEFAULTS}, // the third renderer row does nothing
        {{100, 126}, DEFAULTS}, // left of the hit area, on the label's row
        {{0, 0}, DEFAULTS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clickThrough({c.click}), c.expected) << c.click.x << "," << c.click.y;
}

TEST(MenuButtons, ClickSequences) {
    EXPECT_EQ(clickThrough({}), DEFAULTS);
    EXPECT_EQ(clickThrough({{180, 135}, {180, 145}}), (Choice{800, 600, 0, RENDERER_OPENGL}));
    EXPECT_EQ(clickThrough({{180, 145}, {180, 135}}), (Choice{1024, 768, 1, RENDERER_OPENGL}));
    EXPECT_EQ(clickThrough({{180, 185}, {180, 176}}), DEFAULTS);
    EXPECT_EQ(clickThrough({{180, 126}, {180, 145}, {180, 185}, {170, 195}}),
              (Choice{800, 600, 0, RENDERER_DIRECT3D}));
    // The indices that move the indicators follow the last choice.
    clickThrough({{180, 135}, {180, 185}});
    EXPECT_EQ(menu.resolution, 2);
    EXPECT_EQ(menu.renderer, 1);
}

TEST(MenuButtons, GoSetsTheFlagOnlyInsideItsButton) {
    clickThrough({{229, 219}});
    EXPECT_EQ(menu.go, 1);
    clickThrough({{218, 219}, {229, 231}});
    EXPECT_EQ(menu.go, 0);
}

TEST(MenuButtons, HoverLightsFlickerAndGoOut) {
    menu = {};
    brisk::srand(1);        // the generator then gives 16838, 5758
    menu_overRun(229, 219); // over go: 0.3 + 16838 / 65536
    EXPECT_FLOAT_EQ(menu.goLight, 0.556927490f);
    EXPECT_EQ(menu.exitLight, 0.0f);
    menu_overRun(229, 219); // a fresh value on every call
    EXPECT_FLOAT_EQ(menu.goLight, 0.387860107f);
    menu_overRun(229, 14); // over exit
    EXPECT_EQ(menu.goLight, 0.0f);
    EXPECT_GE(menu.exitLight, 0.3f);
    EXPECT_LT(menu.exitLight, 0.8f);
    menu_overRun(229, 25); // on the exit button's bottom edge: outside
    EXPECT_EQ(menu.exitLight, 0.0f);
}

// Runs at exit in the dying child: proves that the engine was shut down on the way out.
void reportPoolState() {
    std::fprintf(stderr, "pool %s\n", interfaces.mem->temparea ? "still held" : "released");
}

void startThenExit() {
    static settingst settings{1 << 20, nullptr, RENDERER_OPENGL, 640, 480, 1};
    initSystem(&settings);
    std::atexit(reportPoolState);
    clickThrough({{229, 14}});
}

TEST(MenuButtonsDeathTest, ExitShutsTheEngineDownAndEndsWithStatusZero) {
    EXPECT_EXIT(startThenExit(), ::testing::ExitedWithCode(0), "pool released");
}

} // namespace
