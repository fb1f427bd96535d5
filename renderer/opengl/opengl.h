// Inside the OpenGL backend: its state and the operations of each file, named after their slots.
// OpenGL 1.1 immediate mode with GLU; no display lists, vertex arrays or buffers.
#pragma once

#include "renderer/renderer.h"

namespace opengl {

struct statet {
    windowt* window;
    void* context;                   // null before Init and after Close
    int virtualWidth, virtualHeight; // the virtual screen given to Init
    int clientWidth, clientHeight;   // from the latest Resize, which may precede Init
};

extern statet gl;

void* z3d_Init(windowt* window, int width, int height, int bitsPerPixel, int fullScreen);
void z3d_Close();
void z3d_Resize(int width, int height);
void z3d_RenderObject(const nodet* node, scenet* scene);
void z3d_addObject(nodet* node);
void z3d_AddTexture(imaget* image, int mip);
void z3d_DeleteTexture(imaget* image);
void z3d_SetCamera(const camerat* camera);
void z3d_GetBuffer(int x, int y, int width, int height, void* destination);
void z3d_ShowBuffer();
void z3d_ClearBuffer();
void z3d_RenderImage(float x, float y, float width, float height, float alpha, const imaget* image);
void z3d_SetLight(const lightt* light, int index);
void z3d_renderQuad(const quadt* quad);
void z3d_setViewport(float x, float y, float width, float height);
void z3d_resetViewport();
const char* z3d_QueryRenderer();

} // namespace opengl

// The backend's table: the row "gl" of renderer_backends.
extern const renderert z3d_openglRenderer;
