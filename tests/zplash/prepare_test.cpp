// Preparation: bindings by id, layer tables, placeholders and textures.
#include "designs.h"
#include "fixture.h"

#include "core/file.h"
#include "math/mathlib.h"
#include "tests/scene3d/z3dwrite.h"
#include "tools/rarwrite/rarwrite.h"

#include <cstdlib>

namespace {

using Prepare = PlayerTest;

// Kind and file name are judged apart. The kind needs the exact lower-case word with its opening
// bracket, so "video" and "Video(a)" have none. The file name is whatever follows the bracket, so
// "window(x)" still yields "x", and without a closing bracket it runs to the end of the text.
TEST(PrepareNames, PlaceholderKindsAndFileNames) {
    struct Case {
        const char* name;
        int type;
        const char* file;
    };
    const Case cases[] = {
        {"video(intro.dv)", PLACEHOLDER_VIDEO, "intro.dv"},
        {"scene(room.z3d)", PLACEHOLDER_SCENE, "room.z3d"},
        {"scene()", PLACEHOLDER_SCENE, ""},
        {"video(open", PLACEHOLDER_VIDEO, "open"},
        {"logo", PLACEHOLDER_NONE, ""},
        {"video", PLACEHOLDER_NONE, ""},
        {"window(x)", PLACEHOLDER_NONE, "x"},
        {"Video(a)", PLACEHOLDER_NONE, "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zplash_getTypeFromName(c.name), c.type) << c.name;
        char file[PLACEHOLDER_NAME_SIZE];
        getFileName(c.name, file);
        EXPECT_STREQ(file, c.file) << c.name;
    }
    EXPECT_EQ(zplash_getTypeFromName(nullptr), PLACEHOLDER_NONE);
    // 100 characters do not fit, so the name is cut to PLACEHOLDER_NAME_SIZE - 1 and the last byte
    // stays for the terminator.
    std::string longName = "video(" + std::string(100, 'x') + ")";
    char file[PLACEHOLDER_NAME_SIZE];
    getFileName(longName.c_str(), file);
    EXPECT_EQ(std::string(file), std::string(PLACEHOLDER_NAME_SIZE - 1, 'x'));
}

TEST_F(Prepare, BindsPlacementsShapesAndBitmapsAndGivesLayers) {
    dzn_design d = oneSquare(2);
    d.shapes.push_back(square(3, 0));
    dzn_movie sprite = timeline(8, 4);
    sprite.frames[0] = {placeShape(0, 3)};
    d.movies.push_back(sprite);
    dzn_movie unplaced = timeline(9, 1);
    d.movies.push_back(unplaced);
    dzn_command byId = placeShape(0, 2);
    // The placement carries only the shape's id 2, so preparation has to look the shape up.
    byId.linkShape = false;
    d.movies[0].frames[0] = {byId, placeSprite(1, 8)};
    // Not prepared yet, so that the two fields below can be given stale values which preparation
    // must reset.
    designt* design = playable(d, false);
    design->shapes[0]->kind = 77; // a shape found by id is made a plain shape again
    design->movies[1]->currentFrame = 3;
    zplash_prepareDZN(design);

    const commandt* c = design->movies[0]->frames[0].commands;
    EXPECT_EQ(c->place->shape, design->shapes[0]);
    EXPECT_EQ(design->shapes[0]->kind, SHAPE_BITMAP);
    EXPECT_EQ(c->next->sprite->sMovie, design->movies[1]);
    EXPECT_EQ(design->movies[1]->currentFrame, 0);
    ASSERT_NE(design->movies[0]->layers, nullptr);
    ASSERT_NE(design->movies[1]->layers, nullptr);
    EXPECT_EQ(design->movies[2]->layers, nullptr); // never placed, never played
    EXPECT_EQ(design->movies[1]->layers[99].kind, LAYER_EMPTY);
    EXPECT_EQ(design->shapes[0]->bitmap, design->bitmaps[0]);
    EXPECT_EQ(design->shapes[1]->bitmap, nullptr); // bitmap 0: none
    // After preparation the bitmap's id field holds its texture number, so code that runs later
    // cannot look a bitmap up by the id from the file.
    EXPECT_EQ(design->bitmaps[0]->id, intptr_t(design->bitmaps[0]->texture));
    EXPECT_EQ(renderer_null.textures.size(), 1u);
}

TEST_F(Prepare, PlaceholderSpritesMarkTheShapeTheyPlaceFirst) {
    dzn_design d = oneSquare(1);
    d.shapes.push_back(square(3, 1));
    d.shapes.push_back(square(4, 1));
    // Movie 0 is the main timeline, so ids 10, 11 and 12 become movies 1, 2 and 3. Shape 4 is
    // placed second in movie 11 and first in movie 12, which covers both ways of staying a plain
    // shape.
    for (int id : {10, 11, 12}) d.movies.push_back(timeline(id, 1));
    d.movies[1].frames[0] = {placeShape(0, 2)};
    d.movies[2].frames[0] = {placeShape(0, 3), placeShape(1, 4)};
    d.movies[3].frames[0] = {placeShape(0, 4)};
    d.movies[0].frames[0] = {placeSprite(0, 10, {}, {}, std::string("video(intro.dv)")),
                             placeSprite(1, 11, {}, {}, std::string("scene(room.z3d)")),
                             placeSprite(2, 12, {}, {}, std::string("window(x)"))};
    // The scene placeholder loads room.z3d from the archive.
    srcscenet room;
    room.cameras = {srccamerat{}};
    std::vector<uint8_t> archive = rarwrite_archive({{"data\\room.z3d", z3d_writeTest(room), 0}}, {});
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    interfaces.file = file_getInterface();
    // startPlayer leaves the math table unset. It is set before playable, because preparing the
    // design already loads the 3D scene.
    interfaces.math = math_getInterface();
    designt* design = playable(d);
    EXPECT_EQ(design->shapes[0]->kind, SHAPE_VIDEO);
    EXPECT_EQ(design->shapes[1]->kind, SHAPE_SCENE);
    EXPECT_EQ(design->shapes[2]->kind, SHAPE_BITMAP); // only the first placement, only with a prefix
    ASSERT_NE(design->shapes[1]->placeholder, nullptr);
    EXPECT_EQ(static_cast<scenet*>(design->shapes[1]->placeholder)->lists->numCameras, 1);
    // Until a clip is bound, a video shape draws nothing; the scene shape draws its scene into its
    // rectangle (10 × 10 units at the origin); the plain one draws.
    zplash_showDZN(design, 0);
    // The null renderer collects over calls; clearing here leaves only what the second call draws.
    renderer_null.quads.clear();
    renderer_null.viewports.clear();
    zplash_showDZN(design, 0.5f);
    // Both quads are shape 4, once through movie 11 and once through movie 12.
    EXPECT_EQ(renderer_null.quads.size(), 2u);
    // One unit is 1.6 pixels, so the 10 unit square covers 16 by 16.
    EXPECT_EQ(renderer_null.viewports, (std::vector<std::vector<float>>{{0, 0, 16, 16}}));
}

// Movie 10 starts with a sprite placement, so its "video(" name finds no shape to mark. The death
// test runs this in a child process that exits, hence its own startPlayer and no stopPlayer.
void prepareBadPlaceholder() {
    startPlayer();
    dzn_design d = oneSquare(1);
    d.movies.push_back(timeline(10, 1));
    d.movies.push_back(timeline(11, 1));
    d.movies[1].frames[0] = {placeSprite(0, 11)};
    d.movies[0].frames[0] = {placeSprite(0, 10, {}, {}, std::string("video(a.dv)"))};
    zplash_prepareDZN(playable(d, false));
}

TEST(PrepareDeathTest, APlaceholderThatDoesNotPlaceAShapeFirstIsFatal) {
    EXPECT_EXIT(prepareBadPlaceholder(), ::testing::ExitedWithCode(255), "fatal error! fuck up!");
}

// A null design does nothing: no pool memory taken, no texture made, nothing drawn or bound.
TEST_F(Prepare, ANullDesignIsLeftAlone) {
    // A request for zero bytes returns the pool's current position without moving it, so equal
    // pointers before and after prove that nothing was taken in between.
    void* before = interfaces.mem->malloc(0);
    zplash_prepareDZN(nullptr);
    EXPECT_EQ(interfaces.mem->malloc(0), before);
    EXPECT_TRUE(renderer_null.textures.empty());
    EXPECT_EQ(renderer_null.nextTexture, 1u);
    EXPECT_TRUE(renderer_null.quads.empty());
    EXPECT_TRUE(renderer_null.viewports.empty());
}

} // namespace
