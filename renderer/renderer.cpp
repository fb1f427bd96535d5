/*
 * Finds a rendering backend by numeric id or by short name with a linear search over one constant
 * array; the first matching row wins and an unknown key gives null.
 */
#include "renderer/renderer.h"

#include "renderer/direct3d/direct3d.h"
#include "renderer/opengl/opengl.h"

#include <cstring>

const renderer_backendt renderer_backends[RENDERER_BACKENDS] = {
    {RENDERER_OPENGL, "gl", &z3d_openglRenderer},
    {RENDERER_DIRECT3D, "d3d", &z3d_direct3dRenderer},
};

const renderer_backendt* renderer_byId(int id) {
    for (const renderer_backendt& row : renderer_backends)
        if (row.id == id) return &row;
    return nullptr;
}

const renderer_backendt* renderer_byName(const char* name) {
    // The comparison is case-sensitive, and name must not be null.
    for (const renderer_backendt& row : renderer_backends)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

void z3d_loadRenderer(int rendererId, const renderert** table) {
    if (const renderer_backendt* row = renderer_byId(rendererId)) *table = row->table;
}
