// The OpenGL backend's table, its context and the frame-wide operations.
#include "renderer/opengl/opengl.h"

#include "platform/window/window.h"

#include <GL/gl.h>
// BGRA pixels and edge clamping: beyond OpenGL 1.1 in the Windows headers.
#include <GL/glext.h>
#include <GL/glu.h>

namespace opengl {

statet gl;

// The window layer's context stands in for the device context: null when no context could be made.
void* z3d_Init(windowt* window, int width, int height, int, int) {
    gl.window = window;
    gl.context = window_createGLContext(window);
    gl.virtualWidth = width;
    gl.virtualHeight = height;
    return gl.context;
}

void z3d_Close() {
    window_deleteGLContext(gl.context);
    gl.context = nullptr;
}

// Before Init there is no context: only the size is kept.
void z3d_Resize(int width, int height) {
    gl.clientWidth = width;
    gl.clientHeight = height;
    if (!gl.context) return;
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, height ? double(width) / height : 1.0, double(0.1f), 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void z3d_addObject(nodet*) {}

// Rows come bottom row first; the back buffer holds the frame until ShowBuffer.
void z3d_GetBuffer(int x, int y, int width, int height, void* destination) {
    glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, destination);
}

void z3d_ShowBuffer() {
    window_swapGL(gl.window);
}

// The stencil is cleared with the depth though nothing uses it: they share one buffer, and clearing
// the depth alone makes a software rasterizer keep the stencil bits pixel by pixel, a quarter of a
// 2D frame.
void z3d_ClearBuffer() {
    glClearColor(1.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Virtual-screen rectangle (origin top-left) → window coordinates (origin bottom-left):
// sx = client width / virtual width, sy likewise; (sx·x, H − sy·(y + h), sx·w, sy·h), truncated.
void z3d_setViewport(float x, float y, float width, float height) {
    float sx = float(gl.clientWidth) / float(gl.virtualWidth);
    float sy = float(gl.clientHeight) / float(gl.virtualHeight);
    glViewport(int(sx * x), int(float(gl.clientHeight) - sy * (y + height)), int(sx * width),
               int(sy * height));
}

void z3d_resetViewport() {
    glViewport(0, 0, gl.clientWidth, gl.clientHeight);
}

const char* z3d_QueryRenderer() {
    return "Z3D OpenGL Renderer v0.02.";
}

} // namespace opengl

using namespace opengl;

const renderert z3d_openglRenderer = {
    .Init = z3d_Init,
    .Close = z3d_Close,
    .Resize = z3d_Resize,
    .RenderObject = z3d_RenderObject,
    .addObject = z3d_addObject,
    .AddTexture = z3d_AddTexture,
    .DeleteTexture = z3d_DeleteTexture,
    .SetCamera = z3d_SetCamera,
    .GetBuffer = z3d_GetBuffer,
    .ShowBuffer = z3d_ShowBuffer,
    .ClearBuffer = z3d_ClearBuffer,
    .RenderImage = z3d_RenderImage,
    .SetLight = z3d_SetLight,
    .renderQuad = z3d_renderQuad,
    .setViewport = z3d_setViewport,
    .resetViewport = z3d_resetViewport,
    .QueryRenderer = z3d_QueryRenderer,
};
