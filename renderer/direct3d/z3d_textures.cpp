// Textures, and the 2D drawing from the backend's two small vertex buffers: quads for the
// vector-animation player and whole images.
#include "renderer/direct3d/direct3d.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "image/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace direct3d {

void z3d_ImageInit() {
    static const float square[6][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1},
                                       {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    if (FAILED(d3d.D3D_Device->CreateVertexBuffer(sizeof square, D3DUSAGE_WRITEONLY, D3DFVF_VERTEX_TEX,
                                                  D3DPOOL_DEFAULT, &d3d.imageVB)))
        return;
    BYTE* vertices;
    if (FAILED(d3d.imageVB->Lock(0, sizeof square, &vertices, 0))) return;
    std::memcpy(vertices, square, sizeof square);
    d3d.imageVB->Unlock();
}

void z3d_initQuad() {
    d3d.D3D_Device->CreateVertexBuffer(6 * VERTEX_TEX_SIZE, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                       D3DFVF_VERTEX_TEX, D3DPOOL_DEFAULT, &d3d.quadVB);
}

// Level L (spacing s = 2^L) takes level-0 pixel (c·s, r·s) for its texel (c, r): point sampling.
// Pixels stored R, G, B, A have bytes 0 and 2 exchanged into the texture's B, G, R, A order.
void z3d_AddTexture(imaget* image, int mip) {
    int width = image->width, height = image->height;
    interfaces.image->adjustTo2n(image);
    IDirect3DTexture8* texture = nullptr;
    HRESULT hr = d3d.D3D_Device->CreateTexture(UINT(image->width), UINT(image->height), UINT(mip ^ 1), 0,
                                               D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture);
    if (FAILED(hr)) {
        error_fail("Error 0x%x in D3D_Device->lpVtbl->CreateTexture(D3D_Device,image->width,image->height, "
                   "mip^1,0,D3DFMT_A8R8G8B8,D3DPOOL_MANAGED, (IDirect3DTexture8**)&image->texture) (file "
                   "z3d_textures(%d))\n",
                   hr, __LINE__);
        image->texture = 0;
    } else {
        image->texture = reinterpret_cast<uintptr_t>(texture);
        bool swap = !(image->format & IMAGE_FORMAT_BGRA);
        const uint32_t* raw = reinterpret_cast<const uint32_t*>(image->raw);
        for (DWORD level = 0; level < texture->GetLevelCount(); level++) {
            int spacing = 1 << level;
            int w = std::max(1, image->width >> level), h = std::max(1, image->height >> level);
            D3DLOCKED_RECT locked;
            if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_NOSYSLOCK))) continue;
            for (int r = 0; r < h; r++) {
                auto* row =
                    reinterpret_cast<uint32_t*>(static_cast<BYTE*>(locked.pBits) + size_t(r) * locked.Pitch);
                const uint32_t* source = raw + size_t(r) * spacing * image->width;
                for (int c = 0; c < w; c++) {
                    uint32_t p = source[size_t(c) * spacing];
                    row[c] = swap ? (p & 0xff00ff00u) | (p >> 16 & 0xffu) | (p & 0xffu) << 16 : p;
                }
            }
            texture->UnlockRect(level);
        }
    }
    image->width = width;
    image->height = height;
}

void z3d_DeleteTexture(imaget* image) {
    if (image->texture) reinterpret_cast<IDirect3DTexture8*>(image->texture)->Release();
}

// ⌊255·v⌋ for the texture factor's bytes; out-of-range values are kept in range before the cast.
static int scaled(float v) {
    return int(std::floor(std::clamp(v * 255.0f, -1e9f, 1e9f)));
}

// The texture factor 0xAARRGGBB of a colour: ⌊255·c⌋ per byte; an opaque draw (alpha below 0)
// gets alpha 255, which no stage reads.
static D3DCOLOR factorOf(float red, float green, float blue, float alpha) {
    int a = alpha >= 0 ? scaled(std::min(alpha, 1.0f)) : 255;
    return D3DCOLOR(a) << 24 | D3DCOLOR(scaled(red) & 0xff) << 16 | D3DCOLOR(scaled(green) & 0xff) << 8 |
           D3DCOLOR(scaled(blue) & 0xff);
}

// Lighting, depth and culling off; the texture's colour times the factor's colour in every mode;
// blending and the alpha times the factor's alpha as alpha asks (a ≥ 0); linear filtering. An
// alpha below 0 means opaque: blending is switched off, whatever an earlier quad left on.
static void begin2D(float alpha, D3DBLEND source, D3DBLEND destination, D3DCOLOR factor) {
    IDirect3DDevice8* device = d3d.D3D_Device;
    device->SetRenderState(D3DRS_LIGHTING, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    if (alpha >= 0) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, source);
        device->SetRenderState(D3DRS_DESTBLEND, destination);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
}

// Meshes take their colour from the texture times the lit colour again. Blending stays on until
// the next object switches it.
static void end2D(float alpha) {
    IDirect3DDevice8* device = d3d.D3D_Device;
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    if (alpha >= 0) {
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    }
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    d3d_PopTransform();
}

// Alpha 1: (one, 1 − src alpha); any other alpha ≥ 0: (src alpha, one); the colour tints the
// texture in every mode.
void z3d_renderQuad(const quadt* q) {
    if (!q->texture) return;
    float a = std::min(q->color[3], 1.0f);
    D3DCOLOR factor = factorOf(q->color[0], q->color[1], q->color[2], a);
    if (a == 1.0f)
        begin2D(a, D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, factor);
    else
        begin2D(a, D3DBLEND_SRCALPHA, D3DBLEND_ONE, factor);

    IDirect3DDevice8* device = d3d.D3D_Device;
    d3d_PushTransform();
    D3DMATRIX m;
    mFrustum(0, VIRTUAL_WIDTH, VIRTUAL_HEIGHT, 0, 1, 100, &m);
    device->SetTransform(D3DTS_PROJECTION, &m);
    mLoadIdentity(&m);
    device->SetTransform(D3DTS_VIEW, &m);
    m.m[14] = -1.0f;
    device->SetTransform(D3DTS_WORLD, &m);

    device->SetTexture(0, reinterpret_cast<IDirect3DTexture8*>(q->texture));
    BYTE* bytes;
    if (SUCCEEDED(d3d.quadVB->Lock(0, 0, &bytes, D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK))) {
        static const int corners[6] = {0, 1, 2, 0, 2, 3};
        auto* vertex = reinterpret_cast<float*>(bytes);
        for (int i : corners) {
            const float v[5] = {q->verts[i][0], q->verts[i][1], 0.0f, q->tverts[i][0], q->tverts[i][1]};
            std::memcpy(vertex, v, sizeof v);
            vertex += 5;
        }
        d3d.quadVB->Unlock();
    }
    device->SetStreamSource(0, d3d.quadVB, VERTEX_TEX_SIZE);
    device->SetVertexShader(D3DFVF_VERTEX_TEX);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    end2D(a);
}

// The rectangle is in virtual-screen pixels, as OpenGL's: x / 640, y / 480 of the unit frustum.
void z3d_RenderImage(float x, float y, float width, float height, float alpha, const imaget* image) {
    begin2D(alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, factorOf(1, 1, 1, alpha));
    IDirect3DDevice8* device = d3d.D3D_Device;
    d3d_PushTransform();
    D3DMATRIX m;
    mFrustum(0, 1, 1, 0, 1, 100, &m);
    device->SetTransform(D3DTS_PROJECTION, &m);
    mLoadIdentity(&m);
    device->SetTransform(D3DTS_VIEW, &m);
    m.m[0] = width / VIRTUAL_WIDTH;
    m.m[5] = height / VIRTUAL_HEIGHT;
    m.m[12] = x / VIRTUAL_WIDTH;
    m.m[13] = y / VIRTUAL_HEIGHT;
    m.m[14] = -1.0f;
    device->SetTransform(D3DTS_WORLD, &m);
    device->SetTexture(0, reinterpret_cast<IDirect3DTexture8*>(image->texture));
    device->SetStreamSource(0, d3d.imageVB, VERTEX_TEX_SIZE);
    device->SetVertexShader(D3DFVF_VERTEX_TEX);
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    end2D(alpha);
}

} // namespace direct3d
