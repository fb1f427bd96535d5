// The 3D scene module: Z3D scenes loaded into native records, started (textures, vertex normals,
// renderer objects) and drawn frame by frame from their keyframe tracks.
//
// Lifecycle: z3d_loadZ3d (file → scene, fatal on a malformed file), z3d_initScene once the renderer
// exists, then z3d_showScene(scene, "Camera01") for every frame the scene is on screen, between
// setViewport and resetViewport. A scene lives in the memory pool for the rest of the run.
//
// One frame is two halves: z3d_animateScene does all the CPU work (camera animated, world matrices
// of the hierarchy, the draw list built and sorted back to front) and touches no renderer, so tools
// can inspect a frame without drawing; z3d_drawScene hands the result to interfaces.renderer.
//
// Scene time: the animation runs at 30 frames per second and 160 ticks per frame, and loops over
// the scene's length.
//
// Threading: main thread only. The module keeps one state (current scene, frame time, current
// camera, draw list) shared by every scene; the current camera persists across scenes.
#pragma once

#include "renderer/renderer.h"

#include <cstdint>

#define Z3D_MAX_VERTS 50000 // vertices of one mesh
#define Z3D_MAX_DRAWN 1000  // mesh nodes of one scene's hierarchy (the draw list's room)
#define Z3D_MAX_LIGHTS 8    // lights of one scene (the renderer's light slots)
#define Z3D_MAX_DEPTH 1000  // nesting levels of the node hierarchy
#define Z3D_TICKS_PER_FRAME 160
#define Z3D_FRAMES_PER_SECOND 30

// trackt.kind
#define TRACK_TCB 1    // tcbkeyt keys (qtkeyt for a rotation track)
#define TRACK_BEZIER 2 // bezkeyt keys, linear; node position and scale, camera position and target

// One animated value. Node tracks come three in a row (position, rotation, scale), camera tracks
// four (position, target, fov, roll).
struct trackt {
    int32_t prepared; // 1 once the keys' tangents or controls are computed
    int32_t kind;     // TRACK_TCB, TRACK_BEZIER; anything else: not animated
    void* keys;       // numKeys records of the kind's key type
    int32_t numKeys;  // ≤ 0: not animated
};

// The scene's flat lists. Camera and light entries are nodes of which only name, object (the
// camerat or lightt) and, for cameras, tracks are read; entries may be null.
struct scenelistt {
    objectt** objects; // every mesh of the scene; null entries are skipped
    nodet** cameras;
    nodet** lights;
    int32_t numObjects;
    int32_t numCameras;
    int32_t numLights; // ≤ Z3D_MAX_LIGHTS
};

// ---- Loading and start ----

// Loads the archive member z3dfile and returns its scene (never null: a missing, empty or
// malformed file is fatal, with a message naming the file and the fault).
scenet* z3d_loadZ3d(const char* z3dfile);
// Validates a whole file image (size bytes from the magic on) and builds the scene's native records
// in the memory pool; the image is not kept. Every offset, count, index, key order and limit is
// checked. Returns null on the first fault and writes "Z3D error: <name>: <fault>" (or the
// not-a-Z3D text) into message. Never exits.
scenet* z3d_readZ3d(const char* name, const unsigned char* image, int size, char* message, int messageSize);
// Loads the textures, derives missing vertex normals and calls renderer->addObject for every mesh
// node, in that order. Once per scene, after the renderer is set.
void z3d_initScene(scenet* scene);
// The steps of z3d_initScene, each usable alone.
void z3d_initSceneTextures(scenet* scene);
// Loads the image named by the text after the path's last '\' (the whole path without one) into a
// new pool image record, makes its texture (no mipmaps) and stores image and handle. Null t or
// null path: nothing.
void z3d_initTexture(texturet* t);
// For every listed mesh without vertex normals: the plain average of the face normals around each
// vertex (not renormalised); a vertex no face uses gets (0, 0, 0).
void z3d_generateSceneVertexNormals(scenet* scene);
// renderer->addObject for node and every node below it that is a NODE_MESH with a mesh.
void z3d_addNodeObjects(nodet* node);

// ---- One frame ----

// The animation frame at scene time seconds: fmod(seconds × 30, length / 160); frame 0 when the
// scene's length is not positive (a still scene).
float z3d_frameAt(const scenet* scene, float seconds);
// Draws the scene at interfaces.time as seen by the named camera into the current viewport:
// z3d_animateScene, then z3d_drawScene. An unknown camera draws nothing and changes no renderer state.
void z3d_showScene(scenet* scene, const char* cameraName);
// The CPU half of a frame at the given frame time: the named camera's record animated (and made the
// current camera), every enabled dummy and mesh node's world matrix computed, the enabled mesh nodes
// copied to the draw list and sorted farthest first by the view depth of their rest positions.
// Returns the camera's index, or −1 when the scene has no camera of that name (nothing else is done).
// When the entry has no camerat the previous current camera stays; when there has never been one,
// the draw list stays empty.
int z3d_animateScene(scenet* scene, const char* cameraName, float frame);
// The renderer half: SetCamera, SetLight for every light, RenderObject for every draw-list entry in
// order, SetLight(null, −1). Nothing when the last z3d_animateScene found no camera.
void z3d_drawScene();
// The draw list of the last z3d_animateScene, in drawing order (farthest first): copies of the
// nodes with their world matrices of that frame.
int z3d_getDrawCount();
const nodet* z3d_getDrawNode(int k);
// The camera record most recently animated (and handed to the renderer), or null.
const camerat* z3d_getCurrentCamera();
