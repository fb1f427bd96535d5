// DZN file image → native design records.
//
// The file keeps its 32-bit layout; on a 64-bit host its offsets cannot become addresses in their
// own slots, so the records are rebuilt natively in the pool. Each file record becomes exactly one
// native record (looked up by its offset), so records the file shares stay shared: the run-time
// fields the player writes (a shape's kind, a sprite's timeline) are seen by every user.
//
// Nothing in the file is trusted: pointers must be listed for relocation and point inside the
// file, counts must fit, depths lie in 0 … 99, command lists must end, and ids must name records
// of the kind their user reads. The first fault ends the read with a message.
#include "zplash/dznformat.h"
#include "zplash/internal.h"

#include "core/error.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "core/relocation.h"
#include "image/image.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

// Native records take at most twice the bytes of the file records they come from; this keeps every
// size computed below inside an int.
#define ZPLASH_MAX_FILE (1 << 28)
#define ZPLASH_MAX_NESTING 64 // sprites inside sprites, the main movie counting as 1

// The relocation helpers index the table by RELOC_ names while writers of the file use the DZN_
// ones, so a change to one set alone stops the build here.
static_assert(DZN_RELOC_COUNT == RELOC_COUNT && DZN_RELOC_ENTRIES == RELOC_ENTRIES,
              "the shared table layout");

namespace {

// base is file byte DZN_BASE: pointers count from there.
struct readert : relocreadert {
    unsigned char* bytes; // base, writable: a bitmap keeps its payload in the image

    // Each map is keyed by a record's offset from base and yields the native record already built
    // for it. A second reference to the same offset therefore returns the same pointer, without
    // building or checking again.
    std::unordered_map<uint32_t, imaget*> bitmaps;
    std::unordered_map<uint32_t, shapet*> shapes;
    std::unordered_map<uint32_t, moviet*> movies;
    std::unordered_map<uint32_t, commandt*> commands;
    std::unordered_map<uint32_t, placet*> places;
    std::unordered_map<uint32_t, spritet*> sprites;
    std::unordered_map<uint32_t, matrixt*> matrices;
    std::unordered_map<uint32_t, colort*> colors;
    std::vector<std::pair<moviet*, uint32_t>> frameLists; // every movie built and its frame array
    // Includes shapes reached only through a placement's pointer, which design.shapes does not
    // list, so checkBitmapIds can cover them too.
    std::vector<shapet*> shapeList;                       // every shape built, in build order
    // Kept until every frame list is read, because checkPlaceholders looks into the first frame of
    // the movie each one names.
    std::vector<spritet*> placeholders;                   // sprite placements with a placeholder name
    std::unordered_map<int32_t, shapet*> shapeById;       // first of design.shapes with the id
    std::unordered_map<int32_t, moviet*> movieById;       // first of design.movies[1…] with the id
};

// No constructor runs. A field the caller leaves unassigned, such as the points of a shape with
// pointCount 0, holds whatever the pool's malloc returned.
template <class T> T* poolNew() {
    return static_cast<T*>(interfaces.mem->malloc(sizeof(T)));
}

// Copies the bytes instead of casting the pointer, since records may lie at any offset and a float
// there need not be aligned.
float f32(const readert& r, uint32_t pos) {
    float v;
    std::memcpy(&v, r.base + pos, 4);
    return v;
}

bool depthOk(readert& r, int32_t depth, const char* what, uint32_t at) {
    if (depth >= 0 && depth < MAX_LAYERS) return true;
    return reloc_fail(r, "%s at 0x%x has depth %d outside 0..%d", what, at, depth, MAX_LAYERS - 1);
}

// What an id names by the lookup order of preparation: shapes first, then sprites.
enum { NAMES_NOTHING, NAMES_SHAPE, NAMES_SPRITE };
// Gives an answer for the whole file only once readDesign has filled shapeById and movieById,
// which is why commands are read after both lists. An id used by both a shape and a sprite counts
// as the shape.
int idNames(const readert& r, int32_t id) {
    if (r.shapeById.count(id)) return NAMES_SHAPE;
    if (r.movieById.count(id)) return NAMES_SPRITE;
    return NAMES_NOTHING;
}

// Null means either that the field is null, so there is no matrix, or that the pointer was faulty.
// Callers tell the two apart by r.failed.
matrixt* matrixAt(readert& r, uint32_t field, const char* what) {
    uint32_t at;
    if (!reloc_pointer(r, field, DZN_MATRIX_SIZE, what, &at) || !at) return nullptr;
    matrixt*& m = r.matrices[at];
    if (!m) {
        m = poolNew<matrixt>();
        for (int i = 0; i < 6; ++i) m->m[i] = f32(r, at + 4 * i);
    }
    return m;
}

colort* colorAt(readert& r, uint32_t field, const char* what) {
    uint32_t at;
    if (!reloc_pointer(r, field, DZN_COLOR_SIZE, what, &at) || !at) return nullptr;
    colort*& c = r.colors[at];
    if (!c) {
        // The braces fill colort in declaration order, so its fields must stay in the file's
        // order: alpha, red, green, blue, each a multiplier followed by its addend.
        c = poolNew<colort>();
        *c = {f32(r, at),      reloc_i32(r, at + 4),  f32(r, at + 8),  reloc_i32(r, at + 12),
              f32(r, at + 16), reloc_i32(r, at + 20), f32(r, at + 24), reloc_i32(r, at + 28)};
    }
    return c;
}

// The payload headers the decoders read must be there before preparation touches them.
bool checkPayload(readert& r, const imaget* b) {
    const unsigned char* p = b->raw;
    int id = static_cast<int>(b->id);
    switch (b->format) {
    case DZN_JPEG:
        if (b->size < 4)
            return reloc_fail(r, "bitmap %d: JPEG payload of %d bytes is too short", id, b->size);
        return true;
    case DZN_JPEG_ALPHA: {
        if (b->size < 8)
            return reloc_fail(r, "bitmap %d: JPEG payload of %d bytes is too short", id, b->size);
        uint32_t jpeg;
        // The payload starts with the byte length of the JPEG data that follows it.
        std::memcpy(&jpeg, p, 4);
        // The length word itself takes 4 bytes. In a 100-byte payload the JPEG part may be 4 to 96
        // bytes long; 97 would run past the end. The subtraction cannot wrap, as size is at least
        // 8 here.
        if (jpeg < 4 || jpeg > uint32_t(b->size) - 4)
            return reloc_fail(r, "bitmap %d: JPEG length %u does not fit its %d-byte payload", id, jpeg,
                              b->size);
        return true;
    }
    case DZN_LOSSLESS:
    case DZN_LOSSLESS_ALPHA: {
        // Five header bytes plus the four trailing ones make 9 the smallest size that lets the
        // pixel format, width and height be read below.
        if (b->size < 5 + DZN_LOSSLESS_TRAILER)
            return reloc_fail(r, "bitmap %d: lossless payload of %d bytes is too short", id, b->size);
        int pixelFormat = p[DZN_LOSSLESS_PIXELFORMAT];
        // Low byte first: the bytes 0x40 0x01 give 64 + 256 = 320.
        int width = p[DZN_LOSSLESS_WIDTH] | p[DZN_LOSSLESS_WIDTH + 1] << 8;
        int height = p[DZN_LOSSLESS_HEIGHT] | p[DZN_LOSSLESS_HEIGHT + 1] << 8;
        if (pixelFormat < DZN_PIXELS_MAPPED || pixelFormat > DZN_PIXELS_ARGB32)
            return reloc_fail(r, "bitmap %d: unknown pixel format %d", id, pixelFormat);
        if (width < 1 || width > IMAGE_MAX_SIDE || height < 1 || height > IMAGE_MAX_SIDE)
            return reloc_fail(r, "bitmap %d: size %dx%d outside 1..%d", id, width, height, IMAGE_MAX_SIDE);
        if (pixelFormat == DZN_PIXELS_MAPPED) {
            // The mapped format has a sixth header byte, the entry count, so the minimum rises to
            // 10 before that byte is read.
            if (b->size < 6 + DZN_LOSSLESS_TRAILER)
                return reloc_fail(r, "bitmap %d: lossless payload of %d bytes is too short", id, b->size);
            int entries = p[DZN_LOSSLESS_ENTRIES] + 1;
            // A stored 191 means 192 entries, 768 bytes with alpha, and passes; a stored 192 means
            // 193 entries, 772 bytes, and fails. Without alpha all 256 possible entries are
            // accepted.
            if (b->format == DZN_LOSSLESS_ALPHA && entries * 4 > 768)
                return reloc_fail(r, "bitmap %d: %d colour entries with alpha exceed 192", id, entries);
        }
        return true;
    }
    default:
        return reloc_fail(r, "bitmap %d: unknown format %u", id, b->format);
    }
}

imaget* bitmapAt(readert& r, uint32_t field) {
    uint32_t at;
    if (!reloc_pointer(r, field, DZN_BITMAP_SIZE, "bitmap", &at)) return nullptr;
    if (!at) return reloc_fail(r, "bitmap list entry at 0x%x is null", field), nullptr;
    // The reference stays valid because unordered_map never moves its elements. The record enters
    // the map before it is checked, which does no harm since a fault ends the whole read and
    // nobody looks it up again.
    imaget*& b = r.bitmaps[at];
    if (b) return b;
    b = poolNew<imaget>();
    b->id = reloc_i32(r, at + DZN_BITMAP_ID);
    b->format = reloc_u32(r, at + DZN_BITMAP_FORMAT);
    b->size = reloc_i32(r, at + DZN_BITMAP_PAYLOADSIZE);
    // Must come before the cast below, which would turn a negative size into a huge unsigned one.
    if (b->size < 0)
        return reloc_fail(r, "bitmap %d has a negative payload size", static_cast<int>(b->id)), nullptr;
    uint32_t raw;
    if (!reloc_pointer(r, at + DZN_BITMAP_RAW, uint32_t(b->size), "bitmap payload", &raw)) return nullptr;
    if (!raw) return reloc_fail(r, "bitmap %d has no payload", static_cast<int>(b->id)), nullptr;
    // The payload is not copied: raw points into the caller's image, which is why the image must
    // be writable and outlive the design.
    b->raw = r.bytes + raw;
    return checkPayload(r, b) ? b : nullptr;
}

// The caller must already have checked that DZN_SHAPE_SIZE bytes fit at this offset; both callers
// do so with reloc_pointer. It is reached from the design's shape list and from placements,
// whichever comes first builds the shape.
shapet* shapeAt(readert& r, uint32_t at) {
    shapet*& s = r.shapes[at];
    if (s) return s;
    s = poolNew<shapet>();
    r.shapeList.push_back(s);
    s->id = reloc_i32(r, at + DZN_SHAPE_ID);
    s->kind = reloc_i32(r, at + DZN_SHAPE_KIND);
    s->xMin = f32(r, at + DZN_SHAPE_XMIN);
    s->yMin = f32(r, at + DZN_SHAPE_YMIN);
    s->xMax = f32(r, at + DZN_SHAPE_XMAX);
    s->yMax = f32(r, at + DZN_SHAPE_YMAX);
    s->pointCount = reloc_i32(r, at + DZN_SHAPE_POINTCOUNT);
    s->bitmapId = reloc_i32(r, at + DZN_SHAPE_BITMAP);
    for (int i = 0; i < 6; ++i) s->fillMatrix.m[i] = f32(r, at + DZN_SHAPE_FILLMATRIX + 4 * i);
    if (s->pointCount < 0) return reloc_fail(r, "shape %d has %d points", s->id, s->pointCount), nullptr;
    uint32_t points;
    // The byte count is computed in 64 bits. With 536870912 points the product is 4294967296,
    // which would wrap to 0 in 32 bits and pass as an empty range.
    if (!reloc_pointer(r, at + DZN_SHAPE_POINTS, uint64_t(s->pointCount) * DZN_POINT_SIZE, "shape outline",
                       &points))
        return nullptr;
    if (s->pointCount > 0 && !points)
        return reloc_fail(r, "shape %d has points but no outline", s->id), nullptr;
    if (s->pointCount > 0) {
        s->points = static_cast<point2t*>(interfaces.mem->malloc(s->pointCount * int(sizeof(point2t))));
        for (int i = 0; i < s->pointCount; ++i)
            s->points[i] = {f32(r, points + DZN_POINT_SIZE * i), f32(r, points + DZN_POINT_SIZE * i + 4)};
    }
    return s;
}

// Builds only the movie's header and an array for its frames. The commands are filled in later by
// readDesign, so frames must not be read before that pass.
moviet* movieAt(readert& r, uint32_t field) {
    uint32_t at;
    if (!reloc_pointer(r, field, DZN_MOVIE_SIZE, "movie", &at)) return nullptr;
    if (!at) return reloc_fail(r, "movie list entry at 0x%x is null", field), nullptr;
    // A movie listed twice is found here the second time, so it gets one native record and one
    // entry in frameLists.
    moviet*& m = r.movies[at];
    if (m) return m;
    m = poolNew<moviet>();
    m->id = reloc_i32(r, at + DZN_MOVIE_ID);
    m->frameCount = reloc_i32(r, at + DZN_MOVIE_FRAMECOUNT);
    // At least one frame is guaranteed from here on; checkPlaceholders relies on it when it reads
    // frames[0].
    if (m->frameCount < 1) return reloc_fail(r, "movie %d has %d frames", m->id, m->frameCount), nullptr;
    uint32_t frames;
    if (!reloc_pointer(r, at + DZN_MOVIE_FRAMES, uint64_t(m->frameCount) * DZN_FRAME_SIZE, "frame list",
                       &frames))
        return nullptr;
    if (!frames) return reloc_fail(r, "movie %d has no frame list", m->id), nullptr;
    m->frames = static_cast<framet*>(interfaces.mem->malloc(m->frameCount * int(sizeof(framet))));
    r.frameLists.emplace_back(m, frames); // commands are read once every id is known
    return m;
}

// The name is not copied but points into the image, like a bitmap payload. A null field is allowed
// and gives a null name.
const char* nameAt(readert& r, uint32_t field) {
    uint32_t at;
    if (!reloc_pointer(r, field, 1, "instance name", &at) || !at) return nullptr;
    // reloc_pointer was asked for one byte only, so the terminator is searched for from there to
    // the end of the image and no further.
    const void* end = std::memchr(r.base + at, 0, r.size - at);
    if (!end) return reloc_fail(r, "instance name at 0x%x is not terminated", at), nullptr;
    return reinterpret_cast<const char*>(r.base + at);
}

placet* placeAt(readert& r, uint32_t field) {
    uint32_t at;
    if (!reloc_pointer(r, field, DZN_PLACE_SIZE, "shape placement", &at)) return nullptr;
    if (!at) return reloc_fail(r, "shape placement command at 0x%x has no placement", field), nullptr;
    placet*& p = r.places[at];
    if (p) return p;
    p = poolNew<placet>();
    p->id = reloc_i32(r, at + DZN_PLACE_ID);
    p->depth = reloc_i32(r, at + DZN_PLACE_DEPTH);
    if (!depthOk(r, p->depth, "shape placement", at)) return nullptr;
    uint32_t shape;
    if (!reloc_pointer(r, at + DZN_PLACE_SHAPE, DZN_SHAPE_SIZE, "placed shape", &shape)) return nullptr;
    // A direct shape pointer wins over the id. Without one, the id may name a shape or nothing at
    // all, but not a sprite.
    if (shape)
        p->shape = shapeAt(r, shape);
    else if (idNames(r, p->id) == NAMES_SPRITE)
        return reloc_fail(r, "shape placement at 0x%x names sprite %d", at, p->id), nullptr;
    p->matrix = matrixAt(r, at + DZN_PLACE_MATRIX, "placement matrix");
    p->color = colorAt(r, at + DZN_PLACE_COLOR, "placement colour");
    // The shape, matrix and colour calls return null both for a fault and for an absent record, so
    // their faults are caught here together.
    return r.failed ? nullptr : p;
}

spritet* spriteAt(readert& r, uint32_t field) {
    uint32_t at;
    if (!reloc_pointer(r, field, DZN_SPRITE_SIZE, "sprite placement", &at)) return nullptr;
    if (!at) return reloc_fail(r, "sprite placement command at 0x%x has no placement", field), nullptr;
    spritet*& s = r.sprites[at];
    if (s) return s;
    s = poolNew<spritet>();
    s->id = reloc_i32(r, at + DZN_SPRITE_ID);
    s->depth = reloc_i32(r, at + DZN_SPRITE_DEPTH);
    if (!depthOk(r, s->depth, "sprite placement", at)) return nullptr;
    // An id that names nothing passes here. nestingHeight skips such a sprite, and
    // checkPlaceholders rejects it if its name is a placeholder's.
    if (idNames(r, s->id) == NAMES_SHAPE)
        return reloc_fail(r, "sprite placement at 0x%x names shape %d", at, s->id), nullptr;
    s->name = nameAt(r, at + DZN_SPRITE_NAME);
    s->matrix = matrixAt(r, at + DZN_SPRITE_MATRIX, "placement matrix");
    s->color = colorAt(r, at + DZN_SPRITE_COLOR, "placement colour");
    // A null name counts as no placeholder, so unnamed sprites are not collected.
    if (zplash_getTypeFromName(s->name) != PLACEHOLDER_NONE) r.placeholders.push_back(s);
    return r.failed ? nullptr : s;
}

// Builds the command list starting at `first`. A list may join one already read (frames share
// tails); meeting a command of its own walk again means the list never ends.
commandt* commandList(readert& r, uint32_t field) {
    uint32_t first;
    // An empty list and a faulty pointer both give null; the caller must look at r.failed to tell
    // them apart.
    if (!reloc_pointer(r, field, DZN_COMMAND_SIZE, "command", &first) || !first) return nullptr;
    // The list is first walked by offset and then built, in two loops rather than by recursion, so
    // its length does not use up the stack.
    std::vector<uint32_t> walk;
    std::unordered_map<uint32_t, bool> inWalk;
    commandt* tail = nullptr;
    for (uint32_t at = first; at;) {
        // Commands enter r.commands only once built, so a hit here is a finished command from an
        // earlier list, and everything after it is finished too. A loop within the present walk
        // cannot be mistaken for a shared tail.
        auto known = r.commands.find(at);
        if (known != r.commands.end()) {
            tail = known->second;
            break;
        }
        if (inWalk[at]) return reloc_fail(r, "command list at 0x%x loops", first), nullptr;
        inWalk[at] = true;
        walk.push_back(at);
        if (!reloc_pointer(r, at + DZN_COMMAND_NEXT, DZN_COMMAND_SIZE, "next command", &at)) return nullptr;
    }
    // Built from the end backwards so that each command's successor exists when next is set. If A
    // leads to B and B to an already built C, the walk holds A and B: B is made first with next =
    // C, then A with next = B.
    for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
        uint32_t at = *it;
        commandt* c = poolNew<commandt>();
        c->kind = reloc_i32(r, at + DZN_COMMAND_KIND);
        c->next = tail;
        switch (c->kind) {
        case COMMAND_REMOVE:
            c->depth = reloc_i32(r, at + DZN_COMMAND_DATA);
            depthOk(r, c->depth, "remove command", at);
            break;
        case COMMAND_PLACE_SHAPE:
            c->place = placeAt(r, at + DZN_COMMAND_DATA);
            break;
        case COMMAND_PLACE_SPRITE:
            c->sprite = spriteAt(r, at + DZN_COMMAND_DATA);
            break;
        default:
            reloc_fail(r, "command at 0x%x has unknown kind %d", at, c->kind);
        }
        // Results inside the switch are not tested one by one. This test catches their faults
        // before the command is recorded as built.
        if (r.failed) return nullptr;
        r.commands[at] = c;
        tail = c;
    }
    return tail;
}

// A placeholder's timeline must exist and start with a command: preparation reads it.
bool checkPlaceholders(readert& r) {
    for (spritet* s : r.placeholders) {
        // Looks only among the sprites, movies[1…], by the first movie that has the id.
        auto movie = r.movieById.find(s->id);
        if (s->id == -1 || movie == r.movieById.end())
            return reloc_fail(r, "placeholder sprite \"%s\" names no sprite (id %d)", s->name, s->id);
        commandt* first = movie->second->frames[0].commands;
        if (!first) return reloc_fail(r, "placeholder sprite \"%s\" has an empty first frame", s->name);
        // placeAt accepts a sprite's id when the placement also has a direct shape pointer. For a
        // placeholder the id alone decides, so the combination is refused here.
        if (first->kind == COMMAND_PLACE_SHAPE && idNames(r, first->place->id) == NAMES_SPRITE)
            return reloc_fail(r, "placeholder sprite \"%s\" shows sprite %d as its shape", s->name,
                              first->place->id);
    }
    return true;
}

// Sprites are drawn by recursion: a sprite that contains itself, or a nesting deeper than
// ZPLASH_MAX_NESTING, would exhaust the stack. height = 1 + the tallest sprite placed inside.
bool nestingHeight(readert& r, moviet* m, std::unordered_map<moviet*, int>& height, int depth) {
    // 0 means not visited, -1 means being measured further up the call chain, and a positive value
    // is the finished height. Meeting -1 again means the movie was reached from within itself.
    int& h = height[m];
    if (h < 0) return reloc_fail(r, "sprite %d contains itself", m->id);
    if (h > 0) return true;
    // Stops the recursion of this check itself, before it can go deeper than the limit it
    // enforces. The top call has depth 1, so depth 65 is refused.
    if (depth > ZPLASH_MAX_NESTING) return reloc_fail(r, "sprites nest deeper than %d", ZPLASH_MAX_NESTING);
    h = -1;
    int tallest = 0;
    // Frames may share tails. Once a command has been seen, everything after it has been too, so
    // the walk of that frame can stop there.
    std::unordered_map<commandt*, bool> seen;
    for (int f = 0; f < m->frameCount; ++f)
        for (commandt* c = m->frames[f].commands; c && !seen[c]; c = c->next) {
            seen[c] = true;
            if (c->kind != COMMAND_PLACE_SPRITE) continue;
            auto child = r.movieById.find(c->sprite->id);
            // A sprite whose id names no movie has nothing inside and adds no height.
            if (child == r.movieById.end()) continue;
            if (!nestingHeight(r, child->second, height, depth + 1)) return false;
            if (height[child->second] > tallest) tallest = height[child->second];
        }
    // If the main movie places A and A places B, B gets 1, A gets 2 and the main movie 3. Looked
    // up afresh by m, after the recursive calls have added entries to the map.
    height[m] = 1 + tallest;
    return true;
}

bool checkNesting(readert& r, const designt* d) {
    std::unordered_map<moviet*, int> height;
    for (int i = 0; i < d->movieCount; ++i)
        if (!nestingHeight(r, d->movies[i], height, 1)) return false;
    // The depth test alone can miss a long chain, because a movie already measured returns at
    // once. A sprite of height 40 first met at depth 2 and met again at depth 50 passes both
    // times, yet makes the main movie at least 89 high.
    if (height[d->movies[0]] > ZPLASH_MAX_NESTING)
        return reloc_fail(r, "sprites nest deeper than %d", ZPLASH_MAX_NESTING);
    return true;
}

bool checkBitmapIds(readert& r, const designt* d) {
    for (shapet* s : r.shapeList) {
        // Bitmap id 0 means the shape has no bitmap fill, so there is nothing to look up.
        if (s->bitmapId == 0) continue;
        bool found = false;
        // Compares the ids as the file gave them, so this has to run before zplash_addBitmap
        // replaces a bitmap's id by its texture handle.
        for (int i = 0; i < d->bitmapCount && !found; ++i) found = d->bitmaps[i]->id == s->bitmapId;
        if (!found)
            return reloc_fail(r, "shape %d is filled with bitmap %d, which does not exist", s->id,
                              s->bitmapId);
    }
    return true;
}

// Reads a pointer to an array of `count` 32-bit entries at `field`.
bool arrayAt(readert& r, uint32_t field, int32_t count, const char* what, uint32_t* at) {
    if (count < 0) return reloc_fail(r, "%s count %d is negative", what, count);
    // A null pointer is fine for a count of 0, so a design may have no bitmaps or shapes.
    if (!reloc_pointer(r, field, 4 * uint64_t(count), what, at)) return false;
    if (count > 0 && !*at) return reloc_fail(r, "%s list is null", what);
    return true;
}

// The order matters: bitmaps and shapes first, then movie headers, then all commands, and last the
// checks that follow ids across the finished records.
designt* readDesign(readert& r) {
    if (!reloc_fits(r, 0, DZN_DESIGN_SIZE))
        return reloc_fail(r, "the file ends inside its design record"), nullptr;
    designt* d = poolNew<designt>();
    d->bitmapCount = reloc_i32(r, DZN_DESIGN_BITMAPCOUNT);
    d->shapeCount = reloc_i32(r, DZN_DESIGN_SHAPECOUNT);
    d->movieCount = reloc_i32(r, DZN_DESIGN_MOVIECOUNT);
    uint32_t bitmaps, shapes, movies;
    if (!arrayAt(r, DZN_DESIGN_BITMAPS, d->bitmapCount, "bitmap", &bitmaps) ||
        !arrayAt(r, DZN_DESIGN_SHAPES, d->shapeCount, "shape", &shapes) ||
        !arrayAt(r, DZN_DESIGN_MOVIES, d->movieCount, "movie", &movies))
        return nullptr;
    if (d->movieCount < 1) return reloc_fail(r, "the design has no main movie"), nullptr;

    d->bitmaps = static_cast<imaget**>(interfaces.mem->malloc(d->bitmapCount * int(sizeof(imaget*))));
    for (int i = 0; i < d->bitmapCount; ++i)
        if (!(d->bitmaps[i] = bitmapAt(r, bitmaps + 4 * i))) return nullptr;

    d->shapes = static_cast<shapet**>(interfaces.mem->malloc(d->shapeCount * int(sizeof(shapet*))));
    for (int i = 0; i < d->shapeCount; ++i) {
        uint32_t at;
        if (!reloc_pointer(r, shapes + 4 * i, DZN_SHAPE_SIZE, "shape", &at)) return nullptr;
        if (!at) return reloc_fail(r, "shape list entry %d is null", i), nullptr;
        if (!(d->shapes[i] = shapeAt(r, at))) return nullptr;
        // emplace leaves an existing entry alone, so of two shapes with the same id the one
        // earlier in the list is found.
        r.shapeById.emplace(d->shapes[i]->id, d->shapes[i]);
    }

    d->movies = static_cast<moviet**>(interfaces.mem->malloc(d->movieCount * int(sizeof(moviet*))));
    for (int i = 0; i < d->movieCount; ++i) {
        if (!(d->movies[i] = movieAt(r, movies + 4 * i))) return nullptr;
        // The main movie is left out, so its id cannot be named by a sprite placement through this
        // entry.
        if (i > 0) r.movieById.emplace(d->movies[i]->id, d->movies[i]);
    }

    // Reading commands builds placements, shapes, matrices and colours but no movies, so
    // frameLists does not grow while it is iterated.
    for (auto [m, frames] : r.frameLists)
        for (int f = 0; f < m->frameCount; ++f)
            if (!(m->frames[f].commands = commandList(r, frames + DZN_FRAME_SIZE * f + DZN_FRAME_COMMANDS)) &&
                r.failed)
                return nullptr;
    // checkPlaceholders and checkNesting follow native frame and command pointers, so they can run
    // only after the loop above has filled every frame.
    if (!checkBitmapIds(r, d) || !checkPlaceholders(r) || !checkNesting(r, d)) return nullptr;
    return d;
}

} // namespace

designt* zplash_readDZN(const char* name, unsigned char* image, int size, char* message, int messageSize) {
    // The reader and its maps live only for this call. The native records stay in the pool, also
    // those built before a fault.
    readert r;
    r.prefix = "Zplash error";
    r.name = name;
    r.message = message;
    r.messageSize = messageSize;
    if (message && messageSize > 0) message[0] = 0;
    // The size is tested first so that the comparison never reads past a shorter image.
    if (size < 4 || std::memcmp(image, DZN_MAGIC, 4) != 0) {
        std::snprintf(message, messageSize, "Zplash error: %s not a DZN file!", name);
        return nullptr;
    }
    if (size > ZPLASH_MAX_FILE) {
        reloc_fail(r, "the file is larger than %d bytes", ZPLASH_MAX_FILE);
        return nullptr;
    }
    if (size < DZN_BASE) {
        reloc_fail(r, "the file ends inside its header");
        return nullptr;
    }
    r.base = r.bytes = image + DZN_BASE;
    // Offsets are checked against the bytes after the 8-byte header. A 32-byte file leaves 24,
    // just enough for the design record.
    r.size = uint32_t(size - DZN_BASE);
    uint32_t table;
    std::memcpy(&table, image + DZN_HEADER_RELOC, 4);
    // Has to precede readDesign, because a pointer field is accepted only if this table lists it.
    if (!reloc_readTable(r, table)) return nullptr;
    return readDesign(r);
}

designt* zplash_designFromImage(const char* name, unsigned char* image, int size) {
    char message[ERROR_BUFFER_SIZE];
    designt* design = zplash_readDZN(name, image, size, message, sizeof message);
    if (!design) error_fatal("%s", message);
    return design;
}
