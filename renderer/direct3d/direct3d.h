// Inside the Direct3D 8 backend: its state and the operations of each file, named after their
// slots. The device is our software device (platform/d3d8/d3d8.h), loaded the way a run-time library
// is; meshes are drawn from the shared vertex buffers of the mesh streams (stream/meshstream.h).
#pragma once

#include "platform/d3d8/d3d8.h"
#include "renderer/renderer.h"

namespace direct3d {

// The size the presentation is designed for; 2D coordinates are given in it.
#define VIRTUAL_WIDTH 640.0f
#define VIRTUAL_HEIGHT 480.0f

// Vertex of the quad and image buffers: position x, y, z and one texture coordinate pair.
#define D3DFVF_VERTEX_TEX (D3DFVF_XYZ | D3DFVF_TEX1)
#define VERTEX_TEX_SIZE 20

struct statet {
    void* HLIB;
    IDirect3D8* D3D;
    IDirect3DDevice8* D3D_Device;
    D3DPRESENT_PARAMETERS d3dpp;
    int clientWidth, clientHeight;                    // measured once at Init
    D3DVIEWPORT8 fullViewport;                        // read from the device at Init
    D3DVIEWPORT8 viewport;                            // working copy for setViewport
    D3DMATRIX savedWorld, savedView, savedProjection; // d3d_PushTransform, one level
    IDirect3DVertexBuffer8* imageVB;                  // the unit square, two triangles
    IDirect3DVertexBuffer8* quadVB;                   // refilled by every renderQuad
    D3DMATERIAL8 material;
    D3DLIGHT8 dxlight;
    IDirect3DSurface8* systemSurface; // GetBuffer's read-back copy, made on first use
    // Maps the projection of a setViewport rectangle that reaches past the client area onto the
    // part of it the device can take: projection := perspective · viewportFix. Identity otherwise.
    D3DMATRIX viewportFix;
};

extern statet d3d;

// The backend's own matrix helpers (row vectors, element 4·r + c).
void mLoadIdentity(D3DMATRIX* m);
void mMulMatrix4x4(const D3DMATRIX* a, const D3DMATRIX* b, D3DMATRIX* out); // out = a · b
void Normalise(pointt* v);                                                  // a zero vector stays zero
// a = fovy · 0.5 · 0.017452927333333333, k = cos a / sin a: m0 = k / aspect, m5 = k,
// m10 = far / (near − far), m11 = −1, m14 = near · far / (near − far), m15 = 0.
void mPerspective(float fovy, float aspect, float zNear, float zFar, D3DMATRIX* out);
// m0 = 2n / (r − l), m5 = 2n / (t − b), m8 = (r + l) / (r − l), m9 = (t + b) / (t − b),
// m10 = m14 = −(f + n) / (f − n), m11 = −1, m15 = 0.
void mFrustum(float left, float right, float bottom, float top, float zNear, float zFar, D3DMATRIX* out);

// Creates and fills the image vertex buffer; creates the quad vertex buffer.
void z3d_ImageInit();
void z3d_initQuad();

void d3d_PushTransform();
void d3d_PopTransform();

void* z3d_Init(windowt* window, int width, int height, int bitsPerPixel, int fullScreen);
void z3d_Close();
void z3d_Resize(int width, int height);
void z3d_RenderObject(const nodet* node, scenet* scene);
void z3d_addObject(nodet* node);
void z3d_AddTexture(imaget* image, int mip);
void z3d_DeleteTexture(imaget* image);
void z3d_SetCamera(const camerat* camera);
void z3d_GetBuffer(int x, int y, int width, int height, void* destination);
void z3d_ShowBuffer();
void z3d_ClearBuffer();
void z3d_RenderImage(float x, float y, float width, float height, float alpha, const imaget* image);
void z3d_SetLight(const lightt* light, int index);
void z3d_renderQuad(const quadt* quad);
void z3d_setViewport(float x, float y, float width, float height);
void z3d_resetViewport();
const char* z3d_QueryRenderer();

} // namespace direct3d
