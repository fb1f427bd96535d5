// The Direct3D object and device creation, and the resources: vertex buffers,
// textures and surfaces.
#include "platform/d3d8/d3d8_device.h"

#include "platform/window/window.h"

#include <algorithm>
#include <cstring>
#include <thread>

using namespace d3d8;

// A bit mask with static storage, so it starts at zero and no fault is active. Library loading,
// entry lookup, object creation and device creation each test their own bit at the moment they are
// called.
int d3d8::faults;

// Replaces the whole mask instead of adding to it, so zero clears every fault. Objects that
// already exist are unaffected by the creation faults.
void d3d8_setFaults(int value) {
    faults = value;
}

IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || (faults & D3D8_FAULT_NO_OBJECT)) return nullptr;
    return new IDirect3D8;
}

// The count is kept in a local because the object, and the count with it, is gone after the
// delete.
UINT IUnknown8::Release() {
    UINT left = --references;
    if (left == 0) delete this;
    return left;
}

// --- Vertex buffers ---

HRESULT IDirect3DVertexBuffer8::Lock(UINT offset, UINT size, BYTE** data, DWORD) {
    // The offset is checked before any subtraction: the values are unsigned, so length - offset
    // would wrap if offset were larger. A second Lock before Unlock fails.
    if (!data || locked || offset > length) return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer: with length 100 and offset 40 it becomes 60. Comparing
    // size with the remainder, not offset + size with length, avoids overflow in the sum.
    if (size == 0) size = length - offset;
    if (size > length - offset) return D3DERR_INVALIDCALL;
    locked = true;
    *data = bytes + offset;
    return D3D_OK;
}

HRESULT IDirect3DVertexBuffer8::Unlock() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    return D3D_OK;
}

IDirect3DVertexBuffer8::~IDirect3DVertexBuffer8() {
    delete[] bytes;
}

// --- Surfaces and textures ---

HRESULT IDirect3DSurface8::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) {
    if (!locked) return D3DERR_INVALIDCALL;
    // Batched triangles may still have to draw into these pixels or sample them, so they are
    // finished before the caller gets a pointer.
    if (device) device_flush(device->state);
    long left = rect ? rect->left : 0, top = rect ? rect->top : 0;
    if (rect && (rect->left < 0 || rect->top < 0 || rect->right > long(width) ||
                 rect->bottom > long(height) || rect->left >= rect->right || rect->top >= rect->bottom))
        return D3DERR_INVALIDCALL;
    locked->Pitch = pitch;
    // Pitch is in bytes, hence the byte pointer. With a pitch of 32, left 2 and top 3 give an
    // offset of 3 * 32 + 2 * 4 = 104.
    locked->pBits = reinterpret_cast<BYTE*>(pixels) + size_t(top) * pitch + size_t(left) * 4;
    return D3D_OK;
}

HRESULT IDirect3DSurface8::UnlockRect() {
    // LockRect hands out the surface's own memory, so there is nothing to copy back.
    return D3D_OK;
}

HRESULT IDirect3DSurface8::GetDesc(D3DSURFACE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    *desc = D3DSURFACE_DESC{format, pool, width, height};
    return D3D_OK;
}

IDirect3DSurface8::~IDirect3DSurface8() {
    if (ownsPixels) delete[] pixels;
}

// Rows are at least 16 bytes apart and start on 16-byte boundaries, so narrow levels have a pitch
// larger than their width.
static IDirect3DSurface8* makeSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool) {
    auto* surface = new IDirect3DSurface8;
    surface->width = width;
    surface->height = height;
    surface->format = format;
    surface->pool = pool;
    // Rounds the row up to a multiple of 16 bytes: width 5 needs 20 bytes and gets 32, which is 8
    // pixels. Code walking the rows must step by pitch, not by width.
    surface->pitch = int((width * 4 + 15) / 16 * 16);
    surface->pixels = new uint32_t[size_t(surface->pitch / 4) * height]();
    surface->ownsPixels = true;
    return surface;
}

HRESULT IDirect3DTexture8::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT IDirect3DTexture8::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT IDirect3DTexture8::UnlockRect(UINT level) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// Drawing already batched may still sample the texture: it is finished first.
IDirect3DTexture8::~IDirect3DTexture8() {
    // The reference taken in CreateTexture keeps the device alive up to here. It is given back
    // last, because releasing it may delete the device whose state is used first.
    if (device) {
        device_flush(device->state);
        if (device->state->texture == this) device->state->texture = nullptr;
        device->state->currentState = -1;
    }
    for (UINT i = 0; i < levelCount; i++) delete levels[i];
    if (device) device->Release();
}

HRESULT IDirect3DDevice8::CreateTexture(UINT width, UINT height, UINT levelsWanted, DWORD, D3DFORMAT format,
                                        D3DPOOL, IDirect3DTexture8** texture) {
    if (!texture || width == 0 || height == 0 || width > 4096 || height > 4096) return D3DERR_INVALIDCALL;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
    // A full chain ends with the level whose larger side is 1.
    UINT chain = 1;
    // For 8x2 the sizes run 8x2, 4x1, 2x1, 1x1, so chain is 4. The 4096 limit gives at most 13
    // levels, which fits the 16 entries in drawstatet.
    for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        chain++;
    UINT count = levelsWanted == 0 ? chain : std::min(levelsWanted, chain);
    auto* t = new IDirect3DTexture8;
    t->levelCount = count;
    for (UINT i = 0; i < count; i++) {
        t->levels[i] =
            makeSurface(std::max(1u, width >> i), std::max(1u, height >> i), format, D3DPOOL_MANAGED);
        // The levels point to the device so that locking one flushes the batch, but only the
        // texture holds a reference to it.
        t->levels[i]->device = this;
    }
    t->device = this;
    AddRef();
    *texture = t;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL,
                                             IDirect3DVertexBuffer8** buffer) {
    if (!buffer || length == 0) return D3DERR_INVALIDCALL;
    auto* b = new IDirect3DVertexBuffer8;
    b->length = length;
    b->usage = usage;
    b->fvf = fvf;
    b->bytes = new BYTE[length]();
    *buffer = b;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CreateImageSurface(UINT width, UINT height, D3DFORMAT format,
                                             IDirect3DSurface8** surface) {
    if (!surface || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    *surface = makeSurface(width, height, format, D3DPOOL_SYSTEMMEM);
    return D3D_OK;
}

HRESULT IDirect3DDevice8::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
    if (!surface || index != 0) return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and must release it.
    state->backBuffer->AddRef();
    *surface = state->backBuffer;
    return D3D_OK;
}

HRESULT IDirect3DDevice8::CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count,
                                    IDirect3DSurface8* destination, const POINT* points) {
    if (!source || !destination || source->format != destination->format) return D3DERR_INVALIDCALL;
    // Either surface may be involved in drawing still waiting in the batch.
    device_flush(state);
    RECT whole{0, 0, long(source->width), long(source->height)};
    // Without rectangles the whole source is copied and the count passed in is ignored.
    if (!rects) rects = &whole, count = 1;
    for (UINT i = 0; i < count; i++) {
        const RECT& r = rects[i];
        long x = points ? points[i].x : r.left, y = points ? points[i].y : r.top;
        // Each rectangle is checked just before its copy, so those ahead of a rejected one have
        // already been written.
        if (r.left < 0 || r.top < 0 || r.right > long(source->width) || r.bottom > long(source->height) ||
            x < 0 || y < 0 || x + (r.right - r.left) > long(destination->width) ||
            y + (r.bottom - r.top) > long(destination->height))
            return D3DERR_INVALIDCALL;
        // Copied row by row because the two pitches can differ.
        for (long row = r.top; row < r.bottom; row++)
            std::memcpy(reinterpret_cast<BYTE*>(destination->pixels) +
                            size_t(y + row - r.top) * destination->pitch + size_t(x) * 4,
                        reinterpret_cast<BYTE*>(source->pixels) + size_t(row) * source->pitch +
                            size_t(r.left) * 4,
                        size_t(r.right - r.left) * 4);
    }
    return D3D_OK;
}

// --- Device creation ---

HRESULT IDirect3D8::CreateDevice(UINT adapter, D3DDEVTYPE type, windowt* window, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) {
    if (!device || !parameters || !window || adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
    if (faults & D3D8_FAULT_NO_DEVICE) return D3DERR_NOTAVAILABLE;
    // All vertex processing is done by the processor.
    if (type != D3DDEVTYPE_HAL || (behaviour & D3DCREATE_HARDWARE_VERTEXPROCESSING))
        return D3DERR_NOTAVAILABLE;
    if (parameters->BackBufferFormat != D3DFMT_X8R8G8B8 && parameters->BackBufferFormat != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    if (parameters->Windowed) {
        int width, height;
        window_getClientSize(window, &width, &height);
        // The chosen size is written back to the caller's structure. At least 1 is used, so an
        // empty client area still gives a valid back buffer.
        if (parameters->BackBufferWidth == 0) parameters->BackBufferWidth = UINT(std::max(1, width));
        if (parameters->BackBufferHeight == 0) parameters->BackBufferHeight = UINT(std::max(1, height));
    } else if (parameters->BackBufferWidth == 0 || parameters->BackBufferHeight == 0) {
        return D3DERR_INVALIDCALL;
    }
    if (parameters->BackBufferWidth > 8192 || parameters->BackBufferHeight > 8192) return D3DERR_INVALIDCALL;

    auto* d = new IDirect3DDevice8;
    d->state = new devicet{};
    devicet* s = d->state;
    s->window = window;
    s->parameters = *parameters;
    if (!s->parameters.hDeviceWindow) s->parameters.hDeviceWindow = window;
    UINT width = parameters->BackBufferWidth, height = parameters->BackBufferHeight;
    // The back buffer has no row padding: it is presented as it is.
    s->backBuffer = new IDirect3DSurface8;
    s->backBuffer->width = width;
    s->backBuffer->height = height;
    s->backBuffer->format = parameters->BackBufferFormat;
    s->backBuffer->pitch = int(width * 4);
    s->backBuffer->pixels = new uint32_t[size_t(width) * height]();
    s->backBuffer->ownsPixels = true;
    // A plain pointer without a reference: the device owns the back buffer, and counting both ways
    // would keep the two alive forever.
    s->backBuffer->device = d;
    // One entry per pixel, filled with the largest 24-bit depth.
    if (parameters->EnableAutoDepthStencil) s->depth.assign(size_t(width) * height, 0xffffffu);
    device_setDefaults(s);
    // hardware_concurrency may return 0 when the number is unknown, which becomes 1 and means
    // drawing on the calling thread alone. The pool is shared, so this sets the count for every
    // device in the process.
    raster_setThreads(int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u)));
    *device = d;
    return D3D_OK;
}

IDirect3DDevice8::~IDirect3DDevice8() {
    if (!state) return; // an adapter of another device (platform/windows/d3d8_library.cpp)
    device_flush(state);
    // A caller of GetBackBuffer may hold the surface longer than the device lives. With the
    // pointer cleared, a later LockRect skips the flush instead of reaching into the deleted
    // state.
    state->backBuffer->device = nullptr;
    state->backBuffer->Release();
    delete state;
}
