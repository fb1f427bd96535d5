// The vector animation player: loads DZN animations, prepares them and plays them frame by frame.
//
// A DZN file is a layered 2D animation authored at 25 frames per second: bitmap-filled
// quadrilaterals placed on a 100-depth timeline, nested sprites with timelines of their own,
// per-frame matrices and colour transforms, and sprites named "video(file)" or "scene(file)" that
// stand for a video clip or a 3D scene drawn inside a shape.
//
// Lifecycle, per scene: loadDZN (file → design, fatal on a malformed file), prepareDZN (decode the
// bitmaps, bind placements, give timelines their layer tables, make the textures; needs the
// renderer), then showDZN once per displayed frame with the scene time × 25 until it returns 1.
// A design lives in the memory pool for the rest of the run and is played once.
//
// Threading: main thread only. The player keeps one module state (frame time, trace offset,
// drawing switch) shared by every design and by its own recursion.
//
// Coordinates: DZN units × 1.6 are virtual-screen pixels (640 × 480, y down), so a 400 × 300
// stage fills the screen.
#pragma once

#include <cstdint>

struct imaget;
struct layert;
struct moviet;

#define MAX_LAYERS 100 // depths 0 … 99 of every timeline
// The animation rate: the DZN frame shown at scene time t seconds is t × 25.
#define DZN_FPS 25.0f
#define ZPLASH_SCALE 1.6f // DZN units → virtual-screen pixels

// A 2D affine transform: (x, y) → (m0·x + m1·y + m4, m2·x + m3·y + m5). All zero counts as empty.
struct matrixt {
    float m[6];
};

// A colour transform: each channel = multiplier + addend / 255, clamped to 0 … 1.
struct colort {
    float alphaMul;
    int32_t alphaAdd;
    float redMul;
    int32_t redAdd;
    float greenMul;
    int32_t greenAdd;
    float blueMul;
    int32_t blueAdd;
};

struct point2t {
    float x, y;
};

// Shape kinds: what the file holds, and what preparation makes of a placeholder's shape.
#define SHAPE_BITMAP 0
#define SHAPE_VIDEO 0x1000
#define SHAPE_SCENE 0x2000

// A drawable shape; only outlines of exactly 5 points (a closed quadrilateral) are drawn.
struct shapet {
    int32_t id;
    int32_t kind; // SHAPE_BITMAP, SHAPE_VIDEO or SHAPE_SCENE
    float xMin, yMin, xMax, yMax;
    point2t* points;
    int32_t pointCount;
    int32_t bitmapId;   // from the file: the id of the filling bitmap, 0 = none
    imaget* bitmap;     // SHAPE_BITMAP: bound by preparation; null = not drawn
    void* placeholder;  // SHAPE_VIDEO: the clip; SHAPE_SCENE: the scene; null = draws nothing
    matrixt fillMatrix; // bitmap space → shape space; a bitmap w pixels wide spans w / 32 units
};

#define COMMAND_REMOVE 0
#define COMMAND_PLACE_SHAPE 1
#define COMMAND_PLACE_SPRITE 2

// Placement of a shape at a depth.
struct placet {
    int32_t id;      // the shape's id; used when shape is null
    int32_t depth;   // 0 … 99
    shapet* shape;   // null in the file: found by id at preparation (null if nothing matches)
    matrixt* matrix; // null = no matrix given
    colort* color;   // null = no colour given
};

// Placement of a sprite at a depth.
struct spritet {
    int32_t id;       // the sprite's id; -1 = keep the sprite already at this depth
    int32_t depth;    // 0 … 99
    const char* name; // instance name or null; "video(…)" and "scene(…)" make placeholders
    moviet* sMovie;   // run time: the sprite's timeline, found by id at preparation
    matrixt* matrix;
    colort* color;
};

// One display-list change of a frame; a frame's commands run in list order.
struct commandt {
    int32_t kind;    // COMMAND_REMOVE, COMMAND_PLACE_SHAPE or COMMAND_PLACE_SPRITE
    int32_t depth;   // COMMAND_REMOVE: the depth to clear
    placet* place;   // COMMAND_PLACE_SHAPE
    spritet* sprite; // COMMAND_PLACE_SPRITE
    commandt* next;
};

struct framet {
    commandt* commands; // null = the frame changes nothing
};

// A timeline: the main movie or a sprite. A sprite is one instance: every placement of it shares
// this record, its layers and its position.
struct moviet {
    int32_t id;
    framet* frames;
    layert* layers;     // run time: MAX_LAYERS layers, given at preparation
    int32_t frameCount; // ≥ 1
    float currentFrame; // run time: playback position in frames
};

// The root of a loaded file.
struct designt {
    imaget** bitmaps;
    int32_t bitmapCount;
    shapet** shapes;
    int32_t shapeCount;
    moviet** movies; // movies[0] is the main timeline, the others are sprites
    int32_t movieCount;
};

// Layer flag: color and nextColor apply. Every placement clears it first.
#define LAYER_COLOR 0x2

#define LAYER_EMPTY 0
#define LAYER_SHAPE 1
#define LAYER_SPRITE 2

// The run-time state of one depth of a played timeline; zero is an empty layer.
// The character is the shape (kind LAYER_SHAPE) or the sprite's timeline (LAYER_SPRITE); a
// placement sets its own field and clears the other, so a kind whose field is null draws nothing.
struct layert {
    uint32_t flags;
    int32_t kind;
    shapet* shape;
    moviet* sprite;
    float color[4];     // R, G, B, A of the frame being shown
    matrixt matrix;     // transform of the frame being shown, parents included
    float nextColor[4]; // colour given by the next frame's placement
    matrixt nextMatrix; // transform given by the next frame's placement
};

struct zplash_interfacet {
    // Draws the design at frame time `frame` (scene seconds × 25). Returns 1 when the main movie's
    // frameCount is less than frame (the animation is over), else 0.
    int (*showDZN)(designt* design, float frame);
    // Makes a loaded design playable: bitmaps decoded and uploaded, placements bound, layer tables
    // given. Once per design, after the renderer is set. A null design does nothing.
    void (*prepareDZN)(designt* design);
    // Loads a DZN file through the file system into the pool and returns its design. A missing,
    // empty or malformed file is fatal, with a message naming the file and the fault.
    designt* (*loadDZN)(const char* name);
};

const zplash_interfacet* zplash_getInterface();

// 1 when frame time `frame` lies past the design's animation, where showDZN returns 1: a loop can
// end the scene there without drawing a frame that is never shown.
inline int zplash_isOver(const designt* design, float frame) {
    return design->movies[0]->frameCount < frame ? 1 : 0;
}
