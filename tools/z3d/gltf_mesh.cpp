// glTF accessors, primitives and materials → z3d meshes, materials and texture files. Geometry stays
// in glTF's y-up space (the front end's top node turns it z-up).
#include "tools/z3d/gltf_internal.h"

#include "renderer/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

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
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? p[0] / 255.0 : p[0];
    case TINYGLTF_COMPONENT_TYPE_BYTE:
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
    size_t need = count ? byteOffset + (count - 1) * *stride + elementSize : 0;
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        need > view.byteLength)
        b.fault(what + ": data runs past its buffer");
    return data.data() + view.byteOffset + byteOffset;
}

std::vector<double> readAccessor(const gltf_buildt& b, int index, int* components, const std::string& what) {
    const auto& m = b.model;
    if (index < 0 || size_t(index) >= m.accessors.size()) b.fault(what + ": accessor out of range");
    const tinygltf::Accessor& a = m.accessors[size_t(index)];
    int n = componentCount(a.type), size = componentSize(a.componentType);
    if (!n || !size) b.fault(what + ": accessor type not supported here");
    *components = n;
    std::vector<double> out(a.count * size_t(n), 0.0);
    if (a.bufferView >= 0) {
        size_t stride;
        const uint8_t* p = viewBytes(b, a.bufferView, a.byteOffset, a.count, size_t(n * size), &stride, what);
        for (size_t i = 0; i < a.count; ++i)
            for (int c = 0; c < n; ++c)
                out[i * size_t(n) + size_t(c)] =
                    component(p + i * stride + size_t(c * size), a.componentType, a.normalized);
    }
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
            size_t at = size_t(component(indices + i * is, a.sparse.indices.componentType, false));
            if (at >= a.count) b.fault(what + ": sparse index out of range");
            for (int c = 0; c < n; ++c)
                out[at * size_t(n) + size_t(c)] = component(
                    values + (i * size_t(n) + size_t(c)) * size_t(size), a.componentType, a.normalized);
        }
    }
    for (double v : out)
        if (!std::isfinite(v)) b.fault(what + ": a value is not finite");
    return out;
}

z3d_picture picture(const gltf_buildt& b, int imageIndex, const std::string& what) {
    if (imageIndex < 0 || size_t(imageIndex) >= b.model.images.size()) b.fault(what + ": image out of range");
    const tinygltf::Image& image = b.model.images[size_t(imageIndex)];
    int channels = image.component, bytes = image.bits / 8;
    if (image.width < 1 || image.height < 1 || channels < 1 || channels > 4 || (bytes != 1 && bytes != 2) ||
        image.image.size() < size_t(image.width) * image.height * size_t(channels * bytes))
        b.fault(what + ": image " + std::to_string(imageIndex) + " could not be decoded");
    z3d_picture p;
    p.width = image.width, p.height = image.height;
    p.rgba.resize(size_t(p.width) * p.height * 4);
    for (size_t i = 0, n = size_t(p.width) * p.height; i < n; ++i) {
        uint8_t c[4] = {0, 0, 0, 255};
        for (int k = 0; k < channels; ++k)
            c[k] = image.image[(i * size_t(channels) + size_t(k)) * size_t(bytes) +
                               size_t(bytes - 1)]; // high byte
        if (channels <= 2) c[3] = channels == 2 ? c[1] : 255, c[1] = c[2] = c[0];
        std::memcpy(&p.rgba[i * 4], c, 4);
    }
    return p;
}

std::string safeName(const std::string& s) {
    std::string out;
    for (char c : s) out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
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

std::vector<uint32_t> gltf_readIndices(const gltf_buildt& b, int accessor, const std::string& what) {
    int n;
    std::vector<double> v = readAccessor(b, accessor, &n, what);
    int type = b.model.accessors[size_t(accessor)].componentType;
    if (n != 1 ||
        (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
        b.fault(what + ": indices must be unsigned scalars");
    return std::vector<uint32_t>(v.begin(), v.end());
}

int gltf_material(gltf_buildt& b, int index, bool* blend) {
    const tinygltf::Material* g =
        index >= 0 && size_t(index) < b.model.materials.size() ? &b.model.materials[size_t(index)] : nullptr;
    if (index >= 0 && !g) b.fault("material " + std::to_string(index) + " does not exist");
    *blend = g && g->alphaMode == "BLEND";
    auto found = b.materials.find(index);
    if (found != b.materials.end()) return found->second;

    z3d_material m;
    std::string what = g ? "material \"" + g->name + "\"" : "the default material";
    if (g) {
        const auto& f = g->pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4)
            for (int c = 0; c < 3; ++c)
                m.diffuse[c] = m.ambient[c] = float(std::clamp(f[size_t(c)], 0.0, 1.0));
        float alpha = f.size() == 4 ? float(std::clamp(f[3], 0.0, 1.0)) : 1.f;
        int texture = g->pbrMetallicRoughness.baseColorTexture.index;
        // The engine's colours are always opaque; coverage travels in the texture's alpha.
        int treatment = g->alphaMode == "BLEND" ? 2 : g->alphaMode == "MASK" ? 1 : 0;
        if (texture >= 0 || (treatment == 2 && alpha < 1)) {
            z3d_picture p;
            int image = -1;
            if (texture >= 0) {
                if (size_t(texture) >= b.model.textures.size()) b.fault(what + ": texture out of range");
                image = b.model.textures[size_t(texture)].source;
                p = picture(b, image, what);
                if (g->pbrMetallicRoughness.baseColorTexture.texCoord != 0)
                    b.warn(what + ": only TEXCOORD_0 is used");
            } else {
                p.width = p.height = 4;
                p.rgba.assign(64, 255);
            }
            float cutoff = float(g->alphaCutoff);
            for (size_t i = 3; i < p.rgba.size(); i += 4) {
                float a = p.rgba[i] / 255.f * alpha;
                p.rgba[i] = treatment == 0   ? 255
                            : treatment == 1 ? (a >= cutoff ? 255 : 0)
                                             : uint8_t(std::lround(a * 255));
            }
            int key = image * 8 + treatment * 2 + (alpha < 1);
            auto written = b.textures.find(key);
            if (written != b.textures.end() && alpha == 1) {
                m.texture = written->second;
            } else {
                std::string base = b.stem + "-" +
                                   safeName(image >= 0 && !b.model.images[size_t(image)].name.empty()
                                                ? b.model.images[size_t(image)].name
                                                : "tex" + std::to_string(b.textureNames.size()));
                std::string stem = base;
                for (int n = 2; b.textureNames.count(stem); ++n) stem = base + "-" + std::to_string(n);
                b.textureNames.insert(stem);
                b.scene.textureFiles.push_back(z3d_encodeTexture(p, stem));
                m.texture = b.scene.textureFiles.back().name;
                b.textures[key] = m.texture;
            }
        }
    }
    b.scene.materials.push_back(m);
    int at = int(b.scene.materials.size() - 1);
    b.materials[index] = at;
    return at;
}

int gltf_primitive(gltf_buildt& b, int meshIndex, int primIndex, bool* flat, bool* blend) {
    const tinygltf::Primitive& p = b.model.meshes[size_t(meshIndex)].primitives[size_t(primIndex)];
    std::string what =
        "mesh \"" + b.model.meshes[size_t(meshIndex)].name + "\" primitive " + std::to_string(primIndex);
    *flat = !p.attributes.count("NORMAL");
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
        p.mode != TINYGLTF_MODE_TRIANGLE_FAN && p.mode != -1) {
        b.warn(what + ": points and lines are not drawn; skipped");
        return -1;
    }
    int material = gltf_material(b, p.material, blend);
    auto cached = b.prims.find({meshIndex, primIndex});
    if (cached != b.prims.end()) return cached->second;
    if (!p.attributes.count("POSITION")) b.fault(what + " has no POSITION");

    z3d_mesh m;
    m.material = material;
    std::vector<float> pos = gltf_readFloats(b, p.attributes.at("POSITION"), 3, what + " POSITION");
    size_t n = pos.size() / 3;
    for (size_t i = 0; i < n; ++i) m.verts.push_back({pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]});
    if (!*flat) {
        std::vector<float> nor = gltf_readFloats(b, p.attributes.at("NORMAL"), 3, what + " NORMAL");
        if (nor.size() != pos.size()) b.fault(what + ": NORMAL and POSITION counts differ");
        for (size_t i = 0; i < n; ++i) m.vnormals.push_back({nor[3 * i], nor[3 * i + 1], nor[3 * i + 2]});
    }
    const z3d_material& mat = b.scene.materials[size_t(material)];
    if (p.attributes.count("TEXCOORD_0")) {
        m.tverts = gltf_readFloats(b, p.attributes.at("TEXCOORD_0"), 2, what + " TEXCOORD_0");
        if (m.tverts.size() != 2 * n) b.fault(what + ": TEXCOORD_0 and POSITION counts differ");
        bool outside = false;
        for (float t : m.tverts) outside |= t < -0.001f || t > 1.001f;
        if (outside && !mat.texture.empty() && !b.warnedUv) {
            b.warn(what +
                   ": texture coordinates outside 0..1; the engine clamps textures, it does not repeat them");
            b.warnedUv = true;
        }
    } else if (!mat.texture.empty()) {
        b.warn(what + ": textured material without TEXCOORD_0; drawn untextured colour");
    }
    std::vector<uint32_t> idx;
    if (p.indices >= 0)
        idx = gltf_readIndices(b, p.indices, what + " indices");
    else
        for (uint32_t i = 0; i < n; ++i) idx.push_back(i);
    for (uint32_t i : idx)
        if (i >= n)
            b.fault(what + ": index " + std::to_string(i) + " beyond " + std::to_string(n) + " vertices");
    if (p.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
        for (size_t i = 2; i < idx.size(); ++i) {
            bool odd = i % 2;
            m.faces.insert(m.faces.end(),
                           {int32_t(idx[i - 2 + odd]), int32_t(idx[i - 1 - odd]), int32_t(idx[i])});
        }
    } else if (p.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        for (size_t i = 2; i < idx.size(); ++i)
            m.faces.insert(m.faces.end(), {int32_t(idx[0]), int32_t(idx[i - 1]), int32_t(idx[i])});
    } else {
        for (size_t i = 0; i + 2 < idx.size(); i += 3)
            m.faces.insert(m.faces.end(), {int32_t(idx[i]), int32_t(idx[i + 1]), int32_t(idx[i + 2])});
    }
    if (m.faces.empty()) {
        b.warn(what + ": no triangles; skipped");
        return -1;
    }
    // Two-sided materials: the engine culls back faces, so the back is a second, reversed copy.
    const tinygltf::Material* g = p.material >= 0 ? &b.model.materials[size_t(p.material)] : nullptr;
    if (g && g->doubleSided && !*blend) {
        size_t nv = m.verts.size(), nf = m.faces.size();
        for (size_t i = 0; i < nv; ++i) {
            m.verts.push_back(m.verts[i]);
            if (!m.vnormals.empty())
                m.vnormals.push_back({-m.vnormals[i].x, -m.vnormals[i].y, -m.vnormals[i].z});
            if (!m.tverts.empty()) m.tverts.insert(m.tverts.end(), {m.tverts[2 * i], m.tverts[2 * i + 1]});
        }
        for (size_t t = 0; t < nf; t += 3)
            m.faces.insert(m.faces.end(), {int32_t(m.faces[t] + nv), int32_t(m.faces[t + 2] + nv),
                                           int32_t(m.faces[t + 1] + nv)});
    }
    if (m.verts.size() > Z3D_MAX_VERTS)
        b.fault(what + " has " + std::to_string(m.verts.size()) + " vertices; the engine takes at most " +
                std::to_string(Z3D_MAX_VERTS) + " per mesh (split it)");
    z3d_faceNormals(m);
    b.scene.meshes.push_back(std::move(m));
    int at = int(b.scene.meshes.size() - 1);
    b.prims[{meshIndex, primIndex}] = at;
    return at;
}
