// 3D: camera, lights and mesh nodes, each node one draw call on its slice of the mesh streams.
#include "renderer/direct3d/direct3d.h"

#include "core/error.h"
#include "renderer/direct3d/stream/meshstream.h"

#include <algorithm>
#include <cmath>

namespace direct3d {

// Vertical field of view in degrees per radian of camerat.fov.
#define FOV_DEGREES_PER_UNIT 43.60936687437331

// view = T(−position) · B · R: B turns the backwards viewing direction d into z (z up stays up on
// screen), R rolls by −roll about the viewing axis.
void z3d_SetCamera(const camerat* camera) {
    // With the camera at (0, −10, 0) looking at the origin, d is (0, −1, 0); B then gets right (1,
    // 0, 0) and up (0, 0, 1), and the target lands at view z = −10. Whatever lies ahead of the
    // camera has negative z.
    pointt d{camera->position.x - camera->target.x, camera->position.y - camera->target.y,
             camera->position.z - camera->target.z};
    Normalise(&d);
    // h is the length of d's horizontal part. Rounding can leave d.z · d.z slightly above 1, and
    // max keeps that from reaching sqrt as a negative number and spreading NaN through the view.
    float h = std::sqrt(std::max(0.0f, 1.0f - d.z * d.z));
    D3DMATRIX B, R, T, view;
    mLoadIdentity(&B);
    // h divides the entries below, so a vertical view, where it is 0, skips them and B stays the
    // identity.
    if (h != 0) {
        // Points are row vectors, so the axes stand in B's columns: entries 0, 4, 8 are right, 1,
        // 5, 9 are up and 2, 6, 10 are d.
        B.m[0] = -d.y / h, B.m[4] = d.x / h, B.m[8] = 0;
        B.m[1] = -d.x * d.z / h, B.m[5] = -d.y * d.z / h, B.m[9] = h;
        B.m[2] = d.x, B.m[6] = d.y, B.m[10] = d.z;
    }
    mLoadIdentity(&R);
    float roll = -camera->roll;
    R.m[0] = std::cos(roll), R.m[1] = std::sin(roll), R.m[4] = -std::sin(roll), R.m[5] = std::cos(roll);
    mLoadIdentity(&T);
    T.m[12] = -camera->position.x, T.m[13] = -camera->position.y, T.m[14] = -camera->position.z;
    mMulMatrix4x4(&T, &B, &view);
    mMulMatrix4x4(&view, &R, &view);
    d3d.D3D_Device->SetTransform(D3DTS_VIEW, &view);
    D3DMATRIX projection;
    // The aspect ratio follows the client area, whose height must not be 0. A fov of 1 gives about
    // 43.6 degrees.
    mPerspective(float(camera->fov * FOV_DEGREES_PER_UNIT), float(d3d.clientWidth) / float(d3d.clientHeight),
                 0.1f, 10000.0f, &projection);
    // Multiplied on the right, viewportFix acts on clip coordinates, after the projection.
    mMulMatrix4x4(&projection, &d3d.viewportFix, &projection);
    d3d.D3D_Device->SetTransform(D3DTS_PROJECTION, &projection);
}

// A point light of fixed intensities at world (x, −z, −y); index −1 switches every light and
// lighting off.
void z3d_SetLight(const lightt* light, int index) {
    IDirect3DDevice8* device = d3d.D3D_Device;
    // light is not read on this path, so it may be null when index is −1.
    if (index == -1) {
        for (DWORD i = 0; i < 8; i++)
            if (HRESULT hr = device->LightEnable(i, 0); FAILED(hr))
                error_fail("Error 0x%x in D3D_Device->lpVtbl->LightEnable(D3D_Device,i,FALSE) (file "
                           "z3d_lights(%d))\n",
                           hr, __LINE__);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        return;
    }
    device->SetRenderState(D3DRS_LIGHTING, 1);
    D3DLIGHT8& l = d3d.dxlight;
    // Zeroing first clears Attenuation1 and Attenuation2, so with Attenuation0 = 1 the factor is 1
    // / (1 + 0 + 0) = 1: full strength at every distance up to Range, nothing beyond.
    l = D3DLIGHT8{};
    l.Type = D3DLIGHT_POINT;
    l.Diffuse = {0.3f, 0.3f, 0.3f, 0.0f};
    l.Ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    // A light at (10, 20, 30) goes to (10, −30, −20). Direct3D takes it in world space, so the
    // view set at the time doesn't matter.
    l.Position = {light->position.x, -light->position.z, -light->position.y};
    l.Range = 15000.0f;
    l.Attenuation0 = 1.0f;
    DWORD n = DWORD(index);
    if (HRESULT hr = device->LightEnable(n, 1); FAILED(hr))
        error_fail("Error 0x%x in D3D_Device->lpVtbl->LightEnable(D3D_Device,n,TRUE) (file z3d_lights(%d))\n",
                   hr, __LINE__);
    if (HRESULT hr = device->SetLight(n, &l); FAILED(hr))
        error_fail(
            "Error 0x%x in D3D_Device->lpVtbl->SetLight(D3D_Device,n,&dxlight) (file z3d_lights(%d))\n", hr,
            __LINE__);
}

// Has to run before the node's first draw: z3d_RenderObject skips a node whose handle is null.
void z3d_addObject(nodet* node) {
    node->handle = ms_addObject(node);
}

// Material colours are made opaque in the scene itself; translucency comes from texture alpha.
// A null material draws white and untextured.
static void applyMaterial(materialt* m) {
    IDirect3DDevice8* device = d3d.D3D_Device;
    D3DMATERIAL8& material = d3d.material;
    if (m) {
        // Only the first texture is used. A material without any unbinds stage 0, or the previous
        // node's texture would show on this one.
        device->SetTexture(
            0, m->numTextures > 0 ? reinterpret_cast<IDirect3DTexture8*>(m->textures[0]->handle) : nullptr);
        m->ambient[3] = m->diffuse[3] = m->color3[3] = 1.0f;
        material.Diffuse = {m->diffuse[0], m->diffuse[1], m->diffuse[2], 1.0f};
        material.Ambient = {m->ambient[0], m->ambient[1], m->ambient[2], 1.0f};
    } else {
        device->SetTexture(0, nullptr);
        material.Diffuse = material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    }
    // Just Diffuse and Ambient are written above; the other fields of the shared d3d.material go
    // to the device as they stand.
    device->SetMaterial(&material);
}

void z3d_RenderObject(const nodet* node, scenet* scene) {
    const objectt* o = static_cast<const objectt*>(node->object);
    if (!o || !node->handle) return; // no mesh, no stream object: nothing to draw
    unsigned f = node->flags & NODE_FLAGS_MASK;
    IDirect3DDevice8* device = d3d.D3D_Device;

    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
    // Set for each node because blended nodes and 2D drawing turn culling off and leave it off.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    DWORD lighting = 0;
    if (f & NODE_BLEND) {
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // White with alpha 255 makes the modulate below a multiplication by 1, so the alpha passes
        // through unchanged.
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xffffffffu);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        // Saved so that drawing this node unlit doesn't undo what z3d_SetLight chose.
        device->GetRenderState(D3DRS_LIGHTING, &lighting);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
        // Alpha 0 is never greater than the reference value, so fully transparent pixels write
        // neither colour nor depth.
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    } else {
        // end2D leaves blending on after a translucent quad or image, so an opaque node has to
        // switch it off itself.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    }
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // Only depth writing stops; the depth test stays as it was, so the node can be hidden but
    // hides nothing drawn later.
    if (f & NODE_NOZWRITE) device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
    device->SetRenderState(D3DRS_FILLMODE, (f & NODE_WIRE) ? D3DFILL_WIREFRAME : D3DFILL_SOLID);

    d3d_PushTransform();
    D3DMATRIX world;
    std::copy_n(node->world, 16, world.m);
    // This multiplies onto the current world matrix, so without the push and pop each node would
    // inherit the matrices of those before it.
    device->MultiplyTransform(D3DTS_WORLD, &world);

    // Fixed-texture objects keep the texture and material of the previous draw.
    if (!(f & NODE_FIXEDTEX)) applyMaterial(scene->materials[o->material]);

    ms_renderObject(static_cast<msObjt*>(node->handle));
    d3d_PopTransform();

    if (f & NODE_BLEND) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetRenderState(D3DRS_LIGHTING, lighting);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    }
    if (f & NODE_NOZWRITE) device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
    if (f & NODE_WIRE) device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    if (f & NODE_FLAT) device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

} // namespace direct3d
