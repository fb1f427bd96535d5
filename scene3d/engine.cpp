// Scene start (normals, renderer objects) and one frame: camera, lights, the hierarchy walk into
// the draw list, the depth order, and the renderer calls. Nothing is allocated per frame.
#include "scene3d/internal.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "math/mathlib.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---- Scene start ----

void z3d_generateSceneVertexNormals(scenet* scene) {
    // Counts the faces that touch each vertex. The array is shared by the meshes in turn and
    // refilled for each, so two calls must not overlap.
    static int uses[Z3D_MAX_VERTS];
    const math_interfacet* math = interfaces.math;
    for (int i = 0; i < scene->lists->numObjects; i++) {
        objectt* o = scene->lists->objects[i];
        // Normals that came with the file are kept. The same test skips a mesh listed twice,
        // because its first visit has already filled vnormals.
        if (!o || o->vnormals) continue;
        int n = std::min(o->numVerts, Z3D_MAX_VERTS);
        std::fill_n(uses, n, 0);
        // The face normals are added straight into this block, so the pool has to hand it out
        // zeroed.
        o->vnormals = static_cast<pointt*>(interfaces.mem->malloc(int(sizeof(pointt)) * o->numVerts));
        if (!o->vnormals) {
            error_fail("(int)(cObj->vnormals = (pointt "
                       "*)interfaces.mem->malloc(sizeof(pointt)*cObj->numVerts)) (file "
                       "engine(%d)) returned 0x%x\n",
                       __LINE__, 0);
            continue;
        }
        for (int t = 0; t < o->numFaces; t++)
            for (int k = 0; k < 3; k++) {
                int v = o->faces[3 * t + k];
                math->vAdd(&o->vnormals[v], &o->fnormals[t]);
                uses[v]++;
            }
        // The sum becomes a plain average and is not brought back to length 1: face normals
        // (1,0,0) and (0,1,0) give (0.5,0.5,0). A vertex that no face uses is skipped, which also
        // avoids dividing by zero.
        for (int v = 0; v < n; v++)
            if (uses[v]) math->vScale(&o->vnormals[v], 1.0f / float(uses[v]));
    }
}

void z3d_addNodeObjects(nodet* node) {
    if (!node) return;
    if (node->object && node->type == NODE_MESH) interfaces.renderer->addObject(node);
    for (int i = 0; i < node->numChildren; i++) z3d_addNodeObjects(node->children[i]);
}

// Normals are derived before the nodes are registered, so a backend that builds per-node data in
// addObject finds them in place.
void z3d_initScene(scenet* scene) {
    z3d_initSceneTextures(scene);
    z3d_generateSceneVertexNormals(scene);
    z3d_addNodeObjects(scene->root);
}

// ---- One frame ----

static scenet* currentScene;
// Survives from one frame to the next: when the chosen entry has no camerat, sorting and drawing
// go on with this older camera.
static camerat* currentCamera;
static bool cameraGiven; // the last frame's camera entry had a camerat
// Stays -1 when the camera name was not found, which makes z3d_drawScene draw nothing.
static int frameCamera = -1;
static float frameTime;
// Holds copies taken during the walk, so a later change to a scene node does not reach a frame
// already collected.
static nodet drawList[Z3D_MAX_DRAWN];
static int drawCount;
// The sort permutes these indices and leaves the larger node records where they are.
static int order[Z3D_MAX_DRAWN];
static float depth[Z3D_MAX_DRAWN];

void z3d_resetState() {
    currentScene = nullptr;
    currentCamera = nullptr;
    cameraGiven = false;
    frameCamera = -1;
    drawCount = 0;
}

float z3d_frameAt(const scenet* scene, float seconds) {
    // Without a length there is nothing to wrap around, and fmod by zero would give NaN.
    if (scene->length <= 0) return 0;
    // The time wraps at the scene's end. With a length of 16000 ticks, which is 100 frames, 5
    // seconds are frame 150 and give frame 50.
    return float(
        std::fmod(double(seconds) * Z3D_FRAMES_PER_SECOND, double(scene->length) / Z3D_TICKS_PER_FRAME));
}

// Tangents are computed in place on a track's first use.
int z3d_getFloat(trackt* track, float* out) {
    if (!track || track->numKeys <= 0 || track->kind != TRACK_TCB) return 0;
    tcbkeyt* keys = static_cast<tcbkeyt*>(track->keys);
    // The flag belongs to the track, so anyone who changes its keys later must clear it to get new
    // tangents.
    if (!track->prepared) {
        interfaces.math->TCBSplineCalcDiff(keys, track->numKeys);
        track->prepared = 1;
    }
    return interfaces.math->TCBSplineGetValue(keys, track->numKeys, frameTime, out, 1);
}

int z3d_getPosition(trackt* track, pointt* out) {
    if (!track || track->numKeys <= 0) return 0;
    if (track->kind == TRACK_TCB) {
        tcbkeyt* keys = static_cast<tcbkeyt*>(track->keys);
        if (!track->prepared) {
            interfaces.math->TCBSplineCalcDiff(keys, track->numKeys);
            track->prepared = 1;
        }
        // The spline writes three floats from &out->x on, which relies on x, y and z lying next to
        // each other in pointt.
        return interfaces.math->TCBSplineGetValue(keys, track->numKeys, frameTime, &out->x, 3);
    }
    if (track->kind == TRACK_BEZIER) {
        track->prepared = 1;
        return interfaces.math->bezierSplineGetValue(static_cast<const bezkeyt*>(track->keys), track->numKeys,
                                                     frameTime, &out->x, 3);
    }
    return 0;
}

int z3d_getScale(trackt* track, pointt* out) {
    return z3d_getPosition(track, out);
}

int z3d_getRotation(trackt* track, float* out) {
    if (!track || track->numKeys <= 0 || track->kind != TRACK_TCB) return 0;
    // A rotation track has the same kind value as other TCB tracks but holds quaternion keys. Only
    // the track's slot tells them apart, so this reader must be given rotation slots alone.
    qtkeyt* keys = static_cast<qtkeyt*>(track->keys);
    if (!track->prepared) {
        interfaces.math->qtTCBSplineCalcDiff(keys, track->numKeys);
        track->prepared = 1;
    }
    return interfaces.math->qtTCBSplineGetValue(keys, track->numKeys, frameTime, out);
}

int z3d_getCameraNum(const char* name) {
    // Reads currentScene, which z3d_animateScene must have set first.
    const scenelistt* l = currentScene->lists;
    for (int i = 0; i < l->numCameras; i++) {
        const nodet* entry = l->cameras[i];
        if (entry && entry->name && !std::strcmp(entry->name, name)) return i;
    }
    return -1;
}

int z3d_animateCamera(int i) {
    // i must name an existing, non-null entry, as an index found by z3d_getCameraNum does.
    const nodet* entry = currentScene->lists->cameras[i];
    camerat* cam = static_cast<camerat*>(entry->object);
    if (!cam) return 0;
    currentCamera = cam;
    // The values are written into the camera record itself; a channel that is not animated keeps
    // what the record already holds.
    if (trackt* t = entry->tracks) {
        z3d_getPosition(&t[0], &cam->position);
        z3d_getPosition(&t[1], &cam->target);
        z3d_getFloat(&t[2], &cam->fov);
        z3d_getFloat(&t[3], &cam->roll);
    }
    return 1;
}

void z3d_setCamera(int i) {
    if (z3d_animateCamera(i)) interfaces.renderer->SetCamera(currentCamera);
}

// World = T(−pivot) · R · S · T(position) · parent, row vectors.
int z3d_getNodeTransform(nodet* node, const float* parent, float* out) {
    const math_interfacet* math = interfaces.math;
    float m[16], pivot[16];
    math->mLoadIdentity(m);
    math->mLoadIdentity(pivot);
    pivot[12] = -node->pivot.x, pivot[13] = -node->pivot.y, pivot[14] = -node->pivot.z;
    int result = 0;
    if (node->type == NODE_DUMMY || node->type == NODE_MESH) {
        trackt* t = node->tracks; // null: a still node
        float r[4];
        if (!z3d_getRotation(t ? &t[1] : nullptr, r)) std::memcpy(r, node->rotation, sizeof r);
        math->qtGetMatrixFromQuater(r, m);
        pointt s = node->scale;
        // s starts as the rest scale and the reader leaves it alone when nothing is animated; the
        // position below works the same way.
        z3d_getScale(t ? &t[2] : nullptr, &s);
        math->mScale(m, &s);
        // The pivot goes on the left, so it acts on a vertex first. With pivot x 1, scale 2 and
        // position x 10, a vertex at x 3 lands at (3 - 1) * 2 + 10 = 14. The result overwrites an
        // operand, which mMulMatrix4x4 has to allow.
        math->mMulMatrix4x4(pivot, m, m);
        pointt p = node->position;
        z3d_getPosition(t ? &t[0] : nullptr, &p);
        // Adding to the translation row equals multiplying by T(position) on the right, because
        // the matrix is still affine here.
        m[12] += p.x, m[13] += p.y, m[14] += p.z;
        result = 1;
    }
    if (parent) math->mMulMatrix4x4(m, parent, m);
    if (result) math->mCopyMatrix(m, out);
    return result;
}

void z3d_renderNode(nodet* node, const float* parent) {
    if (!node->enabled) return;
    if (node->type == NODE_DUMMY) {
        // The matrix goes into the node itself, since the children take it as their parent and the
        // draw list copies it with the node.
        z3d_getNodeTransform(node, parent, node->world);
    } else if (node->type == NODE_MESH) {
        // A mesh node without a mesh has nothing to draw; the list's room is the loader's limit.
        if (z3d_getNodeTransform(node, parent, node->world) && node->object && drawCount < Z3D_MAX_DRAWN)
            drawList[drawCount++] = *node;
    }
    // Children are visited even when this node is not drawn. Below a node of another type they
    // build on the world matrix already stored in it.
    for (int i = 0; i < node->numChildren; i++) z3d_renderNode(node->children[i], node->world);
}

// Depth = view-space z of the rest position; ascending, so the most negative (farthest) comes
// first. A stable sort gives the order of the designed bubble sort; NaN depths count as farthest so
// the comparison stays a strict order.
void z3d_sortDrawList() {
    float view[16];
    // Needs a current camera; z3d_animateScene returns before this step when there is none.
    interfaces.math->cameraMatrix(currentCamera, view);
    for (int i = 0; i < drawCount; i++) {
        pointt p = drawList[i].position;
        interfaces.math->vPointTrans(&p, view);
        depth[i] = std::isnan(p.z) ? -std::numeric_limits<float>::infinity() : p.z;
        order[i] = i;
    }
    // Depths -5, -20, -5 give the order 1, 0, 2: the farthest first, the equal pair in walk order.
    std::stable_sort(order, order + drawCount, [](int a, int b) { return depth[a] < depth[b]; });
}

void z3d_renderNodeObject(const nodet* node) {
    interfaces.renderer->RenderObject(node, currentScene);
}

void z3d_showBlendedNodes() {
    // Uses order as the last sort left it and does not sort itself.
    for (int k = 0; k < drawCount; k++) z3d_renderNodeObject(&drawList[order[k]]);
}

int z3d_animateScene(scenet* scene, const char* cameraName, float frame) {
    // The scene is set before the camera lookup, which reads it, and the draw list is emptied
    // first, so a failed lookup leaves no nodes from the frame before.
    currentScene = scene;
    frameTime = frame;
    drawCount = 0;
    cameraGiven = false;
    frameCamera = z3d_getCameraNum(cameraName);
    if (frameCamera < 0) return -1;
    cameraGiven = z3d_animateCamera(frameCamera) != 0;
    if (!currentCamera) return frameCamera; // no view to sort or draw by
    // The root is only a container: its own transform is not applied, and its children start
    // without a parent matrix.
    for (int i = 0; i < scene->root->numChildren; i++) z3d_renderNode(scene->root->children[i], nullptr);
    z3d_sortDrawList();
    return frameCamera;
}

void z3d_drawScene() {
    if (frameCamera < 0 || !currentCamera) return;
    const renderert* renderer = interfaces.renderer;
    // The camera comes before the lights because SetLight must follow SetCamera. Without a camerat
    // in this frame's entry the renderer keeps the view it has.
    if (cameraGiven) renderer->SetCamera(currentCamera);
    const scenelistt* l = currentScene->lists;
    // The list position is the renderer's light index, so an empty entry leaves that index unused.
    for (int j = 0; j < l->numLights; j++)
        if (const nodet* entry = l->lights[j]; entry && entry->object)
            renderer->SetLight(static_cast<const lightt*>(entry->object), j);
    z3d_showBlendedNodes();
    // Turns lighting off again so that whatever is drawn next is not lit by the scene.
    renderer->SetLight(nullptr, -1);
}

void z3d_showScene(scenet* scene, const char* cameraName) {
    if (z3d_animateScene(scene, cameraName, z3d_frameAt(scene, interfaces.time)) < 0) return;
    z3d_drawScene();
}

int z3d_getDrawCount() {
    return drawCount;
}

const nodet* z3d_getDrawNode(int k) {
    // k counts in drawing order, 0 being the farthest node. The record behind the pointer is
    // overwritten by the next z3d_animateScene.
    return k >= 0 && k < drawCount ? &drawList[order[k]] : nullptr;
}

const camerat* z3d_getCurrentCamera() {
    return currentCamera;
}
