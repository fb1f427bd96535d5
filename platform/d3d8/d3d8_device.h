// Inside the software device: its state, shared by the files that implement its calls.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8_raster.h"

#include <vector>

namespace d3d8 {

#define MAX_LIGHTS 8

// The D3D8_FAULT_* bits a test switched on (d3d8_setFaults).
extern int faults;

struct devicet {
    windowt* window;
    D3DPRESENT_PARAMETERS parameters;
    IDirect3DSurface8* backBuffer;
    std::vector<uint32_t> depth; // 24-bit values; empty without a depth buffer
    DWORD renderStates[D3DRS_MAX];
    DWORD stageStates[D3DTSS_MAX];
    IDirect3DTexture8* texture;
    D3DMATRIX world, view, projection;
    D3DMATERIAL8 material;
    D3DLIGHT8 lights[MAX_LIGHTS];
    bool lightEnabled[MAX_LIGHTS];
    D3DVIEWPORT8 viewport;
    IDirect3DVertexBuffer8* stream;
    UINT stride;
    DWORD fvf;
    bool inScene;
    batcht batch;
    int currentState; // index of the snapshot of the current state in the batch, -1 when stale
};

// Draws what is batched; the back and depth buffers are up to date afterwards.
void device_flush(devicet* device);
// The device's render and stage states as set on creation.
void device_setDefaults(devicet* device);
// Transforms, lights, clips and sets up count triangles of the stream from vertex first.
void device_draw(devicet* device, UINT first, UINT count);

void matrix_multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out); // out = a · b
D3DMATRIX matrix_identity();

} // namespace d3d8
