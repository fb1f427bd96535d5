#include "main/warm.h"

#include "core/interfaces.h"
#include "image/image.h"
#include "renderer/renderer.h"
#include "zplash/zplash.h"

#include <initializer_list>

// A layer may change how it is blended later in the scene (fading from "over" to additive, or an
// opaque part drawn without blending): one small quad of each kind, with a bitmap's texture, meets
// that drawing code now.
static void warmBlendModes(const designt* design) {
    if (design->bitmapCount < 1 || !design->bitmaps[0] || !design->bitmaps[0]->texture) return;
    for (float alpha : {QUAD_OPAQUE, 1.0f, 0.5f}) {
        quadt quad{{{0, 0, 0}, {8, 0, 0}, {8, 8, 0}, {0, 8, 0}},
                   {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                   design->bitmaps[0]->texture,
                   {1, 1, 1, alpha}};
        interfaces.renderer->renderQuad(&quad);
    }
}

void main_warmScene(designt* design) {
    interfaces.time = 0;
    interfaces.renderer->ClearBuffer();
    warmBlendModes(design);
    interfaces.zplash->showDZN(design, 0);
    // Reading a pixel back makes a deferring renderer draw the frame now.
    unsigned char pixel[4];
    interfaces.renderer->GetBuffer(0, 0, 1, 1, pixel);
}
