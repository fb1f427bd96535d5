// Keys from sampled motion, normals, quaternions and the depth-sort points: the arithmetic the two
// front ends share.
//
// Why continuity -1 reproduces straight segments: with T = B = 0 and C = -1 an interior key's
// incoming tangent is P(i) - P(i-1) and its outgoing one P(i+1) - P(i), and the end keys' tangents
// come out as their segment's difference too, so every Hermite segment is the straight line. For
// rotations the same parameters put the Bézier controls at 1/3 and 2/3 of the arc to each
// neighbour, and the repeated slerp of four equally spaced points on one arc is the slerp itself.
#include "tools/z3d/z3d.h"

#include "renderer/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Unit-quaternion slerp along the shorter arc (a and b already sign-aligned).
void slerp(const float* a, const float* b, float t, float* out) {
    double d = double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2] + double(a[3]) * b[3];
    double k0 = 1 - t, k1 = t;
    if (1 - d > 1e-6) {
        double w = std::acos(std::min(1.0, d)), s = std::sin(w);
        k0 = std::sin((1 - t) * w) / s;
        k1 = std::sin(t * w) / s;
    }
    for (int i = 0; i < 4; ++i) out[i] = float(k0 * a[i] + k1 * b[i]);
}

// True when every sample strictly between a and b lies on the segment from a to b.
bool straight(const z3d_samples& s, size_t a, size_t b, bool rotation, float tolerance) {
    size_t dims = s[a].size();
    // The engine's slerp takes the shorter arc: keep each rotation segment well inside it (120°).
    if (rotation && s[a][0] * s[b][0] + s[a][1] * s[b][1] + s[a][2] * s[b][2] + s[a][3] * s[b][3] < 0.5f)
        return false;
    for (size_t k = a + 1; k < b; ++k) {
        float t = float(k - a) / float(b - a), v[4];
        if (rotation)
            slerp(s[a].data(), s[b].data(), t, v);
        else
            for (size_t c = 0; c < dims; ++c) v[c] = s[a][c] + t * (s[b][c] - s[a][c]);
        for (size_t c = 0; c < dims; ++c)
            if (std::fabs(v[c] - s[k][c]) > tolerance) return false;
    }
    return true;
}

// Row-vector 4 × 4 product: out = a · b.
void mul(const float* a, const float* b, float* out) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            r[4 * i + j] = 0;
            for (int k = 0; k < 4; ++k) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
        }
    std::copy(r, r + 16, out);
}

// A track's value at frame 0 (the front ends start tracks at frame 0; between two keys the straight
// segment is close enough for a sort point).
bool valueAtZero(const z3d_track& t, float* out) {
    if (t.keys.empty()) return false;
    const z3d_key* k = &t.keys[0];
    for (size_t i = 0; i + 1 < t.keys.size() && t.keys[i + 1].time <= 0; ++i) k = &t.keys[i + 1];
    std::copy(k->value, k->value + 4, out);
    return true;
}

// World matrices at frame 0 by the engine's rule T(-pivot) · R · S · T(position) · parent.
void worldAtZero(const z3d_scene& s, size_t i, const float* parent, std::vector<std::array<float, 16>>& out) {
    const z3d_node& n = s.nodes[i];
    float v[4];
    float q[4] = {n.rotation[0], n.rotation[1], n.rotation[2], n.rotation[3]};
    if (valueAtZero(n.tracks[1], v)) std::copy(v, v + 4, q);
    z3d_vec3 sc = n.scale, p = n.position;
    if (valueAtZero(n.tracks[2], v)) sc = {v[1], v[2], v[3]};
    if (valueAtZero(n.tracks[0], v)) p = {v[1], v[2], v[3]};
    float w = q[0], x = q[1], y = q[2], z = q[3];
    float m[16] = {(1 - 2 * (y * y + z * z)) * sc.x,
                   2 * (x * y - w * z) * sc.y,
                   2 * (x * z + w * y) * sc.z,
                   0,
                   2 * (x * y + w * z) * sc.x,
                   (1 - 2 * (x * x + z * z)) * sc.y,
                   2 * (y * z - w * x) * sc.z,
                   0,
                   2 * (x * z - w * y) * sc.x,
                   2 * (y * z + w * x) * sc.y,
                   (1 - 2 * (x * x + y * y)) * sc.z,
                   0,
                   0,
                   0,
                   0,
                   1};
    float pivot[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -n.pivot.x, -n.pivot.y, -n.pivot.z, 1};
    mul(pivot, m, m);
    m[12] += p.x, m[13] += p.y, m[14] += p.z;
    if (parent) mul(m, parent, m);
    std::copy(m, m + 16, out[i].begin());
    for (int c : n.children) worldAtZero(s, size_t(c), out[i].data(), out);
}

} // namespace

std::vector<z3d_key> z3d_linearKeys(const z3d_samples& input, bool rotation) {
    z3d_samples s = input;
    if (s.empty()) return {};
    float tolerance = 1e-5f;
    if (rotation) {
        for (auto& q : s) {
            double l = std::sqrt(double(q[0]) * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
            if (l > 0)
                for (float& c : q) c = float(c / l);
        }
        for (size_t i = 1; i < s.size(); ++i) {
            float d =
                s[i][0] * s[i - 1][0] + s[i][1] * s[i - 1][1] + s[i][2] * s[i - 1][2] + s[i][3] * s[i - 1][3];
            if (d < 0)
                for (float& c : s[i]) c = -c;
        }
    } else {
        float largest = 1;
        for (const auto& v : s)
            for (float c : v) largest = std::max(largest, std::fabs(c));
        tolerance *= largest;
    }
    std::vector<size_t> kept = {0};
    for (size_t a = 0, b = 2; b < s.size(); ++b)
        if (!straight(s, a, b, rotation, tolerance)) kept.push_back(a = b - 1);
    if (s.size() > 1) kept.push_back(s.size() - 1);
    // After its last key a track holds that key's value: a still end needs no keys of its own.
    while (kept.size() > 1 && s[kept.back()] == s[kept[kept.size() - 2]]) kept.pop_back();

    std::vector<z3d_key> keys;
    for (size_t f : kept) {
        z3d_key key;
        key.time = int32_t(f);
        key.continuity = -1;
        const auto& v = s[f];
        if (rotation)
            std::copy(v.begin(), v.end(), key.value);
        else if (v.size() == 3)
            std::copy(v.begin(), v.end(), key.value + 1);
        else
            key.value[0] = v[0];
        keys.push_back(key);
    }
    return keys;
}

void z3d_axisAngle(float axis[3], float radians, float out[4]) {
    // The engine turns row vectors by the inverse of its quaternion: store the conjugate.
    float l = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    float s = l > 0 ? std::sin(radians / 2) / l : 0;
    out[0] = std::cos(radians / 2);
    for (int i = 0; i < 3; ++i) out[i + 1] = -axis[i] * s;
}

void z3d_faceNormals(z3d_mesh& m) {
    m.fnormals.clear();
    for (size_t t = 0; t + 2 < m.faces.size(); t += 3) {
        const z3d_vec3 &a = m.verts[size_t(m.faces[t])], &b = m.verts[size_t(m.faces[t + 1])],
                       &c = m.verts[size_t(m.faces[t + 2])];
        double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        double l = std::sqrt(nx * nx + ny * ny + nz * nz);
        m.fnormals.push_back(l > 0 ? z3d_vec3{float(nx / l), float(ny / l), float(nz / l)} : z3d_vec3{});
    }
}

void z3d_placeSortPoints(z3d_scene& s) {
    for (z3d_node& n : s.nodes)
        if (n.type == NODE_MESH && n.tracks[0].keys.empty()) {
            z3d_key key;
            key.value[1] = n.position.x, key.value[2] = n.position.y, key.value[3] = n.position.z;
            n.tracks[0].keys = {key};
        }
    std::vector<std::array<float, 16>> world(s.nodes.size());
    for (int c : s.nodes[0].children) worldAtZero(s, size_t(c), nullptr, world);
    for (size_t i = 1; i < s.nodes.size(); ++i)
        if (s.nodes[i].type == NODE_MESH) s.nodes[i].position = {world[i][12], world[i][13], world[i][14]};
}
