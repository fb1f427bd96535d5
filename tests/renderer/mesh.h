// Test meshes built in memory the way a loaded scene holds them.
#pragma once

#include "renderer/renderer.h"

#include <vector>

struct testmesht {
    std::vector<int32_t> faces;
    std::vector<pointt> verts, fnormals, vnormals;
    std::vector<float> tverts;
    objectt object{};
    // Points object's fields at the vectors; call after the vectors are final.
    void bind(int material);
};

// A UV sphere of the given radius around the origin, counter-clockwise seen from outside, with
// face normals, unit vertex normals and (u, v) = (longitude, latitude) in 0 … 1.
void makeSphere(testmesht* mesh, float radius, int stacks, int slices, int material);
// A square of side 2·half in the x-z plane facing -y (towards a camera on -y), two triangles;
// vertex normals tilted by `tilt` towards each corner (0 = all facing -y).
void makeSquare(testmesht* mesh, float half, float tilt, int material);

// A mesh node at (x, y, z), unscaled.
nodet makeNode(objectt* object, unsigned flags, float x, float y, float z);
