// dzn_design → DZN bytes. Records are laid out in the order design, arrays, bitmaps, shapes,
// movies (each movie's frames, commands, placements, matrices, colours and names together), then
// the relocation table. Every record starts on a 4-byte boundary.
#include "tools/dzn/dzn.h"

#include "zplash/dznformat.h"

#include <cstring>
#include <map>

namespace {

// Builds the image by offset: alloc reserves a record, its fields are then stored at offsets
// inside it, and pointer fields go through ptr so that their positions are collected for the
// relocation table. Offsets are kept instead of addresses because alloc may move the vector's
// storage.
struct writert {
    std::vector<uint8_t> image; // from DZN_BASE on: offsets are indices into this
    std::vector<uint32_t> relocations;

    uint32_t alloc(size_t size) {
        size_t at = image.size();
        // Rounds the size up to a multiple of 4, so 5 bytes take 8 and 0 bytes take none. resize
        // fills the new bytes with zeros, and the code below relies on that for padding and for
        // the null at the end of a command list.
        image.resize(at + ((size + 3) & ~size_t{3}));
        if (image.size() > 0x7fffffff) throw dzn_error("the design is too large for a DZN file");
        return uint32_t(at);
    }
    void u32(uint32_t at, uint32_t v) { std::memcpy(&image[at], &v, 4); }
    void i32(uint32_t at, int32_t v) { u32(at, uint32_t(v)); }
    void f32(uint32_t at, float v) { std::memcpy(&image[at], &v, 4); }
    // A pointer field: null stays out of the relocation table.
    void ptr(uint32_t at, uint32_t target) {
        // Offset 0 can mean null because the design record sits there and no field points at it.
        u32(at, target);
        if (target) relocations.push_back(at);
    }
    uint32_t bytes(const void* data, size_t size) {
        uint32_t at = alloc(size);
        // With no bytes the offset is the current end of the image, which is not a valid index, so
        // the copy is skipped.
        if (size) std::memcpy(&image[at], data, size);
        return at;
    }
    uint32_t matrix(const dzn_matrix& m) {
        uint32_t at = alloc(DZN_MATRIX_SIZE);
        for (int i = 0; i < 6; ++i) f32(at + 4 * i, m.m[i]);
        return at;
    }
    // Stored alpha first: multiplier and addend for alpha, red, green, blue.
    uint32_t color(const dzn_color& c) {
        uint32_t at = alloc(DZN_COLOR_SIZE);
        // Entry i takes channel order[i] of c, at 8 bytes per entry: alpha, index 3 in c, lands at
        // offset 0 and red, index 0, at offset 8.
        const int order[4] = {3, 0, 1, 2};
        for (int i = 0; i < 4; ++i) {
            f32(at + 8 * i, c.mul[order[i]]);
            i32(at + 8 * i + 4, c.add[order[i]]);
        }
        return at;
    }
};

uint32_t writeBitmap(writert& w, const dzn_bitmap& b) {
    uint32_t at = w.alloc(DZN_BITMAP_SIZE);
    // An empty payload still gets a nonzero offset, so its pointer is non-null with a size of 0.
    uint32_t payload = w.bytes(b.payload.data(), b.payload.size());
    w.i32(at + DZN_BITMAP_ID, b.id);
    w.i32(at + DZN_BITMAP_FORMAT, b.format);
    w.i32(at + DZN_BITMAP_PAYLOADSIZE, int32_t(b.payload.size()));
    w.ptr(at + DZN_BITMAP_RAW, payload);
    return at;
}

uint32_t writeShape(writert& w, const dzn_shape& s) {
    uint32_t at = w.alloc(DZN_SHAPE_SIZE);
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    for (size_t i = 0; i < s.points.size(); ++i) {
        auto [x, y] = s.points[i];
        // The first point sets all four bounds. Comparing with the initial zeros would go wrong
        // away from the origin: (5, 5) and (9, 7) must give an xMin of 5, not 0. Without points
        // the bounds stay 0.
        if (i == 0 || x < xMin) xMin = x;
        if (i == 0 || y < yMin) yMin = y;
        if (i == 0 || x > xMax) xMax = x;
        if (i == 0 || y > yMax) yMax = y;
    }
    uint32_t points = 0;
    // alloc(0) would return a nonzero offset, so a shape without points skips it to store a null
    // pointer.
    if (!s.points.empty()) {
        points = w.alloc(DZN_POINT_SIZE * s.points.size());
        for (size_t i = 0; i < s.points.size(); ++i) {
            w.f32(points + DZN_POINT_SIZE * uint32_t(i), s.points[i].first);
            w.f32(points + DZN_POINT_SIZE * uint32_t(i) + 4, s.points[i].second);
        }
    }
    w.i32(at + DZN_SHAPE_ID, s.id);
    w.i32(at + DZN_SHAPE_KIND, 0);
    w.f32(at + DZN_SHAPE_XMIN, xMin);
    w.f32(at + DZN_SHAPE_YMIN, yMin);
    w.f32(at + DZN_SHAPE_XMAX, xMax);
    w.f32(at + DZN_SHAPE_YMAX, yMax);
    w.ptr(at + DZN_SHAPE_POINTS, points);
    w.i32(at + DZN_SHAPE_POINTCOUNT, int32_t(s.points.size()));
    w.i32(at + DZN_SHAPE_BITMAP, s.bitmap);
    for (int i = 0; i < 6; ++i) w.f32(at + DZN_SHAPE_FILLMATRIX + 4 * i, s.fill.m[i]);
    return at;
}

uint32_t writePlacement(writert& w, const dzn_command& c, const std::map<int, uint32_t>& shapeAt) {
    bool sprite = c.kind == DZN_CMD_SPRITE;
    uint32_t at = w.alloc(sprite ? DZN_SPRITE_SIZE : DZN_PLACE_SIZE);
    // An absent matrix, colour or name keeps offset 0, which ptr stores as null.
    uint32_t matrix = c.matrix ? w.matrix(*c.matrix) : 0;
    uint32_t color = c.color ? w.color(*c.color) : 0;
    if (sprite) {
        // The extra byte copies the terminating zero, which marks the end of the name since no
        // length is stored.
        uint32_t name = c.name ? w.bytes(c.name->c_str(), c.name->size() + 1) : 0;
        w.i32(at + DZN_SPRITE_ID, c.id);
        w.i32(at + DZN_SPRITE_DEPTH, c.depth);
        w.ptr(at + DZN_SPRITE_NAME, name);
        w.ptr(at + DZN_SPRITE_MATRIX, matrix);
        w.ptr(at + DZN_SPRITE_COLOR, color);
    } else {
        auto shape = shapeAt.find(c.id);
        w.i32(at + DZN_PLACE_ID, c.id);
        w.i32(at + DZN_PLACE_DEPTH, c.depth);
        // Stays null when the command asks for no link or when no shape has its id.
        w.ptr(at + DZN_PLACE_SHAPE, c.linkShape && shape != shapeAt.end() ? shape->second : 0);
        w.ptr(at + DZN_PLACE_MATRIX, matrix);
        w.ptr(at + DZN_PLACE_COLOR, color);
    }
    return at;
}

uint32_t writeMovie(writert& w, const dzn_movie& m, const std::map<int, uint32_t>& shapeAt) {
    if (m.frames.empty()) throw dzn_error("movie " + std::to_string(m.id) + " has no frames");
    uint32_t at = w.alloc(DZN_MOVIE_SIZE);
    // The frames are one contiguous array, reserved before the first command so that frame f lies
    // at frames + DZN_FRAME_SIZE * f.
    uint32_t frames = w.alloc(DZN_FRAME_SIZE * m.frames.size());
    w.i32(at + DZN_MOVIE_ID, m.id);
    w.ptr(at + DZN_MOVIE_FRAMES, frames);
    w.i32(at + DZN_MOVIE_FRAMECOUNT, int32_t(m.frames.size()));
    for (size_t f = 0; f < m.frames.size(); ++f) {
        // A frame's commands form a singly linked list. link starts at the frame's own field and
        // moves to the next field of the command just written: with commands A and B the frame
        // points to A, A to B, and B keeps its zero. A frame without commands keeps a null.
        uint32_t link =
            frames + DZN_FRAME_SIZE * uint32_t(f) + DZN_FRAME_COMMANDS; // field to point at the next
        for (const dzn_command& c : m.frames[f]) {
            uint32_t command = w.alloc(DZN_COMMAND_SIZE);
            w.ptr(link, command);
            w.i32(command + DZN_COMMAND_KIND, c.kind);
            // A removal has no placement record: the depth itself goes in the data field, as a
            // plain number that must stay out of the relocation table.
            if (c.kind == DZN_CMD_REMOVE)
                w.i32(command + DZN_COMMAND_DATA, c.depth);
            else
                w.ptr(command + DZN_COMMAND_DATA, writePlacement(w, c, shapeAt));
            link = command + DZN_COMMAND_NEXT;
        }
    }
    return at;
}

uint32_t pointerArray(writert& w, size_t count) {
    return count ? w.alloc(4 * count) : 0;
}

} // namespace

std::vector<uint8_t> dzn_write(const dzn_design& design) {
    if (design.movies.empty()) throw dzn_error("the design has no main movie");
    writert w;
    // Has to be the first allocation, so that the design record is at offset 0.
    uint32_t root = w.alloc(DZN_DESIGN_SIZE);
    uint32_t bitmaps = pointerArray(w, design.bitmaps.size());
    uint32_t shapes = pointerArray(w, design.shapes.size());
    uint32_t movies = pointerArray(w, design.movies.size());
    w.ptr(root + DZN_DESIGN_BITMAPS, bitmaps);
    w.i32(root + DZN_DESIGN_BITMAPCOUNT, int32_t(design.bitmaps.size()));
    w.ptr(root + DZN_DESIGN_SHAPES, shapes);
    w.i32(root + DZN_DESIGN_SHAPECOUNT, int32_t(design.shapes.size()));
    w.ptr(root + DZN_DESIGN_MOVIES, movies);
    w.i32(root + DZN_DESIGN_MOVIECOUNT, int32_t(design.movies.size()));

    for (size_t i = 0; i < design.bitmaps.size(); ++i)
        w.ptr(bitmaps + 4 * uint32_t(i), writeBitmap(w, design.bitmaps[i]));
    // Shapes are written before movies because writePlacement looks up their offsets here. For a
    // repeated id emplace keeps the first shape, while the shape array still points to both
    // records.
    std::map<int, uint32_t> shapeAt;
    for (size_t i = 0; i < design.shapes.size(); ++i) {
        uint32_t at = writeShape(w, design.shapes[i]);
        shapeAt.emplace(design.shapes[i].id, at);
        w.ptr(shapes + 4 * uint32_t(i), at);
    }
    for (size_t i = 0; i < design.movies.size(); ++i)
        w.ptr(movies + 4 * uint32_t(i), writeMovie(w, design.movies[i], shapeAt));

    // Reserved after the last ptr call, since its size depends on the final number of relocations.
    // The entries are stored with u32 because ptr would add to the list being copied.
    uint32_t table = w.alloc(DZN_RELOC_ENTRIES + 4 * w.relocations.size());
    // The stored count is one above the number of entries: 10 pointer fields give 11.
    w.i32(table + DZN_RELOC_COUNT, int32_t(w.relocations.size() + 1));
    for (size_t i = 0; i < w.relocations.size(); ++i)
        w.u32(table + DZN_RELOC_ENTRIES + 4 * uint32_t(i), w.relocations[i]);

    // The table offset and the relocation entries count from DZN_BASE, not from the start of the
    // file. Header bytes not set below stay zero.
    std::vector<uint8_t> file(DZN_BASE + w.image.size());
    std::memcpy(file.data(), DZN_MAGIC, 4);
    std::memcpy(file.data() + DZN_HEADER_RELOC, &table, 4);
    std::memcpy(file.data() + DZN_BASE, w.image.data(), w.image.size());
    return file;
}
