#include "platform/window/window_vsync.h"
#include "platform/window/window.h"

#include <GL/gl.h>
// BGRA pixels and edge clamping: beyond OpenGL 1.1 in the Windows headers.
#include <GL/glext.h>

struct window_vsynct {
    SDL_GLContext context;
    GLuint texture;
    int width, height; // of the texture's storage; 0 before the first present
};

window_vsynct* window_vsyncCreate(SDL_Window* sdl, int interval) {
    if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) return nullptr;
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context) return nullptr;
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval < 0) SDL_GL_SetSwapInterval(1);
    auto* p = new window_vsynct{context, 0, 0, 0};
    // State that stays for the context's life: a plain textured quad, nothing else.
    glGenTextures(1, &p->texture);
    glBindTexture(GL_TEXTURE_2D, p->texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    return p;
}

void window_vsyncPresent(window_vsynct* p, SDL_Window* sdl, const uint32_t* pixels, int width, int height,
                         int bottomUp, int pictureWidth, int pictureHeight) {
    SDL_GL_MakeCurrent(sdl, p->context);
    if (width != p->width || height != p->height) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        p->width = width, p->height = height;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    }
    int drawableWidth, drawableHeight;
    SDL_GL_GetDrawableSize(sdl, &drawableWidth, &drawableHeight);
    int x = 0, y = 0, w = drawableWidth, h = drawableHeight;
    if (pictureWidth > 0) {
        // The bars are what the clear leaves; the area is centred, so its offset from the bottom
        // edge (OpenGL's origin) equals the one from the top.
        window_fitPicture(drawableWidth, drawableHeight, pictureWidth, pictureHeight, &x, &y, &w, &h);
        glViewport(0, 0, drawableWidth, drawableHeight);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(x, y, w, h);
    // Texture row 0 is the first row given: the top one, or the bottom one when bottomUp.
    float top = bottomUp ? 1.0f : 0.0f, bottom = 1.0f - top;
    glBegin(GL_QUADS);
    glTexCoord2f(0, bottom), glVertex2f(-1, -1);
    glTexCoord2f(1, bottom), glVertex2f(1, -1);
    glTexCoord2f(1, top), glVertex2f(1, 1);
    glTexCoord2f(0, top), glVertex2f(-1, 1);
    glEnd();
    SDL_GL_SwapWindow(sdl);
}

void window_vsyncDelete(window_vsynct* p, SDL_Window* sdl) {
    if (!p) return;
    SDL_GL_MakeCurrent(sdl, p->context);
    glDeleteTextures(1, &p->texture);
    SDL_GL_MakeCurrent(sdl, nullptr);
    SDL_GL_DeleteContext(p->context);
    delete p;
}
