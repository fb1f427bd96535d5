/*
 * Lets a renderer draw at one size and shows the result at another, through a framebuffer object
 * backed by two renderbuffers. Creation loads the OpenGL entry points from the current context and
 * leaves the new target bound; each blit binds the window's framebuffer for writing, paints the
 * bars, scales the picture across and binds the target again. The function table is shared by all
 * targets, so a blit needs a successful creation before it.
 */
#include "platform/window/window_picture.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdlib>

namespace {

// Reached through the context rather than linked: the window layer leaves OpenGL to the display
// library, and framebuffer objects are not part of OpenGL 1.1.
struct functionst {
    decltype(&glGetString) GetString;
    decltype(&glGetFloatv) GetFloatv;
    decltype(&glGetIntegerv) GetIntegerv;
    decltype(&glScissor) Scissor;
    decltype(&glIsEnabled) IsEnabled;
    decltype(&glEnable) Enable;
    decltype(&glDisable) Disable;
    decltype(&glViewport) Viewport;
    decltype(&glClearColor) ClearColor;
    decltype(&glClear) Clear;
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage;
    PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
};

// Refilled by each picture_create; the pointers are null until the first one.
functionst gl;

// T is deduced from the table's field, so the untyped address is cast to that field's own
// signature.
template <typename T> bool load(T* function, const char* name) {
    *function = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
    return *function != nullptr;
}

// OpenGL 3.0 or the framebuffer-object extension, which share these names.
bool loadFunctions() {
    // Loaded ahead of the rest because the version test calls it.
    if (!load(&gl.GetString, "glGetString")) return false;
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    // atoi stops at the first dot: "4.6" gives 4 and passes, "2.1" gives 2 and needs the
    // extension. The test comes before the loading because some platforms return a non-null
    // address even for functions the context does not support.
    if (!version || (std::atoi(version) < 3 && !SDL_GL_ExtensionSupported("GL_ARB_framebuffer_object")))
        return false;
    return load(&gl.GetFloatv, "glGetFloatv") && load(&gl.GetIntegerv, "glGetIntegerv") &&
           load(&gl.Scissor, "glScissor") && load(&gl.IsEnabled, "glIsEnabled") &&
           load(&gl.Enable, "glEnable") && load(&gl.Disable, "glDisable") &&
           load(&gl.Viewport, "glViewport") && load(&gl.ClearColor, "glClearColor") &&
           load(&gl.Clear, "glClear") && load(&gl.GenFramebuffers, "glGenFramebuffers") &&
           load(&gl.DeleteFramebuffers, "glDeleteFramebuffers") &&
           load(&gl.BindFramebuffer, "glBindFramebuffer") &&
           load(&gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
           load(&gl.CheckFramebufferStatus, "glCheckFramebufferStatus") &&
           load(&gl.GenRenderbuffers, "glGenRenderbuffers") &&
           load(&gl.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
           load(&gl.BindRenderbuffer, "glBindRenderbuffer") &&
           load(&gl.RenderbufferStorage, "glRenderbufferStorage") &&
           load(&gl.BlitFramebuffer, "glBlitFramebuffer");
}

} // namespace

// Overwrites the names in the target without deleting them, so a target still in use must go
// through picture_delete first.
bool picture_create(picturetargett* target, int width, int height) {
    *target = picturetargett{};
    if (!loadFunctions()) return false;
    gl.GenRenderbuffers(1, &target->colour);
    gl.BindRenderbuffer(GL_RENDERBUFFER, target->colour);
    // No alpha, as in the window's own surface: read-backs give opaque pixels either way.
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGB8, width, height);
    // Depth and stencil share this one packed buffer, attached below at the combined attachment
    // point.
    gl.GenRenderbuffers(1, &target->depth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, target->depth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.GenFramebuffers(1, &target->framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target->colour);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target->depth);
    // Whether this mix of formats and sizes can be drawn to is known only now; picture_delete then
    // frees all three objects and binds the window's framebuffer again.
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        picture_delete(target);
        return false;
    }
    target->width = width;
    target->height = height;
    // A new context's viewport covers its drawable; the target stands in for it.
    gl.Viewport(0, 0, width, height);
    return true;
}

// Only the bars are cleared (scissored): the picture covers the rest. The blit itself ignores the
// viewport but not the scissor test. The clear colour and the scissor state are put back for the
// renderer.
void picture_blit(const picturetargett* target, int screenWidth, int screenHeight, int x, int y, int width,
                  int height) {
    float clearColour[4];
    GLint scissorBox[4];
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    gl.GetIntegerv(GL_SCISSOR_BOX, scissorBox);
    GLboolean scissor = gl.IsEnabled(GL_SCISSOR_TEST);
    // Separate draw and read bindings make the target the blit's source and the window's back
    // buffer its destination.
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, target->framebuffer);
    // The window's rows count from the bottom.
    int bottom = screenHeight - y - height;
    // Each bar is x, y, width, height from the bottom left. A nonzero x means bars at the sides,
    // otherwise below and above, so the area must span the screen in one direction. A 1440 × 1080
    // area at (240, 0) on 1920 × 1080 gives {0, 0, 240, 1080} and {1680, 0, 240, 1080}; a 1280 ×
    // 960 area at (0, 32) on 1280 × 1024 gives {0, 0, 1280, 32} and {0, 992, 1280, 32}. An area
    // that fills the screen gives bars of zero height, which the loop skips.
    const GLint bars[2][4] = {{0, 0, x ? x : screenWidth, x ? screenHeight : bottom},
                              {x ? x + width : 0, x ? 0 : bottom + height,
                               x ? screenWidth - x - width : screenWidth,
                               x ? screenHeight : screenHeight - bottom - height}};
    gl.Enable(GL_SCISSOR_TEST);
    gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    for (const GLint* bar : bars)
        if (bar[2] > 0 && bar[3] > 0) {
            // glClear ignores the viewport, so the scissor box alone keeps it to the bar.
            gl.Scissor(bar[0], bar[1], bar[2], bar[3]);
            gl.Clear(GL_COLOR_BUFFER_BIT);
        }
    gl.Disable(GL_SCISSOR_TEST);
    // Source and destination both count rows from the bottom, so the picture is not flipped. Only
    // colour is copied; linear filtering smooths the scaling.
    gl.BlitFramebuffer(0, 0, target->width, target->height, x, bottom, x + width, bottom + height,
                       GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // GL_FRAMEBUFFER sets the draw and read bindings together, undoing the split above.
    gl.BindFramebuffer(GL_FRAMEBUFFER, target->framebuffer);
    gl.ClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    gl.Scissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
}

// Also handles a target that picture_create left half built, as each name is tested by itself.
// Zeroing the target afterwards makes a second call do nothing.
void picture_delete(picturetargett* target) {
    if (target->framebuffer || target->colour || target->depth) {
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (target->framebuffer) gl.DeleteFramebuffers(1, &target->framebuffer);
        if (target->colour) gl.DeleteRenderbuffers(1, &target->colour);
        if (target->depth) gl.DeleteRenderbuffers(1, &target->depth);
    }
    *target = picturetargett{};
}
