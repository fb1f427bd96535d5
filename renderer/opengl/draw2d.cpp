// 2D drawing in the virtual screen: quads for the vector-animation player, and whole images.
#include "renderer/opengl/opengl.h"

#include "image/image.h"

#include <GL/gl.h>

#include <cstring>

namespace opengl {

// Geometry at z = 0 moved onto the near plane of glFrustum(0, W, H, 0, 1, 100): x and y in
// virtual-screen pixels, y downwards, map straight onto the viewport.
static void begin2D() {
    glDisable(GL_LIGHTING);
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(0.0, gl.virtualWidth, gl.virtualHeight, 0.0, 1.0, 100.0);
}

static void end2D() {
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Blend modes by colour alpha: QUAD_OPAQUE (bit for bit) none; 1.0 (one, 1 - src alpha), i.e.
// premultiplied-style "over"; anything else (src alpha, one), additive weighted by alpha.
void z3d_renderQuad(const quadt* quad) {
    static const float opaque = QUAD_OPAQUE;
    bool blended = std::memcmp(&quad->color[3], &opaque, sizeof opaque) != 0;
    glMatrixMode(GL_MODELVIEW);
    begin2D();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(quad->texture));
    if (blended) glEnable(GL_BLEND);
    if (quad->color[3] == 1.0f)
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4fv(quad->color);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; i++) {
        glTexCoord2fv(quad->tverts[i]);
        glVertex2f(quad->verts[i][0], quad->verts[i][1]);
    }
    glEnd();
    if (blended) glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    end2D();
}

void z3d_RenderImage(float x, float y, float width, float height, float alpha, const imaget* image) {
    begin2D();
    if (alpha >= 0.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1.0f, 1.0f, 1.0f, alpha);
    } else {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(image->texture));
    glBegin(GL_QUADS);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(x, y);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(x + width, y);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(x + width, y + height);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(x, y + height);
    glEnd();
    if (alpha >= 0.0f) glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    end2D();
}

} // namespace opengl
