// The scene module's steps under their own names, shared by its files and its tests. The module's
// face is scene3d.h.
#pragma once

#include "scene3d/scene3d.h"

// ---- One frame (engine.cpp); all read the frame time of the last z3d_animateScene ----

// Index of the first camera entry of the current scene that has a name equal to name byte for
// byte, or −1.
int z3d_getCameraNum(const char* name);
// Animates camera entry i into its camerat and makes that the current camera; an entry without a
// camerat keeps the previous one. Returns 1 when the entry had a camerat.
int z3d_animateCamera(int i);
// z3d_animateCamera, then renderer->SetCamera when the entry had a camerat.
void z3d_setCamera(int i);
// Skips node and its subtree when disabled; computes the world matrix of dummy and mesh nodes
// (others keep theirs), appends mesh nodes with a mesh to the draw list, then walks the children.
void z3d_renderNode(nodet* node, const float* parent);
// out := T(−pivot)·R·S·T(position)·parent for dummy and mesh nodes (returns 1); other types
// return 0 and leave out alone. Animated tracks replace the rest values.
int z3d_getNodeTransform(nodet* node, const float* parent, float* out);
// Orders the draw list farthest first by the view-space z of each node's rest position (stable:
// equal depths keep walk order).
void z3d_sortDrawList();
// z3d_sortDrawList, then renderer->RenderObject for every entry in order; empties nothing.
void z3d_showBlendedNodes();
void z3d_renderNodeObject(const nodet* node);
// Track readers: 1 when the track animated out, 0 (out untouched) when it is not animated.
int z3d_getFloat(trackt* track, float* out);
int z3d_getPosition(trackt* track, pointt* out);
int z3d_getScale(trackt* track, pointt* out);
int z3d_getRotation(trackt* track, float* out);
// Forgets the current camera (tests start from the state of a fresh process).
void z3d_resetState();

// ---- Textures (textures.cpp) ----

// The text after the last '\' of path; the whole path when it has none.
const char* z3d_getFileName(const char* path);
