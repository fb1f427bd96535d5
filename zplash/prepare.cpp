// Preparation: a loaded design becomes playable.
//
// Bitmaps are decoded, placements bound to the shapes and sprites their ids name, the main movie
// and every placed sprite get a zero-filled table of MAX_LAYERS layers at position 0, sprites named
// "video(…)" / "scene(…)" mark the shape their timeline places first as a placeholder, shapes are
// bound to their bitmaps, and finally every bitmap becomes a texture.
#include "zplash/internal.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/log.h"
#include "core/memsys.h"
#include "image/image.h"
#include "scene3d/scene3d.h"

#include <cstring>

// Walks the commands of every timeline once and swaps the ids stored in them for pointers that
// playback can follow directly. Handling a sprite placement can reach ahead into that sprite's own
// first frame and turn the shape there into a clip or scene, so a shape may be bound before the
// walk gets to its timeline, and the walk then leaves that binding alone. The id lookups scan
// linearly and give the first match or null, which callers take as nothing to bind.
shapet* zplash_getShapeByID(designt* design, int id) {
    for (int i = 0; i < design->shapeCount; ++i)
        if (design->shapes[i]->id == id) return design->shapes[i];
    return nullptr;
}

// Starts at 1 because movies[0] is the main timeline, so a placement can never resolve to it.
moviet* zplash_getSpriteByID(designt* design, int id) {
    for (int i = 1; i < design->movieCount; ++i)
        if (design->movies[i]->id == id) return design->movies[i];
    return nullptr;
}

imaget* zplash_getBitmapByID(designt* design, intptr_t id) {
    for (int i = 0; i < design->bitmapCount; ++i)
        if (design->bitmaps[i]->id == id) return design->bitmaps[i];
    return nullptr;
}

// Only the six-character prefix counts, case included: "video(a" is a video even without its
// closing bracket, while "videos(a)" is an ordinary sprite.
int zplash_getTypeFromName(const char* name) {
    if (!name) return PLACEHOLDER_NONE;
    if (!std::strncmp(name, "video(", 6)) return PLACEHOLDER_VIDEO;
    if (!std::strncmp(name, "scene(", 6)) return PLACEHOLDER_SCENE;
    return PLACEHOLDER_NONE;
}

// Copies what lies between the first '(' and the next ')' or the end of the string, so
// "scene(a.b)" gives "a.b" and a name without '(' gives an empty string. out must hold
// PLACEHOLDER_NAME_SIZE chars; longer names are cut to leave room for the terminator.
void getFileName(const char* name, char* out) {
    const char* open = std::strchr(name, '(');
    int length = 0;
    if (open)
        for (const char* c = open + 1; *c && *c != ')' && length < PLACEHOLDER_NAME_SIZE - 1; ++c)
            out[length++] = *c;
    out[length] = 0;
}

// The shape that the placeholder's timeline places first shows the clip or the scene.
static void markPlaceholder(designt* design, const spritet* s, int type) {
    const commandt* first = s->sMovie->frames[0].commands;
    if (first->kind != COMMAND_PLACE_SHAPE) error_fatal("fuck up!");
    placet* q = first->place;
    // Looked up here because the sprite's own timeline may not have been walked yet.
    q->shape = zplash_getShapeByID(design, q->id);
    if (!q->shape) return;
    q->shape->kind = type == PLACEHOLDER_VIDEO ? SHAPE_VIDEO : SHAPE_SCENE;
    if (type == PLACEHOLDER_VIDEO) q->shape->placeholder = zplash_loadVideo(s->name);
    if (type == PLACEHOLDER_SCENE) q->shape->placeholder = zplash_loadScene(s->name);
}

scenet* zplash_loadScene(const char* name) {
    char file[PLACEHOLDER_NAME_SIZE];
    getFileName(name, file);
    interfaces.log->addLine("zplash loading scene: ");
    interfaces.log->addLine(file);
    interfaces.log->addLine("\n");
    scenet* scene = z3d_loadZ3d(file);
    z3d_initScene(scene);
    return scene;
}

static layert* newLayers() {
    return static_cast<layert*>(interfaces.mem->malloc(MAX_LAYERS * sizeof(layert)));
}

static void bindCommand(designt* design, commandt* c) {
    if (c->kind == COMMAND_PLACE_SHAPE) {
        placet* p = c->place;
        // A shape already set is skipped, otherwise a placement marked earlier as a placeholder
        // would fall back to SHAPE_BITMAP.
        if (!p->shape && (p->shape = zplash_getShapeByID(design, p->id))) p->shape->kind = SHAPE_BITMAP;
    } else if (c->kind == COMMAND_PLACE_SPRITE) {
        spritet* s = c->sprite;
        s->sMovie = zplash_getSpriteByID(design, s->id);
        int type = zplash_getTypeFromName(s->name);
        if (type != PLACEHOLDER_NONE) markPlaceholder(design, s, type);
        if (s->sMovie) {
            s->sMovie->currentFrame = 0;
            // A sprite placed several times gets a new table each time and keeps the last; nothing
            // has played yet, so no layer state is lost.
            if (!(s->sMovie->layers = newLayers()))
                error_fail("(int)(spr->sMovie->layers = (layert "
                           "*)interfaces.mem->malloc(MAX_LAYERS*sizeof(layert))) "
                           "(file zplash(%d)) returned 0x%x\n",
                           __LINE__, 0);
        }
    }
}

void zplash_prepareDZN(designt* design) {
    if (!design) return;
    zplash_parseBitmaps(design);
    for (int i = 0; i < design->movieCount; ++i) {
        moviet* movie = design->movies[i];
        for (int f = 0; f < movie->frameCount; ++f)
            for (commandt* c = movie->frames[f].commands; c; c = c->next) bindCommand(design, c);
    }
    // No sprite placement resolves to the main movie, so bindCommand never gives it layers.
    moviet* main = design->movies[0];
    main->currentFrame = 0;
    if (!(main->layers = newLayers()))
        error_fail(
            "(int)(design->movies[0]->layers = (layert *)interfaces.mem->malloc(MAX_LAYERS*sizeof(layert))) "
            "(file zplash(%d)) returned 0x%x\n",
            __LINE__, 0);
    for (int i = 0; i < design->shapeCount; ++i) {
        shapet* shape = design->shapes[i];
        // Without a match the shape keeps the bitmap pointer it had.
        if (imaget* bitmap = zplash_getBitmapByID(design, shape->bitmapId)) shape->bitmap = bitmap;
    }
    for (int i = 0; i < design->bitmapCount; ++i) zplash_addBitmap(design->bitmaps[i]);
}
