// Direct3D on Windows: "d3d8.dll" is the system's own library, reached through adapter objects that
// have our device's interfaces (platform/d3d8/d3d8.h) and forward every call to the system's
// objects (d3d8_system.h). Our software device is the fallback when the system's device cannot be
// made, and is chosen outright with BRISK_D3D8=software.
#include "platform/d3d8/d3d8.h"
#include "platform/window/window.h"
#include "platform/windows/d3d8_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// A request travels from d3d8_loadLibrary, which answers with a token, through d3d8_getProcAddress
// and createSystemFirst to systemFirst, whose CreateDevice tries systemDeviceFor before the base
// class's device. A successful try yields a systemDevice; buffers, surfaces and textures have
// adapters of the same build, each holding one system pointer that its destructor releases. On the
// way down, inner swaps an adapter for that pointer, and result codes come back unchanged. The
// state shared between calls is the system's Direct3D object and a failure flag, both statics in
// systemDeviceFor, so one failed attempt settles the choice for the rest of the process.
struct systemBuffer final : IDirect3DVertexBuffer8 {
    void* object;
    explicit systemBuffer(void* made) : object(made) {}
    ~systemBuffer() override { d3d8sys::release(object); }
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
        return d3d8sys::lockBuffer(object, offset, size, data, flags);
    }
    HRESULT Unlock() override { return d3d8sys::unlockBuffer(object); }
};

// The braces fill D3DSURFACE_DESC by position, so their order must follow the order of its fields;
// format and pool arrive as plain numbers and need the casts.
void toDesc(const d3d8sys::surfacedesct& from, D3DSURFACE_DESC* to) {
    *to = D3DSURFACE_DESC{D3DFORMAT(from.format), D3DPOOL(from.pool), from.width, from.height};
}

// Owns the one reference it was built with: destroying the adapter gives it back, so nothing else
// may release object.
struct systemSurface final : IDirect3DSurface8 {
    void* object;
    explicit systemSurface(void* made) : object(made) {}
    ~systemSurface() override { d3d8sys::release(object); }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        return d3d8sys::lockSurface(object, locked, rect, flags);
    }
    HRESULT UnlockRect() override { return d3d8sys::unlockSurface(object); }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        d3d8sys::surfacedesct got{};
        // A null desc is refused before the system is asked. On any failure desc keeps what the
        // caller had in it, because the answer goes to got first and is copied only on success.
        HRESULT hr = desc ? d3d8sys::surfaceDesc(object, &got) : D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr)) toDesc(got, desc);
        return hr;
    }
};

// Levels are described and locked by index through the texture itself, so no systemSurface is
// created for a level. Each UnlockRect must name the same level as its LockRect.
struct systemTexture final : IDirect3DTexture8 {
    void* object;
    explicit systemTexture(void* made) : object(made) {}
    ~systemTexture() override { d3d8sys::release(object); }
    DWORD GetLevelCount() override { return d3d8sys::levelCount(object); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override {
        d3d8sys::surfacedesct got{};
        HRESULT hr = desc ? d3d8sys::levelDesc(object, level, &got) : D3DERR_INVALIDCALL;
        if (SUCCEEDED(hr)) toDesc(got, desc);
        return hr;
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        return d3d8sys::lockLevel(object, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) override { return d3d8sys::unlockLevel(object, level); }
};

// The system's object behind one of ours; every object a system device receives it made itself.
void* inner(IDirect3DSurface8* surface) {
    // The cast is unchecked: a surface of the software device passed here would be read as a
    // systemSurface and yield a meaningless pointer. Null stays null, which lets optional
    // arguments through.
    return surface ? static_cast<systemSurface*>(surface)->object : nullptr;
}
void* inner(IDirect3DTexture8* texture) {
    return texture ? static_cast<systemTexture*>(texture)->object : nullptr;
}
void* inner(IDirect3DVertexBuffer8* buffer) {
    return buffer ? static_cast<systemBuffer*>(buffer)->object : nullptr;
}

// Wraps what a creating call made when it succeeded.
template <typename Adapter, typename Interface> HRESULT made(HRESULT hr, void* object, Interface** out) {
    *out = SUCCEEDED(hr) ? new Adapter(object) : nullptr;
    // The code is handed on as it came, so a caller sees the system's own reason for a failure,
    // with *out already null.
    return hr;
}

// Plain values and structures pass straight through, while arguments that are adapters must go
// through inner first, since the system knows nothing of our classes. A new method taking an
// interface pointer needs the same step.
struct systemDevice final : IDirect3DDevice8 {
    void* object;
    explicit systemDevice(void* made) : object(made) {}
    ~systemDevice() override { d3d8sys::release(object); }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override {
        // With nowhere to store the result, the call ends here and the system creates nothing that
        // would then have no owner.
        if (!texture) return D3DERR_INVALIDCALL;
        void* got = nullptr;
        return made<systemTexture>(
            d3d8sys::createTexture(object, width, height, levels, usage, format, pool, &got), got, texture);
    }
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                               IDirect3DVertexBuffer8** buffer) override {
        if (!buffer) return D3DERR_INVALIDCALL;
        void* got = nullptr;
        return made<systemBuffer>(d3d8sys::createVertexBuffer(object, length, usage, fvf, pool, &got), got,
                                  buffer);
    }
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                               IDirect3DSurface8** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        void* got = nullptr;
        return made<systemSurface>(d3d8sys::createImageSurface(object, width, height, format, &got), got,
                                   surface);
    }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) override {
        if (!surface) return D3DERR_INVALIDCALL;
        void* got = nullptr;
        return made<systemSurface>(d3d8sys::getBackBuffer(object, index, &got), got, surface);
    }
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count,
                      IDirect3DSurface8* destination, const POINT* points) override {
        // Both surfaces are unwrapped, so both must be adapters from the system's side; rects,
        // count and points keep the meaning the system gives them.
        return d3d8sys::copyRects(object, inner(source), rects, count, inner(destination), points);
    }
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return d3d8sys::setRenderState(object, state, value);
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override {
        // The null test stands before the call, so the system's getter is not reached without a
        // place to write.
        return value ? d3d8sys::getRenderState(object, state, value) : D3DERR_INVALIDCALL;
    }
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override {
        return d3d8sys::setTextureStageState(object, stage, type, value);
    }
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override {
        return value ? d3d8sys::getTextureStageState(object, stage, type, value) : D3DERR_INVALIDCALL;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override {
        // A null texture reaches the system as null, which is how Direct3D empties a stage.
        return d3d8sys::setTexture(object, stage, inner(texture));
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return d3d8sys::setTransform(object, state, matrix);
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override {
        return d3d8sys::getTransform(object, state, matrix);
    }
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        return d3d8sys::multiplyTransform(object, state, matrix);
    }
    HRESULT SetMaterial(const D3DMATERIAL8* material) override {
        return d3d8sys::setMaterial(object, material);
    }
    HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override {
        return d3d8sys::setLight(object, index, light);
    }
    HRESULT LightEnable(DWORD index, BOOL enable) override {
        return d3d8sys::lightEnable(object, index, enable);
    }
    HRESULT GetLightEnable(DWORD index, BOOL* enable) override {
        return enable ? d3d8sys::getLightEnable(object, index, enable) : D3DERR_INVALIDCALL;
    }
    HRESULT SetViewport(const D3DVIEWPORT8* viewport) override {
        return d3d8sys::setViewport(object, viewport);
    }
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override { return d3d8sys::getViewport(object, viewport); }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override {
        return d3d8sys::setStreamSource(object, stream, inner(buffer), stride);
    }
    // Direct3D 8 takes a vertex format code or a shader handle in this one argument; the interface
    // here names it as a format code, and the value is passed on untouched.
    HRESULT SetVertexShader(DWORD fvf) override { return d3d8sys::setVertexShader(object, fvf); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT count) override {
        return d3d8sys::drawPrimitive(object, type, startVertex, count);
    }
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override {
        return d3d8sys::clear(object, count, rects, flags, color, z, stencil);
    }
    HRESULT BeginScene() override { return d3d8sys::beginScene(object); }
    HRESULT EndScene() override { return d3d8sys::endScene(object); }
    // All four arguments are dropped: a source or destination rectangle, or another window, has no
    // effect on a system device.
    HRESULT Present(const RECT*, const RECT*, windowt*, const void*) override {
        return d3d8sys::present(object);
    }
};

// The variable is read at each device creation, not once at start. Case is ignored, so "Software"
// counts, but the whole word must match: "soft" or an unset variable leaves the system's device as
// first choice.
bool softwareChosen() {
    const char* choice = std::getenv("BRISK_D3D8");
    return choice && strcasecmp(choice, "software") == 0;
}

// The system's device on the window, hardware vertex processing first; null when it cannot be made
// (said once on standard error, with the software device taking over).
IDirect3DDevice8* systemDeviceFor(windowt* window, D3DPRESENT_PARAMETERS* parameters) {
    // Set by the first failure and not cleared here, so later calls return null at once, with
    // neither a second attempt nor a second message.
    static bool failed;
    if (failed) return nullptr;
    const char* why = nullptr;
    // The initialiser runs on the first call alone, so why can be filled only then. If a later
    // call fails at making the device, why is still null and the general message is printed.
    static void* direct3d = d3d8sys::create(&why);
    void* device = nullptr;
    // A window without a native handle gives 0, hence a null hwnd; the loop then stops before its
    // first attempt and the failure path below runs.
    void* hwnd = reinterpret_cast<void*>(window_getNativeId(window));
    // Both attempts use the HAL device, so the second moves only vertex processing to the
    // processor. The order matters because the first success wins.
    static const DWORD behaviours[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    for (DWORD behaviour : behaviours) {
        // Covers three cases: no Direct3D object, no window handle, or a device from the previous
        // pass. If the hardware attempt succeeds, the second pass breaks here; if it fails, device
        // is null and the software attempt goes ahead.
        if (!direct3d || !hwnd || device) break;
        if (FAILED(d3d8sys::createDevice(direct3d, D3DDEVTYPE_HAL, hwnd, behaviour, parameters->Windowed,
                                         parameters->BackBufferWidth, parameters->BackBufferHeight,
                                         parameters->BackBufferFormat, parameters->EnableAutoDepthStencil,
                                         parameters->AutoDepthStencilFormat, &device)))
            device = nullptr;
    }
    if (!device) {
        std::fprintf(stderr, "Direct3D: %s; drawing with the software device instead\n",
                     why ? why : "the system's Direct3D 8 device could not be made");
        failed = true;
        return nullptr;
    }
    // From here the adapter owns the device, and destroying the adapter releases it.
    auto* adapter = new systemDevice(device);
    // A windowed device given size 0 took the client size: the caller reads it back as ours does.
    IDirect3DSurface8* back = nullptr;
    D3DSURFACE_DESC desc{};
    // The order of the two tests matters: back is null when GetBackBuffer fails, and && then skips
    // GetDesc. The caller's sizes are replaced only when both succeed.
    if (SUCCEEDED(adapter->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
        SUCCEEDED(back->GetDesc(&desc))) {
        parameters->BackBufferWidth = desc.Width;
        parameters->BackBufferHeight = desc.Height;
    }
    // The surface was needed just for its size. It is released even when GetDesc failed, or its
    // reference would remain held.
    if (back) back->Release();
    return adapter;
}

// The Direct3D object the backend gets: the system's device where it can be made, else ours.
struct systemFirst final : IDirect3D8 {
    // The type and behaviour asked for do not reach the system's device, which makes its own two
    // attempts; they count only for the base class. Null arguments or an adapter other than the
    // default skip the system entirely.
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, windowt* window, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override {
        if (!softwareChosen() && device && parameters && window && adapter == D3DADAPTER_DEFAULT)
            if (IDirect3DDevice8* made = systemDeviceFor(window, parameters)) {
                *device = made;
                return D3D_OK;
            }
        // The qualified name calls the base implementation directly; an unqualified call would
        // come back to this override and recurse without end.
        return IDirect3D8::CreateDevice(adapter, type, window, behaviour, parameters, device);
    }
};

// A version other than D3D_SDK_VERSION gets null, the same answer Direct3DCreate8 gives for a
// mismatch.
IDirect3D8* createSystemFirst(UINT sdkVersion) {
    return sdkVersion == D3D_SDK_VERSION ? new systemFirst : nullptr;
}

// Only its address matters: it serves as the module handle, and the number stored in it is not
// used.
int libraryToken;

} // namespace

// The comparison ignores case but wants the bare file name: "D3D8.DLL" matches, while "d3d8" or a
// name with a folder in front gives null. No library is loaded here.
void* d3d8_loadLibrary(const char* name) {
    return name && strcasecmp(name, "d3d8.dll") == 0 ? &libraryToken : nullptr;
}

// Unlike the library name, the function name must match in case, as Windows export names do. Any
// other handle or name gives null.
void* d3d8_getProcAddress(void* module, const char* name) {
    if (module != &libraryToken || !name || std::strcmp(name, "Direct3DCreate8") != 0) return nullptr;
    // The void* loses the signature, so the caller must cast it back to a function taking a UINT
    // and returning IDirect3D8*; nothing checks that the two agree.
    return reinterpret_cast<void*>(&createSystemFirst);
}
