// `brisk dzn info`: the player's reader validates the file, then its records are printed.
#include "tools/dzn/dzn.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "image/image.h"
#include "zplash/dznformat.h"
#include "zplash/internal.h"

#include <cstring>

namespace {

// Runs the player's own reader over a DZN file held in memory and prints what the reader built
// from it. dzn_checkWritten reports a refusal as an exception, dzn_info as a message on err and
// the result 1. Both call startPool before the reader, which sets up the shared memory interface
// if nobody has done so yet. The printing goes from bitmaps and shapes to movies, where printMovie
// walks the command list of each frame once to count and, on request, once more to print.
void startPool(size_t fileSize) {
    if (!interfaces.mem) interfaces.mem = mem_getInterface();
    // An area that is already set up is reused at the size it has, so init runs only when there is
    // none.
    if (interfaces.mem->temparea) return;
    // Native records take a few times the bytes of the file records they come from.
    size_t size = std::min<size_t>(16 * fileSize + (16 << 20), 1u << 30);
    // Sixteen times the file plus 16 MiB: a file of 1 MiB asks for 32 MiB. The cap of 1 GiB keeps
    // the size within an int.
    interfaces.mem->init(int(size));
}

// Reads fixed offsets without checking the length, so pass only images that zplash_readDZN has
// accepted.
std::string payload(const imaget* b) {
    const unsigned char* p = b->raw;
    char text[160];
    switch (b->format) {
    case DZN_JPEG:
        std::snprintf(text, sizeof text, "JPEG, %d bytes", b->size);
        break;
    case DZN_JPEG_ALPHA: {
        uint32_t jpeg;
        std::memcpy(&jpeg, p, 4);
        // What is left after the 4-byte length and the JPEG is the alpha stream: 1500 bytes in all
        // with a JPEG of 1000 leave 496.
        std::snprintf(text, sizeof text, "JPEG with alpha plane, %d bytes (JPEG %u, alpha %d)", b->size, jpeg,
                      b->size - 4 - int(jpeg));
        break;
    }
    default: {
        static const char* pixels[] = {"colour-mapped", "16-bit", "32-bit"};
        // Low byte first, as the encoder stores it: 0x80, 0x02 reads as 640.
        int width = p[DZN_LOSSLESS_WIDTH] | p[DZN_LOSSLESS_WIDTH + 1] << 8;
        int height = p[DZN_LOSSLESS_HEIGHT] | p[DZN_LOSSLESS_HEIGHT + 1] << 8;
        // The table lookup needs the three DZN_PIXELS_ values to be consecutive, in the order of
        // the names above. n keeps the length so far, so the next pieces continue where this one
        // ends.
        int n = std::snprintf(text, sizeof text, "lossless%s, %s %dx%d",
                              b->format == DZN_LOSSLESS_ALPHA ? " with alpha" : "",
                              pixels[p[0] - DZN_PIXELS_MAPPED], width, height);
        // Only the mapped header has byte 5, the number of colours less one.
        if (p[0] == DZN_PIXELS_MAPPED)
            n += std::snprintf(text + n, sizeof text - n, ", %d colours", p[5] + 1);
        std::snprintf(text + n, sizeof text - n, ", %d bytes", b->size);
    }
    }
    return text;
}

void printMatrix(FILE* out, const matrixt* m) {
    std::fprintf(out, " matrix [%g %g %g %g %g %g]", m->m[0], m->m[1], m->m[2], m->m[3], m->m[4], m->m[5]);
}

void printColor(FILE* out, const colort* c) {
    std::fprintf(out, " colour mul [%g %g %g %g] add [%d %d %d %d]", c->redMul, c->greenMul, c->blueMul,
                 c->alphaMul, c->redAdd, c->greenAdd, c->blueAdd, c->alphaAdd);
}

// The kind decides which pointer is followed: place for shapes, sprite for the other placements,
// neither for a remove.
void printCommand(FILE* out, const commandt* c) {
    if (c->kind == COMMAND_REMOVE) {
        std::fprintf(out, "    remove depth %d\n", c->depth);
        return;
    }
    const matrixt* matrix;
    const colort* color;
    if (c->kind == COMMAND_PLACE_SHAPE) {
        std::fprintf(out, "    place shape %d at depth %d%s", c->place->id, c->place->depth,
                     c->place->shape ? "" : " (found by id)");
        matrix = c->place->matrix, color = c->place->color;
    } else {
        // An id of -1 carries no new sprite; it moves the one already at that depth.
        if (c->sprite->id == -1)
            std::fprintf(out, "    move sprite at depth %d", c->sprite->depth);
        else
            std::fprintf(out, "    place sprite %d at depth %d", c->sprite->id, c->sprite->depth);
        if (c->sprite->name) std::fprintf(out, " name \"%s\"", c->sprite->name);
        matrix = c->sprite->matrix, color = c->sprite->color;
    }
    // A placement may lack a matrix or a colour change; whatever is null is left out of the line.
    if (matrix) printMatrix(out, matrix);
    if (color) printColor(out, color);
    std::fputc('\n', out);
}

void printMovie(FILE* out, const moviet* m, bool main, bool frames, const dzn_tempo* tempo) {
    // Indexed by command kind, so the three kinds must have the values 0 to 2.
    int counts[3] = {};
    int named = 0;
    for (int f = 0; f < m->frameCount; ++f)
        for (const commandt* c = m->frames[f].commands; c; c = c->next) {
            counts[c->kind]++;
            // The kind is tested first, so that sprite is followed only for sprite commands; the
            // result adds 0 or 1.
            named += c->kind == COMMAND_PLACE_SPRITE && c->sprite->name;
        }
    if (main)
        std::fprintf(out, "  main:");
    else
        std::fprintf(out, "  sprite %d:", m->id);
    std::fprintf(out, " %d frames, %d shape placements, %d sprite placements (%d named), %d removes\n",
                 m->frameCount, counts[COMMAND_PLACE_SHAPE], counts[COMMAND_PLACE_SPRITE], named,
                 counts[COMMAND_REMOVE]);
    if (!frames) return;
    for (int f = 0; f < m->frameCount; ++f) {
        // Frames without commands print nothing, so the frame numbers shown may jump.
        if (!m->frames[f].commands) continue;
        if (tempo)
            std::fprintf(out, "   frame %d (%s):\n", f, dzn_framePosition(*tempo, f, 3, true).c_str());
        else
            std::fprintf(out, "   frame %d:\n", f);
        for (const commandt* c = m->frames[f].commands; c; c = c->next) printCommand(out, c);
    }
}

} // namespace

// The size limit is tested before the reader runs, so an oversized file gets the advice on making
// it smaller. The design that the reader returns is not used; only its success counts.
void dzn_checkWritten(const std::string& name, const std::vector<uint8_t>& file) {
    if (file.size() > DZN_PLAYER_MAX_FILE)
        throw dzn_error(name + ": the compiled file would be " + std::to_string(file.size()) +
                        " bytes; the player loads DZN files of at most " +
                        std::to_string(DZN_PLAYER_MAX_FILE) +
                        " (its temporary area): use fewer frames, layers or smaller bitmaps");
    startPool(file.size());
    // The reader takes a writable buffer and the caller's bytes are const, so it works on a copy.
    std::vector<unsigned char> image(file.begin(), file.end());
    char message[512];
    if (!zplash_readDZN(name.c_str(), image.data(), int(image.size()), message, sizeof message))
        throw dzn_error(std::string("the player would refuse the compiled file: ") + message);
}

int dzn_info(const std::string& name, const std::vector<uint8_t>& file, bool frames, FILE* out, FILE* err,
             const dzn_tempo* tempo) {
    startPool(file.size());
    std::vector<unsigned char> image(file.begin(), file.end());
    char message[512];
    designt* d = zplash_readDZN(name.c_str(), image.data(), int(image.size()), message, sizeof message);
    if (!d) {
        std::fprintf(err, "%s\n", message);
        return 1;
    }
    // Tested after the reader, so a file that is both damaged and too large is reported as
    // damaged.
    if (file.size() > DZN_PLAYER_MAX_FILE) {
        std::fprintf(err, "%s: %zu bytes; the player loads DZN files of at most %d (its temporary area)\n",
                     name.c_str(), file.size(), DZN_PLAYER_MAX_FILE);
        return 1;
    }
    std::fprintf(out, "%s: valid DZN, %zu bytes\n", name.c_str(), file.size());
    std::fprintf(out, "bitmaps: %d\n", d->bitmapCount);
    for (int i = 0; i < d->bitmapCount; ++i)
        std::fprintf(out, "  bitmap %d: %s\n", int(d->bitmaps[i]->id), payload(d->bitmaps[i]).c_str());
    std::fprintf(out, "shapes: %d\n", d->shapeCount);
    for (int i = 0; i < d->shapeCount; ++i) {
        const shapet* s = d->shapes[i];
        std::fprintf(out, "  shape %d: bitmap %d, %d points, rect (%g, %g)-(%g, %g), fill", s->id,
                     s->bitmapId, s->pointCount, s->xMin, s->yMin, s->xMax, s->yMax);
        printMatrix(out, &s->fillMatrix);
        std::fputc('\n', out);
    }
    std::fprintf(out, "movies: %d\n", d->movieCount);
    // The first movie is the main timeline; the others print as sprites under their ids.
    for (int i = 0; i < d->movieCount; ++i) printMovie(out, d->movies[i], i == 0, frames, tempo);
    return 0;
}
