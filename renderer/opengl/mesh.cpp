// 3D: camera, lights and mesh nodes, sent vertex by vertex every frame.
#include "renderer/opengl/opengl.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

namespace opengl {

// Vertical field of view in degrees per radian of camerat.fov.
#define FOV_DEGREES_PER_UNIT 43.60936687437331

void z3d_SetCamera(const camerat* camera) {
    glMatrixMode(GL_PROJECTION);
    // gluPerspective and gluLookAt multiply onto the current matrix, so each needs an identity
    // first.
    glLoadIdentity();
    gluPerspective(double(camera->fov) * FOV_DEGREES_PER_UNIT,
                   double(gl.virtualWidth) / double(gl.virtualHeight), 0.1, 10000.0);
    // Modelview has to stay the current mode on return: z3d_RenderObject pushes and multiplies
    // without choosing a mode.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    double roll = -double(camera->roll);
    // The up vector for roll 0 is (0, 0, 1), so z is up; a roll of π/2 gives (−1, 0, 0).
    gluLookAt(camera->position.x, camera->position.y, camera->position.z, camera->target.x, camera->target.y,
              camera->target.z, std::sin(roll), 0.0, std::cos(roll));
}

// The position goes through the modelview matrix current now: the camera's view.
void z3d_SetLight(const lightt* light, int index) {
    if (index == -1) {
        for (int i = 0; i < 8; i++) glDisable(GL_LIGHT0 + i);
        glDisable(GL_LIGHTING);
        return;
    }
    GLenum n = GL_LIGHT0 + index;
    glEnable(n);
    glEnable(GL_LIGHTING);
    const GLfloat diffuse[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    // A light at (10, 20, 30) becomes (10, −30, −20); w = 1 makes it a point light, not a
    // direction.
    const GLfloat position[4] = {light->position.x, -light->position.z, -light->position.y, 1.0f};
    glLightfv(n, GL_DIFFUSE, diffuse);
    glLightfv(n, GL_POSITION, position);
}

// Material colours are made opaque in the scene itself; translucency comes from texture alpha.
static void applyMaterial(materialt* m) {
    // m must not be null; z3d_RenderObject tests it before calling.
    if (m->numTextures > 0) {
        glBindTexture(GL_TEXTURE_2D, GLuint(m->textures[0]->handle));
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    m->ambient[3] = m->diffuse[3] = m->color3[3] = 1.0f;
    // The current colour serves nodes drawn with lighting off, the material calls below those
    // drawn with it on.
    glColor4fv(m->diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m->ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m->diffuse);
}

// glVertex takes the texture coordinate and normal current at that moment, so both are sent before
// it.
static void sendTriangles(const objectt* o, bool flat) {
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < o->numFaces; t++) {
        for (int k = 0; k < 3; k++) {
            int v = o->faces[3 * t + k];
            // Texture coordinates have their own indices when tfaces exists. For t = 2, k = 1 the
            // entry is tfaces[7]; if it holds 5, the pair starts at tverts + 10.
            if (o->tverts) glTexCoord2fv(o->tverts + 2 * (o->tfaces ? o->tfaces[3 * t + k] : v));
            if (flat) {
                // A normal stays current until replaced, so sending it at the first corner covers
                // all three.
                if (o->fnormals && k == 0) glNormal3fv(&o->fnormals[t].x);
            } else if (o->vnormals) {
                glNormal3fv(&o->vnormals[v].x);
            }
            glVertex3fv(&o->verts[v].x);
        }
    }
    glEnd();
}

void z3d_RenderObject(const nodet* node, scenet* scene) {
    const objectt* o = static_cast<const objectt*>(node->object);
    unsigned f = node->flags & NODE_FLAGS_MASK;

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glPushMatrix();
    // Multiplied onto the camera's view, so vertices go through world first, then view; the pop at
    // the end brings the view back for the next node.
    glMultMatrixf(node->world);
    GLboolean lit = GL_FALSE;
    if (f & NODE_BLEND) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_CULL_FACE);
        // Remembered so that lighting comes back after a blended node only if it was on before.
        lit = glIsEnabled(GL_LIGHTING);
        glDisable(GL_LIGHTING);
    }
    if (f & NODE_NOZWRITE) glDepthMask(GL_FALSE);
    if (f & NODE_WIRE) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // Drops pixels of alpha 0 for every node, blended or not, so transparent texels leave no depth
    // behind.
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_ALPHA_TEST);

    // Fixed-texture objects keep texture name 1: the first texture this context made.
    if (f & NODE_FIXEDTEX)
        glBindTexture(GL_TEXTURE_2D, 1);
    else if (materialt* m = scene->materials[o->material])
        applyMaterial(m);

    sendTriangles(o, f & NODE_FLAT);

    glDisable(GL_ALPHA_TEST);
    if (f & NODE_WIRE) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Culling is not restored here, since each call enables it again at its start.
    if (f & NODE_BLEND) {
        glDisable(GL_BLEND);
        if (lit) glEnable(GL_LIGHTING);
    }
    if (f & NODE_NOZWRITE) glDepthMask(GL_TRUE);
    glPopMatrix();
}

} // namespace opengl
