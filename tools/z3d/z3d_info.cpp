// `brisk z3d info`: the engine's own reader validates the file; its records are printed, and at a
// scene time the engine animates one frame without drawing: world matrices and the draw order.
#include "tools/z3d/z3d.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "math/mathlib.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Safe to call more than once: interface pointers already set are kept, and an existing temparea
// means memory is already initialised. The size is 16 times the file plus 16 MiB, capped at 1 GiB,
// so a 1 MiB file asks for 32 MiB and the cap is reached at 63 MiB.
void startEngine(size_t fileSize) {
    if (!interfaces.math) interfaces.math = math_getInterface();
    if (!interfaces.mem) interfaces.mem = mem_getInterface();
    if (interfaces.mem->temparea) return;
    // Native records take a few times the bytes of the file records they come from.
    interfaces.mem->init(int(std::min<size_t>(16 * fileSize + (16 << 20), 1u << 30)));
}

std::string label(const nodet* n) {
    return n->name ? "\"" + std::string(n->name) + "\"" : "(unnamed)";
}

// The count is both the length of the track array and the choice of names: 3 for a node's tracks,
// 4 for a camera's. Five TCB position keys and one rotation key give "5 position keys, 1 rotation
// key". Tracks without keys or of another kind are left out, and if none remain the result is
// "still".
std::string keyCounts(const trackt* t, int count) {
    if (!t) return "still";
    std::string s;
    static const char* nodeNames[] = {"position", "rotation", "scale"};
    static const char* cameraNames[] = {"position", "target", "fov", "roll"};
    for (int i = 0; i < count; ++i)
        if (t[i].numKeys > 0 && (t[i].kind == TRACK_TCB || t[i].kind == TRACK_BEZIER))
            s += (s.empty() ? "" : ", ") + std::to_string(t[i].numKeys) + " " +
                 (count == 3 ? nodeNames[i] : cameraNames[i]) + (t[i].numKeys == 1 ? " key" : " keys");
    return s.empty() ? "still" : s;
}

// Each name brings its own leading space, so the result can follow the node type directly and adds
// nothing when no listed bit is set.
std::string flags(uint32_t f) {
    std::string s;
    const std::pair<uint32_t, const char*> names[] = {{NODE_BLEND, "blended"},
                                                      {NODE_WIRE, "wireframe"},
                                                      {NODE_NOZWRITE, "no-depth-write"},
                                                      {NODE_FIXEDTEX, "fixed-texture"},
                                                      {NODE_FLAT, "flat"}};
    for (auto [bit, name] : names)
        if (f & bit) s += std::string(" ") + name;
    return s;
}

// Prints parents before children, two spaces deeper per level. Disabled nodes are listed too,
// marked "hidden", whereas printWorld drops them.
void printTree(const scenet* s, const nodet* n, int depth, FILE* out) {
    std::fprintf(out, "%*s%s %s", 2 * depth, "", label(n).c_str(),
                 n->type == NODE_MESH    ? "mesh"
                 : n->type == NODE_DUMMY ? "dummy"
                                         : "other");
    if (n->type == NODE_MESH && n->object) {
        const objectt* o = static_cast<const objectt*>(n->object);
        int index = 0;
        // The node holds only a pointer to its object, so the printed number is found by comparing
        // addresses in the scene's object list.
        for (int i = 0; i < s->lists->numObjects; ++i)
            if (s->lists->objects[i] == o) index = i;
        std::fprintf(out, " (object %d: %d vertices, %d triangles, material %d)", index, o->numVerts,
                     o->numFaces, o->material);
    }
    std::fprintf(out, "%s%s; %s\n", flags(n->flags).c_str(), n->enabled ? "" : " hidden",
                 keyCounts(n->tracks, 3).c_str());
    for (int i = 0; i < n->numChildren; ++i) printTree(s, n->children[i], depth + 1, out);
}

// Reads the matrices that z3d_animateScene computes, so it must run after that call.
void printWorld(const nodet* n, int depth, FILE* out) {
    // Returning here leaves out the node's whole subtree, including children that are themselves
    // enabled.
    if (!n->enabled) return;
    if (depth > 0 && (n->type == NODE_MESH || n->type == NODE_DUMMY)) {
        // Rows 0 to 2 are the axes and row 3 is the origin, as vectors are rows. Elements 3, 7, 11
        // and 15 are the fixed fourth column and are not printed.
        const float* m = n->world;
        std::fprintf(out, "%*s%s [%.4f %.4f %.4f | %.4f %.4f %.4f | %.4f %.4f %.4f | %.4f %.4f %.4f]\n",
                     2 * depth, "", label(n).c_str(), m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10],
                     m[12], m[13], m[14]);
    }
    for (int i = 0; i < n->numChildren; ++i) printWorld(n->children[i], depth + 1, out);
}

} // namespace

// Returns 1 with a message on err when the file can't be read, otherwise 0. A null time limits the
// output to the file's records.
int z3d_info(const std::string& name, const std::vector<uint8_t>& file, const float* time, FILE* out,
             FILE* err) {
    startEngine(file.size());
    // The reader takes the size as an int, so a larger value would not survive the cast below.
    if (file.size() > 0x7fffffff) {
        std::fprintf(err, "brisk z3d: %s: too large\n", name.c_str());
        return 1;
    }
    char message[512] = "";
    scenet* s = z3d_readZ3d(name.c_str(), file.data(), int(file.size()), message, sizeof message);
    if (!s) {
        std::fprintf(err, "brisk z3d: %s\n", message);
        return 1;
    }
    const scenelistt* l = s->lists;
    std::fprintf(out, "%s: %zu bytes, length %d ticks (%g frames, %.3f s)\n", name.c_str(), file.size(),
                 s->length, s->length / double(Z3D_TICKS_PER_FRAME),
                 s->length / double(Z3D_TICKS_PER_FRAME * Z3D_FRAMES_PER_SECOND));
    std::fprintf(out, "materials: %d\n", s->numMaterials);
    for (int i = 0; i < s->numMaterials; ++i) {
        const materialt* m = s->materials[i];
        // A null entry still prints its index, so the numbers stay positions in the material
        // array.
        if (!m) {
            std::fprintf(out, "  %d: null\n", i);
            continue;
        }
        std::fprintf(out, "  %d: diffuse (%.3f %.3f %.3f) ambient (%.3f %.3f %.3f)", i, m->diffuse[0],
                     m->diffuse[1], m->diffuse[2], m->ambient[0], m->ambient[1], m->ambient[2]);
        for (int t = 0; t < m->numTextures; ++t)
            if (m->textures[t] && m->textures[t]->path)
                std::fprintf(out, " texture \"%s\"", m->textures[t]->path);
        std::fprintf(out, "\n");
    }
    std::fprintf(out, "objects: %d\ncameras: %d\n", l->numObjects, l->numCameras);
    for (int i = 0; i < l->numCameras; ++i) {
        const nodet* e = l->cameras[i];
        // Skipped entries still count in the total printed above.
        if (!e || !e->object) continue;
        const camerat* c = static_cast<const camerat*>(e->object);
        std::fprintf(
            out, "  %s at (%.3f %.3f %.3f) looking at (%.3f %.3f %.3f), fov %.2f° vertical, roll %.2f°; %s\n",
            label(e).c_str(), c->position.x, c->position.y, c->position.z, c->target.x, c->target.y,
            c->target.z, c->fov * Z3D_FOV_DEGREES, c->roll * 180 / M_PI, keyCounts(e->tracks, 4).c_str());
    }
    std::fprintf(out, "lights: %d\n", l->numLights);
    for (int i = 0; i < l->numLights; ++i) {
        // A null entry or one without an object prints nothing, but later lights keep their index.
        // A light stored at (1, 2, 3) prints as (1, -3, -2).
        const lightt* light = static_cast<const lightt*>(l->lights[i] ? l->lights[i]->object : nullptr);
        // The renderer places a light stored at (x, y, z) at the world point (x, -z, -y).
        if (light)
            std::fprintf(out, "  %d at world (%.3f %.3f %.3f)\n", i, light->position.x, -light->position.z,
                         -light->position.y);
    }
    std::fprintf(out, "nodes:\n");
    printTree(s, s->root, 0, out);
    if (!time) return 0;

    float frame = z3d_frameAt(s, *time);
    std::fprintf(out, "at %.3f s (frame %.3f):\n", double(*time), double(frame));
    // This call must come before the camera, matrix and draw list reads below, which report its
    // results. A negative result means the named camera is absent; that is reported as a finding,
    // so the exit code stays 0.
    if (z3d_animateScene(s, Z3D_CAMERA_NAME, frame) < 0) {
        std::fprintf(out, "  no camera \"" Z3D_CAMERA_NAME "\": the engine draws nothing\n");
        return 0;
    }
    if (const camerat* c = z3d_getCurrentCamera())
        std::fprintf(out, "camera at (%.4f %.4f %.4f) looking at (%.4f %.4f %.4f), fov %.2f°, roll %.2f°\n",
                     c->position.x, c->position.y, c->position.z, c->target.x, c->target.y, c->target.z,
                     c->fov * Z3D_FOV_DEGREES, c->roll * 180 / M_PI);
    std::fprintf(out, "world matrices [x axis | y axis | z axis | origin]:\n");
    printWorld(s->root, 0, out);
    std::fprintf(out, "draw order (farthest first):\n");
    for (int k = 0; k < z3d_getDrawCount(); ++k)
        std::fprintf(out, "  %d %s\n", k, label(z3d_getDrawNode(k)).c_str());
    return 0;
}
