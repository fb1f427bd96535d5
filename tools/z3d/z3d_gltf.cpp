// glTF 2.0 → z3d_scene.
//
// Space: glTF is y-up, the engine z-up. All glTF nodes hang under one top dummy that turns +90°
// about x, (x, y, z) → (x, -z, y), so meshes, translations, rotations and scales keep their glTF
// values; camera and light positions are computed in glTF world space and turned the same way.
//
// Transforms: glTF applies scale, then rotation, then translation; the engine rotates before it
// scales. They agree for uniform scale; a node with non-uniform scale and a rotation becomes two
// nodes — translation and rotation outside, scale inside — which is exact.
//
// Motion: every animated channel is sampled at every frame (30 per second) and turned into
// straight-segment keys (continuity -1), keeping only the frames where the motion bends. LINEAR
// channels with keys on whole frames come out as their own keys; STEP jumps become one-frame
// ramps that end exactly on the key; CUBICSPLINE is followed frame by frame.
#include "tools/z3d/gltf_internal.h"

#include "renderer/renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <sstream>

namespace {

// Turns a loaded glTF model into a z3d_scene. Each glTF node first gets a rest transform and a
// parent link, then the animation channels are sampled at every frame into the same per-node
// records, and only then are the engine nodes, their tracks and their meshes built from them.
// Cameras and lights follow, placed by world matrices computed from those records, with a framing
// camera or lighting made up when the scene has none. The stages must run in this order, as each
// reads what the earlier ones stored. Input that cannot be converted goes to b.fault, and losses
// that can be tolerated go to b.warn.
#define GLTF_FPS 30
#define TIME_EPSILON 1e-5 // seconds: a frame this close to a key time is at the key
// At 30 frames a second the limit allows 18001 samples for each animated channel.
#define MAX_SECONDS 600   // every animated channel is sampled at every frame

using mat4 = std::array<double, 16>; // column-major: element 4·column + row

// One animation curve: input holds the key times in seconds, output the values laid end to end,
// `components` floats each. CUBICSPLINE stores three values per key in the order in-tangent,
// value, out-tangent.
struct samplert {
    std::vector<float> input, output;
    int components = 0;
    std::string interpolation;
};

// Per glTF node: rest transform and, for animated paths, one sample per frame.
struct nodeinfot {
    double t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1}; // glTF quaternion order x, y, z, w
    // Each list is either empty, and the rest value holds, or has one entry for every frame from 0
    // to convertert::frames.
    std::vector<std::vector<float>> samples[3];                     // translation, rotation, scale
    // The parent is an index into the model's nodes, -1 for none; inScene is set once addNode has
    // reached the node.
    int parent = -1;
    bool inScene = false;
};

// The position in this array is the path number used for nodeinfot::samples and z3d_node::tracks
// too, so the three orders must stay the same.
const char* PATHS[3] = {"translation", "rotation", "scale"};

// Returns a · b for column vectors: b acts first, so a parent's matrix goes on the left.
mat4 multiply(const mat4& a, const mat4& b) {
    mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[size_t(4 * c + row)] += a[size_t(4 * k + row)] * b[size_t(4 * c + k)];
    return r;
}

// T · R · S with the glTF quaternion (x, y, z, w).
mat4 compose(const double* t, const double* q, const double* s) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double l = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion is left alone, and the formulas below then give an identity rotation.
    if (l > 0) x /= l, y /= l, z /= l, w /= l;
    // Each rotation column is multiplied by its own scale factor, which makes the scale act before
    // the rotation.
    mat4 m = {(1 - 2 * (y * y + z * z)) * s[0],
              2 * (x * y + w * z) * s[0],
              2 * (x * z - w * y) * s[0],
              0,
              2 * (x * y - w * z) * s[1],
              (1 - 2 * (x * x + z * z)) * s[1],
              2 * (y * z + w * x) * s[1],
              0,
              2 * (x * z + w * y) * s[2],
              2 * (y * z - w * x) * s[2],
              (1 - 2 * (x * x + y * y)) * s[2],
              0,
              t[0],
              t[1],
              t[2],
              1};
    return m;
}

// Matrix → translation, rotation, scale (a shear cannot be kept: reported).
void decompose(const gltf_buildt& b, const std::vector<double>& m, nodeinfot& n, const std::string& what) {
    double col[3][3];
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) col[c][r] = m[size_t(4 * c + r)];
        n.s[c] = std::sqrt(col[c][0] * col[c][0] + col[c][1] * col[c][1] + col[c][2] * col[c][2]);
        // The columns are divided by these lengths further down, so a zero cannot be let through.
        if (n.s[c] == 0) b.fault(what + ": its matrix has a zero scale");
    }
    double det = col[0][0] * (col[1][1] * col[2][2] - col[2][1] * col[1][2]) -
                 col[1][0] * (col[0][1] * col[2][2] - col[2][1] * col[0][2]) +
                 col[2][0] * (col[0][1] * col[1][2] - col[1][1] * col[0][2]);
    // Column lengths are never negative, so a mirroring matrix shows only in its determinant. The
    // sign is put on x whichever axis was mirrored: diag(1, 1, -1) becomes scale (-1, 1, 1) with a
    // half turn about y, which multiplies out to the same matrix.
    if (det < 0) n.s[0] = -n.s[0];
    // Dividing by the signed scale also flips the x column of a mirroring matrix, leaving a proper
    // rotation for the quaternion step.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) col[c][r] /= n.s[c];
    for (int i = 0; i < 3; ++i) n.t[i] = m[size_t(12 + i)];
    // Sums the absolute dot products of the three pairs of unit columns; the sum is 0 when the
    // axes are at right angles.
    double shear = std::fabs(col[0][0] * col[1][0] + col[0][1] * col[1][1] + col[0][2] * col[1][2]) +
                   std::fabs(col[0][0] * col[2][0] + col[0][1] * col[2][1] + col[0][2] * col[2][2]) +
                   std::fabs(col[1][0] * col[2][0] + col[1][1] * col[2][1] + col[1][2] * col[2][2]);
    if (shear > 1e-4) b.warn(what + ": its matrix shears; kept as rotation and scale only");
    // Rotation matrix R[row][col] = col[col][row] → quaternion.
    double m00 = col[0][0], m11 = col[1][1], m22 = col[2][2], trace = m00 + m11 + m22;
    double x, y, z, w;
    // The branches avoid a square root near zero in the divisor by starting from a component that
    // is large. A half turn about x has diagonal (1, -1, -1) and trace -1, so trace + 1 would be
    // 0; the second branch takes k = 2 * sqrt(4) = 4 and gets x = 1, w = 0.
    if (trace > 0) {
        double k = 0.5 / std::sqrt(trace + 1);
        w = 0.25 / k, x = (col[1][2] - col[2][1]) * k, y = (col[2][0] - col[0][2]) * k,
        z = (col[0][1] - col[1][0]) * k;
    } else if (m00 > m11 && m00 > m22) {
        double k = 2 * std::sqrt(1 + m00 - m11 - m22);
        w = (col[1][2] - col[2][1]) / k, x = 0.25 * k, y = (col[1][0] + col[0][1]) / k,
        z = (col[2][0] + col[0][2]) / k;
    } else if (m11 > m22) {
        double k = 2 * std::sqrt(1 + m11 - m00 - m22);
        w = (col[2][0] - col[0][2]) / k, x = (col[1][0] + col[0][1]) / k, y = 0.25 * k,
        z = (col[2][1] + col[1][2]) / k;
    } else {
        double k = 2 * std::sqrt(1 + m22 - m00 - m11);
        w = (col[0][1] - col[1][0]) / k, x = (col[2][0] + col[0][2]) / k, y = (col[2][1] + col[1][2]) / k,
        z = 0.25 * k;
    }
    n.r[0] = x, n.r[1] = y, n.r[2] = z, n.r[3] = w;
}

samplert readSampler(const gltf_buildt& b, const tinygltf::Animation& a, int index, int components,
                     const std::string& what) {
    if (index < 0 || size_t(index) >= a.samplers.size()) b.fault(what + ": sampler out of range");
    const tinygltf::AnimationSampler& s = a.samplers[size_t(index)];
    samplert out;
    out.components = components;
    // An interpolation left empty counts as LINEAR, so evaluate meets only the three names tested
    // here.
    out.interpolation = s.interpolation.empty() ? "LINEAR" : s.interpolation;
    if (out.interpolation != "LINEAR" && out.interpolation != "STEP" && out.interpolation != "CUBICSPLINE")
        b.fault(what + ": unknown interpolation \"" + out.interpolation + "\"");
    out.input = gltf_readFloats(b, s.input, 1, what + " input");
    out.output = gltf_readFloats(b, s.output, components, what + " output");
    size_t per = out.interpolation == "CUBICSPLINE" ? 3 : 1;
    // Five CUBICSPLINE rotation keys need 5 * 3 * 4 = 60 floats. The exact match is what lets
    // evaluate index the output without checks, and the test for empty input lets callers use
    // input.back().
    if (out.input.empty() || out.output.size() != out.input.size() * per * size_t(components))
        b.fault(what + ": input and output counts do not match");
    // Strictly rising times keep the key distance in evaluate above zero. A first key at time 0 is
    // accepted.
    for (size_t i = 0; i < out.input.size(); ++i)
        if (out.input[i] < 0 || (i && out.input[i] <= out.input[i - 1]))
            b.fault(what + ": key times must be positive and increasing");
    return out;
}

// A sampler's value at time t (seconds), as glTF defines it; rotations come out normalised.
std::vector<float> evaluate(const samplert& s, double t) {
    size_t n = size_t(s.components), k = s.input.size();
    bool cubic = s.interpolation == "CUBICSPLINE";
    // For a cubic curve the value sits between its two tangents, hence 3 * i + 1.
    auto value = [&](size_t i) { return &s.output[(cubic ? 3 * i + 1 : i) * n]; };
    std::vector<float> out(n);
    // Finds the last key at or before t. The tolerance matters because key times are floats: 0.1f
    // is slightly more than 0.1, so without it a STEP key at 0.1 s would take effect at frame 4
    // instead of frame 3.
    size_t i = 0;
    while (i + 1 < k && s.input[i + 1] <= t + TIME_EPSILON) ++i;
    // Outside the key range the first or last value holds. A sampler with a single key always ends
    // here, so the code below can count on key i + 1.
    if (i + 1 >= k || t <= s.input[0]) {
        const float* v = value(t <= s.input[0] ? 0 : k - 1);
        std::copy(v, v + n, out.begin());
        return out;
    }
    // A key accepted through the tolerance may lie just after t, which would make u slightly
    // negative; the clamp brings it back to 0.
    double dt = s.input[i + 1] - s.input[i], u = std::clamp((t - s.input[i]) / dt, 0.0, 1.0);
    const float *a = value(i), *b = value(i + 1);
    if (s.interpolation == "STEP") {
        std::copy(a, a + n, out.begin());
    } else if (cubic) {
        // The segment uses the out-tangent of key i and the in-tangent of key i + 1. Tangents are
        // per second, so the Hermite terms multiply them by the segment's length dt.
        const float *outTangent = &s.output[(3 * i + 2) * n], *inTangent = &s.output[(3 * (i + 1)) * n];
        double u2 = u * u, u3 = u2 * u;
        for (size_t c = 0; c < n; ++c)
            out[c] = float((2 * u3 - 3 * u2 + 1) * a[c] + (u3 - 2 * u2 + u) * dt * outTangent[c] +
                           (-2 * u3 + 3 * u2) * b[c] + (u3 - u2) * dt * inTangent[c]);
    } else if (n == 4) {
        double d = 0;
        for (size_t c = 0; c < 4; ++c) d += double(a[c]) * b[c];
        // q and -q are the same rotation. When the dot product is negative the second key is
        // negated, so that the blend takes the shorter way round.
        double sign = d < 0 ? -1 : 1, k0 = 1 - u, k1 = u;
        d = std::fabs(d);
        // For nearly equal rotations sin(w) approaches 0 and the division would fail, so the plain
        // linear weights are kept.
        if (d < 1 - 1e-6) {
            double w = std::acos(d);
            k0 = std::sin((1 - u) * w) / std::sin(w), k1 = std::sin(u * w) / std::sin(w);
        }
        for (size_t c = 0; c < 4; ++c) out[c] = float(k0 * a[c] + sign * k1 * b[c]);
    } else {
        for (size_t c = 0; c < n; ++c) out[c] = float(a[c] + u * (b[c] - a[c]));
    }
    // Linear weights and the Hermite sum do not keep unit length, so the result is rescaled; a
    // zero result is left as it is rather than divided by 0.
    if (n == 4) {
        double l = std::sqrt(double(out[0]) * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
        for (float& c : out) c = l > 0 ? float(c / l) : c;
    }
    return out;
}

// Working state of one conversion. info and visited are indexed like the model's nodes. Parent
// links must be filled in before world or animated is called, and readAnimations must have run
// before anything asks for a frame.
struct convertert {
    gltf_buildt& b;
    std::vector<nodeinfot> info;
    int frames = 0; // last frame of the animation
    std::vector<int> visited;

    // glTF local matrix of a node at a frame.
    mat4 local(int node, int frame) const {
        const nodeinfot& n = info[size_t(node)];
        double t[3], r[4], s[3];
        std::copy(n.t, n.t + 3, t), std::copy(n.r, n.r + 4, r), std::copy(n.s, n.s + 3, s);
        double* dest[3] = {t, r, s};
        for (int p = 0; p < 3; ++p)
            if (!n.samples[p].empty()) {
                // For a path that has samples, frame must lie in 0 to frames; for a node without
                // samples it makes no difference. Sampled paths replace the rest value, the others
                // keep it.
                const auto& v = n.samples[p][size_t(frame)];
                std::copy(v.begin(), v.end(), dest[p]);
            }
        return compose(t, r, s);
    }
    // Climbs the parent links, putting each parent's matrix on the left. The result is in glTF's
    // y-up space; the turn to z-up is left to zUp.
    mat4 world(int node, int frame) const {
        mat4 m = local(node, frame);
        for (int p = info[size_t(node)].parent; p >= 0; p = info[size_t(p)].parent)
            m = multiply(local(p, frame), m);
        return m;
    }
    // A node counts as moving when any of its ancestors is animated, since it is carried along.
    bool animated(int node) const {
        for (int p = node; p >= 0; p = info[size_t(p)].parent)
            for (const auto& s : info[size_t(p)].samples)
                if (!s.empty()) return true;
        return false;
    }

    void readAnimations() {
        const auto& m = b.model;
        // Remembers which animation drives each pair of node and path. A node has room for one
        // curve per path, so a second claim is refused, even from within the same animation.
        std::map<std::pair<int, int>, std::string> owner;
        // Curves are collected first and sampled after the loop, because the number of frames
        // depends on the latest key of them all.
        std::vector<std::pair<int, samplert>> channels[3];
        double end = 0;
        for (const tinygltf::Animation& a : m.animations) {
            if (!b.options.animation.empty() && a.name != b.options.animation) continue;
            for (size_t c = 0; c < a.channels.size(); ++c) {
                const tinygltf::AnimationChannel& ch = a.channels[c];
                std::string what = "animation \"" + a.name + "\" channel " + std::to_string(c);
                int path = ch.target_path == "translation" ? 0
                           : ch.target_path == "rotation"  ? 1
                           : ch.target_path == "scale"     ? 2
                                                           : -1;
                // Other paths, such as morph weights, are dropped with a warning and take no part
                // in the length of the animation.
                if (path < 0) {
                    b.warn(what + ": " + ch.target_path + " cannot be animated by the engine; ignored");
                    continue;
                }
                if (ch.target_node < 0 || size_t(ch.target_node) >= m.nodes.size())
                    b.fault(what + ": target node out of range");
                auto [it, fresh] = owner.emplace(std::make_pair(ch.target_node, path), a.name);
                if (!fresh)
                    b.fault("node \"" + m.nodes[size_t(ch.target_node)].name + "\" " + PATHS[path] +
                            " is animated twice (animations \"" + it->second + "\" and \"" + a.name +
                            "\"); choose one with --animation NAME");
                samplert s = readSampler(b, a, ch.sampler, path == 1 ? 4 : 3, what);
                end = std::max(end, double(s.input.back()));
                channels[path].emplace_back(ch.target_node, std::move(s));
            }
        }
        // Owner is filled only by channels that can be used, so an animation that exists but has
        // just ignored channels ends here too.
        if (!b.options.animation.empty() && owner.empty())
            b.fault("no animation named \"" + b.options.animation + "\" animates a node");
        if (end > MAX_SECONDS) b.fault("the animation is longer than ten minutes");
        // Rounds up to cover the last key, less a small margin for float times: a key at 0.1f s
        // gives 3.00000004, which must come to 3 frames and not 4. A key at 0.11 s gives 3.3 and
        // so 4. With no channels the result is 0. Curves that end sooner hold their last value up
        // to this frame.
        frames = int(std::ceil(end * GLTF_FPS - 1e-3));
        for (int p = 0; p < 3; ++p)
            for (auto& [node, s] : channels[p])
                for (int f = 0; f <= frames; ++f)
                    info[size_t(node)].samples[p].push_back(evaluate(s, double(f) / GLTF_FPS));
    }

    int newNode(int parent, const std::string& name) {
        // Appending may move the whole node vector, so references into it are dead after this
        // call. The new node is therefore returned as an index, and the parent is looked up again
        // after the push.
        z3d_node n;
        n.name = name;
        b.scene.nodes.push_back(n);
        int at = int(b.scene.nodes.size() - 1);
        b.scene.nodes[size_t(parent)].children.push_back(at);
        return at;
    }

    // Engine quaternion of a glTF (x, y, z, w) rotation: w first, conjugated (the engine turns row
    // vectors by the inverse of its quaternion).
    static void engineQuat(const float* q, float* out) {
        out[0] = q[3], out[1] = -q[0], out[2] = -q[1], out[3] = -q[2];
    }

    void addNode(int g, int parent, int level) {
        const tinygltf::Node& node = b.model.nodes[size_t(g)];
        std::string what = "node \"" + node.name + "\"";
        // The margin of 2 leaves room for the nodes added below this one. The deepest level
        // accepted is Z3D_MAX_DEPTH - 3; a scale node then takes the next level and part nodes the
        // one after, Z3D_MAX_DEPTH - 1, the last that z3d_check allows.
        if (level >= Z3D_MAX_DEPTH - 2)
            b.fault(what + " is nested deeper than the engine's " + std::to_string(Z3D_MAX_DEPTH) +
                    " levels");
        // Stops the recursion on a cycle, and also catches a node that the scene lists as a root
        // although another node has it as a child.
        if (visited[size_t(g)]) b.fault(what + " is reached twice in the node tree");
        visited[size_t(g)] = 1;
        nodeinfot& n = info[size_t(g)];
        n.inScene = true;

        // The scale must be equal on all axes at rest and in every sample; one uneven frame is
        // enough to need the split.
        bool uniform = std::fabs(n.s[0] - n.s[1]) < 1e-6 && std::fabs(n.s[0] - n.s[2]) < 1e-6;
        for (const auto& v : n.samples[2])
            uniform &= std::fabs(v[0] - v[1]) < 1e-6f && std::fabs(v[0] - v[2]) < 1e-6f;
        // A w of 1 or -1 means no turn. Rotation samples count as a turn even if they never
        // change.
        bool turned = !n.samples[1].empty() || std::fabs(n.r[3]) < 1 - 1e-9;
        // Scale (1, 2, 1) with a rotation is split; the same scale without one, or (2, 2, 2) with
        // one, stays in a single node.
        bool split = !uniform && turned;

        int outer = newNode(parent, node.name);
        // This reference is used only up to the point where the scale node may be added, since
        // newNode can invalidate it.
        z3d_node& o = b.scene.nodes[size_t(outer)];
        o.position = {float(n.t[0]), float(n.t[1]), float(n.t[2])};
        float q[4] = {float(n.r[0]), float(n.r[1]), float(n.r[2]), float(n.r[3])};
        engineQuat(q, o.rotation);
        if (!n.samples[0].empty()) o.tracks[0].keys = z3d_linearKeys(n.samples[0], false);
        if (!n.samples[1].empty()) {
            z3d_samples rotations;
            // Samples are converted to engine order before the keys are thinned, because
            // z3d_linearKeys expects engine quaternions.
            for (const auto& v : n.samples[1]) {
                std::vector<float> e(4);
                engineQuat(v.data(), e.data());
                rotations.push_back(e);
            }
            o.tracks[1].keys = z3d_linearKeys(rotations, true);
        }
        // The host carries the scale, the meshes and the children: the inner node after a split,
        // otherwise the outer one.
        int host = outer;
        if (split) host = newNode(outer, node.name.empty() ? "" : node.name + " (scale)");
        // Taken only after newNode, which may have moved the vector.
        z3d_node& h = b.scene.nodes[size_t(host)];
        h.scale = {float(n.s[0]), float(n.s[1]), float(n.s[2])};
        if (!n.samples[2].empty()) h.tracks[2].keys = z3d_linearKeys(n.samples[2], false);

        if (node.mesh >= 0) {
            if (size_t(node.mesh) >= b.model.meshes.size()) b.fault(what + ": mesh out of range");
            std::vector<std::array<int, 3>> parts; // z3d mesh, flat, blend
            for (size_t p = 0; p < b.model.meshes[size_t(node.mesh)].primitives.size(); ++p) {
                const gltf_partst& prim = gltf_primitive(b, node.mesh, int(p));
                // One primitive can yield several engine meshes, all sharing its flat and blend
                // settings.
                for (int mesh : prim.meshes) parts.push_back({mesh, prim.flat, prim.blend});
            }
            // Takes an index and looks the node up inside, because the newNode call that supplies
            // it may have moved the vector.
            auto attach = [&](int at, const std::array<int, 3>& part) {
                z3d_node& m = b.scene.nodes[size_t(at)];
                m.type = NODE_MESH;
                m.mesh = part[0];
                m.flags = (part[1] ? NODE_FLAT : 0) | (part[2] ? NODE_BLEND : 0);
            };
            // An engine node holds one mesh. A single part turns the host itself into the mesh
            // node, several parts each get an unnamed child, and with none the host stays a dummy.
            if (parts.size() == 1)
                attach(host, parts[0]);
            else
                for (const auto& part : parts) attach(newNode(host, ""), part);
        }
        if (node.skin >= 0) b.warn(what + ": skinning is not supported; drawn in its rest pose");
        for (int c : node.children) {
            if (c < 0 || size_t(c) >= b.model.nodes.size()) b.fault(what + ": child out of range");
            // Children hang under the host so that they inherit the scale; a split puts them one
            // level deeper.
            addNode(c, host, level + 1 + split);
        }
    }

    // Box around every mesh vertex of the scene at frame 0, in glTF world space; a unit box round
    // the origin when there is none.
    void bounds(double lo[3], double hi[3]) const {
        bool any = false;
        for (size_t g = 0; g < info.size(); ++g) {
            int mesh = b.model.nodes[g].mesh;
            // Only nodes that addNode has reached count, and their primitives are the ones it has
            // converted, so the lookup in b.prims below depends on addNode having run first.
            if (!info[g].inScene || mesh < 0) continue;
            mat4 m = world(int(g), 0);
            for (size_t p = 0; p < b.model.meshes[size_t(mesh)].primitives.size(); ++p)
                for (int at : b.prims.at({mesh, int(p)}).meshes)
                    for (const z3d_vec3& v : b.scene.meshes[size_t(at)].verts)
                        for (int k = 0; k < 3; ++k) {
                            double w = m[size_t(k)] * v.x + m[size_t(4 + k)] * v.y + m[size_t(8 + k)] * v.z +
                                       m[size_t(12 + k)];
                            // The flag turns true only at the third axis, so the first vertex sets
                            // lo and hi on all three axes and later ones widen them.
                            lo[k] = any ? std::min(lo[k], w) : w, hi[k] = any ? std::max(hi[k], w) : w;
                            any |= k == 2;
                        }
        }
        if (!any)
            for (int k = 0; k < 3; ++k) lo[k] = -0.5, hi[k] = 0.5;
    }

    // The same quarter turn that the top node applies: glTF's up (0, 1, 0) becomes (0, 0, 1).
    static z3d_vec3 zUp(double x, double y, double z) { return {float(x), float(-z), float(y)}; }

    void addCamera(int g, const tinygltf::Camera& c, const std::string& name) {
        z3d_camera cam;
        cam.name = name;
        // The glTF angle is in radians. A 60 degree view becomes 60 / 43.609, about 1.376.
        cam.fov = float(c.perspective.yfov * 180 / std::numbers::pi / Z3D_FOV_DEGREES);
        bool moving = animated(g);
        z3d_samples position, target, roll;
        double previousRoll = 0;
        // A still camera is sampled once, at frame 0, and gets no tracks.
        for (int f = 0; f <= (moving ? frames : 0); ++f) {
            mat4 m = world(g, f);
            z3d_vec3 eye = zUp(m[12], m[13], m[14]);
            // A glTF camera looks along its local -z with +y up, which are the negated third
            // column and the second column of the matrix.
            z3d_vec3 forward = zUp(-m[8], -m[9], -m[10]), up = zUp(m[4], m[5], m[6]);
            double fl = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
            if (fl == 0) b.fault("camera \"" + name + "\" has a zero scale");
            // The target is set one unit ahead of the eye, so a scaled node does not change the
            // distance.
            z3d_vec3 look = {float(eye.x + forward.x / fl), float(eye.y + forward.y / fl),
                             float(eye.z + forward.z / fl)};
            // The renderer's up vector is (sin -roll, 0, cos -roll): choose roll so that it lies in
            // the plane of the viewing direction and the camera's up, on the up side.
            double nx = forward.y * up.z - forward.z * up.y, nz = forward.x * up.y - forward.y * up.x;
            // nx and nz belong to the normal of the plane through forward and up. Looking along +y
            // with z up gives nx = 1, nz = 0 and a roll of 0. If both vanish, the normal points
            // along y and every angle fits, so the direction of up itself is used.
            double a = std::hypot(nx, nz) > 1e-9 ? std::atan2(-nz, nx) : std::atan2(up.x, up.z);
            // Two angles half a turn apart satisfy the plane condition; the one pointing away from
            // the camera's up is turned round.
            if (std::sin(a) * up.x + std::cos(a) * up.z < 0) a += std::numbers::pi;
            double r = -a;
            // Adds whole turns to stay close to the previous frame. After 3.1 a raw -3.1 becomes
            // about 3.18; otherwise the straight segment between the two keys would spin the
            // camera almost once around.
            if (f) r += 2 * std::numbers::pi * std::round((previousRoll - r) / (2 * std::numbers::pi));
            previousRoll = r;
            position.push_back({eye.x, eye.y, eye.z});
            target.push_back({look.x, look.y, look.z});
            roll.push_back({float(r)});
        }
        cam.position = {position[0][0], position[0][1], position[0][2]};
        cam.target = {target[0][0], target[0][1], target[0][2]};
        cam.roll = roll[0][0];
        // Track 2, the field of view, stays empty, so the rest value holds.
        if (moving) {
            cam.tracks[0].keys = z3d_linearKeys(position, false);
            cam.tracks[1].keys = z3d_linearKeys(target, false);
            cam.tracks[3].keys = z3d_linearKeys(roll, false);
        }
        b.scene.cameras.push_back(cam);
    }

    void addLight(int g, const tinygltf::Light& light, const std::string& name) {
        if (animated(g))
            b.warn("light \"" + name + "\": lights do not move in the engine; placed as at frame 0");
        mat4 m = world(g, 0);
        z3d_vec3 p = zUp(m[12], m[13], m[14]);
        if (light.type == "directional") {
            // A point light far along the light's back direction lights the scene almost in parallel.
            z3d_vec3 d = zUp(m[8], m[9], m[10]);
            double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (l > 0)
                p = {float(p.x + 1000 * d.x / l), float(p.y + 1000 * d.y / l), float(p.z + 1000 * d.z / l)};
        } else if (light.type == "spot") {
            b.warn("light \"" + name + "\": spot lights are drawn as point lights");
        }
        // Only the position is kept; colour, intensity and range have no place in z3d_scene.
        b.scene.lights.push_back(p);
    }
};

// The scene to build: `wanted` by name, else by number; by default the file's own choice.
size_t chooseScene(const gltf_buildt& b, const std::string& wanted) {
    const auto& scenes = b.model.scenes;
    auto label = [&](size_t i) {
        return std::to_string(i) + (scenes[i].name.empty() ? "" : " \"" + scenes[i].name + "\"");
    };
    if (!wanted.empty()) {
        std::vector<std::string> names;
        for (const tinygltf::Scene& scene : scenes) names.push_back(scene.name);
        if (int at = gltf_nameOrNumber(names, wanted); at >= 0) return size_t(at);
        std::string list;
        for (size_t i = 0; i < scenes.size(); ++i) list += (i ? ", " : "") + label(i);
        b.fault("no scene is named or numbered \"" + wanted +
                "\" (scenes: " + (list.empty() ? "none" : list) + ")");
    }
    // Without a default in the file the first scene is used. The range test also catches a default
    // of 0 when there are no scenes.
    size_t s = b.model.defaultScene >= 0 ? size_t(b.model.defaultScene) : 0;
    if (s >= scenes.size()) b.fault("the default scene does not exist");
    if (scenes.size() > 1)
        b.say(std::to_string(scenes.size()) + " scenes; building scene " + label(s) +
              " (choose with --scene N|NAME)");
    return s;
}

} // namespace

z3d_scene z3d_fromGltf(const std::string& path, const z3d_buildOptions& options) {
    // Comes before the load so that a wrong buffer length is reported in the precheck's words.
    gltf_precheck(path, options.warnings);
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err, warn;
    std::string ext = std::filesystem::path(path).extension().string();
    bool ok = ext == ".glb" || ext == ".GLB" ? loader.LoadBinaryFromFile(&model, &err, &warn, path)
                                             : loader.LoadASCIIFromFile(&model, &err, &warn, path);
    // Messages may quote a whole embedded buffer, so they are shortened before anything prints or
    // throws them.
    err = gltf_shortenUris(err);
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        throw z3d_error(path + ": not a readable glTF file: " + (err.empty() ? "unknown fault" : err));
    }
    gltf_buildt b(model, path, options);
    b.stem = std::filesystem::path(options.output).stem().string();
    // A file that loads may still carry complaints about what the loader left out; channels without a
    // target were reported by the precheck.
    std::istringstream lines(gltf_shortenUris(warn) + err);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line != "'node' property is missing." &&
            line != "`node` field is missing in animation.channels.target")
            b.warn(line);
    convertert c{b, std::vector<nodeinfot>(model.nodes.size()), 0, std::vector<int>(model.nodes.size(), 0)};
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const tinygltf::Node& n = model.nodes[i];
        std::string what = "node \"" + n.name + "\"";
        // The matrix is taken apart first, so translation, rotation or scale given beside it
        // replace the derived values.
        if (n.matrix.size() == 16) decompose(b, n.matrix, c.info[i], what);
        if (n.translation.size() == 3) std::copy(n.translation.begin(), n.translation.end(), c.info[i].t);
        if (n.rotation.size() == 4) std::copy(n.rotation.begin(), n.rotation.end(), c.info[i].r);
        if (n.scale.size() == 3) std::copy(n.scale.begin(), n.scale.end(), c.info[i].s);
        for (int child : n.children) {
            if (child < 0 || size_t(child) >= model.nodes.size()) b.fault(what + ": child out of range");
            // Several parents would make the climb in world ambiguous, so this is refused for
            // every node in the file, including those outside the chosen scene.
            if (c.info[size_t(child)].parent >= 0)
                b.fault("node \"" + model.nodes[size_t(child)].name + "\" has two parents");
            c.info[size_t(child)].parent = int(i);
        }
    }
    // Has to precede addNode, which reads the samples both to decide on a split and to make the
    // tracks.
    c.readAnimations();

    // The root must be the first node pushed, as z3d_scene takes nodes[0] for it.
    b.scene.nodes.push_back(z3d_node{}); // root
    int top = c.newNode(0, "");
    float xAxis[3] = {1, 0, 0};
    z3d_axisAngle(xAxis, float(std::numbers::pi / 2), b.scene.nodes[size_t(top)].rotation);
    std::vector<int> roots;
    if (!model.scenes.empty()) {
        roots = model.scenes[chooseScene(b, options.scene)].nodes;
    } else {
        if (!options.scene.empty()) b.fault("--scene " + options.scene + ": the file lists no scenes");
        // Without a scene list, every node that has no parent becomes a root.
        for (size_t i = 0; i < model.nodes.size(); ++i)
            if (c.info[i].parent < 0) roots.push_back(int(i));
    }
    for (int r : roots) {
        if (r < 0 || size_t(r) >= model.nodes.size()) b.fault("a scene node is out of range");
        // The level is 2 because the scene root is at 0 and the turning node at 1.
        c.addNode(r, top, 2);
    }

    double lo[3], hi[3]; // the scene's bounds at the start, glTF space
    c.bounds(lo, hi);
    std::vector<std::pair<int, std::string>> cameras; // node, name
    for (size_t i = 0; i < model.nodes.size(); ++i) {
        const tinygltf::Node& n = model.nodes[i];
        // Cameras and lights on nodes outside the chosen scene are left out.
        if (!c.info[i].inScene) continue;
        if (n.camera >= 0) {
            if (size_t(n.camera) >= model.cameras.size())
                b.fault("node \"" + n.name + "\": camera out of range");
            const tinygltf::Camera& cam = model.cameras[size_t(n.camera)];
            std::string name = n.name.empty() ? cam.name : n.name;
            if (cam.type == "perspective")
                cameras.emplace_back(int(i), name);
            else
                b.warn("camera \"" + name + "\" is not a perspective camera; skipped");
        }
        auto ext = n.extensions.find("KHR_lights_punctual");
        if (ext != n.extensions.end() && ext->second.IsObject() && ext->second.Has("light")) {
            int l = ext->second.Get("light").GetNumberAsInt();
            if (l < 0 || size_t(l) >= model.lights.size())
                b.fault("node \"" + n.name + "\": light out of range");
            c.addLight(int(i), model.lights[size_t(l)], n.name);
        }
    }
    if (cameras.empty()) {
        if (!options.camera.empty())
            b.fault("--camera " + options.camera + ": the scene has no perspective camera to choose");
        // The made-up camera is fitted to the bounds, which therefore have to be computed
        // beforehand.
        b.scene.cameras.push_back(gltf_framingCamera(b, lo, hi));
    } else {
        std::vector<std::string> names;
        for (const auto& [node, name] : cameras) names.push_back(name);
        size_t chosen = gltf_chooseCamera(b, names, options.camera);
        for (size_t k = 0; k < cameras.size(); ++k) {
            const auto& [node, name] = cameras[k];
            const tinygltf::Camera& cam = model.cameras[size_t(model.nodes[size_t(node)].camera)];
            // The engine draws through the camera with the fixed name, so the chosen one takes it.
            // Another that already has that name is given a suffix, or the name would stand twice.
            c.addCamera(node, cam,
                        k == chosen               ? Z3D_CAMERA_NAME
                        : name == Z3D_CAMERA_NAME ? Z3D_CAMERA_NAME "-unused"
                                                  : name);
            double aspect = cam.perspective.aspectRatio;
            // An aspect ratio of 0 states nothing and is passed over. The tolerance lets a rounded
            // 1.33 through, while 1.34 is reported.
            if (k == chosen && aspect > 0 && std::fabs(aspect - 4.0 / 3) > 0.005) {
                char ratio[32];
                std::snprintf(ratio, sizeof ratio, "%.2f", aspect);
                b.say("camera " + (name.empty() ? std::to_string(k) : "\"" + name + "\"") +
                      " has aspect ratio " + ratio + "; the engine draws with the screen's (4:3)");
            }
        }
    }
    // Runs after the cameras are in place, because the made-up lighting is set relative to the one
    // that draws.
    if (b.scene.lights.empty())
        for (const z3d_camera& cam : b.scene.cameras)
            if (cam.name == Z3D_CAMERA_NAME) gltf_madeUpLighting(b, cam, lo, hi);
    if (b.scene.lights.size() > Z3D_MAX_LIGHTS) {
        b.warn(std::to_string(b.scene.lights.size()) + " lights; the renderer places only the first 8");
        // Keeps the lights of the lowest node numbers; without the cut z3d_check would refuse the
        // scene.
        b.scene.lights.resize(Z3D_MAX_LIGHTS);
    }
    // A still scene has 0 frames but gets one frame, 160 ticks, as z3d_check demands a positive
    // length. An animation of 90 frames gets 14400.
    b.scene.length = std::max(1, c.frames) * Z3D_TICKS_PER_FRAME;
    // Left until the tree and its tracks are complete, since it derives world positions from them.
    z3d_placeSortPoints(b.scene);
    // The scene is a member of b, which a plain return would copy; b is not used again.
    return std::move(b.scene);
}
