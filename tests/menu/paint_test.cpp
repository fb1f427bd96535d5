#include "core/file.h"
#include "menu/state.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

namespace {

TEST(MenuNoise, ScalesTranslucentPixelsAndSkipsOpaqueOnes) {
    uint32_t source[3] = {0x80c86432, 0xff102030, 0x00ffffff};
    uint32_t copy[3] = {0, 0x11111111, 0};
    imaget from{}, to{};
    from.width = 3;
    from.height = 1;
    from.raw = reinterpret_cast<unsigned char*>(source);
    to = from;
    to.raw = reinterpret_cast<unsigned char*>(copy);
    // After srand(1) the generator gives 16838, 5758, 10113, 17515: e = 0.82846, (0.74393), 0.77716.
    brisk::srand(1);
    menu_noise(&from, &to);
    EXPECT_EQ(copy[0], 0x80a55229u); // 200, 100, 50 → 165, 82, 41; alpha kept
    EXPECT_EQ(copy[1], 0x11111111u); // opaque: not written, but it still drew its number
    EXPECT_EQ(copy[2], 0x00c6c6c6u); // 255 → 198
    EXPECT_EQ(brisk::rand(), 17515) << "one number per pixel";
}

// Where the screen cannot be read the capture gives the plain backdrop; a recapture keeps what lay
// under the window from the capture before, since the window may still be on the screen itself.
TEST(MenuCapture, RecaptureKeepsThePixelsUnderTheWindow) {
    menu = {};
    menu.screenWidth = 6;
    menu.screenHeight = 4;
    menu.wWidth = 3;
    menu.wHeight = 2;
    menu.menuX = 4; // the window hangs over the right edge: columns 4, 5 of rows 1, 2
    menu.menuY = 1;
    menu_captureDesktop();
    ASSERT_EQ(menu.desktop.size(), 24u);
    for (uint32_t p : menu.desktop) ASSERT_EQ(p, WINDOW_BACKDROP);

    for (size_t i = 0; i < menu.desktop.size(); i++) menu.desktop[i] = uint32_t(i);
    menu_captureDesktop();
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            bool under = x >= 4 && y >= 1 && y <= 2;
            EXPECT_EQ(menu.desktop[y * 6 + x], under ? uint32_t(y * 6 + x) : WINDOW_BACKDROP)
                << x << "," << y;
        }
}

} // namespace
