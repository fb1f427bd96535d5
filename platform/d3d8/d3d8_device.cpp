// The device's state calls, frame calls (clear, scene, present) and the batch flush.
#include "platform/d3d8/d3d8_device.h"

#include "platform/window/window.h"

#include <algorithm>
#include <cstring>

namespace d3d8 {

D3DMATRIX matrix_identity() {
    D3DMATRIX m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

void matrix_multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    D3DMATRIX r;
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 4; col++) {
            float sum = 0;
            for (int k = 0; k < 4; k++) sum += a.m[row * 4 + k] * b.m[k * 4 + col];
            r.m[row * 4 + col] = sum;
        }
    *out = r;
}

void device_setDefaults(devicet* d) {
    DWORD* rs = d->renderStates;
    rs[D3DRS_ZENABLE] = d->parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_ALPHATESTENABLE] = 0;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAREF] = 0;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_ALPHABLENDENABLE] = 0;
    rs[D3DRS_TEXTUREFACTOR] = 0xffffffffu;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_AMBIENT] = 0;
    rs[D3DRS_NORMALIZENORMALS] = 0;
    DWORD* ts = d->stageStates;
    ts[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ADDRESSU] = ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    ts[D3DTSS_MAGFILTER] = ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
    d->world = d->view = d->projection = matrix_identity();
    d->material = D3DMATERIAL8{};
    for (D3DLIGHT8& l : d->lights) {
        l = D3DLIGHT8{};
        l.Type = D3DLIGHT_DIRECTIONAL;
        l.Diffuse = {1, 1, 1, 0};
        l.Direction = {0, 0, 1};
    }
    d->viewport = D3DVIEWPORT8{0, 0, d->backBuffer->width, d->backBuffer->height, 0.0f, 1.0f};
    d->currentState = -1;
}

void device_flush(devicet* d) {
    if (d->batch.triangles.empty()) {
        d->batch.states.clear();
        d->currentState = -1;
        return;
    }
    targett target{d->backBuffer->pixels, d->depth.empty() ? nullptr : d->depth.data(),
                   int(d->backBuffer->width), int(d->backBuffer->height), int(d->backBuffer->width)};
    raster_flush(&d->batch, target);
    d->currentState = -1;
}

} // namespace d3d8

using namespace d3d8;

HRESULT IDirect3DDevice8::SetRenderState(D3DRENDERSTATETYPE type, DWORD value) {
    if (unsigned(type) >= D3DRS_MAX) return D3DERR_INVALIDCALL;
    state->renderStates[type] = value;
    state->currentState = -1;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) {
    if (unsigned(type) >= D3DRS_MAX || !value) return D3DERR_INVALIDCALL;
    *value = state->renderStates[type];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage != 0 || unsigned(type) >= D3DTSS_MAX) return D3DERR_INVALIDCALL;
    state->stageStates[type] = value;
    state->currentState = -1;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage != 0 || unsigned(type) >= D3DTSS_MAX || !value) return D3DERR_INVALIDCALL;
    *value = state->stageStates[type];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetTexture(DWORD stage, IDirect3DTexture8* texture) {
    if (stage != 0) return D3DERR_INVALIDCALL;
    state->texture = texture;
    state->currentState = -1;
    return D3D_OK;
}

static D3DMATRIX* transform(devicet* d, D3DTRANSFORMSTATETYPE type) {
    switch (type) {
    case D3DTS_WORLD:
        return &d->world;
    case D3DTS_VIEW:
        return &d->view;
    case D3DTS_PROJECTION:
        return &d->projection;
    default:
        return nullptr;
    }
}

HRESULT IDirect3DDevice8::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    D3DMATRIX* m = transform(state, type);
    if (!m || !matrix) return D3DERR_INVALIDCALL;
    *m = *matrix;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    D3DMATRIX* m = transform(state, type);
    if (!m || !matrix) return D3DERR_INVALIDCALL;
    *matrix = *m;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::MultiplyTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    D3DMATRIX* m = transform(state, type);
    if (!m || !matrix) return D3DERR_INVALIDCALL;
    matrix_multiply(*matrix, *m, m);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetMaterial(const D3DMATERIAL8* material) {
    if (!material) return D3DERR_INVALIDCALL;
    state->material = *material;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetLight(DWORD index, const D3DLIGHT8* light) {
    if (index >= MAX_LIGHTS || !light) return D3DERR_INVALIDCALL;
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    if (light->Type != D3DLIGHT_DIRECTIONAL && !(light->Range >= 0)) return D3DERR_INVALIDCALL;
    state->lights[index] = *light;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::LightEnable(DWORD index, BOOL enable) {
    if (index >= MAX_LIGHTS) return D3DERR_INVALIDCALL;
    state->lightEnabled[index] = enable != 0;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetLightEnable(DWORD index, BOOL* enable) {
    if (index >= MAX_LIGHTS || !enable) return D3DERR_INVALIDCALL;
    *enable = state->lightEnabled[index];
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetViewport(const D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    const IDirect3DSurface8* b = state->backBuffer;
    if (uint64_t(viewport->X) + viewport->Width > b->width ||
        uint64_t(viewport->Y) + viewport->Height > b->height ||
        !(viewport->MinZ >= 0 && viewport->MaxZ <= 1 && viewport->MinZ <= viewport->MaxZ))
        return D3DERR_INVALIDCALL;
    state->viewport = *viewport;
    state->currentState = -1;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetViewport(D3DVIEWPORT8* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = state->viewport;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
    if (stream != 0 || (buffer && stride == 0)) return D3DERR_INVALIDCALL;
    state->stream = buffer;
    state->stride = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::SetVertexShader(DWORD fvf) {
    if (fvf != (D3DFVF_XYZ | D3DFVF_TEX1) && fvf != (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2))
        return D3DERR_INVALIDCALL;
    state->fvf = fvf;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    devicet* d = state;
    if (type != D3DPT_TRIANGLELIST || !d->inScene || !d->stream || !d->fvf) return D3DERR_INVALIDCALL;
    UINT vertexSize = d->fvf == (D3DFVF_XYZ | D3DFVF_TEX1) ? 20 : 40;
    if (d->stride < vertexSize) return D3DERR_INVALIDCALL;
    uint64_t end = (uint64_t(startVertex) + uint64_t(primitiveCount) * 3) * d->stride;
    if (primitiveCount && end - d->stride + vertexSize > d->stream->length) return D3DERR_INVALIDCALL;
    device_draw(d, startVertex, primitiveCount);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
    if (count != 0 || rects) return D3DERR_INVALIDCALL;
    devicet* d = state;
    if ((flags & D3DCLEAR_ZBUFFER) && d->depth.empty()) return D3DERR_INVALIDCALL;
    device_flush(d);
    const D3DVIEWPORT8& v = d->viewport;
    int width = int(d->backBuffer->width);
    uint32_t depth = uint32_t(std::clamp(z, 0.0f, 1.0f) * 16777215.0f + 0.5f);
    for (DWORD y = v.Y; y < v.Y + v.Height; y++) {
        if (flags & D3DCLEAR_TARGET)
            std::fill_n(d->backBuffer->pixels + size_t(y) * width + v.X, v.Width, color);
        if (flags & D3DCLEAR_ZBUFFER) std::fill_n(d->depth.data() + size_t(y) * width + v.X, v.Width, depth);
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice8::BeginScene() {
    if (state->inScene) return D3DERR_INVALIDCALL;
    state->inScene = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::EndScene() {
    if (!state->inScene) return D3DERR_INVALIDCALL;
    state->inScene = false;
    device_flush(state);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::Present(const RECT* source, const RECT* destination, windowt* window,
                                  const void* dirty) {
    if (source || destination || dirty) return D3DERR_INVALIDCALL;
    device_flush(state);
    const IDirect3DSurface8* b = state->backBuffer;
    window_present(window ? window : state->parameters.hDeviceWindow, b->pixels, int(b->width),
                   int(b->height), 0);
    return D3D_OK;
}
