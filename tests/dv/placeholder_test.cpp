// Video placeholders in the player, with a recording renderer: the clip is decoded forward to the
// clock, uploaded as a BGRA texture when its picture changed and drawn opaque; a missing clip or an
// outline the player cannot draw makes no texture.
#include "clips.h"

#include "tests/zplash/designs.h"
#include "tests/zplash/fixture.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdlib>

namespace {

struct Placeholder : ::testing::Test {
    void SetUp() override {
        startPlayer();
        std::vector<uint8_t> archive =
            rarwrite_archive({{"data\\clip.dv", numberedClip(16, 16, 10), 0}}, rarwrite_optionst{});
        auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
        std::memcpy(image, archive.data(), archive.size());
        file_useArchive(image, archive.size());
    }
    void TearDown() override {
        file_useArchive(nullptr, 0);
        stopPlayer();
    }

    // A sprite named video(file) whose frame 0 places shape 30 (outline of `points` corners).
    static designt* design(const char* file, int points = 5) {
        dzn_design d;
        d.shapes.push_back(square(30, 0, 100));
        d.shapes.back().points.resize(size_t(points), {0, 0});
        d.shapes.back().fill.m[0] = d.shapes.back().fill.m[3] =
            32 * 100 / 16.0f; // the 16-pixel clip spread over it
        d.movies = {timeline(0, 50), timeline(20, 1)};
        d.movies[1].frames[0] = {placeShape(0, 30)};
        d.movies[0].frames[0] = {
            placeSprite(1, 20, translate(10, 20), {}, "video(" + std::string(file) + ")")};
        return playable(d);
    }
    static int show(designt* d, float seconds) {
        interfaces.time = seconds;
        renderer_null.quads.clear();
        renderer_null.textures.clear();
        return zplash_showDZN(d, seconds * 25);
    }
};

TEST_F(Placeholder, TheClipIsDecodedInOrderUpToTheClockAndDrawnOpaque) {
    designt* d = design("clip.dv");
    auto* clip = static_cast<dvt*>(d->shapes[0]->placeholder);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(d->shapes[0]->kind, SHAPE_VIDEO);
    const struct {
        float seconds;
        int next;       // the clip's next frame after the call
        int shown;      // the frame the picture shows
        size_t uploads; // a picture already uploaded is not uploaded again
    } cases[] = {{0, 1, 0, 1},      {0, 1, 0, 0},     {0.1f, 4, 3, 1}, {0.2f, 7, 6, 1},
                 {0.31f, 10, 9, 1}, {0.4f, 10, 9, 0}, {1.0f, 10, 9, 0}};
    for (const auto& c : cases) {
        show(d, c.seconds);
        EXPECT_EQ(clip->frame, c.next) << "at " << c.seconds << " s";
        rgbt p = ClipTest::pixel(clip, 0);
        EXPECT_EQ(frameFromColour(p.r, p.g), c.shown) << "at " << c.seconds << " s";
        ASSERT_EQ(renderer_null.textures.size(), c.uploads) << "at " << c.seconds << " s";
        for (const imaget& texture : renderer_null.textures) {
            EXPECT_EQ(texture.raw, clip->image.raw);
            EXPECT_EQ(texture.format, uint32_t(IMAGE_FORMAT_BGRA));
            EXPECT_EQ(texture.width, 16);
        }
        ASSERT_EQ(renderer_null.quads.size(), 1u);
        const quadt& quad = renderer_null.quads[0];
        EXPECT_EQ(quad.color[3], QUAD_OPAQUE);
        EXPECT_EQ(quad.texture, clip->image.texture);
        // The square of 100 units at (10, 20), on screen × 1.6, the clip spread over it.
        EXPECT_FLOAT_EQ(quad.verts[0][0], 16);
        EXPECT_FLOAT_EQ(quad.verts[2][1], 192);
        EXPECT_NEAR(quad.tverts[2][0], 1, 1e-5);
        EXPECT_NEAR(quad.tverts[2][1], 1, 1e-5);
    }
}

TEST_F(Placeholder, AMissingClipOrAnUndrawableOutlineMakesNoTexture) {
    const struct {
        const char* file;
        int points;
        const char* report;
    } cases[] = {{"absent.dv", 5, "loadFileToTemp(dvfile)"}, {"clip.dv", 4, ""}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        designt* d = design(c.file, c.points);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.report), std::string::npos) << c.file;
        for (float t : {0.0f, 0.2f}) {
            show(d, t);
            EXPECT_TRUE(renderer_null.textures.empty()) << c.file << " at " << t;
            EXPECT_TRUE(renderer_null.quads.empty()) << c.file << " at " << t;
        }
    }
}

} // namespace
