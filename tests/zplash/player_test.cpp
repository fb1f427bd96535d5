// Playback as a viewer sees it: which quads reach the renderer, where, in what colour, and where
// every timeline stands afterwards.
#include "designs.h"
#include "fixture.h"

#include <cmath>

namespace {

// Left edge of a quad in virtual-screen pixels.
float left(const quadt& q) {
    return q.verts[0][0];
}

std::vector<float> lefts() {
    std::vector<float> out;
    for (const quadt& q : renderer_null.quads) out.push_back(left(q));
    return out;
}

// Plays the frame times in order, keeping only the quads of the last call.
int play(designt* design, std::initializer_list<float> times) {
    int result = 0;
    for (float t : times) {
        renderer_null.quads.clear();
        result = zplash_showDZN(design, t);
    }
    return result;
}

using Player = PlayerTest;

TEST_F(Player, BlendsTowardTheNextFrameByTheStoredFraction) {
    dzn_design d = oneSquare(20);
    d.movies[0].frames[12] = {placeShape(0, 2, translate(0))};
    d.movies[0].frames[13] = {placeShape(0, 2, translate(10))};
    designt* design = playable(d);
    design->movies[0]->currentFrame = 12.5f;
    play(design, {13.0f});
    ASSERT_EQ(renderer_null.quads.size(), 1u);
    EXPECT_FLOAT_EQ(left(renderer_null.quads[0]), 8.0f); // x = 5 in DZN units
    EXPECT_FLOAT_EQ(renderer_null.quads[0].verts[1][0], 24.0f);
    EXPECT_FLOAT_EQ(design->movies[0]->currentFrame, 13.0f);
}

TEST_F(Player, ASkipReplaysTheSkippedFramesWithoutDrawing) {
    dzn_design d = oneSquare(20);
    d.movies[0].frames[0] = {placeShape(1, 2, translate(100, 100))};
    for (int f = 10; f <= 14; ++f) d.movies[0].frames[f].push_back(placeShape(0, 2, translate(10.0f * f)));
    d.movies[0].frames[12].push_back(removeAt(1)); // takes effect though frame 12 is never drawn
    designt* design = playable(d);
    play(design, {0.0f, 10.3f});
    ASSERT_NEAR(design->movies[0]->currentFrame, 10.3f, 1e-5);
    play(design, {13.7f});
    // Frames 10 … 12 were applied silently (the remove too); frame 13, the last whole frame
    // reached, is drawn without blending.
    EXPECT_EQ(lefts(), std::vector<float>{1.6f * 130});
    EXPECT_NEAR(design->movies[0]->currentFrame, 13.7f, 1e-5);
}

// A call after a gap of more than one frame shows the last whole frame it reached, never a later
// one, and never the main movie's frame 0 before the animation is over: the same picture as calls
// at every frame up to there.
TEST_F(Player, CatchingUpStopsAtTheRequestedFrame) {
    dzn_design d = oneSquare(20);
    for (int f = 0; f < 20; ++f) d.movies[0].frames[f] = {placeShape(0, 2, translate(10.0f * f))};
    struct Case {
        std::vector<float> calls;
        float shown; // the frame whose placement is drawn (x = 10 per frame)
        int over;
    };
    std::vector<Case> cases = {
        {{0, 3.5f}, 3, 0},                   // gap from a whole position
        {{0, 0.4f, 2.6f}, 2, 0},             // gap from a fractional position
        {{0, 4, 4.1f}, 4, 0},                // after the gap the blend goes on from there
        {{0, 17.5f, 19.9f}, 19, 0},          // a gap into the last frame
        {{0, 18.5f, 20.0f}, 19, 0},          // a gap to the end: the last frame, not frame 0
        {{0, 1, 2, 3, 4, 5, 6, 6.5f}, 6, 0}, // steady steps draw the same as the gap {0, 6.5}
        {{0, 6.5f}, 6, 0},
    };
    for (const Case& c : cases) {
        designt* design = playable(d);
        renderer_null.quads.clear();
        int over = 0;
        for (float t : c.calls) {
            renderer_null.quads.clear();
            over = zplash_showDZN(design, t);
        }
        ASSERT_EQ(renderer_null.quads.size(), 1u) << c.calls.back();
        EXPECT_FLOAT_EQ(left(renderer_null.quads[0]), 1.6f * 10 * c.shown) << c.calls.back();
        EXPECT_EQ(over, c.over) << c.calls.back();
        EXPECT_FLOAT_EQ(design->movies[0]->currentFrame, std::fmod(c.calls.back(), 20.0f)) << c.calls.back();
    }
}

TEST_F(Player, TheAnimationEndsOnlyPastTheLastFrame) {
    designt* design = playable(oneSquare(100));
    struct Case {
        float frame;
        int over;
    };
    for (Case c : {Case{0, 0}, Case{99.5f, 0}, Case{100.0f, 0}, Case{100.04f, 1}, Case{130, 1}})
        EXPECT_EQ(zplash_showDZN(design, c.frame), c.over) << c.frame;
}

TEST_F(Player, ARemovedLayerIsNotDrawnButKeepsItsMatrixForTheNextPlacement) {
    dzn_design d = oneSquare(8);
    d.movies[0].frames[0] = {placeShape(0, 2, translate(30))};
    d.movies[0].frames[2] = {removeAt(0)};
    d.movies[0].frames[4] = {placeShape(0, 2)}; // no matrix: the identity parent keeps the old one
    designt* design = playable(d);
    // Each call draws the position the previous call stored.
    struct Case {
        float time;
        std::vector<float> drawn;
    };
    std::vector<Case> cases = {{0, {48}}, {1, {48}}, {2, {48}}, {3, {}}, {5, {48}}, {6, {48}}};
    for (const Case& c : cases) {
        play(design, {c.time});
        EXPECT_EQ(lefts(), c.drawn) << "time " << c.time;
    }
}

TEST_F(Player, ColourTransformsClampToZeroAndOne) {
    struct Case {
        float mul;
        int add;
        float channel;
    };
    for (Case c : {Case{1, 255, 1}, Case{0, -255, 0}, Case{0.5f, 0, 0.5f}, Case{0.2f, 51, 0.4f},
                   Case{2, 0, 1}, Case{-1, 0, 0}}) {
        colort color = {c.mul, c.add, c.mul, c.add, c.mul, c.add, c.mul, c.add};
        float out[4];
        zplash_getColor(out, &color);
        for (float channel : out) EXPECT_NEAR(channel, c.channel, 1e-6) << c.mul << " + " << c.add;
    }
}

TEST_F(Player, QuadColourIsTheLayersOwnOrWhite) {
    dzn_design d = oneSquare(2);
    dzn_color half = tint(0.5f, 1, 1, 1);
    half.add[2] = -255;
    d.movies[0].frames[0] = {placeShape(0, 2, translate(0), half), placeShape(1, 2, translate(20))};
    designt* design = playable(d);
    play(design, {0});
    ASSERT_EQ(renderer_null.quads.size(), 2u);
    EXPECT_EQ(std::vector<float>(renderer_null.quads[0].color, renderer_null.quads[0].color + 4),
              (std::vector<float>{0.5f, 1, 0, 1}));
    EXPECT_EQ(std::vector<float>(renderer_null.quads[1].color, renderer_null.quads[1].color + 4),
              (std::vector<float>{1, 1, 1, 1}));
}

TEST_F(Player, AParentColourReplacesTheShapesOwn) {
    dzn_design d = oneSquare(2);
    dzn_movie sprite = timeline(5, 1);
    sprite.frames[0] = {placeShape(0, 2, translate(0), tint(0, 1, 0))};
    d.movies.push_back(sprite);
    d.movies[0].frames[0] = {placeSprite(3, 5, translate(50), tint(1, 0, 0, 0.5f))};
    designt* design = playable(d);
    play(design, {0, 1});
    ASSERT_EQ(renderer_null.quads.size(), 1u);
    EXPECT_EQ(std::vector<float>(renderer_null.quads[0].color, renderer_null.quads[0].color + 4),
              (std::vector<float>{1, 0, 0, 0.5f}));
    EXPECT_FLOAT_EQ(left(renderer_null.quads[0]), 80.0f); // the sprite's matrix carries the shape
}

TEST_F(Player, AOneFrameMovieAlwaysShowsFrameZeroUnblended) {
    dzn_design d = oneSquare(1);
    d.movies[0].frames[0] = {placeShape(0, 2, translate(10))};
    designt* design = playable(d);
    struct Case {
        float time;
        int over;
        float stored;
    };
    for (Case c :
         {Case{0, 0, 0}, Case{0.6f, 0, 0.6f}, Case{0.9f, 0, 0.9f}, Case{1.0f, 0, 0}, Case{1.25f, 1, 0.25f}}) {
        EXPECT_EQ(play(design, {c.time}), c.over) << c.time;
        EXPECT_EQ(lefts(), std::vector<float>{16}) << c.time;
        EXPECT_FLOAT_EQ(design->movies[0]->currentFrame, c.stored) << c.time;
    }
}

TEST_F(Player, ASpritePlacedTwiceSharesOneTimeline) {
    dzn_design d = oneSquare(30);
    dzn_movie sprite = timeline(5, 10);
    for (int f = 0; f < 10; ++f) sprite.frames[f] = {placeShape(0, 2, translate(float(f)))};
    d.movies.push_back(sprite);
    d.movies[0].frames[0] = {placeSprite(1, 5, translate(0)), placeSprite(2, 5, translate(100))};
    designt* design = playable(d);
    EXPECT_EQ(design->movies[0]->frames[0].commands->sprite->sMovie,
              design->movies[0]->frames[0].commands->next->sprite->sMovie);
    play(design, {0, 1, 2, 3});
    // Both instances draw; the first shows the stored position, then the shared one moves on.
    EXPECT_EQ(renderer_null.quads.size(), 2u);
    // Sprites loop on the global frame time, whenever they were placed.
    play(design, {13.5f});
    EXPECT_FLOAT_EQ(design->movies[1]->currentFrame, 3.5f);
}

TEST_F(Player, TextureCoordinatesFollowTheShapeThroughItsMatrix) {
    dzn_design d = oneSquare(1);
    dzn_matrix turned; // a quarter turn, doubled, moved to (40, 30)
    turned.m[0] = 0, turned.m[1] = -2, turned.m[2] = 2, turned.m[3] = 0, turned.m[4] = 40, turned.m[5] = 30;
    d.movies[0].frames[0] = {placeShape(0, 2, turned)};
    designt* design = playable(d);
    play(design, {0});
    ASSERT_EQ(renderer_null.quads.size(), 1u);
    const quadt& q = renderer_null.quads[0];
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float screen[4][2] = {{64, 48}, {64, 80}, {32, 80}, {32, 48}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(q.tverts[i][0], corners[i][0], 1e-5) << i;
        EXPECT_NEAR(q.tverts[i][1], corners[i][1], 1e-5) << i;
        EXPECT_NEAR(q.verts[i][0], screen[i][0], 1e-4) << i;
        EXPECT_NEAR(q.verts[i][1], screen[i][1], 1e-4) << i;
    }
    EXPECT_EQ(q.texture, design->bitmaps[0]->texture);
}

TEST_F(Player, ShapesWithoutBitmapOrQuadOutlineDrawNothing) {
    dzn_design d = oneSquare(1);
    dzn_shape bare = square(3, 0);
    dzn_shape triangle = square(4, 1);
    triangle.points = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
    d.shapes.push_back(bare);
    d.shapes.push_back(triangle);
    d.movies[0].frames[0] = {placeShape(0, 3), placeShape(1, 4), placeShape(2, 2)};
    designt* design = playable(d);
    play(design, {0});
    EXPECT_EQ(renderer_null.quads.size(), 1u);
}

TEST(PlayerMatrices, ProductInverseAndBlend) {
    matrixt parent = {{2, 0, 0, 3, 10, 20}}, child = {{0, -1, 1, 0, 5, 6}}, both;
    zplash_matrixMul(&parent, &child, &both);
    // child first: (1, 0) → (0, 1) + (5, 6) = (5, 7) → (10, 21) + (10, 20) = (20, 41)
    EXPECT_FLOAT_EQ(zplash_getX(&both, 1, 0), 20);
    EXPECT_FLOAT_EQ(zplash_getY(&both, 1, 0), 41);
    matrixt inverse = both, round;
    zplash_matrixInvert(&inverse);
    zplash_matrixMul(&inverse, &both, &round);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(round.m[i], zplash_identity.m[i], 1e-6) << i;

    matrixt empty = {}, cur = parent;
    zplash_matrixInterpolate(&cur, &empty, 0.5f); // an empty matrix stops the blend
    EXPECT_EQ(cur.m[4], 10);
    zplash_matrixInterpolate(&cur, &child, 0.0f);
    EXPECT_EQ(cur.m[4], 10);
    zplash_matrixInterpolate(&cur, &child, 0.5f);
    EXPECT_FLOAT_EQ(cur.m[4], 7.5f);
    EXPECT_TRUE(is_null(&empty));
    EXPECT_TRUE(is_ident(&zplash_identity));
    EXPECT_FALSE(is_ident(&parent));
}

} // namespace
