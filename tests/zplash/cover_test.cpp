// A layer drawn as runs of its bitmap's cells: transparent runs skipped, opaque runs of an "over"
// layer unblended, and every other quad left whole.
#include "fixture.h"

namespace {

// width × 32 texels: columns 0-23 empty, 24-39 half transparent, the rest opaque. At 64 wide, with
// 16-texel cells and the filters' reach, the cell columns are empty, mixed, mixed, opaque.
imaget* makeBitmap(int width = 64) {
    static std::vector<uint32_t> pixels;
    pixels.assign(size_t(width) * 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] = x < 24 ? 0 : x < 40 ? 0x80402010u : 0xff804020u;
    static imaget bitmap;
    bitmap = imaget{1, 0, width, 32, 0, 0, reinterpret_cast<unsigned char*>(pixels.data())};
    return &bitmap;
}

quadt quadOver(const imaget* bitmap, float alpha, float u0 = 0, float u1 = 1) {
    return quadt{{{0, 0, 0}, {320, 0, 0}, {320, 240, 0}, {0, 240, 0}},
                 {{u0, 0}, {u1, 0}, {u1, 1}, {u0, 1}},
                 bitmap->texture,
                 {1, 1, 1, alpha}};
}

class Cover : public ::testing::Test {
  protected:
    void SetUp() override {
        startPlayer();
        bitmap = makeBitmap();
        zplash_measureCover(bitmap);
        bitmap->texture = 7;
        zplash_bindCover(bitmap);
    }
    void TearDown() override { stopPlayer(); }
    imaget* bitmap = nullptr;
};

struct runt {
    float u0, u1, v0, v1, x0, x1, y0, y1, alpha;
};

std::vector<runt> runs() {
    std::vector<runt> out;
    for (const quadt& q : renderer_null.quads)
        out.push_back({q.tverts[0][0], q.tverts[1][0], q.tverts[0][1], q.tverts[3][1], q.verts[0][0],
                       q.verts[1][0], q.verts[0][1], q.verts[3][1], q.color[3]});
    return out;
}

TEST_F(Cover, OverSkipsTheEmptyCellsAndDrawsTheOpaqueOnesUnblended) {
    quadt quad = quadOver(bitmap, 1.0f);
    ASSERT_TRUE(zplash_drawCovered(&quad, bitmap));
    std::vector<runt> got = runs();
    ASSERT_EQ(got.size(), 4u); // two bands of 16 rows, each a mixed and an opaque run
    for (int band = 0; band < 2; ++band) {
        const runt& mixed = got[band * 2];
        const runt& opaque = got[band * 2 + 1];
        float v0 = band * 0.5f, v1 = v0 + 0.5f;
        EXPECT_EQ(mixed.u0, 0.25f);
        EXPECT_EQ(mixed.u1, 0.75f);
        EXPECT_EQ(mixed.alpha, 1.0f);
        EXPECT_EQ(opaque.u0, 0.75f);
        EXPECT_EQ(opaque.u1, 1.0f);
        EXPECT_EQ(opaque.alpha, QUAD_OPAQUE);
        // Runs meet exactly, and the layer's own edges keep its corners.
        EXPECT_EQ(mixed.x1, opaque.x0);
        EXPECT_EQ(mixed.x0, 80.0f);
        EXPECT_EQ(opaque.x1, 320.0f);
        EXPECT_EQ(mixed.v0, v0);
        EXPECT_EQ(mixed.v1, v1);
        EXPECT_EQ(mixed.y0, 240 * v0);
        EXPECT_EQ(mixed.y1, 240 * v1);
    }
}

TEST_F(Cover, AdditiveSkipsOnlyTheEmptyCells) {
    quadt quad = quadOver(bitmap, 0.5f);
    ASSERT_TRUE(zplash_drawCovered(&quad, bitmap));
    std::vector<runt> got = runs();
    ASSERT_EQ(got.size(), 2u);
    for (const runt& run : got) {
        EXPECT_EQ(run.u0, 0.25f);
        EXPECT_EQ(run.u1, 1.0f);
        EXPECT_EQ(run.alpha, 0.5f);
    }
}

TEST_F(Cover, APartOfTheBitmapIsCutAtItsOwnEdges) {
    quadt quad = quadOver(bitmap, 1.0f, 0.1f, 0.9f);
    ASSERT_TRUE(zplash_drawCovered(&quad, bitmap));
    std::vector<runt> got = runs();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].u0, 0.25f);
    EXPECT_EQ(got[1].u1, 0.9f);
    EXPECT_EQ(got[1].x1, 320.0f);
}

// The renderers stretch a 60-texel row to 64 and read one texel past its end doing so: the
// opaque cell at that edge is drawn blended.
TEST_F(Cover, TheEdgeOfABitmapResampledToAPowerOfTwoStaysBlended) {
    bitmap = makeBitmap(60);
    zplash_measureCover(bitmap);
    zplash_bindCover(bitmap);
    quadt quad = quadOver(bitmap, 1.0f);
    ASSERT_TRUE(zplash_drawCovered(&quad, bitmap));
    std::vector<runt> got = runs();
    ASSERT_EQ(got.size(), 2u);
    for (const runt& run : got) {
        EXPECT_EQ(run.u0, 16.0f / 60);
        EXPECT_EQ(run.u1, 1.0f);
        EXPECT_EQ(run.alpha, 1.0f);
    }
}

TEST_F(Cover, OtherQuadsAreLeftWhole) {
    struct caset {
        const char* name;
        void (*change)(quadt&, imaget*);
    };
    const caset cases[] = {
        {"rotated", [](quadt& q, imaget*) { q.verts[1][1] = 10; }},
        {"small on the screen", [](quadt& q, imaget*) { q.verts[1][0] = q.verts[2][0] = 60; }},
        {"repeating the edge", [](quadt& q, imaget*) { q.tverts[1][0] = q.tverts[2][0] = 1.5f; }},
        {"opaque", [](quadt& q, imaget*) { q.color[3] = QUAD_OPAQUE; }},
        {"another texture", [](quadt& q, imaget*) { q.texture = 8; }},
        {"a bitmap measured again but not bound", [](quadt&, imaget* b) { zplash_measureCover(b); }},
    };
    for (const caset& c : cases) {
        SetUp();
        quadt quad = quadOver(bitmap, 1.0f);
        c.change(quad, bitmap);
        EXPECT_FALSE(zplash_drawCovered(&quad, bitmap)) << c.name;
        EXPECT_TRUE(renderer_null.quads.empty()) << c.name;
        TearDown();
    }
}

TEST_F(Cover, ABitmapWithNothingToSkipIsDrawnWhole) {
    static std::vector<uint32_t> halfAlpha(64 * 32, 0x80402010u);
    imaget mixed{1, 0, 64, 32, 0, 0, reinterpret_cast<unsigned char*>(halfAlpha.data())};
    zplash_measureCover(&mixed);
    mixed.texture = 9;
    zplash_bindCover(&mixed);
    quadt quad = quadOver(&mixed, 1.0f);
    EXPECT_FALSE(zplash_drawCovered(&quad, &mixed));
}

} // namespace
