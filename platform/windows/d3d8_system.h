// The system's Direct3D 8 (d3d8.dll) as plain functions, for the adapter objects of
// d3d8_library.cpp: that file speaks our device's types (platform/d3d8/d3d8.h), this one is
// implemented against the system's own header, and the two never meet in one file. Objects are the
// system's interface pointers as void*; enumerations and flags pass as their numbers, which are
// Direct3D 8's in both; matrices, materials, lights, viewports, rectangles and locked rectangles
// pass by address, their layouts being the same in both.
//
// Threading: as the system's device, created without multithreading support: one thread.
#pragma once

#include <cstdint>

namespace d3d8sys {

using result = int32_t;

// The Direct3D object of the system's library; null with the reason in *why when d3d8.dll, its
// entry point or the object is missing. The library stays loaded for the process.
void* create(const char** why);
// A device on the window handle (HWND); a full-screen one with the back buffer size given. The
// device type and behaviour flags are Direct3D 8's.
result createDevice(void* direct3d, uint32_t type, void* hwnd, uint32_t behaviour, int windowed,
                    uint32_t width, uint32_t height, uint32_t backFormat, int autoDepth, uint32_t depthFormat,
                    void** device);
// Any object: the system's reference count after the release.
uint32_t release(void* object);

result createTexture(void* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     uint32_t format, uint32_t pool, void** texture);
result createVertexBuffer(void* device, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                          void** buffer);
result createImageSurface(void* device, uint32_t width, uint32_t height, uint32_t format, void** surface);
result getBackBuffer(void* device, uint32_t index, void** surface);
result copyRects(void* device, void* source, const void* rects, uint32_t count, void* destination,
                 const void* points);
result setRenderState(void* device, uint32_t state, uint32_t value);
result getRenderState(void* device, uint32_t state, uint32_t* value);
result setTextureStageState(void* device, uint32_t stage, uint32_t type, uint32_t value);
result getTextureStageState(void* device, uint32_t stage, uint32_t type, uint32_t* value);
result setTexture(void* device, uint32_t stage, void* texture);
result setTransform(void* device, uint32_t state, const void* matrix);
result getTransform(void* device, uint32_t state, void* matrix);
result multiplyTransform(void* device, uint32_t state, const void* matrix);
result setMaterial(void* device, const void* material);
result setLight(void* device, uint32_t index, const void* light);
result lightEnable(void* device, uint32_t index, int enable);
result getLightEnable(void* device, uint32_t index, int* enable);
result setViewport(void* device, const void* viewport);
result getViewport(void* device, void* viewport);
result setStreamSource(void* device, uint32_t stream, void* buffer, uint32_t stride);
result setVertexShader(void* device, uint32_t fvf);
result drawPrimitive(void* device, uint32_t type, uint32_t startVertex, uint32_t count);
result clear(void* device, uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z,
             uint32_t stencil);
result beginScene(void* device);
result endScene(void* device);
result present(void* device);

result lockBuffer(void* buffer, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
result unlockBuffer(void* buffer);

// A surface's or texture level's format, pool and size.
struct surfacedesct {
    uint32_t format, pool, width, height;
};
result lockSurface(void* surface, void* locked, const void* rect, uint32_t flags);
result unlockSurface(void* surface);
result surfaceDesc(void* surface, surfacedesct* desc);

uint32_t levelCount(void* texture);
result levelDesc(void* texture, uint32_t level, surfacedesct* desc);
result lockLevel(void* texture, uint32_t level, void* locked, const void* rect, uint32_t flags);
result unlockLevel(void* texture, uint32_t level);

} // namespace d3d8sys
