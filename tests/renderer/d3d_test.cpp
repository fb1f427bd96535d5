// The Direct3D backend on the software device, through the window module: 2D quads and images,
// textures, viewports, full-screen and windowed devices, lights and the state an object leaves,
// and the start-up failures.
#include "tests/renderer/frame.h"
#include "tests/renderer/mesh.h"

#include "core/interfaces.h"
#include "platform/window/window.h"
#include "renderer/direct3d/direct3d.h"
#include "renderer/renderer.h"
#include "video/video.h"

#include <gtest/gtest.h>

namespace {

// Packs the channels so that the bytes lie in memory as R, G, B, A, the order makeImage takes;
// rgba(0, 0, 255, 128) is 0x80ff0000. Nothing is masked, so each argument must be 0 to 255, or it
// spills into the next channel. Alpha is cast first because 255 << 24 does not fit an int.
constexpr uint32_t rgba(int r, int g, int b, int a) {
    return uint32_t(a) << 24 | b << 16 | g << 8 | r;
}

// Corners and texture coordinates run round the rectangle in the same order, so the texture covers
// it exactly once. The tint is white; alpha goes into color[3], which selects the blend mode as
// well as the strength.
quadt makeQuad(float x, float y, float w, float h, uintptr_t texture, float alpha) {
    return quadt{{{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}},
                 {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                 texture,
                 {1, 1, 1, alpha}};
}

// All four texels are equal, so neither filtering nor the coordinates can change the sampled
// value, and a test can expect exact colours. The renderer must already be started.
uintptr_t uniformTexture(uint32_t word) {
    imaget* image = makeImage(2, 2, std::vector<uint32_t>(4, word));
    interfaces.renderer->AddTexture(image, 0);
    return image->texture;
}

// Read afresh on every call, so that a test which starts another mode does not go on using an
// earlier pointer.
IDirect3DDevice8* device() {
    return direct3d::d3d.D3D_Device;
}

// Asks the device itself, so the tests check what was really set and not what the backend believes
// it set.
DWORD renderState(D3DRENDERSTATETYPE type) {
    DWORD value = 0;
    device()->GetRenderState(type, &value);
    return value;
}

// Looks at texture stage 0 only.
DWORD stageState(D3DTEXTURESTAGESTATETYPE type) {
    DWORD value = 0;
    device()->GetTextureStageState(0, type, &value);
    return value;
}

// Each test body runs inside one frame: SetUp clears and TearDown presents. A test that changes
// the mode has to present first and clear again afterwards to keep the two paired.
class Direct3D : public ::testing::Test {
  protected:
    void SetUp() override {
        // Repeated for every test, so a size or full-screen mode chosen by an earlier one does not
        // carry over.
        startRenderer(RENDERER_DIRECT3D, 640, 480);
        interfaces.renderer->ClearBuffer();
    }
    void TearDown() override { interfaces.renderer->ShowBuffer(); }
};

// Red is the background the other tests count on wherever nothing was drawn. Two opposite corners
// show that the clear reaches the whole client area, and the mask drops the alpha byte, which
// carries no meaning here.
TEST_F(Direct3D, DescribesItself) {
    EXPECT_STREQ(interfaces.renderer->QueryRenderer(), "Z3D Direct3D Renderer v0.08.");
    framet frame = readFrame(640, 480);
    EXPECT_EQ(frame.at(0, 0) & 0xffffff, 0xff0000u) << describe(frame.at(0, 0));
    EXPECT_EQ(frame.at(639, 479) & 0xffffff, 0xff0000u) << describe(frame.at(639, 479));
}

// A half-transparent blue texture (alpha 128) over red in each mode, tinted to half its blue by the
// quad's colour, and the stage back to texture × lit colour after each; alpha above 1 counts as 1; a
// null texture draws nothing.
TEST_F(Direct3D, QuadBlendModes) {
    uintptr_t texture = uniformTexture(rgba(0, 0, 255, 128));
    struct {
        float alpha;
        int r, g, b;
    } cases[] = {
        {QUAD_OPAQUE, 0, 0, 128}, // no blending
        {1.0f, 127, 0, 128},      // src + dst·(1 − 128/255)
        {0.5f, 255, 0, 32},       // dst + src·(0.5·128/255)
        {2.0f, 127, 0, 128},      // as 1.0
    };
    // The quads start at x = 20, 170, 320 and 470 and are 100 wide, so none overlaps another and
    // each one blends with the plain red background.
    for (size_t i = 0; i < std::size(cases); i++) {
        quadt quad = makeQuad(20 + 150 * i, 100, 100, 100, texture, cases[i].alpha);
        // The texture's red is 0, and 0 × 0.25 is still 0; red would appear here if the tint were
        // added or replaced the texture instead of multiplying it.
        quad.color[0] = 0.25f; // tints a red the texture does not have
        // Blue becomes 255 × 0.5, about 128. In the 1.0 case red falls to 255 × 127/255 = 127
        // while blue is added whole; in the 0.5 case only 128 × 0.5 × 128/255, about 32, is added
        // and red stays at 255.
        quad.color[2] = 0.5f;
        interfaces.renderer->renderQuad(&quad);
        // A mesh drawn next takes texture × lit colour again, not the quad's tint.
        EXPECT_EQ(stageState(D3DTSS_COLORARG2), DWORD(D3DTA_CURRENT)) << "alpha " << cases[i].alpha;
    }
    // Spans the full width below the other quads, so its sample at (320, 350) can only be changed
    // by this draw.
    quadt nothing = makeQuad(0, 300, 640, 100, 0, 1.0f);
    interfaces.renderer->renderQuad(&nothing);
    framet frame = readFrame(640, 480);
    for (size_t i = 0; i < std::size(cases); i++) {
        // The middle of each quad: 50 pixels in from its left edge and from its top.
        uint32_t p = frame.at(70 + 150 * i, 150);
        EXPECT_TRUE(nearColour(p, cases[i].r, cases[i].g, cases[i].b, 2))
            << "alpha " << cases[i].alpha << ": " << describe(p);
    }
    EXPECT_TRUE(nearColour(frame.at(320, 350), 255, 0, 0, 0))
        << "null texture: " << describe(frame.at(320, 350));
}

// An opaque quad after an additive one replaces what is under it.
TEST_F(Direct3D, OpaqueQuadIsNotBlendedAfterABlendedOne) {
    // The texture is half transparent on purpose: if blending stayed on, the opaque quad would let
    // some of the red through.
    uintptr_t texture = uniformTexture(rgba(0, 0, 255, 128));
    quadt additive = makeQuad(0, 0, 100, 100, texture, 0.5f),
          opaque = makeQuad(200, 0, 100, 100, texture, QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&additive);
    interfaces.renderer->renderQuad(&opaque);
    EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), 0u);
    framet frame = readFrame(640, 480);
    // Tolerance 0, because replacing the background must leave no red at all, whereas additive
    // blending would keep it at 255.
    EXPECT_TRUE(nearColour(frame.at(250, 50), 0, 0, 255, 0)) << describe(frame.at(250, 50));
}

TEST_F(Direct3D, UploadHonoursTheBgraFlag) {
    // Both images hold the same bytes 10, 20, 200, 255. Read as R, G, B, A they are the colour
    // (10, 20, 200); read as B, G, R, A they are (200, 20, 10). Red and blue differ widely, so a
    // missed or doubled swap shows at once.
    uint32_t word = rgba(10, 20, 200, 255);
    imaget* rgbaImage = makeImage(2, 2, std::vector<uint32_t>(4, word));
    imaget* bgraImage = makeImage(2, 2, std::vector<uint32_t>(4, word), IMAGE_FORMAT_BGRA);
    interfaces.renderer->AddTexture(rgbaImage, 0);
    interfaces.renderer->AddTexture(bgraImage, 0);
    quadt left = makeQuad(0, 0, 320, 480, rgbaImage->texture, QUAD_OPAQUE);
    quadt right = makeQuad(320, 0, 320, 480, bgraImage->texture, QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&left);
    interfaces.renderer->renderQuad(&right);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(160, 240), 10, 20, 200, 0)) << describe(frame.at(160, 240));
    EXPECT_TRUE(nearColour(frame.at(480, 240), 200, 20, 10, 0)) << describe(frame.at(480, 240));
}

// A 300 × 200 image becomes a 512 × 256 texture; mip 1 gives a full chain of point samples.
TEST_F(Direct3D, TextureSizesAndLevels) {
    imaget* image = makeImage(300, 200, std::vector<uint32_t>(300 * 200, rgba(1, 2, 3, 255)));
    interfaces.renderer->AddTexture(image, 0);
    // The image record keeps its own size, although the texture made from it is larger.
    EXPECT_EQ(image->width, 300);
    EXPECT_EQ(image->height, 200);
    // With this backend the texture handle is the interface pointer itself, stored as an integer.
    auto* texture = reinterpret_cast<IDirect3DTexture8*>(image->texture);
    // ASSERT and not EXPECT, as the lines below dereference the pointer.
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 512u);
    EXPECT_EQ(desc.Height, 256u);

    // Sixteen different texels, so that a shifted or averaged one cannot pass for the right one:
    // averaging texels 0, 1, 4 and 5 would give a red of 20, where the point sample is texel 0
    // with red 0.
    std::vector<uint32_t> pixels(16);
    for (int i = 0; i < 16; i++) pixels[i] = rgba(i * 8, 255 - i * 8, i, 255);
    imaget* small = makeImage(4, 4, pixels);
    interfaces.renderer->AddTexture(small, 1);
    texture = reinterpret_cast<IDirect3DTexture8*>(small->texture);
    // Sides 4, 2 and 1 make three levels. The test stops here if they are not there, since the
    // loop locks each of them.
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    for (UINT level = 0; level < 3; level++) {
        // The step s doubles as the side halves. At level 1, texel (1, 1) comes from pixels[1 × 2
        // × 4 + 1 × 2], which is pixels[10]; level 2 has only pixels[0].
        int side = 4 >> level, s = 1 << level;
        D3DLOCKED_RECT locked;
        texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
        for (int r = 0; r < side; r++)
            for (int c = 0; c < side; c++) {
                // Pitch counts bytes and may be larger than a row of texels, so the row offset is
                // added to a byte pointer before the cast to words.
                uint32_t got = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(locked.pBits) +
                                                                 r * locked.Pitch)[c];
                uint32_t p = pixels[r * s * 4 + c * s]; // R, G, B, A bytes → B, G, R, A
                // Keeps green and alpha in place and exchanges the lowest byte with the third.
                // Texel 1 is 0xff01f708 and becomes 0xff08f701.
                uint32_t expected = (p & 0xff00ff00u) | (p >> 16 & 0xff) | (p & 0xff) << 16;
                EXPECT_EQ(got, expected) << "level " << level << " texel " << c << "," << r;
            }
        texture->UnlockRect(level);
    }
}

// Texture row 0 is the top of a quad or image; images take client pixels.
TEST_F(Direct3D, TopRowAtTheTopAndImagesInClientPixels) {
    std::vector<uint32_t> rows(4 * 8, rgba(0, 255, 0, 255));
    // Four texels to a row, so index 16 begins row 4: the upper half stays green and the lower
    // half turns blue.
    std::fill(rows.begin() + 16, rows.end(), rgba(0, 0, 255, 255));
    imaget* image = makeImage(4, 8, rows);
    interfaces.renderer->AddTexture(image, 0);
    quadt quad = makeQuad(100, 100, 100, 200, image->texture, QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&quad);
    // The same rectangle as the quad but 300 pixels further right, so both calls can be checked at
    // the same heights.
    interfaces.renderer->RenderImage(400, 100, 100, 200, -1.0f, image);
    // Alpha 0.5 mixes the image half and half with the background here, where the same value on a
    // quad adds. Green 255 over red 255 gives about (128, 128, 0).
    interfaces.renderer->RenderImage(250, 350, 100, 100, 0.5f, image);
    framet frame = readFrame(640, 480);
    // Heights 120 and 280 lie 20 pixels inside the top and bottom edges, in texture rows 0 and 7.
    // That is well away from the middle, where filtering could mix green with blue.
    for (int x : {150, 450}) {
        EXPECT_TRUE(nearColour(frame.at(x, 120), 0, 255, 0, 0)) << x << ": " << describe(frame.at(x, 120));
        EXPECT_TRUE(nearColour(frame.at(x, 280), 0, 0, 255, 0)) << x << ": " << describe(frame.at(x, 280));
    }
    EXPECT_TRUE(nearColour(frame.at(300, 370), 128, 128, 0, 2)) << describe(frame.at(300, 370));
    // The image ends at y = 350 + 100 = 450, so 460 must still be background.
    EXPECT_TRUE(nearColour(frame.at(300, 460), 255, 0, 0, 0))
        << "below the image: " << describe(frame.at(300, 460));
}

// (100, 50, 200, 150) of the virtual screen in an 800 × 600 client area is (125, 62, 250, 187).
TEST_F(Direct3D, ViewportIsScaledFromTheVirtualScreen) {
    // Presents the frame SetUp opened before the mode changes under it.
    interfaces.renderer->ShowBuffer();
    startRenderer(RENDERER_DIRECT3D, 800, 600);
    interfaces.renderer->ClearBuffer();
    // The factor is 800/640 = 600/480 = 1.25. The products 62.5 and 187.5 lose their fraction,
    // giving 62 and 187.
    interfaces.renderer->setViewport(100, 50, 200, 150);
    D3DVIEWPORT8 v;
    device()->GetViewport(&v);
    EXPECT_EQ(v.X, 125u);
    EXPECT_EQ(v.Y, 62u);
    EXPECT_EQ(v.Width, 250u);
    EXPECT_EQ(v.Height, 187u);
    // The quad covers the whole virtual screen, so the white area in the frame shows exactly where
    // the viewport lies.
    quadt quad = makeQuad(0, 0, 640, 480, uniformTexture(rgba(255, 255, 255, 255)), QUAD_OPAQUE);
    interfaces.renderer->renderQuad(&quad);
    interfaces.renderer->resetViewport();
    device()->GetViewport(&v);
    EXPECT_EQ(v.Width, 800u);
    framet frame = readFrame(800, 600);
    // The first and last pixels inside the viewport: 125 + 250 − 1 = 374 and 62 + 187 − 1 = 248.
    // The three checks after them take the nearest pixels outside, at 124, 375 and 249, which must
    // stay red, so an error of a single pixel is caught.
    EXPECT_TRUE(nearColour(frame.at(125, 62), 255, 255, 255, 0)) << describe(frame.at(125, 62));
    EXPECT_TRUE(nearColour(frame.at(374, 248), 255, 255, 255, 0)) << describe(frame.at(374, 248));
    EXPECT_TRUE(nearColour(frame.at(124, 62), 255, 0, 0, 0)) << describe(frame.at(124, 62));
    EXPECT_TRUE(nearColour(frame.at(375, 248), 255, 0, 0, 0)) << describe(frame.at(375, 248));
    EXPECT_TRUE(nearColour(frame.at(374, 249), 255, 0, 0, 0)) << describe(frame.at(374, 249));
}

// Full screen at 1024 × 768: a 640 × 480 back buffer, not windowed, presented stretched.
TEST_F(Direct3D, FullScreenUsesTheDesignSize) {
    // Closes the frame from SetUp before the device changes to full screen.
    interfaces.renderer->ShowBuffer();
    startRenderer(RENDERER_DIRECT3D, 1024, 768, 1);
    EXPECT_EQ(direct3d::d3d.d3dpp.Windowed, 0);
    EXPECT_EQ(direct3d::d3d.d3dpp.BackBufferWidth, 640u);
    EXPECT_EQ(direct3d::d3d.d3dpp.BackBufferHeight, 480u);
    D3DVIEWPORT8 v;
    device()->GetViewport(&v);
    EXPECT_EQ(v.Width, 640u);
    EXPECT_EQ(v.Height, 480u);
    interfaces.renderer->ClearBuffer();
    // The same call as in the windowed test, but the back buffer has the virtual screen's size, so
    // the factor is 1 and the numbers come through unchanged.
    interfaces.renderer->setViewport(100, 50, 200, 150);
    device()->GetViewport(&v);
    EXPECT_EQ(v.X, 100u) << "the virtual screen is the back buffer";
    EXPECT_EQ(v.Width, 200u);
    interfaces.renderer->resetViewport();
    interfaces.renderer->ShowBuffer();
    // Puts the desktop mode back before a window is started again; the clear below then opens the
    // frame that TearDown presents.
    window_restoreDisplayMode();
    startRenderer(RENDERER_DIRECT3D, 640, 480);
    interfaces.renderer->ClearBuffer();
}

TEST_F(Direct3D, LightsOffSwitchesEverythingOff) {
    lightt light{{0, 0, 0}};
    // Three lights are switched on first, so the call with a null light and index −1 has something
    // to switch off.
    for (int i = 0; i < 3; i++) interfaces.renderer->SetLight(&light, i);
    EXPECT_EQ(renderState(D3DRS_LIGHTING), 1u);
    interfaces.renderer->SetLight(nullptr, -1);
    EXPECT_EQ(renderState(D3DRS_LIGHTING), 0u);
    for (DWORD i = 0; i < 8; i++) {
        // Starts as on, so a query that fails to write a value cannot be mistaken for a light that
        // is off.
        BOOL on = 1;
        device()->GetLightEnable(i, &on);
        EXPECT_EQ(on, 0) << "light " << i;
    }
}

// After each kind of object the states the object changed are back at their defaults, and the
// lighting state is the one before it.
TEST_F(Direct3D, ObjectsRestoreTheirStates) {
    materialt white{};
    // Alpha starts at 0.5 in all three colours so that the check at the end of the test can see it
    // change. The commas keep both assignments inside the loop.
    for (float* c : {white.ambient, white.diffuse, white.color3}) c[0] = c[1] = c[2] = 1, c[3] = 0.5f;
    materialt* materials[] = {&white};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht square;
    makeSquare(&square, 1, 0, 0);
    // Two flag sets times two lighting values make four draws. The second set changes depth
    // writing, fill mode and shade mode as well as blending.
    for (unsigned flags :
         {unsigned(NODE_BLEND), unsigned(NODE_BLEND | NODE_WIRE | NODE_NOZWRITE | NODE_FLAT)})
        for (DWORD lighting : {0u, 1u}) {
            // Tried with both values, because code that always restored the same constant would
            // pass with one of them and fail with the other.
            device()->SetRenderState(D3DRS_LIGHTING, lighting);
            // Nothing in the backend sets flat shade mode: set it here so that the restore shows.
            device()->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            nodet node = makeNode(&square.object, flags, 0, 0, 0);
            interfaces.renderer->addObject(&node);
            interfaces.renderer->RenderObject(&node, &scene);
            EXPECT_EQ(renderState(D3DRS_ALPHABLENDENABLE), 0u) << flags;
            EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), 0u) << flags;
            EXPECT_EQ(renderState(D3DRS_LIGHTING), lighting) << flags;
            EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), 1u) << flags;
            EXPECT_EQ(renderState(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID)) << flags;
            // An object with NODE_FLAT puts back the default, gouraud, not the flat mode set
            // above; one without the flag does not touch the shade mode, so flat remains.
            EXPECT_EQ(renderState(D3DRS_SHADEMODE),
                      DWORD(flags & NODE_FLAT ? D3DSHADE_GOURAUD : D3DSHADE_FLAT))
                << flags;
            EXPECT_EQ(stageState(D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG1)) << flags;
            EXPECT_EQ(stageState(D3DTSS_ALPHAARG2), DWORD(D3DTA_CURRENT)) << flags;
            D3DMATRIX world;
            device()->GetTransform(D3DTS_WORLD, &world);
            // The matrix is read as sixteen numbers in a row: 0 is the x scale and 12 the x
            // translation.
            EXPECT_EQ(world.m[0], 1.0f);
            EXPECT_EQ(world.m[12], 0.0f);
        }
    // Leaves gouraud shading on the device for later tests, whichever case ran last.
    device()->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    // The change is made in the caller's own record, not in a private copy.
    EXPECT_FLOAT_EQ(white.diffuse[3], 1.0f) << "material alpha is made opaque in the scene";
}

// A material drawing one uniform texture (lighting stays off: the texture is the colour).
struct texturedMaterial {
    materialt record{};
    texturet texture{};
    // The record points to this array and the array to the texture member beside it. A copy of the
    // struct would still point into the original, so build it in place and keep it alive while its
    // scene is drawn.
    texturet* textures[1] = {&texture};
    explicit texturedMaterial(uint32_t word) {
        for (float* c : {record.ambient, record.diffuse, record.color3}) c[0] = c[1] = c[2] = c[3] = 1;
        // Uploads straight away, so an object of this type can only be made once SetUp has started
        // the renderer.
        texture.handle = uniformTexture(word);
        record.textures = textures;
        record.numTextures = 1;
    }
};

class Direct3DObjects : public Direct3D {
  protected:
    // The base runs first because the calls after it need a started renderer. With the lights off,
    // texture colours reach the frame unshaded and can be compared directly.
    void SetUp() override {
        Direct3D::SetUp();
        interfaces.renderer->SetCamera(&camera);
        interfaces.renderer->SetLight(nullptr, -1);
    }
    // Mesh nodes drawn in order; squares at x = ±2.5 are centred on screen x 175 and 465, and
    // 2 units nearer on 139 and 501.
    static void drawNodes(std::initializer_list<nodet> nodes, scenet* scene) {
        // Every node is a copy that lives for one pass of the loop, while the mesh it points to is
        // shared. Adding comes before rendering, as in the other draws here.
        for (nodet node : nodes) {
            interfaces.renderer->addObject(&node);
            interfaces.renderer->RenderObject(&node, scene);
        }
    }
    // The camera looks along +y from 10 units away, where one unit covers about 58 pixels: x = 2.5
    // lies 145 pixels from the centre at 320, on 175 or 465. At 8 units the same offset is about
    // 181 pixels, hence 139 and 501.
    const camerat camera{{0, -10, 0}, {0, 0, 0}, 0.0f, 45.0f / 43.60936687437331f};
};

// NODE_FIXEDTEX keeps the texture and material of the previous draw; a null material draws white
// and untextured.
TEST_F(Direct3DObjects, FixedTextureAndNullMaterial) {
    texturedMaterial green(rgba(0, 255, 0, 255)), blue(rgba(0, 0, 255, 255));
    // The last argument of makeSquare is an index into this array, so entry 2 gives its square a
    // null material.
    materialt* materials[] = {&green.record, &blue.record, nullptr};
    scenet scene{nullptr, materials, 3, nullptr, 0};
    testmesht greenSquare, blueSquare, nullSquare;
    makeSquare(&greenSquare, 1.5f, 0, 0);
    makeSquare(&blueSquare, 1.5f, 0, 1);
    makeSquare(&nullSquare, 1.5f, 0, 2);
    // Order matters: green has to be the draw just before the NODE_FIXEDTEX square, whose own
    // material is blue and must not show.
    drawNodes({makeNode(&greenSquare.object, 0, -2.5f, 0, 0),
               makeNode(&blueSquare.object, NODE_FIXEDTEX, 2.5f, 0, 0)},
              &scene);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(175, 240), 0, 255, 0, 1)) << describe(frame.at(175, 240));
    EXPECT_TRUE(nearColour(frame.at(465, 240), 0, 255, 0, 1))
        << "fixed texture: " << describe(frame.at(465, 240));

    interfaces.renderer->ClearBuffer();
    // Blue is drawn first so that a texture left over from it would show on the square with the
    // null material.
    drawNodes({makeNode(&blueSquare.object, 0, -2.5f, 0, 0), makeNode(&nullSquare.object, 0, 2.5f, 0, 0)},
              &scene);
    frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(175, 240), 0, 0, 255, 1)) << describe(frame.at(175, 240));
    EXPECT_TRUE(nearColour(frame.at(465, 240), 255, 255, 255, 1))
        << "null material: " << describe(frame.at(465, 240));
    const D3DMATERIAL8& material = direct3d::d3d.material; // what the device was given
    for (float c : {material.Diffuse.r, material.Diffuse.g, material.Diffuse.b, material.Ambient.r})
        EXPECT_EQ(c, 1.0f) << "null material: white";
}

// NODE_NOZWRITE writes no depth while it draws: a square behind it drawn afterwards still shows
// (left); without the flag the nearer square hides it (right).
TEST_F(Direct3DObjects, NoDepthWriteObjectsWriteNoDepthWhileDrawing) {
    texturedMaterial green(rgba(0, 255, 0, 255)), blue(rgba(0, 0, 255, 255));
    materialt* materials[] = {&green.record, &blue.record};
    scenet scene{nullptr, materials, 2, nullptr, 0};
    testmesht front, back;
    makeSquare(&front, 1.0f, 0, 0);
    makeSquare(&back, 1.5f, 0, 1);
    // The front squares stand at y = −2, nearer the camera, yet are drawn first, so only the depth
    // they wrote can stop the back ones. Both squares of a pair cover the sample point: on the
    // left the front spans about x = 67 to 211 and the back 88 to 262.
    drawNodes({makeNode(&front.object, NODE_NOZWRITE, -2.5f, -2, 0), makeNode(&back.object, 0, -2.5f, 0, 0),
               makeNode(&front.object, 0, 2.5f, -2, 0), makeNode(&back.object, 0, 2.5f, 0, 0)},
              &scene);
    framet frame = readFrame(640, 480);
    EXPECT_TRUE(nearColour(frame.at(139, 240), 0, 0, 255, 1)) << describe(frame.at(139, 240));
    EXPECT_TRUE(nearColour(frame.at(501, 240), 0, 255, 0, 1)) << describe(frame.at(501, 240));
}

// A wireframe square shows its outline and diagonal and leaves the inside; the next object fills.
TEST_F(Direct3D, WireframeDrawsEdgesOnly) {
    const camerat camera{{0, -10, 0}, {0, 0, 0}, 0.0f, 45.0f / 43.60936687437331f};
    interfaces.renderer->SetCamera(&camera);
    interfaces.renderer->SetLight(nullptr, -1);
    materialt white{};
    for (float* c : {white.ambient, white.diffuse, white.color3}) c[0] = c[1] = c[2] = c[3] = 1;
    materialt* materials[] = {&white};
    scenet scene{nullptr, materials, 1, nullptr, 0};
    testmesht square;
    makeSquare(&square, 2, 0, 0);
    nodet wire = makeNode(&square.object, NODE_WIRE, -2.5f, 0, 0),
          solid = makeNode(&square.object, 0, 2.5f, 0, 0);
    // The wireframe goes first, so the filled square after it also proves that the fill mode was
    // put back.
    for (nodet* node : {&wire, &solid}) {
        interfaces.renderer->addObject(node);
        interfaces.renderer->RenderObject(node, &scene);
    }
    framet frame = readFrame(640, 480);
    int edge = 0, inside = 0;
    // Each of the 150 pixels on row 240 adds to one of the two counters. The wire square reaches
    // from about x = 59 to 291, so the scan crosses the diagonal near 175 and the right side, but
    // not the left one.
    for (int x = 150; x < 300; x++) (nearColour(frame.at(x, 240), 255, 255, 255, 0) ? edge : inside)++;
    EXPECT_GT(edge, 0) << "the diagonal and the sides are drawn";
    EXPECT_GT(inside, 140) << "the inside is left red";
    EXPECT_LT(edge, 6) << "lines are one pixel wide";
    EXPECT_TRUE(nearColour(frame.at(440, 220), 255, 255, 255, 0)) << describe(frame.at(440, 220));
    EXPECT_TRUE(nearColour(frame.at(440, 260), 255, 255, 255, 0)) << describe(frame.at(440, 260));
}

using Direct3DDeathTest = Direct3D;

// The library, its entry point and the object are fatal when missing; a device that cannot be
// made gives Init's 0.
TEST_F(Direct3DDeathTest, StartUpFailures) {
    // In this style the child process starts the test program anew and runs this test up to the
    // death statement, instead of carrying on from a bare fork of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    windowt* window = interfaces.video->getHWND();
    // The messages are regular expressions matched against the child's error output, which is why
    // their brackets are escaped.
    struct {
        int fault;
        const char* message;
    } cases[] = {{D3D8_FAULT_NO_LIBRARY, "HLIB = LoadLibrary\\(\"d3d8.dll\"\\)\\) \\(file z3d_init"},
                 {D3D8_FAULT_NO_ENTRY, "GetProcAddress\\(HLIB,\"Direct3DCreate8\"\\)\\) \\(file z3d_init"},
                 {D3D8_FAULT_NO_OBJECT, "Direct3DCreate8t\\)\\(D3D_SDK_VERSION\\)\\) \\(file z3d_init"}};
    // The fault is set inside the statement, so it exists only in the child that exits with 255;
    // this process keeps its working device.
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                d3d8_setFaults(c.fault);
                direct3d::z3d_Init(window, 640, 480, 32, 0);
            },
            ::testing::ExitedWithCode(255), c.message);
    d3d8_setFaults(D3D8_FAULT_NO_DEVICE);
    // This failure returns instead of exiting, so it runs in this very process and works on the
    // shared state. The copy is put back afterwards so that TearDown presents through the original
    // device.
    direct3d::statet saved = direct3d::d3d;
    EXPECT_EQ(direct3d::z3d_Init(window, 640, 480, 32, 0), nullptr);
    // Cleared so that later device starts in this process succeed again.
    d3d8_setFaults(0);
    direct3d::d3d = saved;
}

} // namespace
