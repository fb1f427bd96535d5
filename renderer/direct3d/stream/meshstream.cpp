/*
 * Copies the triangles of mesh nodes into a pool of shared vertex buffers and draws them from
 * there. ms_addObject allocates the node's record and chooses its normals, ms_addVerts finds room
 * and notes the slice, and ms_fillVB writes the corners. The record's buffer number, start and
 * vertex count are then all that ms_renderObject needs. The pool is global and the device comes
 * from the backend's state, so the device must exist before the first mesh is added.
 */
#include "renderer/direct3d/stream/meshstream.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "renderer/direct3d/direct3d.h"

#include <cstring>

// Zero at program start, which ms_addVB relies on: it sets only the buffer pointer and leaves the
// used count at 0.
msVBt msVB[MAX_VB];
int numVB;

static void ms_addVB() {
    if (numVB == MAX_VB) error_fatal("VertexBuffer overrun!\n");
    // A vertex is ten floats, 40 bytes, so each buffer takes 16384 × 40 = 655360 bytes.
    HRESULT hr = direct3d::d3d.D3D_Device->CreateVertexBuffer(VB_POINTS * sizeof(VERTEX_W_2TEXTUREt),
                                                              D3DUSAGE_WRITEONLY, D3DFVF_VERTEX_W_2TEXTURE,
                                                              D3DPOOL_DEFAULT, &msVB[numVB].VB);
    if (FAILED(hr))
        error_fatal("Error 0x%x in D3D_Device->lpVtbl->CreateVertexBuffer( D3D_Device, "
                    "VB_POINTS*sizeof(VERTEX_W_2TEXTUREt), D3DUSAGE_WRITEONLY,D3DFVF_VERTEX_W_2TEXTURE, "
                    "D3DPOOL_DEFAULT,&msVB[numVB].VB) (file stream\\meshstream(%d))\n",
                    hr, __LINE__);
    // Counted only once the buffer exists, so entries below numVB can be locked and drawn.
    numVB += 1;
}

// Corner k of triangle t is vertex 3t + k of the slice: its position, the triangle's or the
// vertex's normal, texture set 0 where the mesh has coordinates. Unwritten fields stay 0.
static void ms_fillVB(msVBt* cVB, const objectt* o, uint32_t flags) {
    int numVerts = 3 * o->numFaces;
    BYTE* bytes;
    // Lock takes bytes: with 300 vertices already used, the slice begins at byte 12000.
    HRESULT hr = cVB->VB->Lock(UINT(cVB->numVerts) * sizeof(VERTEX_W_2TEXTUREt),
                               UINT(numVerts) * sizeof(VERTEX_W_2TEXTUREt), &bytes, D3DLOCK_NOSYSLOCK);
    if (FAILED(hr))
        error_fatal("Error 0x%x in cVB->VB->lpVtbl->Lock(cVB->VB,cVB->numVerts*sizeof(VERTEX_W_2TEXTUREt),"
                    "numVerts*sizeof(VERTEX_W_2TEXTUREt), (BYTE **)&pVerts,D3DLOCK_NOSYSLOCK) (file "
                    "stream\\meshstream(%d))\n",
                    hr, __LINE__);
    auto* pVerts = reinterpret_cast<VERTEX_W_2TEXTUREt*>(bytes);
    for (int t = 0; t < o->numFaces; t++)
        for (int k = 0; k < 3; k++) {
            VERTEX_W_2TEXTUREt& out = pVerts[3 * t + k];
            int v = o->faces[3 * t + k];
            out.x = o->verts[v].x, out.y = o->verts[v].y, out.z = o->verts[v].z;
            const pointt* n = nullptr;
            // A flat node without face normals falls back to vertex normals; with neither, the
            // normal is not written.
            if ((flags & MS_FACENORMALS) && o->fnormals)
                n = &o->fnormals[t];
            else if (o->vnormals)
                n = &o->vnormals[v];
            if (n) out.nx = n->x, out.ny = n->y, out.nz = n->z;
            if (o->tverts) {
                // Texture coordinates may have their own index list; without one they share the
                // position's index. Index 5 reads tverts[10] and tverts[11].
                int i = o->tfaces ? o->tfaces[3 * t + k] : v;
                out.u0 = o->tverts[2 * i], out.v0 = o->tverts[2 * i + 1];
            }
        }
    hr = cVB->VB->Unlock();
    if (FAILED(hr))
        error_fatal("Error 0x%x in cVB->VB->lpVtbl->Unlock(cVB->VB) (file stream\\meshstream(%d))\n", hr,
                    __LINE__);
    // Advanced last, because the old value is the offset locked above; the next mesh starts here.
    cVB->numVerts += numVerts;
}

// Does nothing, as corners are expanded and drawn without indices.
static void ms_addFaces(const objectt*, msObjt*) {}

// First fit: the first buffer with more than count vertices left, else a new one.
static void ms_addVerts(const objectt* o, msObjt* msObj) {
    // The search's comparison is strict: a buffer with exactly 300 vertices left is passed over
    // for a mesh needing 300.
    int count = 3 * o->numFaces;
    int i = 0;
    while (i < numVB && !(VB_POINTS - msVB[i].numVerts > count)) i++;
    if (i == numVB) ms_addVB();
    msObj->VBnum = i;
    // Must be read before ms_fillVB, which moves the used count past this slice.
    msObj->vertStart = msVB[i].numVerts;
    msObj->numVerts = count;
    ms_fillVB(&msVB[i], o, msObj->flags);
}

// The geometry is copied here, so later changes to the object's vertices do not reach the drawn
// slice.
msObjt* ms_addObject(nodet* node) {
    const objectt* o = static_cast<const objectt*>(node->object);
    if (!o) return nullptr;
    msObjt* msObj = static_cast<msObjt*>(interfaces.mem->malloc(sizeof(msObjt)));
    if (!msObj)
        error_fatal("(int)(msObj = (msObjt *)interfaces.mem->malloc(sizeof(msObjt))) (file "
                    "stream\\meshstream(%d)) returned 0x%x\n",
                    __LINE__, 0);
    // Set before ms_addVerts, which hands the flags to the fill to choose the normals.
    msObj->flags = (node->flags & NODE_FLAT) ? MS_EXPANDED | MS_FACENORMALS : MS_EXPANDED;
    ms_addFaces(o, msObj);
    ms_addVerts(o, msObj);
    return msObj;
}

void ms_renderObject(msObjt* obj) {
    IDirect3DDevice8* device = direct3d::d3d.D3D_Device;
    HRESULT hr = device->SetStreamSource(0, msVB[obj->VBnum].VB, sizeof(VERTEX_W_2TEXTUREt));
    if (FAILED(hr))
        error_fatal("Error 0x%x in D3D_Device->lpVtbl->SetStreamSource(D3D_Device,0,msVB[obj->VBnum].VB,"
                    "sizeof(VERTEX_W_2TEXTUREt)) (file stream\\meshstream(%d))\n",
                    hr, __LINE__);
    hr = device->SetVertexShader(D3DFVF_VERTEX_W_2TEXTURE);
    if (FAILED(hr))
        error_fatal(
            "Error 0x%x in D3D_Device->lpVtbl->SetVertexShader(D3D_Device,D3DFVF_VERTEX_W_2TEXTURE) (file "
            "stream\\meshstream(%d))\n",
            hr, __LINE__);
    // A slice at vertex 300 with 36 vertices draws 12 triangles, vertices 300 … 335.
    hr = device->DrawPrimitive(D3DPT_TRIANGLELIST, UINT(obj->vertStart), UINT(obj->numVerts / 3));
    if (FAILED(hr))
        error_fatal(
            "Error 0x%x in D3D_Device->lpVtbl->DrawPrimitive(D3D_Device,D3DPT_TRIANGLELIST,obj->vertStart,"
            "obj->numVerts/3) (file stream\\meshstream(%d))\n",
            hr, __LINE__);
}
