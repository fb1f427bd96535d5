// The system's Direct3D 8 behind plain functions (d3d8_system.h), against the system's own header.
#include "platform/windows/d3d8_system.h"

#include <d3d8.h>

namespace d3d8sys {

namespace {

// The void* handles carry no type, so nothing here can check them: each must be the interface
// pointer that the matching create or get call stored.
IDirect3DDevice8* dev(void* device) {
    return static_cast<IDirect3DDevice8*>(device);
}
IDirect3DSurface8* surf(void* surface) {
    return static_cast<IDirect3DSurface8*>(surface);
}
IDirect3DTexture8* tex(void* texture) {
    return static_cast<IDirect3DTexture8*>(texture);
}
IDirect3DVertexBuffer8* vb(void* buffer) {
    return static_cast<IDirect3DVertexBuffer8*>(buffer);
}
// Keeps four of the description's fields and turns the two enumerations into plain numbers, so
// callers need no Direct3D header.
void fromDesc(const D3DSURFACE_DESC& from, surfacedesct* to) {
    *to = surfacedesct{uint32_t(from.Format), uint32_t(from.Pool), from.Width, from.Height};
}

} // namespace

// *why is written only on failure, so callers must test the returned pointer and not the text.
void* create(const char** why) {
    HMODULE library = LoadLibraryW(L"d3d8.dll");
    if (!library) {
        *why = "d3d8.dll is missing";
        return nullptr;
    }
    using createt = IDirect3D8*(WINAPI*)(UINT);
    // GetProcAddress returns a generic function type; the step through void* avoids a direct cast
    // between unlike function types, which some compilers warn about.
    auto entry =
        reinterpret_cast<createt>(reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate8")));
    if (!entry) {
        *why = "d3d8.dll has no Direct3DCreate8";
        return nullptr;
    }
    // The version comes from the header compiled against; Direct3DCreate8 returns null when the
    // installed runtime does not accept it.
    IDirect3D8* direct3d = entry(D3D_SDK_VERSION);
    if (!direct3d) *why = "Direct3DCreate8 made no object";
    return direct3d;
}

// On success the caller owns one reference to *device and gives it back with release().
result createDevice(void* direct3d, uint32_t type, void* hwnd, uint32_t behaviour, int windowed,
                    uint32_t width, uint32_t height, uint32_t backFormat, int autoDepth, uint32_t depthFormat,
                    void** device) {
    // Zeroed first, because the members not set below must hold their defaults: no multisampling,
    // no flags, default refresh rate and presentation interval.
    D3DPRESENT_PARAMETERS parameters{};
    // A windowed device may pass 0 for either size; the runtime then takes that dimension from the
    // window's client area.
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFORMAT(backFormat);
    parameters.BackBufferCount = 1;
    // With this swap effect the back buffer's contents are undefined after present(), so any
    // read-back must come before it.
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = static_cast<HWND>(hwnd);
    parameters.Windowed = windowed;
    parameters.EnableAutoDepthStencil = autoDepth;
    parameters.AutoDepthStencilFormat = D3DFORMAT(depthFormat);
    IDirect3DDevice8* made = nullptr;
    // One window serves as both focus and presentation window. The runtime may adjust the
    // parameters, but only this local copy, so the caller does not see the changes.
    HRESULT hr = static_cast<IDirect3D8*>(direct3d)->CreateDevice(
        D3DADAPTER_DEFAULT, D3DDEVTYPE(type), parameters.hDeviceWindow, behaviour, &parameters, &made);
    *device = made;
    return hr;
}

// Works for each kind of handle because COM interfaces all begin with IUnknown's methods.
uint32_t release(void* object) {
    return static_cast<IUnknown*>(object)->Release();
}

// Passing 0 for levels asks for the full mipmap chain: 256 × 64 gives 9 levels, down to 1 × 1.
result createTexture(void* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     uint32_t format, uint32_t pool, void** texture) {
    IDirect3DTexture8* made = nullptr;
    HRESULT hr =
        dev(device)->CreateTexture(width, height, levels, usage, D3DFORMAT(format), D3DPOOL(pool), &made);
    *texture = made;
    return hr;
}

// The length is in bytes, not vertices.
result createVertexBuffer(void* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                          void** buffer) {
    IDirect3DVertexBuffer8* made = nullptr;
    HRESULT hr = dev(device)->CreateVertexBuffer(length, usage, fvf, D3DPOOL(pool), &made);
    *buffer = made;
    return hr;
}

// Image surfaces live in system memory, which makes them fit as a copyRects destination that is
// then locked for reading.
result createImageSurface(void* device, uint32_t width, uint32_t height, uint32_t format, void** surface) {
    IDirect3DSurface8* made = nullptr;
    HRESULT hr = dev(device)->CreateImageSurface(width, height, D3DFORMAT(format), &made);
    *surface = made;
    return hr;
}

// The call adds a reference to the back buffer, so each successful one needs its own release().
result getBackBuffer(void* device, uint32_t index, void** surface) {
    IDirect3DSurface8* back = nullptr;
    HRESULT hr = dev(device)->GetBackBuffer(index, D3DBACKBUFFER_TYPE_MONO, &back);
    *surface = back;
    return hr;
}

// Null rects with count 0 copy the whole surface. The copy neither stretches nor converts, so both
// surfaces need the same format.
result copyRects(void* device, void* source, const void* rects, uint32_t count, void* destination,
                 const void* points) {
    return dev(device)->CopyRects(surf(source), static_cast<const RECT*>(rects), count, surf(destination),
                                  static_cast<const POINT*>(points));
}

// States that hold a float take its bit pattern, not its rounded value: 1.0f goes in as
// 0x3f800000.
result setRenderState(void* device, uint32_t state, uint32_t value) {
    return dev(device)->SetRenderState(D3DRENDERSTATETYPE(state), value);
}

result getRenderState(void* device, uint32_t state, uint32_t* value) {
    // DWORD is a different type from uint32_t on Windows, so the result goes through a local; it
    // starts at 0 to give *value a defined content on failure.
    DWORD got = 0;
    HRESULT hr = dev(device)->GetRenderState(D3DRENDERSTATETYPE(state), &got);
    *value = got;
    return hr;
}

result setTextureStageState(void* device, uint32_t stage, uint32_t type, uint32_t value) {
    return dev(device)->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value);
}

result getTextureStageState(void* device, uint32_t stage, uint32_t type, uint32_t* value) {
    DWORD got = 0;
    HRESULT hr = dev(device)->GetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), &got);
    *value = got;
    return hr;
}

// A null texture unbinds the stage. The device keeps its own reference to a bound texture until
// another replaces it.
result setTexture(void* device, uint32_t stage, void* texture) {
    return dev(device)->SetTexture(stage, tex(texture));
}

result setTransform(void* device, uint32_t state, const void* matrix) {
    return dev(device)->SetTransform(D3DTRANSFORMSTATETYPE(state), static_cast<const D3DMATRIX*>(matrix));
}

result getTransform(void* device, uint32_t state, void* matrix) {
    return dev(device)->GetTransform(D3DTRANSFORMSTATETYPE(state), static_cast<D3DMATRIX*>(matrix));
}

// Changes the device's current matrix in place; there is no stack, so a caller that needs the old
// one reads it with getTransform first.
result multiplyTransform(void* device, uint32_t state, const void* matrix) {
    return dev(device)->MultiplyTransform(D3DTRANSFORMSTATETYPE(state),
                                          static_cast<const D3DMATRIX*>(matrix));
}

result setMaterial(void* device, const void* material) {
    return dev(device)->SetMaterial(static_cast<const D3DMATERIAL8*>(material));
}

// Only stores the light's properties; it has no effect on drawing until lightEnable switches that
// index on.
result setLight(void* device, uint32_t index, const void* light) {
    return dev(device)->SetLight(index, static_cast<const D3DLIGHT8*>(light));
}

result lightEnable(void* device, uint32_t index, int enable) {
    return dev(device)->LightEnable(index, enable);
}

// Callers should test *enable for nonzero rather than for 1, since a BOOL may hold other true
// values.
result getLightEnable(void* device, uint32_t index, int* enable) {
    WINBOOL got = 0;
    HRESULT hr = dev(device)->GetLightEnable(index, &got);
    *enable = got;
    return hr;
}

// The rectangle must lie inside the render target, or the device refuses it.
result setViewport(void* device, const void* viewport) {
    return dev(device)->SetViewport(static_cast<const D3DVIEWPORT8*>(viewport));
}

result getViewport(void* device, void* viewport) {
    return dev(device)->GetViewport(static_cast<D3DVIEWPORT8*>(viewport));
}

// The stride is the byte distance between vertices and must agree with the format given to
// setVertexShader.
result setStreamSource(void* device, uint32_t stream, void* buffer, uint32_t stride) {
    return dev(device)->SetStreamSource(stream, vb(buffer), stride);
}

// Direct3D 8 uses one call for shader handles and vertex format codes; a format code selects
// fixed-function vertex processing.
result setVertexShader(void* device, uint32_t fvf) {
    return dev(device)->SetVertexShader(fvf);
}

// The count is in primitives: 4 triangles of a list from vertex 6 read vertices 6 … 17.
result drawPrimitive(void* device, uint32_t type, uint32_t startVertex, uint32_t count) {
    return dev(device)->DrawPrimitive(D3DPRIMITIVETYPE(type), startVertex, count);
}

// Count 0 with null rects clears the whole viewport.
result clear(void* device, uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z,
             uint32_t stencil) {
    return dev(device)->Clear(count, static_cast<const D3DRECT*>(rects), flags, color, z, stencil);
}

result beginScene(void* device) {
    return dev(device)->BeginScene();
}

result endScene(void* device) {
    return dev(device)->EndScene();
}

// The four nulls present the entire back buffer to the window given at device creation. Call it
// after endScene.
result present(void* device) {
    return dev(device)->Present(nullptr, nullptr, nullptr, nullptr);
}

// Offset and size are in bytes; 0 for both locks the whole buffer. *data is valid only until
// unlockBuffer.
result lockBuffer(void* buffer, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
    return vb(buffer)->Lock(offset, size, data, flags);
}

result unlockBuffer(void* buffer) {
    return vb(buffer)->Unlock();
}

// Rows must be stepped by the pitch returned in locked, which can exceed width times pixel size. A
// null rect locks everything.
result lockSurface(void* surface, void* locked, const void* rect, uint32_t flags) {
    return surf(surface)->LockRect(static_cast<D3DLOCKED_RECT*>(locked), static_cast<const RECT*>(rect),
                                   flags);
}

result unlockSurface(void* surface) {
    return surf(surface)->UnlockRect();
}

result surfaceDesc(void* surface, surfacedesct* desc) {
    // Zeroed because the copy into *desc happens even when the query fails.
    D3DSURFACE_DESC got{};
    HRESULT hr = surf(surface)->GetDesc(&got);
    fromDesc(got, desc);
    return hr;
}

// Valid levels for the calls below are 0 … count − 1.
uint32_t levelCount(void* texture) {
    return tex(texture)->GetLevelCount();
}

result levelDesc(void* texture, uint32_t level, surfacedesct* desc) {
    D3DSURFACE_DESC got{};
    HRESULT hr = tex(texture)->GetLevelDesc(level, &got);
    fromDesc(got, desc);
    return hr;
}

// Each level is locked by itself and needs unlockLevel with the same number.
result lockLevel(void* texture, uint32_t level, void* locked, const void* rect, uint32_t flags) {
    return tex(texture)->LockRect(level, static_cast<D3DLOCKED_RECT*>(locked), static_cast<const RECT*>(rect),
                                  flags);
}

result unlockLevel(void* texture, uint32_t level) {
    return tex(texture)->UnlockRect(level);
}

} // namespace d3d8sys
