/*
 * Builds small meshes in vectors and points an engine object at them. The makers append vertices
 * first, then faces, whose normals are computed from those vertices, and bind last, since a
 * growing vector may move its data. They need an empty mesh, and the mesh must stay in place and
 * outlive any node made from it.
 */
#include "tests/renderer/mesh.h"

#include <cmath>

// Call it again after any change to the vectors, or the pointers and counts go stale. Empty
// optional arrays become null.
void testmesht::bind(int material) {
    object = objectt{};
    object.faces = faces.data();
    object.verts = verts.data();
    object.fnormals = fnormals.empty() ? nullptr : fnormals.data();
    object.vnormals = vnormals.empty() ? nullptr : vnormals.data();
    object.tverts = tverts.empty() ? nullptr : tverts.data();
    object.material = material;
    object.numFaces = int32_t(faces.size() / 3);
    object.numVerts = int32_t(verts.size());
}

// Normalised cross product of two edges, so the corner order decides the side. A triangle without
// area gives +z instead of a division by zero.
static pointt faceNormal(const pointt& a, const pointt& b, const pointt& c) {
    pointt u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
    pointt n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    return length > 0 ? pointt{n.x / length, n.y / length, n.z / length} : pointt{0, 0, 1};
}

static void addFace(testmesht* mesh, int a, int b, int c) {
    mesh->faces.insert(mesh->faces.end(), {a, b, c});
    mesh->fnormals.push_back(faceNormal(mesh->verts[a], mesh->verts[b], mesh->verts[c]));
}

void makeSphere(testmesht* mesh, float radius, int stacks, int slices, int material) {
    const float pi = 3.14159265f;
    for (int i = 0; i <= stacks; i++) {
        float theta = pi * float(i) / float(stacks); // from the north pole (+z)
        // Runs to j = slices inclusive: the seam's vertices are doubled so that u can end at 1
        // there and begin at 0.
        for (int j = 0; j <= slices; j++) {
            float phi = 2 * pi * float(j) / float(slices);
            pointt n{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
            mesh->vnormals.push_back(n);
            mesh->verts.push_back({n.x * radius, n.y * radius, n.z * radius});
            mesh->tverts.insert(mesh->tverts.end(), {float(j) / float(slices), float(i) / float(stacks)});
        }
    }
    int row = slices + 1;
    for (int i = 0; i < stacks; i++)
        for (int j = 0; j < slices; j++) {
            int a = i * row + j, b = a + 1, c = a + row, d = c + 1;
            // At the poles a whole row shares one point, so one triangle of each cell would have
            // no area and is skipped.
            if (i > 0) addFace(mesh, a, c, b);
            if (i < stacks - 1) addFace(mesh, b, c, d);
        }
    mesh->bind(material);
}

void makeSquare(testmesht* mesh, float half, float tilt, int material) {
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}; // x, z
    for (const auto& c : corners) {
        mesh->verts.push_back({c[0] * half, 0, c[1] * half});
        // A tilt of 0 makes all normals −y, towards the camera; a positive one leans them
        // outwards.
        pointt n{c[0] * tilt, -1, c[1] * tilt};
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        mesh->vnormals.push_back({n.x / length, n.y / length, n.z / length});
        mesh->tverts.insert(mesh->tverts.end(), {(c[0] + 1) / 2, (1 - c[1]) / 2});
    }
    addFace(mesh, 0, 1, 2);
    addFace(mesh, 0, 2, 3);
    mesh->bind(material);
}

nodet makeNode(objectt* object, unsigned flags, float x, float y, float z) {
    nodet node{};
    node.enabled = 1;
    node.flags = flags;
    node.type = NODE_MESH;
    node.object = object;
    // Every fifth element is the diagonal, giving an identity matrix; elements 12 to 14 then take
    // the position.
    for (int i = 0; i < 16; i++) node.world[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    node.world[12] = x;
    node.world[13] = y;
    node.world[14] = z;
    return node;
}
