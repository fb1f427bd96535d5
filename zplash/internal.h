// Operations the player's files share with each other, with the tools and with the tests. The
// module's face is zplash.h; nothing here goes through the interfaces record.
#pragma once

#include "zplash/zplash.h"

// ---- File image → design (dznread.cpp) ----

// Validates a whole DZN file image (size bytes from its magic on) and builds the design's native
// records in the memory pool; payload bytes stay in the image, which must outlive the design.
// Every offset, count, id and depth is checked. Returns null on the first fault and writes
// "Zplash error: <name>: <fault>" (or the not-a-DZN text) into message. Never exits.
designt* zplash_readDZN(const char* name, unsigned char* image, int size, char* message, int messageSize);
// The same, for a file image already in the pool: a fault is fatal (error_fatal with the message).
designt* zplash_designFromImage(const char* name, unsigned char* image, int size);

// ---- Bitmaps (bitmap.cpp) ----

// Decodes every bitmap of the design in array order.
void zplash_parseBitmaps(designt* design);
// Decodes one bitmap in place into R, G, B, A pixels by its format (2 JPEG, 3 JPEG + alpha plane,
// 4 lossless, 5 lossless with alpha). A bitmap the JPEG decoder rejects becomes an empty 1 × 1 picture.
void zplash_parseBitmap(imaget* bitmap);
// Inflates length bytes of a zlib alpha plane (width × height bytes) into the pixels' alpha bytes;
// a stream inflate rejects leaves the alpha as it was.
void zplash_buildJpegAlpha(imaget* bitmap, const unsigned char* stream, int length);
// Decodes the lossless layouts; hasAlpha is 0 for format 4 and 1 for format 5. Padded rows come out
// compact: raw holds width pixels per row.
void zplash_parseZLIB(imaget* bitmap, int hasAlpha);
// Makes the renderer texture (no mipmaps) and replaces the bitmap's id by the texture handle.
void zplash_addBitmap(imaget* bitmap);

// ---- What a bitmap's parts contribute (cover.cpp) ----

// Sorts the decoded bitmap's 16-texel cells into empty (every texel whose value can reach the cell
// is 0, colour and alpha), opaque (all alpha 255) and mixed; before its texture is made.
void zplash_measureCover(const imaget* bitmap);
// Ties the measured bitmap to the texture made from it.
void zplash_bindCover(const imaget* bitmap);
// Draws a blended, axis-aligned quad of a measured bitmap as runs of cells: empty runs are skipped,
// opaque runs of an "over" quad drawn without blending. The picture is the same. Returns false,
// having drawn nothing, for any other quad.
struct quadt;
bool zplash_drawCovered(const quadt* quad, const imaget* bitmap);

// ---- Preparation (prepare.cpp) ----

// Shapes and sprites share one id space, searched shapes first: the first of `shapes` with the
// id, failing that the first of movies[1…]; movies[0] is never found. The loader rejects
// placements whose id would find the other kind, so the two typed halves of the search suffice.
shapet* zplash_getShapeByID(designt* design, int id);
moviet* zplash_getSpriteByID(designt* design, int id);
// The first of `bitmaps` with the id, else null.
imaget* zplash_getBitmapByID(designt* design, intptr_t id);
#define PLACEHOLDER_NONE 0
#define PLACEHOLDER_VIDEO 1
#define PLACEHOLDER_SCENE 2
// PLACEHOLDER_VIDEO for a name beginning "video(", PLACEHOLDER_SCENE for "scene(", else (and for null)
// PLACEHOLDER_NONE.
int zplash_getTypeFromName(const char* name);
#define PLACEHOLDER_NAME_SIZE 80
// Copies the text after the first '(' up to the next ')' or the end into out (at most
// PLACEHOLDER_NAME_SIZE - 1 characters, then cut) and terminates it.
void getFileName(const char* name, char* out);

struct scenet;
// Loads and starts the 3D scene named between the parentheses of a "scene(…)" sprite name; a
// missing or malformed file is fatal.
scenet* zplash_loadScene(const char* name);

// ---- Matrices and colours (matrix.cpp) ----

extern const matrixt zplash_identity;
float zplash_getX(const matrixt* m, float x, float y);
float zplash_getY(const matrixt* m, float x, float y);
// out = parent ∘ child: child applied first. out may not alias the inputs.
void zplash_matrixMul(const matrixt* parent, const matrixt* child, matrixt* out);
int is_null(const matrixt* m);
int is_ident(const matrixt* m);
// Inverts in place; a singular matrix gives non-finite values.
void zplash_matrixInvert(matrixt* m);
// out = multiplier + addend / 255 per channel, clamped to 0 … 1; out is R, G, B, A.
void zplash_getColor(float out[4], const colort* c);
// cur += t · (next − cur), unless t is 0 or either matrix is empty.
void zplash_matrixInterpolate(matrixt* cur, const matrixt* next, float t);
// cur += (next − cur) · t, always.
void zplash_colorInterpolate(float cur[4], const float next[4], float t);

// ---- The table's operations (prepare.cpp, player.cpp) ----

void zplash_prepareDZN(designt* design);
int zplash_showDZN(designt* design, float frame);

// ---- Playback (player.cpp) ----

void zplash_traceMovieFrame(moviet* movie, const matrixt* parentMatrix, const float* parentColor);
void zplash_showMovieFrame(moviet* movie, const matrixt* parentMatrix, const float* parentColor);
// Catches up, without drawing, from the stored position to the frame a call asks for.
void zplash_rewindMovie(moviet* movie, float frame);
void zplash_showShape(layert* layer);
// The layer's shape as one quad textured with image, through the shape's fill; opaque: drawn without
// blending (the colour's alpha is QUAD_OPAQUE).
void zplash_drawQuad(const layert* layer, const imaget* image, bool opaque);

// ---- Video placeholders (video.cpp) ----

struct dvt;
// Loads the clip named in a "video(file)" sprite name and starts its decoder; null when the file is
// not a clip (reported by the clip module), and the placeholder then draws nothing.
dvt* zplash_loadVideo(const char* name);
// Decodes the layer's clip forward to the clock and draws its picture in the shape.
void zplash_showVideo(const layert* layer);
// Ends the decoders of a prepared design's clips, for a tool that drops the design and plays
// another (the show keeps its clips to the end, and the decoders live outside the pool).
void zplash_endVideos(const designt* design);
