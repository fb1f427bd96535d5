// glTF accessors and primitives → z3d meshes. Geometry stays in glTF's y-up space (the front end's
// top node turns it z-up).
#include "tools/z3d/gltf_internal.h"

#include "image/image.h"
#include "renderer/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace {

// Returns 0 for types not listed, matrices among them, which readAccessor turns into a fault.
int componentCount(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
        return 4;
    default:
        return 0;
    }
}

// Size in bytes of one component; 0 again marks a type that the callers refuse.
int componentSize(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// One component as a double: floats as they are, integers raw or normalised to 0..1 / -1..1.
double component(const uint8_t* p, int type, bool normalized) {
    // The multi-byte cases copy with memcpy because p is a plain byte position that need not be
    // aligned for the type.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE:
        // The signed range has one value more below zero than above: -128 / 127 is -1.008, so it
        // is held at -1.
        return normalized ? std::max(-1.0, int8_t(p[0]) / 127.0) : int8_t(p[0]);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(-1.0, v / 32767.0) : v;
    }
    // Reached for unsigned int, which ignores normalized. A double holds each 32-bit integer
    // exactly, so indices pass through unchanged.
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// The bytes of `count` elements of `elementSize` at byteOffset in a buffer view, checked against
// the view and its buffer; returns the first element and the stride.
const uint8_t* viewBytes(const gltf_buildt& b, int viewIndex, size_t byteOffset, size_t count,
                         size_t elementSize, size_t* stride, const std::string& what) {
    const auto& m = b.model;
    if (viewIndex < 0 || size_t(viewIndex) >= m.bufferViews.size())
        b.fault(what + ": buffer view out of range");
    const tinygltf::BufferView& view = m.bufferViews[size_t(viewIndex)];
    if (view.buffer < 0 || size_t(view.buffer) >= m.buffers.size()) b.fault(what + ": buffer out of range");
    const auto& data = m.buffers[size_t(view.buffer)].data;
    *stride = view.byteStride ? view.byteStride : elementSize;
    if (*stride < elementSize) b.fault(what + ": byte stride smaller than an element");
    // The last element needs only its own size, not a full stride, since interleaved data may end
    // right after it. Three 12-byte elements at offset 12 with stride 24 need 12 + 2 * 24 + 12 =
    // 72 bytes. No elements need none.
    size_t need = count ? byteOffset + (count - 1) * *stride + elementSize : 0;
    // The order matters: the first test makes sure that the subtraction in the second cannot wrap
    // around below zero.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        need > view.byteLength)
        b.fault(what + ": data runs past its buffer");
    return data.data() + view.byteOffset + byteOffset;
}

// Returns the accessor's elements one after another with the stride removed, and their component
// count in *components. Doubles serve both callers, the float reader and the index reader, without
// losing precision.
std::vector<double> readAccessor(const gltf_buildt& b, int index, int* components, const std::string& what) {
    const auto& m = b.model;
    if (index < 0 || size_t(index) >= m.accessors.size()) b.fault(what + ": accessor out of range");
    const tinygltf::Accessor& a = m.accessors[size_t(index)];
    int n = componentCount(a.type), size = componentSize(a.componentType);
    if (!n || !size) b.fault(what + ": accessor type not supported here");
    *components = n;
    // Starts as zeros because an accessor without a buffer view is all zeros by definition, apart
    // from what its sparse part replaces.
    std::vector<double> out(a.count * size_t(n), 0.0);
    if (a.bufferView >= 0) {
        size_t stride;
        const uint8_t* p = viewBytes(b, a.bufferView, a.byteOffset, a.count, size_t(n * size), &stride, what);
        for (size_t i = 0; i < a.count; ++i)
            for (int c = 0; c < n; ++c)
                out[i * size_t(n) + size_t(c)] =
                    component(p + i * stride + size_t(c * size), a.componentType, a.normalized);
    }
    // Runs after the dense read, as sparse entries overwrite single elements of it.
    if (a.sparse.isSparse) {
        // Sparse indices and values are tightly packed.
        size_t count = size_t(std::max(0, a.sparse.count)),
               is = size_t(componentSize(a.sparse.indices.componentType)), stride;
        if (!is) b.fault(what + ": sparse index type not supported");
        const uint8_t* indices = viewBytes(b, a.sparse.indices.bufferView,
                                           size_t(a.sparse.indices.byteOffset), count, is, &stride, what);
        const uint8_t* values = viewBytes(b, a.sparse.values.bufferView, size_t(a.sparse.values.byteOffset),
                                          count, size_t(n * size), &stride, what);
        for (size_t i = 0; i < count; ++i) {
            // Each sparse index names a whole element, so it is checked against a.count and then
            // scaled by n. In a VEC3 accessor, index 5 replaces out[15] to out[17].
            size_t at = size_t(component(indices + i * is, a.sparse.indices.componentType, false));
            if (at >= a.count) b.fault(what + ": sparse index out of range");
            for (int c = 0; c < n; ++c)
                out[at * size_t(n) + size_t(c)] = component(
                    values + (i * size_t(n) + size_t(c)) * size_t(size), a.componentType, a.normalized);
        }
    }
    // NaN or infinity would otherwise spread into bounds, tilings and colours, where comparisons
    // and conversions to int rely on finite numbers.
    for (double v : out)
        if (!std::isfinite(v)) b.fault(what + ": a value is not finite");
    return out;
}

} // namespace

std::vector<float> gltf_readFloats(const gltf_buildt& b, int accessor, int components,
                                   const std::string& what) {
    int n;
    std::vector<double> v = readAccessor(b, accessor, &n, what);
    if (n != components)
        b.fault(what + ": expected " + std::to_string(components) + " components per element");
    return std::vector<float>(v.begin(), v.end());
}

// The values travel as doubles and return to integers without loss. Their range is not compared
// with a vertex count here; gltf_primitive does that.
std::vector<uint32_t> gltf_readIndices(const gltf_buildt& b, int accessor, const std::string& what) {
    int n;
    std::vector<double> v = readAccessor(b, accessor, &n, what);
    // Indexing the accessor list directly is fine at this point because readAccessor has already
    // refused an index out of range.
    int type = b.model.accessors[size_t(accessor)].componentType;
    if (n != 1 ||
        (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        b.fault(what + ": indices must be unsigned scalars");
    return std::vector<uint32_t>(v.begin(), v.end());
}

namespace {

#define UV_EPSILON 1e-4 // coordinates this close to a whole number count as on it
#define MIN_TILE 16     // pixels: a baked tile is not shrunk below this (or its own side)
#define MAX_COLOURS 64  // distinct face colours a primitive may be split into

// Rescales texture coordinates that leave 0 … 1 on a repeating axis into the tiles of a baked
// picture, (u - first) / tiles. An axis needing more tiles than the engine's largest side holds at
// MIN_TILE pixels each stays clamped, with a warning.
gltf_tilingt bakeTiling(const gltf_buildt& b, int material, std::vector<float>& uv, const std::string& what) {
    gltf_tilingt t;
    const tinygltf::Texture* texture = gltf_baseTexture(b, material);
    if (!texture || uv.empty()) return t;
    // glTF repeats on both axes when a texture names no sampler.
    int wrap[2] = {TINYGLTF_TEXTURE_WRAP_REPEAT, TINYGLTF_TEXTURE_WRAP_REPEAT};
    if (texture->sampler >= 0) {
        if (size_t(texture->sampler) >= b.model.samplers.size()) b.fault(what + ": sampler out of range");
        const tinygltf::Sampler& s = b.model.samplers[size_t(texture->sampler)];
        wrap[0] = s.wrapS, wrap[1] = s.wrapT;
    }
    int side[2] = {1, 1};
    // A bad image index is let through with a side of 1; picture() refuses it when the material is
    // built.
    if (texture->source >= 0 && size_t(texture->source) < b.model.images.size())
        side[0] = b.model.images[size_t(texture->source)].width,
        side[1] = b.model.images[size_t(texture->source)].height;
    for (int a = 0; a < 2; ++a) {
        if (wrap[a] == TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE) continue;
        float lo = uv[size_t(a)], hi = lo;
        for (size_t i = size_t(a); i < uv.size(); i += 2) lo = std::min(lo, uv[i]), hi = std::max(hi, uv[i]);
        // Widens the used range to whole tiles. For u from -0.5 to 1.5, first is -1 and last is 2,
        // so three tiles. The epsilon keeps 1.00005 from asking for a second tile, and first + 1
        // keeps at least one tile when all coordinates sit on one whole number.
        double first = std::floor(double(lo) + UV_EPSILON),
               last = std::max(first + 1, std::ceil(double(hi) - UV_EPSILON));
        // Only tile 0 is used, which is not flipped even with mirroring, so the plain picture
        // serves and no bake is needed.
        if (first == 0 && last == 1) continue;
        double tiles = last - first;
        // An image side below MIN_TILE counts with its own size, as tile() does not enlarge. The
        // bound on first also keeps the conversions to int below in range.
        if (tiles * std::min(std::max(side[a], 1), MIN_TILE) > IMAGE_MAX_SIDE || std::fabs(first) > 1e9) {
            b.warn(what + ": TEXCOORD_0 repeats the texture " +
                   (tiles < 1e9 ? std::to_string(int64_t(tiles)) : "over a billion") + " times along " +
                   (a ? "v" : "u") + ", more than a " + std::to_string(IMAGE_MAX_SIDE) +
                   "-pixel texture holds; clamped at its edges instead");
            continue;
        }
        t.tiles[a] = int(tiles), t.first[a] = int(first);
        t.mirror[a] = wrap[a] == TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT;
        // With first = -1 and three tiles, u = 0.5 becomes (0.5 + 1) / 3 = 0.5, the middle of the
        // middle tile. The clamp takes off what the epsilon let stick out.
        for (size_t i = size_t(a); i < uv.size(); i += 2)
            uv[i] = std::clamp(float((uv[i] - first) / tiles), 0.f, 1.f);
    }
    return t;
}

// One colour per triangle from COLOR_0, as 0xRRGGBB: the corners' colour where they agree, their
// average where they differ (*mixed is then set). Alpha is dropped: the engine's colours are opaque.
std::vector<uint32_t> faceColours(const gltf_buildt& b, int accessor, const z3d_mesh& m,
                                  const std::string& what, bool* mixed) {
    if (accessor < 0 || size_t(accessor) >= b.model.accessors.size())
        b.fault(what + ": accessor out of range");
    // A type other than VEC4 is read as three components, and gltf_readFloats faults if it is not
    // VEC3.
    int components = b.model.accessors[size_t(accessor)].type == TINYGLTF_TYPE_VEC4 ? 4 : 3;
    std::vector<float> c = gltf_readFloats(b, accessor, components, what);
    if (c.size() != m.verts.size() * size_t(components))
        b.fault(what + ": COLOR_0 and POSITION counts differ");
    std::vector<uint32_t> out;
    *mixed = false;
    for (size_t t = 0; t < m.faces.size(); t += 3) {
        uint32_t rgb = 0;
        for (size_t k = 0; k < 3; ++k) {
            const float* corner[3];
            for (size_t i = 0; i < 3; ++i) corner[i] = &c[size_t(m.faces[t + i]) * size_t(components)];
            // A difference of up to about two steps of 255 still counts as agreement, so rounding
            // in the file does not set *mixed.
            float lo = std::min({corner[0][k], corner[1][k], corner[2][k]}),
                  hi = std::max({corner[0][k], corner[1][k], corner[2][k]});
            *mixed |= hi - lo > 2.f / 255;
            float mean = std::clamp((corner[0][k] + corner[1][k] + corner[2][k]) / 3, 0.f, 1.f);
            // Red is handled first and ends in the top byte after two more shifts. Corner values
            // 1, 0 and 0.5 average to 0.5, which is stored as 128.
            rgb = rgb << 8 | uint32_t(std::lround(mean * 255));
        }
        out.push_back(rgb);
    }
    return out;
}

// The triangles `faces` (indices of triangles in m) as a mesh of their own, with only their vertices.
z3d_mesh subMesh(const z3d_mesh& m, const std::vector<size_t>& faces) {
    z3d_mesh s;
    s.material = m.material;
    // Maps a vertex index of m to its index in the new mesh, numbered in order of first use:
    // triangles (7, 2, 9) and (9, 2, 4) become (0, 1, 2) and (2, 1, 3).
    std::map<int32_t, int32_t> at;
    for (size_t f : faces)
        for (size_t k = 0; k < 3; ++k) {
            int32_t v = m.faces[3 * f + k];
            auto [it, fresh] = at.emplace(v, int32_t(s.verts.size()));
            // Position, normal and texture coordinates are added together so that they stay
            // parallel. A vertex used by two colour groups is copied into both meshes.
            if (fresh) {
                s.verts.push_back(m.verts[size_t(v)]);
                if (!m.vnormals.empty()) s.vnormals.push_back(m.vnormals[size_t(v)]);
                if (!m.tverts.empty())
                    s.tverts.insert(s.tverts.end(), {m.tverts[2 * size_t(v)], m.tverts[2 * size_t(v) + 1]});
            }
            s.faces.push_back(it->second);
        }
    return s;
}

// Two-sided copy, the vertex limit, face normals; the mesh joins the scene.
int addMesh(gltf_buildt& b, z3d_mesh m, bool twoSided, const std::string& what) {
    // The engine culls back faces, so the back is a second, reversed copy.
    if (twoSided) {
        // The sizes are taken before the loops, which append to the same vectors they read.
        size_t nv = m.verts.size(), nf = m.faces.size();
        for (size_t i = 0; i < nv; ++i) {
            m.verts.push_back(m.verts[i]);
            if (!m.vnormals.empty())
                m.vnormals.push_back({-m.vnormals[i].x, -m.vnormals[i].y, -m.vnormals[i].z});
            if (!m.tverts.empty()) m.tverts.insert(m.tverts.end(), {m.tverts[2 * i], m.tverts[2 * i + 1]});
        }
        // The back uses its own vertices, since their normals point the other way, and swaps the
        // last two corners to turn the winding: with nv = 3, (0, 1, 2) gains (3, 5, 4).
        for (size_t t = 0; t < nf; t += 3)
            m.faces.insert(m.faces.end(), {int32_t(m.faces[t] + nv), int32_t(m.faces[t + 2] + nv),
                                           int32_t(m.faces[t + 1] + nv)});
    }
    // Checked after the doubling, so a two-sided mesh has room for half as many vertices of its
    // own. A primitive split by colour is checked per group, not as a whole.
    if (m.verts.size() > Z3D_MAX_VERTS)
        b.fault(what + " has " + std::to_string(m.verts.size()) + " vertices; the engine takes at most " +
                std::to_string(Z3D_MAX_VERTS) + " per mesh (split it)");
    // Comes after the last change to the faces, so the back copy is included.
    z3d_faceNormals(m);
    b.scene.meshes.push_back(std::move(m));
    return int(b.scene.meshes.size() - 1);
}

} // namespace

// Converts a primitive once and answers later calls from b.prims. The order inside is fixed by
// what depends on what: coordinates, then tiling, then material, then checked faces, then colour
// groups. Both indices must be valid; they are not checked here.
const gltf_partst& gltf_primitive(gltf_buildt& b, int meshIndex, int primIndex) {
    auto cached = b.prims.find({meshIndex, primIndex});
    if (cached != b.prims.end()) return cached->second;
    // The entry exists before the conversion, so a skipped primitive is remembered as empty and
    // warns once. std::map keeps its elements in place, so the returned reference survives later
    // insertions.
    gltf_partst& parts = b.prims[{meshIndex, primIndex}];
    const tinygltf::Primitive& p = b.model.meshes[size_t(meshIndex)].primitives[size_t(primIndex)];
    std::string what =
        "mesh \"" + b.model.meshes[size_t(meshIndex)].name + "\" primitive " + std::to_string(primIndex);
    parts.flat = !p.attributes.count("NORMAL");
    // A mode of -1 means that none was set and is read as a plain triangle list.
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
        p.mode != TINYGLTF_MODE_TRIANGLE_FAN && p.mode != -1) {
        b.warn(what + ": points and lines are not drawn; skipped");
        return parts;
    }
    if (!p.attributes.count("POSITION")) b.fault(what + " has no POSITION");

    z3d_mesh m;
    std::vector<float> pos = gltf_readFloats(b, p.attributes.at("POSITION"), 3, what + " POSITION");
    size_t n = pos.size() / 3;
    for (size_t i = 0; i < n; ++i) m.verts.push_back({pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]});
    if (!parts.flat) {
        std::vector<float> nor = gltf_readFloats(b, p.attributes.at("NORMAL"), 3, what + " NORMAL");
        if (nor.size() != pos.size()) b.fault(what + ": NORMAL and POSITION counts differ");
        for (size_t i = 0; i < n; ++i) m.vnormals.push_back({nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]});
    }
    gltf_tilingt tiling;
    if (p.attributes.count("TEXCOORD_0")) {
        m.tverts = gltf_readFloats(b, p.attributes.at("TEXCOORD_0"), 2, what + " TEXCOORD_0");
        if (m.tverts.size() != 2 * n) b.fault(what + ": TEXCOORD_0 and POSITION counts differ");
        // Has to come before gltf_material, whose cache key and baked picture depend on the
        // tiling.
        tiling = bakeTiling(b, p.material, m.tverts, what);
    } else if (gltf_baseTexture(b, p.material)) {
        b.warn(what + ": textured material without TEXCOORD_0; drawn untextured colour");
    }
    // Also sets parts.blend, which the two-sided choice below reads, and faults on a material
    // index that does not exist, so the later direct access to the material list is in range.
    m.material = gltf_material(b, p.material, tiling, &parts.blend);
    std::vector<uint32_t> idx;
    if (p.indices >= 0)
        idx = gltf_readIndices(b, p.indices, what + " indices");
    else
        for (uint32_t i = 0; i < n; ++i) idx.push_back(i);
    // faceColours and subMesh use face indices to address vertex arrays without testing them, so a
    // bad index has to stop here.
    for (uint32_t i : idx)
        if (i >= n)
            b.fault(what + ": index " + std::to_string(i) + " beyond " + std::to_string(n) + " vertices");
    if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        for (size_t i = 2; i < idx.size(); ++i) {
            // Each second triangle of a strip runs the other way round, so its first two corners
            // are swapped. Indices 0, 1, 2, 3 give (0, 1, 2) and then (2, 1, 3), both with the
            // same winding; otherwise back-face culling would drop every other triangle.
            bool odd = i % 2;
            m.faces.insert(m.faces.end(),
                           {int32_t(idx[i - 2 + odd]), int32_t(idx[i - 1 - odd]), int32_t(idx[i])});
        }
    } else if (p.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        for (size_t i = 2; i < idx.size(); ++i)
            m.faces.insert(m.faces.end(), {int32_t(idx[0]), int32_t(idx[i - 1]), int32_t(idx[i])});
    } else {
        // An incomplete triangle at the end is dropped: seven indices give two triangles. Writing
        // i + 2 < size rather than subtracting from the size keeps an empty list from wrapping
        // around.
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
            m.faces.insert(m.faces.end(), {int32_t(idx[i]), int32_t(idx[i + 1]), int32_t(idx[i + 2])});
    }
    if (m.faces.empty()) {
        b.warn(what + ": no triangles; skipped");
        return parts;
    }
    if (!p.targets.empty()) b.warn(what + ": morph targets are not supported; drawn in its base shape");
    const tinygltf::Material* g = p.material >= 0 ? &b.model.materials[size_t(p.material)] : nullptr;
    // Blending materials get no back copy even when marked double-sided.
    bool twoSided = g && g->doubleSided && !parts.blend;

    // Vertex colours: the engine colours whole meshes, so the triangles are grouped by colour, each
    // group a mesh with the material tinted by it.
    std::map<uint32_t, std::vector<size_t>> groups;
    if (p.attributes.count("COLOR_0")) {
        bool mixed;
        std::vector<uint32_t> colours =
            faceColours(b, p.attributes.at("COLOR_0"), m, what + " COLOR_0", &mixed);
        // f counts triangles, not entries of m.faces, which is what subMesh expects. The map is
        // sorted by colour, so the meshes come out in the same order on each run.
        for (size_t f = 0; f < colours.size(); ++f) groups[colours[f]].push_back(f);
        if (groups.size() > MAX_COLOURS) {
            b.warn(what + ": COLOR_0 gives " + std::to_string(groups.size()) + " face colours, more than " +
                   std::to_string(MAX_COLOURS) + " meshes would carry; vertex colours ignored");
            // An empty map leads to the single-mesh path below, the same one taken without
            // COLOR_0.
            groups.clear();
        } else if (mixed) {
            b.warn(what + ": COLOR_0 varies across faces; each face takes the average of its corners");
        }
    }
    if (groups.empty()) {
        parts.meshes.push_back(addMesh(b, std::move(m), twoSided, what));
        return parts;
    }
    for (const auto& [rgb, faces] : groups) {
        // With a single colour the mesh is taken whole, with no renumbering. It is copied, not
        // moved, because m.material is still read on the next line.
        z3d_mesh s = groups.size() == 1 ? m : subMesh(m, faces);
        s.material = gltf_tintedMaterial(b, m.material, rgb);
        parts.meshes.push_back(addMesh(b, std::move(s), twoSided, what));
    }
    return parts;
}
