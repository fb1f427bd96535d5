// Procedural meshes for the JSON source: box, plane, sphere and extruded outline, centred on the
// node's origin, z up, counter-clockwise fronts, with normals and texture coordinates (v = 0 at
// the top of the picture).
#include "tools/z3d/shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Appends four fresh corners, a flat normal and two triangles that share the a–c diagonal. Indices
// start at the mesh's current vertex count, so quads can be added one after another, and
// neighbouring quads share no vertices, which lets each side keep its own normal.
void quad(z3d_mesh& m, z3d_vec3 a, z3d_vec3 b, z3d_vec3 c, z3d_vec3 d, z3d_vec3 n) {
    // a b c d counter-clockwise seen from the front; a is the picture's bottom-left.
    int32_t at = int32_t(m.verts.size());
    m.verts.insert(m.verts.end(), {a, b, c, d});
    m.vnormals.insert(m.vnormals.end(), {n, n, n, n});
    // Flat u, v pairs in corner order: a gets (0, 1), b (1, 1), c (1, 0) and d (0, 0), which
    // stands the picture upright.
    m.tverts.insert(m.tverts.end(), {0, 1, 1, 1, 1, 0, 0, 0});
    m.faces.insert(m.faces.end(), {at, at + 1, at + 2, at, at + 2, at + 3});
}

// Shoelace sum: twice the signed area, positive for a counter-clockwise outline. The unit square
// (0,0) (1,0) (1,1) (0,1) adds 0 + 1 + 1 + 0 = 2; walked the other way it gives -2.
double area2(const std::vector<std::array<float, 2>>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto &u = p[i], &v = p[(i + 1) % p.size()];
        a += double(u[0]) * v[1] - double(v[0]) * u[1];
    }
    return a;
}

// Ear clipping of a simple counter-clockwise outline; false when the outline crosses itself.
bool triangulate(const std::vector<std::array<float, 2>>& p, std::vector<int32_t>& out) {
    // Indices into p of the corners not yet clipped, kept in outline order. The caller must pass
    // at least three points, because the final triangle reads left[0] to left[2].
    std::vector<int32_t> left;
    for (size_t i = 0; i < p.size(); ++i) left.push_back(int32_t(i));
    // Twice the signed area of a, b, c: positive when c lies left of the line a→b, zero when the
    // three are in line.
    auto cross = [&](int32_t a, int32_t b, int32_t c) {
        return (double(p[size_t(b)][0]) - p[size_t(a)][0]) * (double(p[size_t(c)][1]) - p[size_t(a)][1]) -
               (double(p[size_t(b)][1]) - p[size_t(a)][1]) * (double(p[size_t(c)][0]) - p[size_t(a)][0]);
    };
    while (left.size() > 3) {
        bool clipped = false;
        for (size_t i = 0; i < left.size() && !clipped; ++i) {
            int32_t a = left[(i + left.size() - 1) % left.size()], b = left[i],
                    c = left[(i + 1) % left.size()];
            // A reflex or straight corner cannot be an ear. The sign test is why the outline has
            // to arrive counter-clockwise.
            if (cross(a, b, c) <= 0) continue;
            bool inside = false;
            // The comparisons include zero, so a point lying on the triangle's border blocks the
            // ear too. Corners are excluded by index, not position, so a second point at the same
            // place as a, b or c also blocks it.
            for (int32_t q : left)
                if (q != a && q != b && q != c && cross(a, b, q) >= 0 && cross(b, c, q) >= 0 &&
                    cross(c, a, q) >= 0)
                    inside = true;
            if (inside) continue;
            out.insert(out.end(), {a, b, c});
            // Dropping b joins a to c, and the scan starts again from the first corner. Each round
            // removes one corner, so the loop ends and n points give n - 2 triangles.
            left.erase(left.begin() + long(i));
            clipped = true;
        }
        if (!clipped) return false;
    }
    if (cross(left[0], left[1], left[2]) <= 0) return false;
    out.insert(out.end(), {left[0], left[1], left[2]});
    return true;
}

} // namespace

// Each side lists its corners counter-clockwise as seen from outside, so the winding agrees with
// the normal passed along. The result has 24 vertices and 12 triangles.
z3d_mesh shape_box(float sx, float sy, float sz) {
    z3d_mesh m;
    float x = sx / 2, y = sy / 2, z = sz / 2;
    quad(m, {-x, -y, -z}, {x, -y, -z}, {x, -y, z}, {-x, -y, z}, {0, -1, 0}); // front (-y)
    quad(m, {x, y, -z}, {-x, y, -z}, {-x, y, z}, {x, y, z}, {0, 1, 0});      // back
    quad(m, {x, -y, -z}, {x, y, -z}, {x, y, z}, {x, -y, z}, {1, 0, 0});      // right
    quad(m, {-x, y, -z}, {-x, -y, -z}, {-x, -y, z}, {-x, y, z}, {-1, 0, 0}); // left
    quad(m, {-x, -y, z}, {x, -y, z}, {x, y, z}, {-x, y, z}, {0, 0, 1});      // top
    quad(m, {-x, y, -z}, {x, y, -z}, {x, -y, -z}, {-x, -y, -z}, {0, 0, -1}); // bottom
    z3d_faceNormals(m);
    return m;
}

z3d_mesh shape_plane(float sx, float sy) {
    z3d_mesh m;
    float x = sx / 2, y = sy / 2;
    quad(m, {-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}, {0, 0, 1});
    z3d_faceNormals(m);
    return m;
}

// Builds a grid of (rings + 1) × (segments + 1) vertices, then joins neighbouring rows. 24
// segments and 12 rings give 13 × 25 = 325 vertices. Both counts are divisors, so neither may be
// zero.
z3d_mesh shape_sphere(float radius, int segments, int rings) {
    z3d_mesh m;
    // Rings from the top pole (v = 0) to the bottom one; the seam column is doubled for u = 1.
    for (int r = 0; r <= rings; ++r) {
        double theta = std::numbers::pi * r / rings;
        for (int s = 0; s <= segments; ++s) {
            double phi = 2 * std::numbers::pi * s / segments;
            // The unit direction serves as the normal and, multiplied by the radius, as the
            // position.
            z3d_vec3 n = {float(std::sin(theta) * std::cos(phi)), float(std::sin(theta) * std::sin(phi)),
                          float(std::cos(theta))};
            m.verts.push_back({n.x * radius, n.y * radius, n.z * radius});
            m.vnormals.push_back(n);
            m.tverts.insert(m.tverts.end(), {float(s) / float(segments), float(r) / float(rings)});
        }
    }
    // A row is one longer than the segment count because of the doubled seam, so vertex s of ring
    // r is r * row + s; with 24 segments ring 1 starts at 25.
    int32_t row = segments + 1;
    for (int32_t r = 0; r < rings; ++r)
        for (int32_t s = 0; s < segments; ++s) {
            int32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            // At a pole the whole row falls on one point, so one triangle of each cell would have
            // no area: a and b coincide in the first row, c and d in the last. Those are left out.
            if (r > 0) m.faces.insert(m.faces.end(), {a, c, b});
            if (r < rings - 1) m.faces.insert(m.faces.end(), {b, c, d});
        }
    z3d_faceNormals(m);
    return m;
}

// Takes the outline by value because it may reverse it. Both false returns come before the first
// write to m, so a refused outline leaves the mesh as it was.
bool shape_extrude(std::vector<std::array<float, 2>> outline, float depth, z3d_mesh& m) {
    if (outline.size() < 3) return false;
    // Either winding is accepted; the ear clipping, the cap faces and the wall normals below all
    // count on counter-clockwise order.
    if (area2(outline) < 0) std::reverse(outline.begin(), outline.end());
    std::vector<int32_t> cap;
    if (!triangulate(outline, cap)) return false;
    float x0 = outline[0][0], x1 = x0, y0 = outline[0][1], y1 = y0;
    for (const auto& p : outline)
        x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), y0 = std::min(y0, p[1]), y1 = std::max(y1, p[1]);
    // The lower bound keeps the texture divisions from blowing up on a vanishingly thin outline.
    float w = std::max(x1 - x0, 1e-6f), h = std::max(y1 - y0, 1e-6f);
    // Caps: top at z = depth (outline order), bottom at z = 0 (reversed); mapped by bounding box.
    for (int side = 0; side < 2; ++side) {
        int32_t base = int32_t(m.verts.size());
        float z = side ? 0 : depth;
        for (const auto& p : outline) {
            m.verts.push_back({p[0], p[1], z});
            m.vnormals.push_back({0, 0, side ? -1.f : 1.f});
            m.tverts.insert(m.tverts.end(), {(p[0] - x0) / w, (y1 - p[1]) / h});
        }
        // Both caps reuse the same triangles; swapping the last two indices turns the bottom one
        // to face down.
        for (size_t t = 0; t < cap.size(); t += 3)
            if (side)
                m.faces.insert(m.faces.end(), {base + cap[t], base + cap[t + 2], base + cap[t + 1]});
            else
                m.faces.insert(m.faces.end(), {base + cap[t], base + cap[t + 1], base + cap[t + 2]});
    }
    // Walls: one quad per edge with its own outward normal; u runs along the outline.
    double perimeter = 0, along = 0;
    // The full length is needed before any wall is built, so that u ends at 1 on the last edge. On
    // a square the walls cover 0–0.25, 0.25–0.5 and so on.
    for (size_t i = 0; i < outline.size(); ++i) {
        const auto &a = outline[i], &b = outline[(i + 1) % outline.size()];
        perimeter += std::hypot(b[0] - a[0], b[1] - a[1]);
    }
    for (size_t i = 0; i < outline.size(); ++i) {
        const auto &a = outline[i], &b = outline[(i + 1) % outline.size()];
        double len = std::hypot(b[0] - a[0], b[1] - a[1]);
        // A zero-length edge has no direction, and dividing by len would give no usable normal.
        if (len == 0) continue;
        // The edge direction turned a quarter clockwise, which points outward on a
        // counter-clockwise outline: an edge along (1, 0) gets (0, -1).
        z3d_vec3 n = {float((b[1] - a[1]) / len), float(-(b[0] - a[0]) / len), 0};
        int32_t at = int32_t(m.verts.size());
        float u0 = float(along / perimeter), u1 = float((along + len) / perimeter);
        along += len;
        m.verts.insert(m.verts.end(),
                       {{a[0], a[1], 0}, {b[0], b[1], 0}, {b[0], b[1], depth}, {a[0], a[1], depth}});
        m.vnormals.insert(m.vnormals.end(), {n, n, n, n});
        m.tverts.insert(m.tverts.end(), {u0, 1, u1, 1, u1, 0, u0, 0});
        m.faces.insert(m.faces.end(), {at, at + 1, at + 2, at, at + 2, at + 3});
    }
    z3d_faceNormals(m);
    return true;
}
