#include "renderer/renderer.h"

#include "core/interfaces.h"

void z3d_loadRenderer(int rendererId, const renderert** table) {
    if (rendererId == RENDERER_OPENGL) *table = &z3d_openglRenderer;
    if (rendererId == RENDERER_DIRECT3D) *table = &z3d_direct3dRenderer;
}
