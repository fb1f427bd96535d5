// Textures: uploads through the power-of-two adjustment, and the backend's own mipmap chain.
#include "renderer/opengl/opengl.h"

#include "core/interfaces.h"
#include "image/image.h"

#include <GL/gl.h>
// BGRA pixels and edge clamping: beyond OpenGL 1.1 in the Windows headers.
#include <GL/glext.h>

#include <algorithm>
#include <cstdlib>

namespace opengl {

// Level 1 of a 1024 × 1024 texture; every later level is smaller.
#define MIPMAP_SCRATCH_SIZE 0x100000

// Levels 1 and up, each from the level-0 pixels (w0 × h0, 4 bytes per texel). Level L is
// wL × hL with wL = max(1, w0 >> L); with spacing s = 2^L, texel (c, r) is per byte channel
//   (T(cs, rs) + T(cs + s, rs) + T(cs, rs + s) + T(cs + s, rs + s)) >> 2
// where a sample beyond the last column or row takes that column or row.
static void buildMipmaps(const unsigned char* level0, int w0, int h0, GLenum format) {
    unsigned char* scratch = static_cast<unsigned char*>(std::malloc(MIPMAP_SCRATCH_SIZE));
    for (int level = 1;; level++) {
        int width = std::max(1, w0 >> level), height = std::max(1, h0 >> level), s = 1 << level;
        if (size_t(width) * height * 4 > MIPMAP_SCRATCH_SIZE) break;
        for (int r = 0; r < height; r++) {
            int r0 = std::min(r * s, h0 - 1), r1 = std::min(r * s + s, h0 - 1);
            for (int c = 0; c < width; c++) {
                int c0 = std::min(c * s, w0 - 1), c1 = std::min(c * s + s, w0 - 1);
                const unsigned char* t[4] = {
                    level0 + (size_t(r0) * w0 + c0) * 4, level0 + (size_t(r0) * w0 + c1) * 4,
                    level0 + (size_t(r1) * w0 + c0) * 4, level0 + (size_t(r1) * w0 + c1) * 4};
                unsigned char* out = scratch + (size_t(r) * width + c) * 4;
                for (int b = 0; b < 4; b++)
                    out[b] = (unsigned char)((t[0][b] + t[1][b] + t[2][b] + t[3][b]) >> 2);
            }
        }
        glTexImage2D(GL_TEXTURE_2D, level, 4, width, height, 0, format, GL_UNSIGNED_BYTE, scratch);
        if (width == 1 && height == 1) break;
    }
    std::free(scratch);
}

void z3d_AddTexture(imaget* image, int mip) {
    int width = image->width, height = image->height;
    interfaces.image->adjustTo2n(image);

    GLuint name;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = (image->format & IMAGE_FORMAT_BGRA) ? GL_BGRA : GL_RGBA;
    glTexImage2D(GL_TEXTURE_2D, 0, 4, image->width, image->height, 0, format, GL_UNSIGNED_BYTE, image->raw);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (!mip) {
        // Clamped to the edge texels: plain clamping would blend the border colour into the outer
        // half texel, a dark translucent fringe around every bitmap.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        buildMipmaps(image->raw, image->width, image->height, format);
    }

    image->texture = name;
    image->width = width;
    image->height = height;
}

void z3d_DeleteTexture(imaget* image) {
    GLuint name = GLuint(image->texture);
    glDeleteTextures(1, &name);
}

} // namespace opengl
