// Mesh streams: every mesh node's triangles expanded to one vertex per corner and copied once, at
// scene start, into vertex buffers shared between meshes; drawing a node is one draw call on its
// slice. Buffers are filled front to back (first fit) and never compacted or released.
//
// Threading: main thread only. Every device failure and the pool limit are fatal.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "renderer/renderer.h"

#include <cstdint>

// Vertices per pool buffer, and the number of buffers.
#define VB_POINTS 16384
#define MAX_VB 40

// Position, normal, texture set 0, texture set 1 (never written).
#define D3DFVF_VERTEX_W_2TEXTURE (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2)
struct VERTEX_W_2TEXTUREt {
    float x, y, z;
    float nx, ny, nz;
    float u0, v0;
    float u1, v1;
};

// flags bits.
#define MS_EXPANDED 0x1    // one vertex per triangle corner (always)
#define MS_FACENORMALS 0x2 // normals from fnormals (the node is NODE_FLAT)

// One mesh node's slice of the pool; kept in nodet.handle.
struct msObjt {
    uint32_t flags;
    int32_t VBnum;      // pool entry
    int32_t IBnum;      // unused: drawing is never indexed
    int32_t indexStart; // unused
    int32_t vertStart;  // first vertex of the slice
    int32_t numFaces;   // unused
    int32_t numVerts;   // 3 × triangles
};

struct msVBt {
    IDirect3DVertexBuffer8* VB;
    int32_t numVerts; // vertices already used, from the front
};

// The pool, for inspection: entries 0 … numVB − 1 are in use.
extern msVBt msVB[MAX_VB];
extern int numVB;

// The stream object of a mesh node (from the memory pool), or null when the node has no mesh.
// Needs the Direct3D backend's device.
msObjt* ms_addObject(nodet* node);
// Draws the slice with the current transforms, material, texture and states.
void ms_renderObject(msObjt* obj);
