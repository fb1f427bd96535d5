// Playback: every call rebuilds the display from the timelines.
//
// Each played timeline keeps MAX_LAYERS layers. A call first traces the frame after each
// timeline's stored position into the layers' next-frame slots, catches up through skipped frames
// without drawing, then applies the stored frame's commands, blends every layer toward its next
// slots by the stored position's fraction, draws depth 0 upward and stores the new position
// fmod(F, frameCount). So the picture trails the requested time by one call, and sprites loop on
// the one global frame time.
#include "zplash/internal.h"

#include "core/interfaces.h"
#include "image/image.h"
#include "renderer/renderer.h"
#include "scene3d/scene3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

static float F;             // the requested frame time of this call
static int traceOffset;     // 1: trace the frame after the stored position; 0: the stored one
static bool drawing = true; // off while catching up with skipped frames

static const float white[4] = {1, 1, 1, 1};

// The stored position p splits into whole = p − fmod(p, 1) and frac = fmod(p, 1).
static double wholeFrame(const moviet* movie) {
    return movie->currentFrame - std::fmod(double(movie->currentFrame), 1.0);
}

// A frame index inside the timeline; positions below 0 (a negative frame time) use frame 0.
static int clampFrame(double whole, int frameCount) {
    if (!(whole >= 0)) return 0;
    return whole >= frameCount ? frameCount - 1 : int(whole);
}

// Steps 2 and 3 of a placement: the matrix and colour into the current or next-frame slots.
static void applyTransform(layert* layer, bool showing, const matrixt* matrix, const colort* color,
                           const matrixt* parentMatrix, const float* parentColor) {
    matrixt* targetMatrix = showing ? &layer->matrix : &layer->nextMatrix;
    float* targetColor = showing ? layer->color : layer->nextColor;
    if (matrix)
        zplash_matrixMul(parentMatrix, matrix, targetMatrix);
    else if (!is_null(parentMatrix) && !is_ident(parentMatrix))
        *targetMatrix = *parentMatrix;
    if (color) {
        zplash_getColor(targetColor, color);
        layer->flags |= LAYER_COLOR;
    }
    if (parentColor) {
        std::memcpy(targetColor, parentColor, 4 * sizeof(float));
        layer->flags |= LAYER_COLOR;
    }
}

static void applyShape(moviet* movie, const placet* p, bool showing, const matrixt* pm, const float* pc) {
    layert* layer = &movie->layers[p->depth];
    layer->kind = LAYER_SHAPE;
    if (showing) {
        layer->shape = p->shape;
        layer->sprite = nullptr;
    }
    layer->flags = 0;
    applyTransform(layer, showing, p->matrix, p->color, pm, pc);
}

// While tracing, a sprite keeps its own next colour: parent colours reach it when it is shown.
static void applySprite(moviet* movie, const spritet* s, bool showing, const matrixt* pm, const float* pc) {
    layert* layer = &movie->layers[s->depth];
    layer->kind = LAYER_SPRITE;
    if (s->id != -1) {
        layer->sprite = s->sMovie;
        layer->shape = nullptr;
    }
    layer->flags = 0;
    applyTransform(layer, showing, s->matrix, s->color, pm, showing ? pc : nullptr);
}

void zplash_traceMovieFrame(moviet* movie, const matrixt* parentMatrix, const float* parentColor) {
    if (!movie || !movie->layers) return;
    double next = wholeFrame(movie) + traceOffset;
    if (next > movie->frameCount) return;
    int index = movie->frameCount == 1 ? 0 : clampFrame(next, movie->frameCount);
    for (commandt* c = movie->frames[index].commands; c; c = c->next) {
        if (c->kind == COMMAND_PLACE_SHAPE)
            applyShape(movie, c->place, false, parentMatrix, parentColor);
        else if (c->kind == COMMAND_PLACE_SPRITE)
            applySprite(movie, c->sprite, false, parentMatrix, parentColor);
    }
    for (int depth = 0; depth < MAX_LAYERS; ++depth) {
        layert* layer = &movie->layers[depth];
        if (layer->kind == LAYER_SPRITE)
            zplash_traceMovieFrame(layer->sprite, &layer->nextMatrix,
                                   layer->flags & LAYER_COLOR ? layer->nextColor : nullptr);
    }
}

void zplash_showMovieFrame(moviet* movie, const matrixt* parentMatrix, const float* parentColor) {
    if (!movie || !movie->layers) return;
    int index = 0;
    float frac = 0;
    if (movie->frameCount != 1) {
        index = clampFrame(wholeFrame(movie), movie->frameCount);
        frac = float(std::fmod(double(movie->currentFrame), 1.0));
    }
    for (commandt* c = movie->frames[index].commands; c; c = c->next) {
        if (c->kind == COMMAND_REMOVE)
            movie->layers[c->depth].kind = LAYER_EMPTY;
        else if (c->kind == COMMAND_PLACE_SHAPE)
            applyShape(movie, c->place, true, parentMatrix, parentColor);
        else
            applySprite(movie, c->sprite, true, parentMatrix, parentColor);
    }
    for (int depth = 0; depth < MAX_LAYERS; ++depth) {
        layert* layer = &movie->layers[depth];
        if (layer->kind != LAYER_SHAPE && layer->kind != LAYER_SPRITE) continue;
        if (drawing) {
            zplash_matrixInterpolate(&layer->matrix, &layer->nextMatrix, frac);
            zplash_colorInterpolate(layer->color, layer->nextColor, frac);
        }
        if (layer->kind == LAYER_SHAPE) {
            if (drawing) zplash_showShape(layer);
        } else {
            zplash_showMovieFrame(layer->sprite, &layer->matrix,
                                  layer->flags & LAYER_COLOR ? layer->color : nullptr);
        }
    }
    movie->currentFrame = float(std::fmod(double(F), double(movie->frameCount)));
}

// Replays the frames from the stored position up to the requested one without drawing, so that
// commands of skipped frames still take effect. The last position stored is
// min(floor(frame), frameCount − 1): never past the requested frame (the draw that follows shows
// it), and never the main movie's wrap to 0 before its scene has ended.
void zplash_rewindMovie(moviet* movie, float frame) {
    F = std::floor(movie->currentFrame + 1);
    if (F > movie->frameCount) return;
    double last = std::min(std::floor(double(frame)), double(movie->frameCount - 1));
    drawing = false;
    while (F <= last) {
        traceOffset = 1;
        zplash_traceMovieFrame(movie, &zplash_identity, nullptr);
        traceOffset = 0;
        zplash_showMovieFrame(movie, &zplash_identity, nullptr);
        F = F + 1;
    }
    drawing = true;
}

int zplash_showDZN(designt* design, float frame) {
    moviet* main = design->movies[0];
    F = frame;
    if (frame == 0) {
        traceOffset = 0;
        zplash_traceMovieFrame(main, &zplash_identity, nullptr);
    }
    traceOffset = 1;
    zplash_traceMovieFrame(main, &zplash_identity, nullptr);
    float distance = frame - main->currentFrame;
    if (distance > 1) zplash_rewindMovie(main, frame);
    F = frame;
    drawing = true;
    zplash_showMovieFrame(main, &zplash_identity, nullptr);
    return zplash_isOver(design, frame);
}

// A scene is drawn into the rectangle of the shape's bounds, placed by the layer's matrix but not
// sized by it.
static void showScenePlaceholder(const layert* layer) {
    const shapet* s = layer->shape;
    scenet* scene = static_cast<scenet*>(s->placeholder);
    if (!scene) return;
    const matrixt* m = &layer->matrix;
    float x = zplash_getX(m, s->xMin, s->yMin), y = zplash_getY(m, s->xMin, s->yMin);
    interfaces.renderer->setViewport(ZPLASH_SCALE * x, ZPLASH_SCALE * y, ZPLASH_SCALE * (s->xMax - s->xMin),
                                     ZPLASH_SCALE * (s->yMax - s->yMin));
    z3d_showScene(scene, "Camera01");
    interfaces.renderer->resetViewport();
}

// A bitmap shape becomes one textured quad; placeholders draw their clip or their scene.
void zplash_showShape(layert* layer) {
    const shapet* s = layer->shape;
    if (!s) return;
    if (s->kind == SHAPE_SCENE) return showScenePlaceholder(layer);
    if (s->kind == SHAPE_VIDEO) {
        zplash_showVideo(layer);
        return;
    }
    const imaget* image = s->bitmap;
    if (!image || s->pointCount != 5) return;
    zplash_drawQuad(layer, image, false);
}

// Corners through the layer's matrix, texture coordinates through the inverse of matrix ∘ fill
// (bitmap space, w / 32 units per image width).
void zplash_drawQuad(const layert* layer, const imaget* image, bool opaque) {
    const shapet* s = layer->shape;
    const matrixt* m = &layer->matrix;
    matrixt toBitmap;
    zplash_matrixMul(m, &s->fillMatrix, &toBitmap);
    zplash_matrixInvert(&toBitmap);
    quadt quad;
    for (int i = 0; i < 4; ++i) {
        float qx = zplash_getX(m, s->points[i].x, s->points[i].y);
        float qy = zplash_getY(m, s->points[i].x, s->points[i].y);
        quad.tverts[i][0] = zplash_getX(&toBitmap, qx, qy) * 32 / image->width;
        quad.tverts[i][1] = zplash_getY(&toBitmap, qx, qy) * 32 / image->height;
        quad.verts[i][0] = ZPLASH_SCALE * qx;
        quad.verts[i][1] = ZPLASH_SCALE * qy;
        quad.verts[i][2] = 0;
    }
    quad.texture = image->texture;
    std::memcpy(quad.color, layer->flags & LAYER_COLOR ? layer->color : white, sizeof quad.color);
    if (opaque) quad.color[3] = QUAD_OPAQUE;
    if (image == s->bitmap && zplash_drawCovered(&quad, image)) return;
    interfaces.renderer->renderQuad(&quad);
}
