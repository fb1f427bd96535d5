// Video placeholders: the clip named by the sprite is loaded at preparation, and each time its shape
// is drawn the clip is decoded forward to the frame the scene clock asks for and shown as a texture.
// The texture is made again only when a new picture was decoded: clips run at 30 pictures a
// second, the show draws faster, and an upload per drawing would only repeat the last one.
#include "zplash/internal.h"

#include "core/interfaces.h"
#include "core/log.h"
#include "dv/dv.h"
#include "renderer/renderer.h"

#define VIDEO_FPS 30.0 // clip frames per second of scene time

dvt* zplash_loadVideo(const char* name) {
    char file[PLACEHOLDER_NAME_SIZE];
    getFileName(name, file);
    interfaces.log->addLine("zplash loading video: ");
    interfaces.log->addLine(file);
    interfaces.log->addLine("\n");
    dvt* clip = interfaces.dv->loadDV(file);
    interfaces.dv->decBegin(clip, clip ? &clip->image : nullptr);
    return clip;
}

// Frames are decoded in order and never skipped, up to and including truncate(time × 30) mod count.
// Once the clock has passed the clip's end the wrapped target lies behind what was decoded, so the
// last picture stays. True when a frame was decoded.
static bool catchUp(dvt* clip) {
    double frame = double(interfaces.time) * VIDEO_FPS;
    if (!(frame >= 0) || frame > 1e9) return false;
    int target = int(frame) % clip->frameCount;
    bool decoded = false;
    while (clip->frame <= target) {
        int c = clip->frame;
        clip->frame = c + 1;
        interfaces.dv->decDecode(clip, c, &clip->image);
        decoded = true;
    }
    return decoded;
}

void zplash_showVideo(const layert* layer) {
    const shapet* s = layer->shape;
    auto* clip = static_cast<dvt*>(s->placeholder);
    // An outline the player cannot draw makes no texture, so none is left behind.
    if (!clip || s->pointCount != 5) return;
    if (catchUp(clip) || !clip->image.texture) {
        if (clip->image.texture) interfaces.renderer->DeleteTexture(&clip->image);
        interfaces.renderer->AddTexture(&clip->image, 0);
    }
    zplash_drawQuad(layer, &clip->image, true);
}

void zplash_endVideos(const designt* design) {
    for (int i = 0; i < design->shapeCount; ++i) {
        const shapet* shape = design->shapes[i];
        if (shape && shape->kind == SHAPE_VIDEO && shape->placeholder) {
            auto* clip = static_cast<dvt*>(shape->placeholder);
            if (clip->image.texture) interfaces.renderer->DeleteTexture(&clip->image);
            clip->image.texture = 0;
            interfaces.dv->decEnd(clip);
        }
    }
}
