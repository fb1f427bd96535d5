// The software Direct3D 8 device: creation, resources, and the rasterizer's rules checked on the
// back buffer (fill rule, sub-pixel triangles, clipping, depth, addressing, lighting, and the
// vector path against the general one). Runs on SDL's dummy video driver.
#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Clip-space vertex for XYZ|TEX1 drawn with identity transforms.
struct vertext {
    // Five floats, 20 bytes, in the order D3DFVF_XYZ | D3DFVF_TEX1 prescribes. The struct is
    // copied raw into vertex buffers and its size is passed as the stride, so neither the order
    // nor the types can change alone.
    float x, y, z, u, v;
};

// Gives each test its own window, device and vertex buffer, with the target cleared and a scene
// already open. A test fills the buffer and draws through draw(), then reads the result back with
// frame(); nothing is presented in between.
class Device : public ::testing::Test {
  protected:
    // A power of two keeps the pixel-to-clip conversion in at() exact for whole pixels, which the
    // fill-rule tests rely on when they put corners right on pixel centres.
    static constexpr int W = 64, H = 64;
    windowt* window = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;
    // Room for 4096 triangles. draw() writes from the start each time, so a later draw replaces
    // the vertices of the one before.
    IDirect3DVertexBuffer8* buffer = nullptr;

    void SetUp() override {
        ASSERT_NE(window_initSystem(), 0);
        window = window_create("d3d8 test");
        ASSERT_NE(window, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p{};
        p.Windowed = 1;
        p.BackBufferWidth = W;
        p.BackBufferHeight = H;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.EnableAutoDepthStencil = 1;
        p.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        ASSERT_EQ(device->CreateVertexBuffer(3 * 4096 * sizeof(vertext), D3DUSAGE_WRITEONLY,
                                             D3DFVF_XYZ | D3DFVF_TEX1, D3DPOOL_DEFAULT, &buffer),
                  D3D_OK);
        // Direct3D starts with lighting on and counter-clockwise triangles culled. These vertices
        // carry no normals and the tests mix both windings, so both settings go off here.
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        // The scene stays open for the whole test because DrawPrimitive fails outside one;
        // DrawingNeedsAScene closes it on purpose.
        device->BeginScene();
    }
    // Releases in the reverse order of creation: the buffer came from the device, the device from
    // the Direct3D object, and the device was created on the window.
    void TearDown() override {
        buffer->Release();
        device->Release();
        d3d->Release();
        window_destroy(window);
    }

    // A vertex at pixel (px, py) of the back buffer, depth z (0 … 1), w 1.
    static vertext at(float px, float py, float z = 0.5f, float u = 0, float v = 0) {
        // Undoes the full-target viewport mapping. Pixel (16, 16) gives x = 16 * 2 / 64 - 1 = -0.5
        // and y = 1 - 0.5 = 0.5; y is turned round because clip space points up while rows count
        // down.
        return vertext{px * 2 / W - 1, 1 - py * 2 / H, z, u, v};
    }
    // Draws a plain triangle list: three vertices make a triangle, and at most 3 * 4096 fit the
    // buffer. It needs an open scene and uses whatever texture and render states the test has set.
    void draw(const std::vector<vertext>& vertices) {
        BYTE* bytes;
        ASSERT_EQ(buffer->Lock(0, UINT(vertices.size() * sizeof(vertext)), &bytes, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(vertext));
        buffer->Unlock();
        device->SetStreamSource(0, buffer, sizeof(vertext));
        // In Direct3D 8 a vertex format code passed here selects the fixed-function pipeline with
        // that layout. It is set on each draw, so a test that bound another buffer or format in
        // between does no harm.
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
        ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, UINT(vertices.size() / 3)), D3D_OK);
    }
    // Makes a texture with a single level from width * height A8R8G8B8 words, top row first. The
    // caller owns the reference and releases it when its drawing is done.
    IDirect3DTexture8* texture(int width, int height, const std::vector<uint32_t>& pixels) {
        IDirect3DTexture8* t;
        EXPECT_EQ(
            device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
            D3D_OK);
        D3DLOCKED_RECT locked;
        t->LockRect(0, &locked, nullptr, 0);
        // Rows are copied one at a time because the pitch can exceed the row's own bytes: a
        // 2-pixel row needs 8 bytes, but pitches here are multiples of 16, as
        // TextureLevelsAndPitch checks.
        for (int y = 0; y < height; y++)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, &pixels[size_t(y) * width],
                        size_t(width) * 4);
        t->UnlockRect(0);
        return t;
    }
    // Copies the back buffer into a tightly packed array, so pixel (x, y) is element y * W + x. It
    // works in the middle of a scene, and it drops the surface reference that GetBackBuffer handed
    // out.
    std::vector<uint32_t> frame() {
        IDirect3DSurface8* back;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        D3DLOCKED_RECT locked;
        back->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        std::vector<uint32_t> pixels(W * H);
        for (int y = 0; y < H; y++)
            std::memcpy(&pixels[y * W], static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, W * 4);
        back->UnlockRect();
        back->Release();
        return pixels;
    }
};

// Walks the start-up chain a program goes through: load the library, look up the entry point,
// create the object. Each step is first checked with wrong arguments and then with a fault
// switched on.
TEST(Direct3D, CreationFailsWhereItShould) {
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    // The library name is matched without regard to case.
    EXPECT_NE(d3d8_loadLibrary("D3D8.DLL"), nullptr);
    EXPECT_EQ(d3d8_loadLibrary("d3d9.dll"), nullptr);
    // Fetched before any fault is set, so the entry point can still be looked up in the case where
    // loading the library fails.
    void* module = d3d8_loadLibrary("d3d8.dll");
    EXPECT_EQ(d3d8_getProcAddress(module, "Direct3DCreate9"), nullptr);
    EXPECT_EQ(d3d8_getProcAddress(module, "Direct3DCreate8"), reinterpret_cast<void*>(&Direct3DCreate8));
    // The three flags tell which steps still succeed under the fault. Each fault breaks its own
    // step and leaves the other two working.
    struct {
        int fault;
        bool library, entry, object;
    } cases[] = {{D3D8_FAULT_NO_LIBRARY, false, true, true},
                 {D3D8_FAULT_NO_ENTRY, true, false, true},
                 {D3D8_FAULT_NO_OBJECT, true, true, false}};
    for (const auto& c : cases) {
        d3d8_setFaults(c.fault);
        EXPECT_EQ(d3d8_loadLibrary("d3d8.dll") != nullptr, c.library) << c.fault;
        EXPECT_EQ(d3d8_getProcAddress(module, "Direct3DCreate8") != nullptr, c.entry) << c.fault;
        IDirect3D8* object = Direct3DCreate8(D3D_SDK_VERSION);
        EXPECT_EQ(object != nullptr, c.object) << c.fault;
        if (object) object->Release();
    }
    // A fault stays in force until it is replaced, so it is cleared here or the tests that follow
    // could not create their devices.
    d3d8_setFaults(0);
}

// No hardware vertex processing; full screen needs a size; windowed takes the client size.
TEST(Direct3D, DeviceCreation) {
    ASSERT_NE(window_initSystem(), 0);
    windowt* window = window_create("d3d8 test");
    window_setPlacement(window, 0, 0, 300, 200);
    int cw, ch;
    // The client size is read back instead of assuming 300 by 200, since the window layer may
    // grant something else; the windowed device below is compared with what was really granted.
    window_getClientSize(window, &cw, &ch);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.EnableAutoDepthStencil = 1;
    IDirect3DDevice8* device = nullptr;
    // The back buffer size is still zero here, which full screen refuses: there is no client area
    // to take it from.
    p.Windowed = 0;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_INVALIDCALL);
    p.BackBufferWidth = 640, p.BackBufferHeight = 480;
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
              D3DERR_NOTAVAILABLE);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    D3DVIEWPORT8 v;
    // A new device's viewport covers its whole back buffer, so it reveals the size that was
    // chosen.
    device->GetViewport(&v);
    EXPECT_EQ(v.Width, 640u);
    EXPECT_EQ(v.Height, 480u);
    device->Release();
    // Starting again from zeros drops the 640 by 480 size and also the depth buffer request. The
    // first makes the device take the client size, the second makes the depth clear below fail.
    p = D3DPRESENT_PARAMETERS{};
    p.Windowed = 1;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device),
              D3D_OK);
    device->GetViewport(&v);
    EXPECT_EQ(int(v.Width), cw);
    EXPECT_EQ(int(v.Height), ch);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1, 0), D3DERR_INVALIDCALL) << "no depth buffer";
    device->Release();
    d3d8_setFaults(D3D8_FAULT_NO_DEVICE);
    EXPECT_TRUE(FAILED(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device)));
    // Cleared before the test ends, because the fault would otherwise make device creation fail in
    // later tests too.
    d3d8_setFaults(0);
    d3d->Release();
    window_destroy(window);
}

// A lock must lie within the buffer, and a second one is refused until the first is undone.
TEST_F(Device, VertexBufferLockRanges) {
    const UINT size = buffer->length;
    // Length 0 is accepted at any offset up to and including the end. Offset 40 with the full size
    // would run 40 bytes past the end, and size + 1 starts beyond it even with nothing to lock.
    struct {
        UINT offset, length;
        HRESULT result;
    } cases[] = {{0, 0, D3D_OK},          {0, size, D3D_OK},
                 {40, size - 40, D3D_OK}, {40, size, D3DERR_INVALIDCALL},
                 {size, 0, D3D_OK},       {size + 1, 0, D3DERR_INVALIDCALL}};
    for (const auto& c : cases) {
        BYTE* bytes = nullptr;
        EXPECT_EQ(buffer->Lock(c.offset, c.length, &bytes, 0), c.result) << c.offset << " + " << c.length;
        if (c.result == D3D_OK) {
            // The pointer handed out addresses the buffer's own storage at the offset, with no
            // staging copy in between.
            EXPECT_EQ(bytes, buffer->bytes + c.offset);
            EXPECT_EQ(buffer->Lock(0, 0, &bytes, 0), D3DERR_INVALIDCALL) << "locked twice";
            buffer->Unlock();
        }
    }
}

TEST_F(Device, TextureLevelsAndPitch) {
    // Zero levels asks for the full chain, down to 1 by 1: 256 halves eight times, which makes 9
    // levels. Asking for 20 on an 8 by 8 texture is cut to the 4 that exist: 8, 4, 2, 1.
    struct {
        UINT width, height, levels, expected;
    } cases[] = {{256, 16, 0, 9}, {256, 16, 1, 1}, {1, 1, 0, 1}, {8, 8, 20, 4}};
    for (const auto& c : cases) {
        IDirect3DTexture8* t;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t),
                  D3D_OK);
        EXPECT_EQ(t->GetLevelCount(), c.expected) << c.width << "x" << c.height;
        for (UINT l = 0; l < t->GetLevelCount(); l++) {
            D3DSURFACE_DESC desc;
            t->GetLevelDesc(l, &desc);
            // The short side stops at 1 while the long one keeps halving: level 5 of 256 by 16 is
            // 8 by 1, although 16 >> 5 is 0.
            EXPECT_EQ(desc.Width, std::max(1u, c.width >> l));
            EXPECT_EQ(desc.Height, std::max(1u, c.height >> l));
            D3DLOCKED_RECT locked;
            ASSERT_EQ(t->LockRect(l, &locked, nullptr, 0), D3D_OK);
            EXPECT_GE(locked.Pitch, int(desc.Width * 4));
            // Holds even for the 1-pixel levels, whose rows need only 4 bytes.
            EXPECT_EQ(locked.Pitch % 16, 0);
            t->UnlockRect(l);
        }
        t->Release();
    }
}

// Jittered grids of triangles, added up: every pixel centre inside belongs to exactly one triangle.
TEST_F(Device, SharedEdgesAreDrawnOnce) {
    // Opaque with a blue of 1. Under the additive blend below every hit raises a pixel's blue by
    // one, so the picture counts hits: 0 is a gap and 2 is an edge drawn twice.
    IDirect3DTexture8* one = texture(1, 1, {0xff000001u});
    device->SetTexture(0, one);
    // With the depth test on, a second hit at the same depth could be rejected and the double
    // drawing would go unseen.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    std::mt19937 random(7);
    for (int round = 0; round < 4; round++) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1, 0);
        // Round 0 snaps every corner to a pixel centre; later rounds to sub-pixel positions.
        std::uniform_real_distribution<float> jitter(-2.4f, 2.4f);
        const int n = 8;
        // Eight cells of 7 pixels span 4 to 60. A jitter of 2.4 leaves neighbouring corners at
        // least 2.2 apart in their own direction; a much larger one would fold cells over and
        // cover pixels twice.
        float step = 56.0f / n;
        std::vector<vertext> grid;
        // The generator is seeded from the corner's own indices, so all cells that meet at a
        // corner compute the identical position. Corners on the rim do not move across it, which
        // keeps the outline an exact square.
        auto corner = [&](int i, int j) {
            std::mt19937 r(unsigned(i * 31 + j + round * 1000));
            float dx = (i == 0 || i == n) ? 0 : jitter(r), dy = (j == 0 || j == n) ? 0 : jitter(r);
            float x = 4 + i * step + dx, y = 4 + j * step + dy;
            if (round == 0) x = std::round(x), y = std::round(y);
            return at(x, y);
        };
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) {
                // Corners in screen order: a top left, b top right, c bottom right, d bottom left.
                vertext a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                        d = corner(i, j + 1);
                // Alternate the diagonal and the winding.
                if ((i + j + round) % 2)
                    grid.insert(grid.end(), {a, b, c, a, c, d});
                else
                    grid.insert(grid.end(), {a, d, b, b, d, c});
            }
        draw(grid);
        std::vector<uint32_t> pixels = frame();
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint32_t p = pixels[y * W + x] & 0xffffff;
                // Pixels centred on the left and top rims at 4 belong to the square, those on the
                // right and bottom rims at 60 do not, hence the open upper ends.
                bool inside = x >= 4 && x < 60 && y >= 4 && y < 60;
                ASSERT_EQ(p, inside ? 1u : 0u) << "round " << round << " pixel " << x << "," << y;
            }
    }
    one->Release();
}

// Pixel centres are at whole coordinates: a square (2, 2) … (6, 6) covers columns and rows 2 … 5;
// a triangle between centres covers nothing; one around a single centre covers it alone.
TEST_F(Device, SubPixelCoverage) {
    // White on a black clear, so a non-zero colour means covered.
    IDirect3DTexture8* white = texture(1, 1, {0xffffffffu});
    device->SetTexture(0, white);
    struct {
        std::vector<vertext> vertices;
        int count;
        int x0, y0, x1, y1; // bounding box of the covered pixels
    } cases[] = {
        {{at(2, 2), at(6, 2), at(6, 6), at(2, 2), at(6, 6), at(2, 6)}, 16, 2, 2, 5, 5},
        {{at(10.1f, 10.1f), at(10.9f, 10.1f), at(10.5f, 10.9f)}, 0, 0, 0, 0, 0},
        {{at(19.6f, 19.5f), at(20.6f, 19.8f), at(19.9f, 20.7f)}, 1, 20, 20, 20, 20},
        {{at(30.0f, 30.0f), at(30.5f, 30.0f), at(30.0f, 30.5f)}, 1, 30, 30, 30, 30}, // top-left corner only
    };
    for (const auto& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        draw(c.vertices);
        std::vector<uint32_t> pixels = frame();
        // The box starts inside out, so the first covered pixel sets all four sides.
        int count = 0, x0 = W, y0 = H, x1 = -1, y1 = -1;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                if (pixels[y * W + x] & 0xffffff) {
                    count++;
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        EXPECT_EQ(count, c.count) << "first vertex " << c.vertices[0].x;
        // With nothing covered the box is still inside out and has no meaning, so only the count
        // is compared.
        if (c.count) {
            EXPECT_EQ(x0, c.x0);
            EXPECT_EQ(y0, c.y0);
            EXPECT_EQ(x1, c.x1);
            EXPECT_EQ(y1, c.y1);
        }
    }
    white->Release();
}

// Near and far triangles in either order: the depth test keeps the near one; without depth writes
// the later one shows.
TEST_F(Device, DepthOrder) {
    IDirect3DTexture8* red = texture(1, 1, {0xffff0000u});
    IDirect3DTexture8* blue = texture(1, 1, {0xff0000ffu});
    auto square = [&](float z) {
        return std::vector<vertext>{at(8, 8, z), at(56, 8, z),  at(56, 56, z),
                                    at(8, 8, z), at(56, 56, z), at(8, 56, z)};
    };
    // In the last case the near square leaves the cleared depth of 1 in place, so the far one at
    // 0.75 still passes the test and paints over it.
    struct {
        bool nearFirst, zWrite;
        uint32_t expected;
    } cases[] = {{true, true, 0xffff0000u}, {false, true, 0xffff0000u}, {true, false, 0xff0000ffu}};
    for (const auto& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        device->SetRenderState(D3DRS_ZWRITEENABLE, c.zWrite);
        for (int i = 0; i < 2; i++) {
            // True in the first pass when the near square goes first, and in the second pass when
            // it does not.
            bool nearNow = (i == 0) == c.nearFirst;
            device->SetTexture(0, nearNow ? red : blue);
            draw(square(nearNow ? 0.25f : 0.75f));
        }
        EXPECT_EQ(frame()[32 * W + 32], c.expected) << c.nearFirst << c.zWrite;
    }
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    red->Release();
    blue->Release();
}

// A viewport smaller than the target: quads given in its clip space, each reaching past one edge,
// are cut at that edge and leave everything outside the viewport untouched. The viewport is
// (16, 16) … (48, 48); clip x = −1 … 1 spans its columns 16 … 48, clip y = 1 … −1 its rows.
TEST_F(Device, ViewportClipsAtEachEdge) {
    IDirect3DTexture8* white = texture(1, 1, {0xffffffffu});
    device->SetTexture(0, white);
    D3DVIEWPORT8 viewport{16, 16, 32, 32, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    // Expected pixels follow from 16 + (x + 1) / 2 * 32: clip x = -0.5 gives column 24 and 0 gives
    // 32, while -1.5 would give column 8 and is cut at 16. Rows run the other way, so clip y = 0.5
    // is row 24.
    struct {
        const char* edge;
        float x0, y0, x1, y1;         // the quad in clip space
        int left, top, right, bottom; // the pixels expected, ends exclusive
    } cases[] = {
        {"left", -1.5f, -0.5f, 0.0f, 0.5f, 16, 24, 32, 40},
        {"right", 0.0f, -0.5f, 1.5f, 0.5f, 32, 24, 48, 40},
        {"top", -0.5f, 0.0f, 0.5f, 1.5f, 24, 16, 40, 32},
        {"bottom", -0.5f, -1.5f, 0.5f, 0.0f, 24, 32, 40, 48},
        {"every", -3.0f, -3.0f, 3.0f, 3.0f, 16, 16, 48, 48},
    };
    for (const auto& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        // Named round the quad from its top left corner. y1 is the larger clip value and therefore
        // the upper edge.
        vertext a{c.x0, c.y1, 0.5f, 0, 0}, b{c.x1, c.y1, 0.5f, 0, 0}, d{c.x1, c.y0, 0.5f, 0, 0},
            e{c.x0, c.y0, 0.5f, 0, 0};
        draw({a, b, d, a, d, e});
        std::vector<uint32_t> pixels = frame();
        int wrong = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                // Counts both kinds of error: a hole inside the expected rectangle and a spill
                // outside it.
                wrong += (pixels[y * W + x] & 0xffffff) != (inside ? 0xffffffu : 0u);
            }
        EXPECT_EQ(wrong, 0) << "quad across the " << c.edge << " edge";
    }
    white->Release();
}

// A ground plane from the camera into the distance, two units below the eye: only the part in
// front of the near plane is drawn, below the horizon, with no stray pixels above it.
TEST_F(Device, NearPlaneClipping) {
    IDirect3DTexture8* white = texture(1, 1, {0xffffffffu});
    device->SetTexture(0, white);
    D3DMATRIX projection{}; // 90° field of view, near 0.5, far 100, z into 0 … 1
    float n = 0.5f, f = 100.0f;
    // Row-vector layout with w = -z. The near plane z = -0.5 gives a depth of (0.5025 - 0.5025) /
    // 0.5 = 0, and z = -100 gives (100.5025 - 0.5025) / 100 = 1.
    projection.m[0] = 1, projection.m[5] = 1, projection.m[10] = f / (n - f), projection.m[11] = -1;
    projection.m[14] = n * f / (n - f);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // Eye at the origin looking down -z; the plane y = -2 runs from z = +50 (behind) to z = -50.
    std::vector<vertext> plane = {{-50, -2, 50, 0, 0}, {50, -2, 50, 0, 0},  {50, -2, -50, 0, 0},
                                  {-50, -2, 50, 0, 0}, {50, -2, -50, 0, 0}, {-50, -2, -50, 0, 0}};
    draw(plane);
    std::vector<uint32_t> pixels = frame();
    // Horizon: z = -50 lies at y = 2/50 of the half height below the centre row.
    for (int x = 0; x < W; x += 7) {
        EXPECT_EQ(pixels[10 * W + x] & 0xffffff, 0u) << "above the horizon, column " << x;
        EXPECT_EQ(pixels[(H - 1) * W + x] & 0xffffff, 0xffffffu) << "bottom row, column " << x;
        EXPECT_EQ(pixels[40 * W + x] & 0xffffff, 0xffffffu) << "row 40, column " << x;
    }
}

// Texture coordinates −1 … 2 over a red | blue texture: clamped, the left third is red and the
// right third blue; wrapped, the pattern repeats three times.
TEST_F(Device, ClampAndWrapAddressing) {
    // One red and one blue texel, so each unit of u is half red and half blue.
    IDirect3DTexture8* t = texture(2, 1, {0xffff0000u, 0xff0000ffu});
    device->SetTexture(0, t);
    // The quad is 60 columns wide, not 64, so that 20 columns are exactly one unit: u = x / 20 -
    // 1.
    std::vector<vertext> quad = {at(0, 0, 0.5f, -1, 0), at(60, 0, 0.5f, 2, 0),  at(60, 64, 0.5f, 2, 1),
                                 at(0, 0, 0.5f, -1, 0), at(60, 64, 0.5f, 2, 1), at(0, 64, 0.5f, -1, 1)};
    // The sampled columns sit in the middle of a texel. Column 15 has u = -0.25: clamped to 0 it
    // is red, wrapped to 0.75 it is blue. Column 45 has u = 1.25: clamped to 1 it is blue, wrapped
    // to 0.25 it is red.
    struct {
        DWORD mode;
        uint32_t at5, at15, at25, at45, at55;
    } cases[] = {
        {D3DTADDRESS_CLAMP, 0xffff0000u, 0xffff0000u, 0xffff0000u, 0xff0000ffu, 0xff0000ffu},
        {D3DTADDRESS_WRAP, 0xffff0000u, 0xff0000ffu, 0xffff0000u, 0xffff0000u, 0xff0000ffu},
    };
    for (const auto& c : cases) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, c.mode);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, c.mode);
        draw(quad);
        std::vector<uint32_t> row = frame();
        const uint32_t* r = &row[32 * W];
        EXPECT_EQ(r[5], c.at5) << c.mode;
        EXPECT_EQ(r[15], c.at15) << c.mode;
        EXPECT_EQ(r[25], c.at25) << c.mode;
        EXPECT_EQ(r[45], c.at45) << c.mode;
        EXPECT_EQ(r[55], c.at55) << c.mode;
    }
    t->Release();
}

// The vector path (taken for affine, constant-colour, depth-free spans) and the general path
// (forced by an alpha test that passes everything) give the same pixels in every blend mode.
TEST_F(Device, VectorPathMatchesTheGeneralPath) {
    // Every channel varies, with alpha rising by 17 a row from 0 to 255, so blending and filtering
    // mistakes in any channel show up as differences.
    std::vector<uint32_t> ramp(32 * 16);
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 32; x++)
            ramp[y * 32 + x] = uint32_t((y * 17) << 24 | (x * 8) << 16 | (255 - x * 8) << 8 | (y * 16));
    ramp[5] = 0; // a transparent black texel and an opaque patch
    for (int i = 40; i < 44; i++) ramp[i] = 0xff102030u;
    IDirect3DTexture8* t = texture(32, 16, ramp);
    device->SetTexture(0, t);
    // Depth has to be off, or the spans would not qualify for the vector path and both runs would
    // take the general one.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    // A rotated quad, magnified.
    std::vector<vertext> quad = {at(10, 2, 0.5f, 0, 0), at(62, 12, 0.5f, 1, 0), at(52, 62, 0.5f, 1, 1),
                                 at(10, 2, 0.5f, 0, 0), at(52, 62, 0.5f, 1, 1), at(2, 52, 0.5f, 0, 1)};
    // No blending, ordinary alpha, premultiplied style, additive with the factor's alpha at 128,
    // and ordinary alpha with it at 64.
    struct {
        BOOL blend;
        DWORD source, destination, factor;
    } cases[] = {{0, D3DBLEND_ONE, D3DBLEND_ZERO, 0xffffffffu},
                 {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xffffffffu},
                 {1, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 0xffffffffu},
                 {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0x80ffffffu},
                 {1, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x40ffffffu}};
    for (DWORD address : {D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP})
        for (const auto& c : cases) {
            device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
            device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
            device->SetRenderState(D3DRS_ALPHABLENDENABLE, c.blend);
            device->SetRenderState(D3DRS_SRCBLEND, c.source);
            device->SetRenderState(D3DRS_DESTBLEND, c.destination);
            device->SetRenderState(D3DRS_TEXTUREFACTOR, c.factor);
            // The source alpha becomes texture alpha times factor alpha: 0x80 scales it by 128 /
            // 255, and 0xff leaves it as it is.
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
            std::vector<uint32_t> results[2];
            // Pass 0 leaves the alpha test off and pass 1 turns it on with a comparison that
            // rejects nothing. The flag changes which path runs and never which pixels are drawn.
            for (int general = 0; general < 2; general++) {
                // A background with three different non-zero channels, so the destination's share
                // of the blend counts in the comparison.
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff336699u, 1, 0);
                device->SetRenderState(D3DRS_ALPHATESTENABLE, general);
                device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
                draw(quad);
                results[general] = frame();
            }
            int worst = 0;
            for (int i = 0; i < W * H; i++)
                for (int shift = 0; shift < 24; shift += 8)
                    worst = std::max(worst, std::abs(int(results[0][i] >> shift & 0xff) -
                                                     int(results[1][i] >> shift & 0xff)));
            // One step per channel is allowed for rounding that differs between the two paths.
            EXPECT_LE(worst, 1) << "address " << address << " blend " << c.source << "/" << c.destination;
        }
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    t->Release();
}

// A point light per vertex: colour = ambient_m · Σ ambient_l + diffuse_m · diffuse_l · N·L inside
// the range; beyond it nothing but the (zero) global ambient.
TEST_F(Device, PointLightWithRange) {
    // Three vertices of 40 bytes: position, normal and two texture coordinate pairs, ten floats in
    // all.
    IDirect3DVertexBuffer8* lit;
    ASSERT_EQ(device->CreateVertexBuffer(3 * 40, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2,
                                         D3DPOOL_DEFAULT, &lit),
              D3D_OK);
    // Only position and normal are written out; the four texture coordinates are zero by
    // initialisation. The normals point along +z, towards the light.
    float vertices[3][10] = {{-1, -1, 0.5f, 0, 0, 1}, {1, -1, 0.5f, 0, 0, 1}, {0, 1, 0.5f, 0, 0, 1}};
    BYTE* bytes;
    lit->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, vertices, sizeof vertices);
    lit->Unlock();
    device->SetTexture(0, nullptr);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    D3DMATERIAL8 material{};
    material.Diffuse = {1, 0.5f, 1, 1};
    material.Ambient = {1, 1, 0, 1};
    device->SetMaterial(&material);
    struct {
        float range;
        int r, g, b;
    } cases[] = {{100, 101, 63, 76}, {1, 0, 0, 0}};
    for (const auto& c : cases) {
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_POINT;
        light.Diffuse = {0.3f, 0.3f, 0.3f, 0};
        light.Ambient = {0.1f, 0.1f, 0.1f, 0};
        light.Position = {0, 0, 10.5f}; // straight in front: N·L = 1 at the centre, about 0.99 at the corners
        light.Range = c.range;
        // The attenuation divisor is Attenuation0 plus terms that grow with distance. Those are
        // zero here, so 1 gives an undimmed light; left at zero the divisor would vanish.
        light.Attenuation0 = 1;
        device->SetLight(0, &light);
        device->LightEnable(0, 1);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
        device->SetStreamSource(0, lit, 40);
        device->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        uint32_t p = frame()[32 * W + 32];
        EXPECT_NEAR(int(p >> 16 & 0xff), c.r, 2) << "range " << c.range;
        EXPECT_NEAR(int(p >> 8 & 0xff), c.g, 2) << "range " << c.range;
        EXPECT_NEAR(int(p & 0xff), c.b, 2) << "range " << c.range;
    }
    device->SetRenderState(D3DRS_LIGHTING, 0);
    lit->Release();
}

// SetUp opened a scene, so the first call closes that one. The buffer is filled by hand because
// draw() asserts success, while here the draw has to fail.
TEST_F(Device, DrawingNeedsAScene) {
    device->EndScene();
    std::vector<vertext> one = {at(1, 1), at(5, 1), at(1, 5)};
    BYTE* bytes;
    buffer->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, one.data(), sizeof(vertext) * 3);
    buffer->Unlock();
    device->SetStreamSource(0, buffer, sizeof(vertext));
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3DERR_INVALIDCALL);
    // Scenes must pair up: closing one when none is open fails, and so does opening a second
    // below.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    // The start is counted in vertices. 4095 * 3 = 12285 leaves 3 of the 12288, while two
    // triangles need 6.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 4095 * 3, 2), D3DERR_INVALIDCALL)
        << "past the buffer";
    // The same call that failed above; only the open scene is different.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
}

// Draws `frames` frames on its own device: a square over a background, in colours that change every
// frame, and checks every pixel of each. Returns the number of wrong frames.
int drawAndCheckFrames(IDirect3D8* d3d, windowt* window, uint32_t seed, int frames) {
    // The fixture's sizes are members of Device and out of reach here.
    constexpr int W = 64, H = 64;
    D3DPRESENT_PARAMETERS p{};
    // Full screen with its size given: creation asks the window layer nothing from this thread.
    p.Windowed = 0, p.BackBufferWidth = W, p.BackBufferHeight = H;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    IDirect3DDevice8* device = nullptr;
    // A device that cannot be created counts as every frame wrong, so the caller sees a failure
    // without a separate error code.
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device) !=
        D3D_OK)
        return frames;
    IDirect3DVertexBuffer8* buffer = nullptr;
    device->CreateVertexBuffer(12 * sizeof(vertext), D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_TEX1,
                               D3DPOOL_DEFAULT, &buffer);
    // Clip-space corners of the whole target and of the square from pixel 16 to 48.
    const vertext quads[12] = {
        {-1, 1, 0.5f, 0, 0},       {1, 1, 0.5f, 0, 0},        {1, -1, 0.5f, 0, 0},
        {-1, 1, 0.5f, 0, 0},       {1, -1, 0.5f, 0, 0},       {-1, -1, 0.5f, 0, 0},
        {-0.5f, 0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0.5f, 0, 0},  {0.5f, -0.5f, 0.5f, 0, 0},
        {-0.5f, 0.5f, 0.5f, 0, 0}, {0.5f, -0.5f, 0.5f, 0, 0}, {-0.5f, -0.5f, 0.5f, 0, 0}};
    BYTE* bytes;
    buffer->Lock(0, 0, &bytes, 0);
    std::memcpy(bytes, quads, sizeof quads);
    buffer->Unlock();
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The colour comes straight from the texture factor, so no texture is needed and changing one
    // render state recolours the next draw.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetStreamSource(0, buffer, sizeof(vertext));
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_TEX1);
    int wrong = 0;
    for (int frame = 0; frame < frames; frame++) {
        // The square gets the complement of the background, so the two differ in every bit. Seed
        // 0x102030 in frame 1 gives 0x112233 behind and 0xeeddcc in front. A stale or foreign
        // frame has other colours and is noticed.
        uint32_t back = 0xff000000u | ((seed + uint32_t(frame) * 0x010203u) & 0xffffffu),
                 front = back ^ 0x00ffffffu;
        // No clear is needed: the first two triangles repaint the whole target. The device has no
        // depth buffer, so drawing order alone puts the square on top, and its vertices start at
        // index 6.
        device->BeginScene();
        device->SetRenderState(D3DRS_TEXTUREFACTOR, back);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, front);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2);
        device->EndScene();
        IDirect3DSurface8* surface;
        device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface);
        D3DLOCKED_RECT locked;
        surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
        bool right = true;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                // The row is reached in bytes by the pitch, and only then indexed in pixels.
                uint32_t got = reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(locked.pBits) +
                                                                 y * locked.Pitch)[x];
                bool inside = x >= 16 && x < 48 && y >= 16 && y < 48;
                right = right && (got & 0xffffffu) == ((inside ? front : back) & 0xffffffu);
            }
        surface->UnlockRect();
        surface->Release();
        // A frame counts once, however many of its pixels are off.
        wrong += !right;
    }
    buffer->Release();
    device->Release();
    return wrong;
}

// Two devices, each created and drawn on its own thread, share the process's raster threads: every
// frame of each comes out whole (ThreadSanitizer runs this too).
TEST(Direct3D, TwoDevicesOnTwoThreads) {
    ASSERT_NE(window_initSystem(), 0);
    // Both windows and the shared Direct3D object are made before the threads start; the threads
    // create only devices and what belongs to them.
    windowt* windows[2] = {window_create("d3d8 test a"), window_create("d3d8 test b")};
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    // Starts at -1, so a result that was never stored cannot pass for zero wrong frames.
    int wrong[2] = {-1, -1};
    std::thread threads[2];
    // The index is captured by value because the loop goes on changing it. Each thread writes only
    // its own element and uses its own seed, so pixels from the other device would not match.
    for (int i = 0; i < 2; i++)
        threads[i] =
            std::thread([&, i] { wrong[i] = drawAndCheckFrames(d3d, windows[i], 0x102030u * (i + 1), 60); });
    // Both threads must have ended before their results are read and before the object and windows
    // they use go away.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    d3d->Release();
    for (windowt* w : windows) window_destroy(w);
}

} // namespace
