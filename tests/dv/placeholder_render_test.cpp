// A DZN scene with a video placeholder, rendered by `brisk render` under the test display: at each
// chosen time the shape shows the frame truncate(time × 30) mod count, decoded in order from frame
// 0, and after the clip's end it holds the last picture. Frames carry their number as a colour.
#include "clips.h"

#include "tests/renderer/frame.h"
#include "tools/dzn/dzn.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

const std::string dir = std::string(BRISK_BINARY_DIR) + "/dv_placeholder/";

// The clip's pictures: frameColour in the top half, black in the bottom half (shows orientation).
std::vector<uint8_t> halfColouredClip(int count) {
    dvtool_clip clip;
    std::string error;
    EXPECT_TRUE(dvtool_encodePictures(
        64, 64, count,
        [](int i, uint8_t* rgba) {
            rgbt c = frameColour(i);
            for (int p = 0; p < 64 * 64; ++p) {
                bool top = p < 64 * 32;
                rgba[4 * p] = top ? uint8_t(c.r) : 0, rgba[4 * p + 1] = top ? uint8_t(c.g) : 0;
                rgba[4 * p + 2] = top ? uint8_t(c.b) : 0, rgba[4 * p + 3] = 255;
            }
        },
        95, clip, error))
        << error;
    return dvtool_write(clip);
}

// The scene: the placeholder's shape covers stage units 100 … 300 × 75 … 225 (a quarter of the
// screen, centred) for 4 seconds.
const char* scene = R"json({
  "shapes": [{"id": 30, "video": [64, 64], "rect": [100, 75, 300, 225]}],
  "sprites": [{"id": 20, "frames": 1, "layers": [{"depth": 0, "shape": 30}]}],
  "main": {"frames": 100, "layers": [{"depth": 1, "sprite": 20, "name": "video(clip.dv)"}]}
})json";

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

framet render(double time) {
    std::string png = dir + "at_" + std::to_string(time) + ".png";
    std::string command = std::string(BRISK_BINARY_DIR) + "/tools/brisk render " + dir +
                          "data scene.dzn --time " + std::to_string(time) + " --size 320x240 -o " + png;
    framet frame;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_TRUE(readPng(png, &frame)) << png;
    return frame;
}

TEST(VideoPlaceholder, ShowsTheFrameTheClockAsksForAndHoldsTheLast) {
    // 58 frames: stepping at 25 per second reaches the last one (57 at 1.92 s) before the wrap.
    std::filesystem::create_directories(dir + "data");
    writeFile(dir + "data/clip.dv", halfColouredClip(58));
    writeFile(dir + "data/scene.dzn", dzn_write(dzn_compile(scene, dir, "scene.json")));
    const struct {
        double time;
        int frame;
    } cases[] = {{0, 0}, {0.52, 15}, {1.0, 30}, {1.92, 57}, {2.5, 57}, {3.2, 57}};
    for (const auto& c : cases) {
        framet frame = render(c.time);
        ASSERT_EQ(frame.width, 320);
        uint32_t top = frame.at(160, 100), bottom = frame.at(160, 150);
        EXPECT_EQ(frameFromColour(red(top), green(top)), c.frame)
            << "at " << c.time << " s: " << describe(top);
        EXPECT_NEAR(blue(top), 100, 4) << "at " << c.time << " s";
        EXPECT_TRUE(nearColour(bottom, 0, 0, 0, 4)) << "at " << c.time << " s: " << describe(bottom);
        // The picture fills the shape's rectangle, 80 … 240 × 60 … 180 on this screen, and no more.
        for (auto [x, y, inside] : {std::tuple{82, 62, true},
                                    {237, 62, true},
                                    {78, 100, false},
                                    {242, 100, false},
                                    {160, 57, false},
                                    {160, 183, false}})
            EXPECT_EQ(frameFromColour(red(frame.at(x, y)), green(frame.at(x, y))) == c.frame ||
                          nearColour(frame.at(x, y), 0, 0, 0, 4),
                      inside)
                << "at " << c.time << " s, pixel " << x << ", " << y << ": " << describe(frame.at(x, y));
    }
}

} // namespace
