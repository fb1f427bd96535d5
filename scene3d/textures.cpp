// Scene textures: every texture reference of every material loads its own image by bare name.
#include "scene3d/internal.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "image/image.h"

#include <cstring>

// Walks a scene's material table, skipping null entries, and for each texture reference loads the
// image its path names, hands it to the renderer, then stores the image record and texture handle
// on the reference.
const char* z3d_getFileName(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void z3d_initTexture(texturet* t) {
    if (!t || !t->path) return;
    imaget* image = static_cast<imaget*>(interfaces.mem->malloc(sizeof(imaget)));
    if (!image) {
        error_fail("(int)(image = (imaget *)interfaces.mem->malloc(sizeof(imaget))) (file textures(%d)) "
                   "returned 0x%x\n",
                   __LINE__, 0);
        return;
    }
    interfaces.image->loadImage(z3d_getFileName(t->path), image);
    // Order matters: the record must be loaded before the renderer gets it, and the handle is read
    // from it only afterwards.
    interfaces.renderer->AddTexture(image, 0);
    t->image = image;
    t->handle = image->texture;
}

void z3d_initSceneTextures(scenet* scene) {
    for (int i = 0; i < scene->numMaterials; i++)
        if (const materialt* m = scene->materials[i])
            for (int k = 0; k < m->numTextures; k++) z3d_initTexture(m->textures[k]);
}
