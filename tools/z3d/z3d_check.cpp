// Everything the engine needs of a scene before it is written: a tree of dummy and mesh nodes,
// meshes within the loader's vertex-table size, no more mesh nodes than the draw list holds,
// indices in range, keys in strictly increasing frames, finite numbers, a usable "Camera01", at
// most eight lights, and texture names that the image loader recognises by their extension.
#include "tools/z3d/z3d.h"

#include "renderer/renderer.h"

#include <cmath>

namespace {

// Walks a finished scene without changing it and throws z3d_error at the first fault, so a normal
// return means that every test passed. Nodes come first, with their tracks and child links, then
// the shape of the tree, then meshes, texture names, cameras and lights. The order matters where
// one test leans on another: child indices are range-checked before the tree walk follows them.
// The helpers receive a phrase that names the item under test, from which the message is built.
[[noreturn]] void fault(const std::string& where, const std::string& what) {
    throw z3d_error(where + ": " + what);
}

bool finite(const z3d_vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

std::string nodeName(const z3d_scene& s, size_t i) {
    return i == 0                    ? "the root node"
           : s.nodes[i].name.empty() ? "node " + std::to_string(i)
                                     : "node \"" + s.nodes[i].name + "\"";
}

// Applies to node and camera tracks alike; an empty track passes. A rotation track with a single
// key may start at any frame, because its first and last key are the same one.
void checkTrack(const z3d_track& t, const std::string& what, bool rotation, const std::string& where) {
    for (size_t k = 0; k < t.keys.size(); ++k) {
        const z3d_key& key = t.keys[k];
        // Equal times are refused too: frames 0, 10, 10 fail at the third key.
        if (k && key.time <= t.keys[k - 1].time)
            fault(where, what + ": key frames must increase (frame " + std::to_string(key.time) + " after " +
                             std::to_string(t.keys[k - 1].time) + ")");
        for (float f : {key.value[0], key.value[1], key.value[2], key.value[3], key.tension, key.continuity,
                        key.bias, key.easeStart, key.easeEnd})
            if (!std::isfinite(f))
                fault(where, what + ": key at frame " + std::to_string(key.time) + " is not finite");
        // A NaN would slip through these comparisons, which is why the finiteness test comes
        // before them.
        if (key.easeStart < 0 || key.easeEnd < 0)
            fault(where, what + ": eases must not be negative (frame " + std::to_string(key.time) + ")");
        // The sum of magnitudes is 0 only when all four components are; a quaternion of any other
        // length passes.
        if (rotation && std::fabs(key.value[0]) + std::fabs(key.value[1]) + std::fabs(key.value[2]) +
                                std::fabs(key.value[3]) ==
                            0)
            fault(where, what + ": a rotation key is the zero quaternion");
    }
    // Before its first key a rotation track shows its last key: the tracks must start at once.
    if (rotation && t.keys.size() > 1 && t.keys[0].time > 0)
        fault(where,
              what + " starts at frame " + std::to_string(t.keys[0].time) +
                  "; rotation keys must start at frame 0 (before the first key the engine shows the last)");
}

void checkMesh(const z3d_scene& s, const z3d_mesh& m, const std::string& what, const std::string& where) {
    size_t nv = m.verts.size(), nf = m.faces.size() / 3;
    // The indices must form whole triples: 7 of them give nf = 2 with one left over and are
    // refused.
    if (nv == 0 || nf == 0 || m.faces.size() % 3) fault(where, what + " has no triangles");
    if (nv > Z3D_MAX_VERTS)
        fault(where, what + " has " + std::to_string(nv) + " vertices; the engine takes at most " +
                         std::to_string(Z3D_MAX_VERTS) + " per mesh (split it)");
    for (int32_t v : m.faces)
        if (v < 0 || size_t(v) >= nv)
            fault(where, what + " has a vertex index out of range (" + std::to_string(v) + ")");
    // Face normals are required, while vertex normals and texture coordinates may be left out
    // altogether. A mesh of 4 vertices and 2 triangles needs 2 face normals, 4 or no vertex
    // normals, and 8 or no texture values.
    if (m.fnormals.size() != nf) fault(where, what + " needs one face normal per triangle");
    if (!m.vnormals.empty() && m.vnormals.size() != nv) fault(where, what + " needs one normal per vertex");
    if (!m.tverts.empty() && m.tverts.size() != 2 * nv) fault(where, what + " needs one (u, v) per vertex");
    // The field defaults to 0, so a scene with a mesh needs at least one material.
    if (m.material < 0 || size_t(m.material) >= s.materials.size())
        fault(where, what + " uses material " + std::to_string(m.material) + ", which does not exist");
    for (const auto* list : {&m.verts, &m.fnormals, &m.vnormals})
        for (const z3d_vec3& v : *list)
            if (!finite(v)) fault(where, what + " has a coordinate that is not finite");
    for (float f : m.tverts)
        if (!std::isfinite(f)) fault(where, what + " has a texture coordinate that is not finite");
}

void checkTexture(const std::string& name, const std::string& where) {
    // The image loader picks its decoder by the letter after the first '.'.
    size_t dot = name.find('.');
    // The extension is taken from the first dot, so "a.b.jpg" yields ".b.jpg" and is refused; a
    // name without a dot yields an empty one and is refused as well.
    std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext != ".jpg" && ext != ".jpeg" && ext != ".tga")
        fault(where, "texture \"" + name + "\" must be named NAME.jpg or NAME.tga, with no other '.'");
    // The cast keeps bytes above 127, as in UTF-8 names, from turning negative and counting as
    // control characters.
    for (char c : name)
        if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 32)
            fault(where, "texture \"" + name + "\" must be a bare file name");
}

} // namespace

void z3d_check(const z3d_scene& s, const std::string& where) {
    if (s.nodes.empty()) fault(where, "the scene has no root node");
    if (s.length <= 0) fault(where, "the animation length must be positive");
    // Counts how often each node is listed as a child; the second listing is a fault, even when
    // the same parent repeats it.
    std::vector<int> parents(s.nodes.size(), 0);
    size_t meshNodes = 0;
    for (size_t i = 0; i < s.nodes.size(); ++i) {
        const z3d_node& n = s.nodes[i];
        std::string what = nodeName(s, i);
        if (n.type != NODE_DUMMY && n.type != NODE_MESH)
            fault(where, what + " is neither a dummy nor a mesh");
        if (n.type == NODE_MESH) {
            if (n.mesh < 0 || size_t(n.mesh) >= s.meshes.size()) fault(where, what + " has no mesh");
            // A mesh on the root itself is not counted towards the drawing limit.
            if (i) ++meshNodes;
        } else if (n.mesh >= 0) {
            fault(where, what + " is a dummy with a mesh");
        }
        if (n.flags & ~uint32_t(NODE_FLAGS_MASK)) fault(where, what + " has flags beyond the low byte");
        if (!finite(n.scale) || !finite(n.position) || !finite(n.pivot) || !std::isfinite(n.rotation[0]) ||
            !std::isfinite(n.rotation[1]) || !std::isfinite(n.rotation[2]) || !std::isfinite(n.rotation[3]))
            fault(where, what + " has a rest transform that is not finite");
        if (n.name.find('\0') != std::string::npos) fault(where, what + " has a NUL in its name");
        checkTrack(n.tracks[0], what + " position", false, where);
        checkTrack(n.tracks[1], what + " rotation", true, where);
        checkTrack(n.tracks[2], what + " scale", false, where);
        for (int c : n.children) {
            // Index 0 is refused along with negative ones, so the root can never be a child.
            if (c <= 0 || size_t(c) >= s.nodes.size())
                fault(where, what + " has a child that does not exist");
            if (++parents[size_t(c)] > 1) fault(where, nodeName(s, size_t(c)) + " has two parents");
        }
    }
    // Every node but the root has one parent; walking from the root must then reach them all.
    std::vector<std::pair<size_t, int>> stack = {{0, 0}}; // node, nesting level
    // Two nodes that are each other's child pass the parent test, as each has one parent, but the
    // walk from the root never meets them. The count then falls short of the number of nodes, as
    // it does for a node that nobody lists.
    size_t reached = 0;
    while (!stack.empty()) {
        auto [i, level] = stack.back();
        stack.pop_back();
        if (++reached > s.nodes.size()) break;
        // The root is at level 0, so the deepest level accepted is Z3D_MAX_DEPTH - 1.
        if (level >= Z3D_MAX_DEPTH)
            fault(where, "the node tree is nested deeper than " + std::to_string(Z3D_MAX_DEPTH) + " levels");
        for (int c : s.nodes[i].children) stack.push_back({size_t(c), level + 1});
    }
    if (reached != s.nodes.size()) fault(where, "the nodes do not form one tree under the root");
    if (meshNodes > Z3D_MAX_DRAWN)
        fault(where, std::to_string(meshNodes) + " mesh nodes; the engine draws at most " +
                         std::to_string(Z3D_MAX_DRAWN) + " per scene");
    // Meshes are checked whether or not a node uses them.
    for (size_t i = 0; i < s.meshes.size(); ++i)
        checkMesh(s, s.meshes[i], "mesh " + std::to_string(i), where);
    for (const z3d_material& m : s.materials)
        if (!m.texture.empty()) checkTexture(m.texture, where);

    bool found = false;
    for (const z3d_camera& c : s.cameras) {
        std::string what = "camera \"" + c.name + "\"";
        if (c.name == Z3D_CAMERA_NAME) found = true;
        double degrees = c.fov * Z3D_FOV_DEGREES;
        // Written as a negated range so that a NaN fails too. A fov of 1 is about 43.6 degrees and
        // passes; a fov of 5 is about 218 and does not.
        if (!(degrees > 0 && degrees < 180))
            fault(where, what + " needs a field of view between 0 and 180 degrees");
        if (!finite(c.position) || !finite(c.target) || !std::isfinite(c.roll))
            fault(where, what + " has a value that is not finite");
        checkTrack(c.tracks[0], what + " position", false, where);
        checkTrack(c.tracks[1], what + " target", false, where);
        checkTrack(c.tracks[2], what + " field of view", false, where);
        checkTrack(c.tracks[3], what + " roll", false, where);
    }
    if (!found)
        fault(where, "no camera is named \"" Z3D_CAMERA_NAME "\": the engine draws every scene through it");
    if (s.lights.size() > Z3D_MAX_LIGHTS)
        fault(where, std::to_string(s.lights.size()) + " lights; the renderer places at most " +
                         std::to_string(Z3D_MAX_LIGHTS));
    for (const z3d_vec3& l : s.lights)
        if (!finite(l)) fault(where, "a light position is not finite");
}
