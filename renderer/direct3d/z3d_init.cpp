// The Direct3D backend's table, device creation, the frame-wide operations, viewports and the
// backend's own matrix helpers.
#include "renderer/direct3d/direct3d.h"

#include "core/error.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace direct3d {

statet d3d;

void mLoadIdentity(D3DMATRIX* m) {
    std::memset(m->m, 0, sizeof m->m);
    m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

void mMulMatrix4x4(const D3DMATRIX* a, const D3DMATRIX* b, D3DMATRIX* out) {
    D3DMATRIX r;
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a->m[row * 4 + k] * b->m[k * 4 + col];
            r.m[row * 4 + col] = sum;
        }
    *out = r;
}

void Normalise(pointt* v) {
    float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    if (length == 0) return;
    v->x /= length, v->y /= length, v->z /= length;
}

void mPerspective(float fovy, float aspect, float zNear, float zFar, D3DMATRIX* out) {
    double a = fovy * 0.5 * 0.017452927333333333;
    float k = float(std::cos(a) / std::sin(a));
    mLoadIdentity(out);
    out->m[0] = k / aspect;
    out->m[5] = k;
    out->m[10] = zFar / (zNear - zFar);
    out->m[11] = -1.0f;
    out->m[14] = zNear * zFar / (zNear - zFar);
    out->m[15] = 0.0f;
}

void mFrustum(float left, float right, float bottom, float top, float zNear, float zFar, D3DMATRIX* out) {
    mLoadIdentity(out);
    out->m[0] = 2 * zNear / (right - left);
    out->m[5] = 2 * zNear / (top - bottom);
    out->m[8] = (right + left) / (right - left);
    out->m[9] = (top + bottom) / (top - bottom);
    out->m[10] = out->m[14] = -(zFar + zNear) / (zFar - zNear);
    out->m[11] = -1.0f;
    out->m[15] = 0.0f;
}

void d3d_PushTransform() {
    d3d.D3D_Device->GetTransform(D3DTS_WORLD, &d3d.savedWorld);
    d3d.D3D_Device->GetTransform(D3DTS_VIEW, &d3d.savedView);
    d3d.D3D_Device->GetTransform(D3DTS_PROJECTION, &d3d.savedProjection);
}

void d3d_PopTransform() {
    d3d.D3D_Device->SetTransform(D3DTS_WORLD, &d3d.savedWorld);
    d3d.D3D_Device->SetTransform(D3DTS_VIEW, &d3d.savedView);
    d3d.D3D_Device->SetTransform(D3DTS_PROJECTION, &d3d.savedProjection);
}

typedef IDirect3D8* (*direct3dCreatet)(UINT sdkVersion);

// Returns the window as the device handle, null when no device could be made. A full-screen
// device has a width × height back buffer and the display runs at that size, so that is also the
// client area the 2D and viewport arithmetic scales to; a windowed one takes the client size.
void* z3d_Init(windowt* window, int width, int height, int, int fullScreen) {
    if (!(d3d.HLIB = d3d8_loadLibrary("d3d8.dll")))
        error_fatal("(int)(HLIB = LoadLibrary(\"d3d8.dll\")) (file z3d_init(%d)) returned 0x%x\n", __LINE__,
                    0);
    void* Direct3DCreate8t = d3d8_getProcAddress(d3d.HLIB, "Direct3DCreate8");
    if (!Direct3DCreate8t)
        error_fatal("(int)(Direct3DCreate8t = (IDirect3D8 *)GetProcAddress(HLIB,\"Direct3DCreate8\")) (file "
                    "z3d_init(%d)) returned 0x%x\n",
                    __LINE__, 0);
    if (!(d3d.D3D = reinterpret_cast<direct3dCreatet>(Direct3DCreate8t)(D3D_SDK_VERSION)))
        error_fatal(
            "(int)(D3D = (*(IDirect3D8 *(__stdcall *)(int)) Direct3DCreate8t)(D3D_SDK_VERSION)) (file "
            "z3d_init(%d)) returned 0x%x\n",
            __LINE__, 0);

    d3d.d3dpp = D3DPRESENT_PARAMETERS{};
    if (fullScreen & 1) {
        d3d.d3dpp.Windowed = 0;
        d3d.d3dpp.BackBufferWidth = UINT(width);
        d3d.d3dpp.BackBufferHeight = UINT(height);
    } else {
        d3d.d3dpp.Windowed = 1;
    }
    d3d.d3dpp.BackBufferFormat = D3DFMT_X8R8G8B8;
    d3d.d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    d3d.d3dpp.EnableAutoDepthStencil = 1;
    d3d.d3dpp.AutoDepthStencilFormat = D3DFMT_D24S8;
    if (FAILED(d3d.D3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_HARDWARE_VERTEXPROCESSING, &d3d.d3dpp, &d3d.D3D_Device)) &&
        FAILED(d3d.D3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                     D3DCREATE_SOFTWARE_VERTEXPROCESSING, &d3d.d3dpp, &d3d.D3D_Device)))
        return nullptr;

    z3d_ImageInit();
    z3d_initQuad();
    if (fullScreen & 1) {
        d3d.clientWidth = width;
        d3d.clientHeight = height;
    } else {
        window_getClientSize(window, &d3d.clientWidth, &d3d.clientHeight);
    }
    d3d.D3D_Device->GetViewport(&d3d.fullViewport);
    mLoadIdentity(&d3d.viewportFix);
    // Textures made without mipmaps are clamped to their edges; the stage's own default would
    // wrap them until the first mesh sets clamping.
    d3d.D3D_Device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d.D3D_Device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    return window;
}

void z3d_Close() {
    if (d3d.imageVB) d3d.imageVB->Release();
    if (d3d.systemSurface) d3d.systemSurface->Release();
    if (d3d.D3D_Device) d3d.D3D_Device->Release();
    if (d3d.D3D) d3d.D3D->Release();
    d3d.imageVB = nullptr;
    d3d.systemSurface = nullptr;
    d3d.D3D_Device = nullptr;
    d3d.D3D = nullptr;
}

void z3d_Resize(int, int) {}

// Block (x, y) … (x + width − 1, y + height − 1) from the top of the back buffer, written last row
// first. Pixels outside the back buffer come out 0.
void z3d_GetBuffer(int x, int y, int width, int height, void* destination) {
    IDirect3DSurface8* back = nullptr;
    d3d.D3D_Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DSURFACE_DESC desc, copy{};
    back->GetDesc(&desc);
    if (d3d.systemSurface) d3d.systemSurface->GetDesc(&copy);
    if (copy.Width != desc.Width || copy.Height != desc.Height) {
        if (d3d.systemSurface) d3d.systemSurface->Release();
        d3d.systemSurface = nullptr;
        d3d.D3D_Device->CreateImageSurface(desc.Width, desc.Height, desc.Format, &d3d.systemSurface);
    }
    d3d.D3D_Device->CopyRects(back, nullptr, 0, d3d.systemSurface, nullptr);
    back->Release();
    D3DLOCKED_RECT locked;
    d3d.systemSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    auto* out = static_cast<uint32_t*>(destination);
    for (int row = y + height - 1; row >= y; row--, out += width)
        for (int col = 0; col < width; col++) {
            int sx = x + col;
            bool inside = row >= 0 && row < int(desc.Height) && sx >= 0 && sx < int(desc.Width);
            out[col] = inside ? reinterpret_cast<const uint32_t*>(static_cast<const BYTE*>(locked.pBits) +
                                                                  size_t(row) * locked.Pitch)[sx]
                              : 0;
        }
    d3d.systemSurface->UnlockRect();
}

void z3d_ShowBuffer() {
    d3d.D3D_Device->EndScene();
    d3d.D3D_Device->Present(nullptr, nullptr, nullptr, nullptr);
}

// The depth clear value lies beyond the depth range: it clears to the farthest depth.
void z3d_ClearBuffer() {
    d3d.D3D_Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xffff0000u, 10000.0f, 0);
    d3d.D3D_Device->BeginScene();
}

// The part of [start, start + length) inside [0, limit), and the clip-space scale and offset that
// keep the whole span's mapping on it: x'' = x' · scale + offset, where the viewport transform maps
// x' = −1 … 1 to the whole span and x'' = −1 … 1 to the part.
static void clipSpan(int start, int length, int limit, int* partStart, int* partLength, float* scale,
                     float* offset) {
    *partStart = std::clamp(start, 0, limit);
    *partLength = std::max(0, std::min(start + length, limit) - *partStart);
    if (*partLength == 0 || *partLength == length) {
        *scale = 1.0f, *offset = 0.0f;
        return;
    }
    *scale = float(length) / float(*partLength);
    *offset = float(2 * (start - *partStart) + length - *partLength) / float(*partLength);
}

// sx = 640 / client width, sy = 480 / client height; X = trunc(x / sx), and so on. The device takes
// only viewports inside the back buffer: a placeholder partly off the screen gets the part on it,
// with the projection moved and scaled by viewportFix so the scene is cut off, not squeezed in.
void z3d_setViewport(float x, float y, float width, float height) {
    float sx = VIRTUAL_WIDTH / float(d3d.clientWidth), sy = VIRTUAL_HEIGHT / float(d3d.clientHeight);
    int X, Y, W, H;
    float scaleX, offsetX, scaleY, offsetY;
    clipSpan(int(x / sx), int(width / sx), d3d.clientWidth, &X, &W, &scaleX, &offsetX);
    clipSpan(int(y / sy), int(height / sy), d3d.clientHeight, &Y, &H, &scaleY, &offsetY);
    d3d.D3D_Device->GetViewport(&d3d.viewport);
    d3d.viewport.X = DWORD(X);
    d3d.viewport.Y = DWORD(Y);
    d3d.viewport.Width = DWORD(W);
    d3d.viewport.Height = DWORD(H);
    d3d.D3D_Device->SetViewport(&d3d.viewport);
    // Row vectors: x'' = x'·m0 + w'·m12; screen y grows downwards while clip y grows upwards.
    mLoadIdentity(&d3d.viewportFix);
    d3d.viewportFix.m[0] = scaleX;
    d3d.viewportFix.m[12] = offsetX;
    d3d.viewportFix.m[5] = scaleY;
    d3d.viewportFix.m[13] = -offsetY;
}

void z3d_resetViewport() {
    d3d.D3D_Device->SetViewport(&d3d.fullViewport);
    mLoadIdentity(&d3d.viewportFix);
}

const char* z3d_QueryRenderer() {
    return "Z3D Direct3D Renderer v0.08.";
}

} // namespace direct3d

using namespace direct3d;

const renderert z3d_direct3dRenderer = {
    z3d_Init,          z3d_Close,      z3d_Resize,      z3d_RenderObject,  z3d_addObject,     z3d_AddTexture,
    z3d_DeleteTexture, z3d_SetCamera,  z3d_GetBuffer,   z3d_ShowBuffer,    z3d_ClearBuffer,   z3d_RenderImage,
    z3d_SetLight,      z3d_renderQuad, z3d_setViewport, z3d_resetViewport, z3d_QueryRenderer,
};
