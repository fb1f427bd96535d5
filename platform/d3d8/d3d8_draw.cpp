// Vertex processing of a draw call: transform, per-vertex lighting, clipping against the near
// and far planes and a guard band, the viewport transform, culling and triangle set-up.
#include "platform/d3d8/d3d8_device.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d8 {

// Clip-space vertex with its colour (0 … 1) and texture coordinates.
struct clipvertext {
    float x, y, z, w;
    float r, g, b, a;
    float u, v;
};

// Screen positions stay within ±GUARD_PIXELS, so edge functions of 4-bit sub-pixel coordinates
// fit comfortably in 64 bits.
#define GUARD_PIXELS 16384.0f

static void snapshotState(devicet* d) {
    if (d->currentState >= 0) return;
    const DWORD* rs = d->renderStates;
    const DWORD* ts = d->stageStates;
    drawstatet s{};
    s.zTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && !d->depth.empty();
    s.zWrite = rs[D3DRS_ZWRITEENABLE] != 0 && s.zTest;
    s.zFunc = rs[D3DRS_ZFUNC];
    s.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    s.alphaFunc = rs[D3DRS_ALPHAFUNC];
    s.alphaRef = rs[D3DRS_ALPHAREF];
    s.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    s.srcBlend = rs[D3DRS_SRCBLEND];
    s.dstBlend = rs[D3DRS_DESTBLEND];
    s.colorOp = ts[D3DTSS_COLOROP];
    s.colorArg1 = ts[D3DTSS_COLORARG1];
    s.colorArg2 = ts[D3DTSS_COLORARG2];
    s.alphaOp = ts[D3DTSS_ALPHAOP];
    s.alphaArg1 = ts[D3DTSS_ALPHAARG1];
    s.alphaArg2 = ts[D3DTSS_ALPHAARG2];
    // A disabled colour stage disables the alpha stage too.
    if (s.colorOp == D3DTOP_DISABLE) s.alphaOp = D3DTOP_DISABLE;
    s.textureFactor = rs[D3DRS_TEXTUREFACTOR];
    s.flatShade = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    s.wireframe = rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME;
    if (IDirect3DTexture8* t = d->texture) {
        s.textureLevels = int(t->levelCount);
        for (UINT i = 0; i < t->levelCount; i++) {
            const IDirect3DSurface8* l = t->levels[i];
            s.levels[i] = levelt{l->pixels, l->pitch / 4, int(l->width), int(l->height)};
        }
    }
    s.magFilter = ts[D3DTSS_MAGFILTER];
    s.minFilter = ts[D3DTSS_MINFILTER];
    s.mipFilter = ts[D3DTSS_MIPFILTER];
    s.addressU = ts[D3DTSS_ADDRESSU];
    s.addressV = ts[D3DTSS_ADDRESSV];
    const D3DVIEWPORT8& v = d->viewport;
    s.clipX0 = int(v.X);
    s.clipY0 = int(v.Y);
    s.clipX1 = int(v.X + v.Width);
    s.clipY1 = int(v.Y + v.Height);
    s.minZ = v.MinZ;
    s.maxZ = v.MaxZ;
    d->batch.states.push_back(s);
    d->currentState = int(d->batch.states.size() - 1);
}

// The upper-left 3 × 3 of the inverse transpose of m, for normals (row vectors: n' = n · N).
static void normalMatrix(const D3DMATRIX& m, float n[9]) {
    const float* a = m.m;
    float c00 = a[5] * a[10] - a[6] * a[9], c01 = a[6] * a[8] - a[4] * a[10], c02 = a[4] * a[9] - a[5] * a[8];
    float c10 = a[2] * a[9] - a[1] * a[10], c11 = a[0] * a[10] - a[2] * a[8], c12 = a[1] * a[8] - a[0] * a[9];
    float c20 = a[1] * a[6] - a[2] * a[5], c21 = a[2] * a[4] - a[0] * a[6], c22 = a[0] * a[5] - a[1] * a[4];
    float det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    float inv = det != 0 ? 1.0f / det : 0.0f;
    // Inverse transpose = cofactor matrix / det.
    const float c[9] = {c00, c01, c02, c10, c11, c12, c20, c21, c22};
    for (int i = 0; i < 9; i++) n[i] = c[i] * inv;
}

struct lightingt {
    bool on;
    float normal[9];
    D3DMATRIX worldView;
    int count;
    struct {
        D3DLIGHTTYPE type;
        float position[3], direction[3]; // eye space; direction points towards the light
        float range, a0, a1, a2;
        D3DCOLORVALUE diffuse, ambient;
    } lights[MAX_LIGHTS];
    float ambient[3]; // global ambient · material ambient + emissive
};

static void transformPoint(const D3DMATRIX& m, const float p[3], float w, float out[4]) {
    for (int c = 0; c < 4; c++)
        out[c] = p[0] * m.m[c] + p[1] * m.m[4 + c] + p[2] * m.m[8 + c] + w * m.m[12 + c];
}

static void prepareLighting(const devicet* d, lightingt* l) {
    l->on = d->renderStates[D3DRS_LIGHTING] != 0;
    if (!l->on) return;
    matrix_multiply(d->world, d->view, &l->worldView);
    normalMatrix(l->worldView, l->normal);
    const D3DMATERIAL8& m = d->material;
    D3DCOLOR g = d->renderStates[D3DRS_AMBIENT];
    float global[3] = {float(g >> 16 & 0xff) / 255.0f, float(g >> 8 & 0xff) / 255.0f,
                       float(g & 0xff) / 255.0f};
    l->ambient[0] = global[0] * m.Ambient.r + m.Emissive.r;
    l->ambient[1] = global[1] * m.Ambient.g + m.Emissive.g;
    l->ambient[2] = global[2] * m.Ambient.b + m.Emissive.b;
    l->count = 0;
    for (int i = 0; i < MAX_LIGHTS; i++) {
        if (!d->lightEnabled[i]) continue;
        const D3DLIGHT8& s = d->lights[i];
        auto& e = l->lights[l->count++];
        e.type = s.Type;
        float p[3] = {s.Position.x, s.Position.y, s.Position.z}, out[4];
        transformPoint(d->view, p, 1.0f, out);
        std::copy_n(out, 3, e.position);
        float dir[3] = {-s.Direction.x, -s.Direction.y, -s.Direction.z};
        transformPoint(d->view, dir, 0.0f, out);
        float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        for (int k = 0; k < 3; k++) e.direction[k] = length > 0 ? out[k] / length : 0.0f;
        e.range = s.Range;
        e.a0 = s.Attenuation0, e.a1 = s.Attenuation1, e.a2 = s.Attenuation2;
        e.diffuse = s.Diffuse;
        e.ambient = s.Ambient;
    }
}

// colour = emissive + ambient_material · (global ambient + Σ atten · ambient_light)
//        + diffuse_material · Σ atten · diffuse_light · max(0, N · L); alpha = diffuse_material alpha.
// Spot lights are lit like point lights (no cone).
static void light(const devicet* d, const lightingt& l, const float position[3], const float normal[3],
                  float colour[4]) {
    const D3DMATERIAL8& m = d->material;
    float p[4];
    transformPoint(l.worldView, position, 1.0f, p);
    float n[3];
    for (int c = 0; c < 3; c++)
        n[c] = normal[0] * l.normal[c] + normal[1] * l.normal[3 + c] + normal[2] * l.normal[6 + c];
    if (d->renderStates[D3DRS_NORMALIZENORMALS]) {
        float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length > 0)
            for (float& c : n) c /= length;
    }
    float ambient[3] = {0, 0, 0}, diffuse[3] = {0, 0, 0};
    for (int i = 0; i < l.count; i++) {
        const auto& e = l.lights[i];
        float toLight[3], attenuation = 1.0f;
        if (e.type == D3DLIGHT_DIRECTIONAL) {
            std::copy_n(e.direction, 3, toLight);
        } else {
            for (int c = 0; c < 3; c++) toLight[c] = e.position[c] - p[c];
            float distance =
                std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] + toLight[2] * toLight[2]);
            if (distance > e.range) continue;
            float denominator = e.a0 + e.a1 * distance + e.a2 * distance * distance;
            attenuation = denominator > 0 ? 1.0f / denominator : 1.0f;
            if (distance > 0)
                for (float& c : toLight) c /= distance;
        }
        float dot = std::max(0.0f, n[0] * toLight[0] + n[1] * toLight[1] + n[2] * toLight[2]);
        const float ld[3] = {e.diffuse.r, e.diffuse.g, e.diffuse.b},
                    la[3] = {e.ambient.r, e.ambient.g, e.ambient.b};
        for (int c = 0; c < 3; c++) {
            ambient[c] += attenuation * la[c];
            diffuse[c] += attenuation * ld[c] * dot;
        }
    }
    const float ma[3] = {m.Ambient.r, m.Ambient.g, m.Ambient.b},
                md[3] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b};
    for (int c = 0; c < 3; c++)
        colour[c] = std::clamp(l.ambient[c] + ma[c] * ambient[c] + md[c] * diffuse[c], 0.0f, 1.0f);
    colour[3] = std::clamp(m.Diffuse.a, 0.0f, 1.0f);
}

// Distance of v inside clip plane p (≥ 0 inside): near z ≥ 0, far z ≤ w, guard band on x and y.
static float planeDistance(const clipvertext& v, int p, float gx, float gy) {
    switch (p) {
    case 0:
        return v.z;
    case 1:
        return v.w - v.z;
    case 2:
        return v.x + gx * v.w;
    case 3:
        return gx * v.w - v.x;
    case 4:
        return v.y + gy * v.w;
    default:
        return gy * v.w - v.y;
    }
}

static clipvertext lerp(const clipvertext& a, const clipvertext& b, float t) {
    clipvertext r;
    const float* pa = &a.x;
    const float* pb = &b.x;
    float* pr = &r.x;
    for (size_t i = 0; i < sizeof(clipvertext) / sizeof(float); i++) pr[i] = pa[i] + (pb[i] - pa[i]) * t;
    return r;
}

// Sutherland–Hodgman against the planes the polygon crosses; returns the vertex count. edge[i]
// says whether edge i → i + 1 lies on the original triangle (drawn in wireframe).
static int clipPolygon(clipvertext* poly, bool* edge, int n, float gx, float gy) {
    clipvertext out[16];
    bool outEdge[16];
    for (int p = 0; p < 6 && n > 0; p++) {
        int m = 0;
        for (int i = 0; i < n; i++) {
            const clipvertext& a = poly[i];
            const clipvertext& b = poly[(i + 1) % n];
            float da = planeDistance(a, p, gx, gy), db = planeDistance(b, p, gx, gy);
            if (da >= 0) {
                out[m] = a;
                outEdge[m++] = edge[i];
            }
            if ((da >= 0) != (db >= 0) && m < 15) {
                out[m] = lerp(a, b, da / (da - db));
                // Leaving: the new edge runs along the clip plane; entering: it continues edge i.
                outEdge[m++] = da >= 0 ? false : edge[i];
            }
        }
        n = m;
        std::copy_n(out, n, poly);
        std::copy_n(outEdge, n, edge);
    }
    return n;
}

struct screenvertext {
    int64_t x, y; // sub-pixel
    float fx, fy; // the same in pixels
    float attrs[ATTRS];
    float w; // 1/w
};

static void toScreen(const devicet* d, const clipvertext& c, screenvertext* s) {
    const D3DVIEWPORT8& v = d->viewport;
    float invW = 1.0f / c.w;
    float x = float(v.X) + (1.0f + c.x * invW) * float(v.Width) * 0.5f;
    float y = float(v.Y) + (1.0f - c.y * invW) * float(v.Height) * 0.5f;
    s->x = std::llround(double(x) * SUBPIXEL_ONE);
    s->y = std::llround(double(y) * SUBPIXEL_ONE);
    s->fx = float(s->x) / SUBPIXEL_ONE;
    s->fy = float(s->y) / SUBPIXEL_ONE;
    s->w = invW;
    s->attrs[ATTR_Z] = v.MinZ + c.z * invW * (v.MaxZ - v.MinZ);
    s->attrs[ATTR_W] = invW;
    s->attrs[ATTR_U] = c.u;
    s->attrs[ATTR_V] = c.v;
    s->attrs[ATTR_R] = c.r;
    s->attrs[ATTR_R + 1] = c.g;
    s->attrs[ATTR_R + 2] = c.b;
    s->attrs[ATTR_A] = c.a;
}

// Mip level and filter choice from the texel area the triangle covers per pixel.
static void chooseLevel(const drawstatet& s, const screenvertext* v, float pixelArea2, trianglet* t) {
    t->level = 0;
    t->magnified = true;
    if (!s.textureLevels) return;
    float u[3], w[3];
    for (int i = 0; i < 3; i++) {
        u[i] = v[i].attrs[ATTR_U] * float(s.levels[0].width);
        w[i] = v[i].attrs[ATTR_V] * float(s.levels[0].height);
    }
    float texelArea2 = std::fabs((u[1] - u[0]) * (w[2] - w[0]) - (u[2] - u[0]) * (w[1] - w[0]));
    float ratio = texelArea2 / std::max(pixelArea2, 1e-6f);
    t->magnified = ratio <= 1.0f;
    if (t->magnified || s.mipFilter == D3DTEXF_NONE) return;
    float lod = 0.5f * std::log2(ratio);
    t->level = std::clamp(int(std::floor(lod + 0.5f)), 0, s.textureLevels - 1);
}

static void setUp(devicet* d, screenvertext v[3], bool edges[3]) {
    const drawstatet& s = d->batch.states[size_t(d->currentState)];
    int64_t cross = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
    if (cross == 0) return;
    // In y-down screen space cross > 0 is clockwise as seen.
    DWORD cull = d->renderStates[D3DRS_CULLMODE];
    if ((cull == D3DCULL_CW && cross > 0) || (cull == D3DCULL_CCW && cross < 0)) return;
    if (cross < 0) {
        std::swap(v[1], v[2]);
        bool e01 = edges[0], e12 = edges[1], e20 = edges[2];
        edges[0] = e20, edges[1] = e12, edges[2] = e01;
    }
    trianglet t;
    t.state = d->currentState;
    for (int i = 0; i < 3; i++) {
        t.x[i] = v[i].x;
        t.y[i] = v[i].y;
        t.edgeVisible[i] = edges[i];
    }
    t.x0 = v[0].fx;
    t.y0 = v[0].fy;
    float w0 = v[0].w;
    t.affine =
        std::fabs(v[1].w - w0) <= 1e-6f * std::fabs(w0) && std::fabs(v[2].w - w0) <= 1e-6f * std::fabs(w0);
    bool flat = s.flatShade;
    t.constantColour = true;
    for (int c = ATTR_R; c <= ATTR_A; c++)
        if (!flat && (v[1].attrs[c] != v[0].attrs[c] || v[2].attrs[c] != v[0].attrs[c]))
            t.constantColour = false;
    float a[3][ATTRS];
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < ATTRS; k++) {
            bool perspective = !t.affine && k >= ATTR_U && !(t.constantColour && k >= ATTR_R);
            a[i][k] = perspective ? v[i].attrs[k] * v[i].w : v[i].attrs[k];
        }
    if (t.affine)
        for (auto& row : a) row[ATTR_W] = 1.0f;
    float x1 = v[1].fx - v[0].fx, y1 = v[1].fy - v[0].fy, x2 = v[2].fx - v[0].fx, y2 = v[2].fy - v[0].fy;
    float area2 = x1 * y2 - x2 * y1;
    for (int k = 0; k < ATTRS; k++) {
        float d1 = a[1][k] - a[0][k], d2 = a[2][k] - a[0][k];
        bool constant = t.constantColour && k >= ATTR_R;
        t.a0[k] = a[0][k];
        t.dadx[k] = constant ? 0.0f : (d1 * y2 - d2 * y1) / area2;
        t.dady[k] = constant ? 0.0f : (d2 * x1 - d1 * x2) / area2;
    }
    chooseLevel(s, v, std::fabs(area2), &t);
    d->batch.triangles.push_back(t);
}

void device_draw(devicet* d, UINT first, UINT count) {
    snapshotState(d);
    D3DMATRIX worldView, all;
    matrix_multiply(d->world, d->view, &worldView);
    matrix_multiply(worldView, d->projection, &all);
    bool hasNormal = d->fvf & D3DFVF_NORMAL;
    int texOffset = hasNormal ? 24 : 12;
    lightingt lighting;
    prepareLighting(d, &lighting);
    const D3DVIEWPORT8& vp = d->viewport;
    float gx = GUARD_PIXELS / std::max(1.0f, float(vp.Width) * 0.5f);
    float gy = GUARD_PIXELS / std::max(1.0f, float(vp.Height) * 0.5f);
    const BYTE* base = d->stream->bytes + size_t(first) * d->stride;
    for (UINT t = 0; t < count; t++) {
        clipvertext poly[16];
        bool edges[16] = {true, true, true};
        bool inside = true;
        for (int k = 0; k < 3; k++) {
            const BYTE* src = base + (size_t(t) * 3 + k) * d->stride;
            float p[3], n[3] = {0, 0, 0}, uv[2];
            std::memcpy(p, src, sizeof p);
            if (hasNormal) std::memcpy(n, src + 12, sizeof n);
            std::memcpy(uv, src + texOffset, sizeof uv);
            clipvertext& c = poly[k];
            float out[4];
            transformPoint(all, p, 1.0f, out);
            c.x = out[0], c.y = out[1], c.z = out[2], c.w = out[3];
            c.u = uv[0], c.v = uv[1];
            if (lighting.on) {
                light(d, lighting, p, n, &c.r);
            } else {
                c.r = c.g = c.b = c.a = 1.0f; // no vertex colour: white
            }
            for (int plane = 0; plane < 6; plane++)
                if (planeDistance(c, plane, gx, gy) < 0) inside = false;
        }
        int n = inside ? 3 : clipPolygon(poly, edges, 3, gx, gy);
        // Non-finite positions (from a degenerate matrix) draw nothing.
        if (n < 3 || std::any_of(poly, poly + n, [](const clipvertext& c) {
                return !(c.w > 0) || !std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) ||
                       !std::isfinite(c.w);
            }))
            continue;
        screenvertext s[16];
        for (int i = 0; i < n; i++) toScreen(d, poly[i], &s[i]);
        for (int i = 1; i + 1 < n; i++) {
            screenvertext tri[3] = {s[0], s[i], s[i + 1]};
            bool e[3] = {i == 1 && edges[0], edges[i], i + 2 == n && edges[n - 1]};
            setUp(d, tri, e);
        }
    }
}

} // namespace d3d8
