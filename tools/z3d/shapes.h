// Procedural meshes of the JSON source, built around the origin with z up. Every mesh comes with
// vertex normals, face normals and texture coordinates; `material` is left for the caller.
#pragma once

#include "tools/z3d/z3d.h"

#include <array>

// Box of sides sx × sy × sz, each face mapped with the whole picture.
z3d_mesh shape_box(float sx, float sy, float sz);
// Rectangle sx × sy in the xy plane facing +z.
z3d_mesh shape_plane(float sx, float sy);
// Sphere about the z axis: `segments` around (≥ 3), `rings` from pole to pole (≥ 2); u around,
// v from the top pole.
z3d_mesh shape_sphere(float radius, int segments, int rings);
// A simple outline in the xy plane (either winding) extruded from z = 0 to z = depth, capped at both
// ends; false when the outline crosses itself or has fewer than three points.
bool shape_extrude(std::vector<std::array<float, 2>> outline, float depth, z3d_mesh& mesh);
