// The reader against the byte layout: a written file comes back as the same records, and every
// kind of damage ends in a message that names the file and the fault, never in a crash.
#include "designs.h"
#include "fixture.h"

#include "core/error.h"
#include "zplash/dznformat.h"

#include <cstdint>
#include <functional>

namespace {

// A written file with helpers to read and patch it at design-relative offsets.
struct filet {
    std::vector<uint8_t> bytes;
    // Goes through memcpy because the offset need not be aligned for a 32-bit read. Nothing checks
    // the range, so at + 4 must stay inside the design part of the file.
    uint32_t get(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, &bytes[DZN_BASE + at], 4);
        return v;
    }
    void set(uint32_t at, uint32_t v) { std::memcpy(&bytes[DZN_BASE + at], &v, 4); }
    // The field lies in the file header, so it is read without DZN_BASE, but the value it holds is
    // design-relative and can go straight to get() and set().
    uint32_t table() const {
        uint32_t v;
        std::memcpy(&v, &bytes[DZN_HEADER_RELOC], 4);
        return v;
    }
    // Appends a relocation entry; the table is the last thing in a written file.
    void list(uint32_t field) {
        set(table(), get(table()) + 1);
        // The count was raised first, and the new entry then fills the last four bytes. This works
        // only while nothing has been appended behind the table, otherwise the entry would not
        // follow the others.
        bytes.resize(bytes.size() + 4);
        set(uint32_t(bytes.size()) - DZN_BASE - 4, field);
    }
    // Two steps: the design holds the offset of a list, and the list holds one four-byte offset
    // per movie. Index 0 is the main movie.
    uint32_t movie(int i) const { return get(get(DZN_DESIGN_MOVIES) + 4 * i); }
    // Frames lie side by side as records, not behind a list of offsets, hence the multiplication
    // by the record size. The parameter hides the method of the same name, so the call needs
    // this->.
    uint32_t frame(int movie, int f) const {
        return get(this->movie(movie) + DZN_MOVIE_FRAMES) + DZN_FRAME_SIZE * f;
    }
    // Gives the first command of the frame's chain; later ones are reached through
    // DZN_COMMAND_NEXT. The frame must not be empty, since its offset would then be zero.
    uint32_t command(int movie, int f) const { return get(frame(movie, f) + DZN_FRAME_COMMANDS); }
};

// Returns an empty string when the file is read and the reader's message when it is refused. The
// pool must be running, as the bytes are copied into it.
std::string readError(std::vector<uint8_t> bytes, const char* name = "bad.dzn") {
    char message[512] = "";
    designt* d = zplash_readDZN(name, poolCopy(bytes), int(bytes.size()), message, sizeof message);
    return d ? "" : message;
}

using Reader = PlayerTest;

// Two bitmaps, a shape found by pointer and one by id, a named sprite with a remove and colours.
dzn_design sample() {
    // Other tests address these records by position: in the main movie, frame 0 holds a shape and
    // then a sprite, frame 1 is empty and frame 2 holds one shape. Moving anything here changes
    // what their patches hit.
    dzn_design d = oneSquare(3);
    d.bitmaps.push_back(testBitmap(7, 3, 2));
    d.shapes.push_back(square(4, 7));
    dzn_movie sprite = timeline(9, 2);
    sprite.frames[0] = {placeShape(0, 4)};
    sprite.frames[1] = {removeAt(0)};
    d.movies.push_back(sprite);
    dzn_command byId = placeShape(5, 2, translate(3, 4), tint(1, 0.5f, 0.25f));
    // Without the link the file carries only id 2 and a null shape pointer, the case where the
    // shape must be looked up later.
    byId.linkShape = false;
    d.movies[0].frames[0] = {byId, placeSprite(6, 9, {}, {}, std::string("logo"))};
    d.movies[0].frames[2] = {placeShape(1, 2)};
    return d;
}

TEST_F(Reader, AWrittenDesignComesBackRecordForRecord) {
    designt* d = playable(sample(), false);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->bitmapCount, 2);
    EXPECT_EQ(d->bitmaps[1]->id, 7);
    EXPECT_EQ(d->bitmaps[1]->format, 5u);
    ASSERT_EQ(d->shapeCount, 2);
    EXPECT_EQ(d->shapes[1]->bitmapId, 7);
    EXPECT_EQ(d->shapes[1]->pointCount, 5);
    EXPECT_FLOAT_EQ(d->shapes[1]->xMax, 10);
    // square() sets the scale to 32 * size / 4, which is 80 for size 10.
    EXPECT_FLOAT_EQ(d->shapes[1]->fillMatrix.m[0], 80);
    ASSERT_EQ(d->movieCount, 2);
    EXPECT_EQ(d->movies[0]->frameCount, 3);
    // An empty frame has a null command chain rather than a chain with an empty record.
    EXPECT_EQ(d->movies[0]->frames[1].commands, nullptr);
    const commandt* first = d->movies[0]->frames[0].commands;
    EXPECT_EQ(first->place->shape, nullptr); // left for preparation to find by id
    EXPECT_EQ(first->place->matrix->m[5], 4);
    EXPECT_EQ(first->place->color->greenMul, 0.5f);
    EXPECT_STREQ(first->next->sprite->name, "logo");
    EXPECT_EQ(first->next->next, nullptr);
    // A record the file reaches twice is one record: the shape in the list and in the placement.
    EXPECT_EQ(d->movies[1]->frames[0].commands->place->shape, d->shapes[1]);
    // A remove has no record of its own: the depth sits in the command, where a placement has its
    // pointer.
    EXPECT_EQ(d->movies[1]->frames[1].commands->depth, 0);
}

TEST_F(Reader, OnlyTheListedEntriesOfTheRelocationTableCount) {
    // The smallest design: one movie of one empty frame, so three pointers (the movie list, its
    // entry, the frame list) and N = 4.
    dzn_design d;
    d.movies.push_back(timeline(0, 1));
    filet f{dzn_write(d)};
    // N is one more than the number of entries. With N = 4 they are the words at 8, 12 and 16
    // bytes from the start of the table.
    ASSERT_EQ(f.get(f.table()), 4u);
    f.set(f.table() + 4, 0xDEADBEEF); // the word after N is not read
    EXPECT_EQ(readError(f.bytes), "");
    filet none = f;
    none.set(none.table(), 1); // N = 1: nothing is fixed up, so the movie list is a bare offset
    EXPECT_NE(readError(none.bytes).find("missing from the relocation table"), std::string::npos);
}

// The damage is applied to a fresh copy of a good file, and message is only a part of the expected
// text, so offsets in the full message may change freely.
struct Damage {
    const char* what;
    std::function<void(filet&)> damage;
    const char* message;
};

TEST_F(Reader, EveryDamagedFieldIsReportedByName) {
    const std::vector<Damage> cases = {
        {"magic", [](filet& f) { f.bytes[0] = 'X'; }, "Zplash error: bad.dzn not a DZN file!"},
        {"short header", [](filet& f) { f.bytes.resize(6); }, "ends inside its header"},
        {"short design", [](filet& f) { f.bytes.resize(20); }, "lies outside the file"},
        {"table offset", [](filet& f) { f.set(uint32_t(DZN_HEADER_RELOC - DZN_BASE), 0x7fffff); },
         "relocation table at 0x7fffff"},
        {"table count", [](filet& f) { f.set(f.table(), 0x10000000); }, "entries runs past the end"},
        {"entry outside", [](filet& f) { f.set(f.table() + 8, 0xfffff0); }, "lies outside the file"},
        {"entry twice", [](filet& f) { f.set(f.table() + 12, f.get(f.table() + 8)); }, "is listed twice"},
        {"entry dropped", [](filet& f) { f.set(f.table(), f.get(f.table()) - 1); },
         "missing from the relocation"},
        {"null listed", [](filet& f) { f.set(f.get(f.table() + 8), 0); }, "is null but listed"},
        {"pointer past end",
         [](filet& f) { f.set(DZN_DESIGN_MOVIES, uint32_t(f.bytes.size()) - DZN_BASE - 4); },
         "runs past the end"},
        {"no movie", [](filet& f) { f.set(DZN_DESIGN_MOVIECOUNT, 0); }, "has no main movie"},
        {"negative count", [](filet& f) { f.set(DZN_DESIGN_BITMAPCOUNT, uint32_t(-2)); },
         "count -2 is negative"},
        {"huge count", [](filet& f) { f.set(DZN_DESIGN_SHAPECOUNT, 0x3fffffff); }, "runs past the end"},
        {"no frames", [](filet& f) { f.set(f.movie(0) + DZN_MOVIE_FRAMECOUNT, 0); }, "has 0 frames"},
        {"command loop",
         [](filet& f) {
             // Frame 0 has two commands, so the one after the first is the last, and its next
             // field is null.
             uint32_t c = f.command(0, 0), last = f.get(c + DZN_COMMAND_NEXT);
             f.set(last + DZN_COMMAND_NEXT, c);
             // A null field is not in the table. Without this entry the reader would report the
             // missing relocation and never get as far as the loop.
             f.list(last + DZN_COMMAND_NEXT);
         },
         "loops"},
        {"command kind", [](filet& f) { f.set(f.command(0, 2) + DZN_COMMAND_KIND, 7); }, "unknown kind 7"},
        {"remove depth", [](filet& f) { f.set(f.command(1, 1) + DZN_COMMAND_DATA, uint32_t(-1)); },
         "depth -1"},
        {"place depth",
         [](filet& f) { f.set(f.get(f.command(0, 2) + DZN_COMMAND_DATA) + DZN_PLACE_DEPTH, 100); },
         "depth 100 outside 0..99"},
        {"unterminated name",
         [](filet& f) {
             // The path runs from the first command to the second, then through its data pointer
             // to the sprite record.
             uint32_t sprite = f.get(f.get(f.command(0, 0) + DZN_COMMAND_NEXT) + DZN_COMMAND_DATA);
             // The two letters become the last bytes of the file, so there is no zero after them
             // to end the string.
             f.bytes.insert(f.bytes.end(), {'a', 'b'});
             // The field already pointed at "logo" and is therefore listed, so it needs no new
             // entry. Size - DZN_BASE - 2 is the offset of the 'a'.
             f.set(sprite + DZN_SPRITE_NAME, uint32_t(f.bytes.size()) - DZN_BASE - 2);
         },
         "is not terminated"},
        {"outline",
         [](filet& f) { f.set(f.get(f.get(DZN_DESIGN_SHAPES)) + DZN_SHAPE_POINTCOUNT, 0x20000000); },
         "runs past the end"},
        {"payload size",
         [](filet& f) { f.set(f.get(f.get(DZN_DESIGN_BITMAPS)) + DZN_BITMAP_PAYLOADSIZE, 0x100000); },
         "runs past the end"},
    };
    std::vector<uint8_t> good = dzn_write(sample());
    // The undamaged file has to pass first; otherwise a message below could come from the sample
    // and not from the damage.
    ASSERT_EQ(readError(good), "");
    for (const Damage& c : cases) {
        filet f{good};
        c.damage(f);
        std::string message = readError(f.bytes);
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        // Searching backwards from position 0 can match only at the very start, so this tests the
        // prefix.
        EXPECT_EQ(message.rfind("Zplash error: bad.dzn", 0), 0u) << c.what << ": " << message;
    }
}

TEST_F(Reader, RecordsThatNameTheWrongThingAreRejected) {
    // The design is changed before it is written, so offsets and relocation table are sound and
    // only the meaning of a record is wrong.
    auto with = [](std::function<void(dzn_design&)> change) {
        dzn_design d = sample();
        change(d);
        return dzn_write(d);
    };
    auto payload = [](std::vector<uint8_t> bytes, int format) {
        // The inner lambda captures by value because it runs after payload() has returned and its
        // parameters are gone. Bitmap 7 is replaced under its own id, so shape 4 still finds it.
        return [bytes, format](dzn_design& d) { d.bitmaps[1] = {7, format, bytes}; };
    };
    // In the payloads below, 0xd0 0x07 is a width of 2000, a count byte of 192 means 193 entries,
    // and 200, 0, 0, 0 is a JPEG length far beyond the four bytes that follow.
    const std::vector<std::pair<std::vector<uint8_t>, const char*>> cases = {
        {with([](dzn_design& d) { d.shapes[0].bitmap = 99; }), "filled with bitmap 99, which does not exist"},
        {with([](dzn_design& d) {
             // Id 9 belongs to a sprite. The link is turned off so that the file holds just the
             // id, which the reader must check against the shapes.
             d.movies[0].frames[2][0].linkShape = false, d.movies[0].frames[2][0].id = 9;
         }),
         "names sprite 9"},
        {with([](dzn_design& d) { d.movies[0].frames[0][1].id = 2; }), "names shape 2"},
        {with([](dzn_design& d) { d.movies[1].frames[1] = {placeSprite(3, 9)}; }),
         "sprite 9 contains itself"},
        {with([](dzn_design& d) {
             // Both changes are needed: the name makes the sprite a placeholder, and clearing
             // frame 0 of sprite 9 takes away the content such a placeholder must have.
             d.movies[0].frames[0][1].name = "video(a.dv)", d.movies[1].frames[0].clear();
         }),
         "placeholder sprite \"video(a.dv)\" has an empty first frame"},
        {with([](dzn_design& d) {
             d.movies[0].frames[2] = {placeSprite(3, 44, {}, {}, std::string("scene(x)"))};
         }),
         "names no sprite (id 44)"},
        {with(payload({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9)), "bitmap 7: unknown format 9"},
        {with(payload({5, 1, 0, 1, 0, 0, 0, 0}, 4)), "lossless payload of 8 bytes is too short"},
        {with(payload({6, 1, 0, 1, 0, 0, 0, 0, 0, 0}, 4)), "unknown pixel format 6"},
        {with(payload({5, 0xd0, 0x07, 1, 0, 0, 0, 0, 0, 0}, 5)), "size 2000x1 outside 1..1024"},
        {with(payload({3, 1, 0, 1, 0, 192, 0, 0, 0, 0}, 5)), "193 colour entries with alpha exceed 192"},
        {with(payload({200, 0, 0, 0, 0xff, 0xd8, 0xff, 0xd9}, 3)), "JPEG length 200 does not fit"},
        {with(payload({0xff, 0xd8}, 2)), "JPEG payload of 2 bytes is too short"},
    };
    for (const auto& [bytes, expected] : cases) {
        std::string message = readError(bytes);
        EXPECT_NE(message.find(expected), std::string::npos) << expected << " / got: " << message;
    }
}

TEST_F(Reader, SpritesNestingTooDeeplyAreRejected) {
    dzn_design d;
    d.movies.push_back(timeline(0, 1));
    d.movies[0].frames[0] = {placeSprite(0, 1)};
    for (int id = 1; id <= 70; ++id) {
        d.movies.push_back(timeline(id, 1));
        // Each sprite places the next one, 70 levels in all. The last stays empty, as placing
        // sprite 71 would be refused for naming a sprite that does not exist.
        if (id < 70) d.movies.back().frames[0] = {placeSprite(0, id + 1)};
    }
    EXPECT_NE(readError(dzn_write(d)).find("sprites nest deeper than 64"), std::string::npos);
    d.movies.resize(40);
    // Movies 0 to 39 remain, a chain of 39 sprites. The last of them still places sprite 40, which
    // was just cut off, so its frame is emptied to leave depth as the only thing tested.
    d.movies.back().frames[0].clear();
    EXPECT_EQ(readError(dzn_write(d)), "");
}

// A malformed file loaded for play ends the program with the message.
void loadBad() {
    std::vector<uint8_t> bytes = dzn_write(sample());
    // The fourth byte belongs to the file's magic, so the file is refused before any record is
    // read.
    bytes[3] = '?';
    zplash_designFromImage("scene3.dzn", poolCopy(bytes), int(bytes.size()));
}

// The statement runs in a child process that ends with the fatal error. The player is started
// inside it, which is why this test does without the fixture.
TEST(ReaderDeathTest, AMalformedFileIsFatal) {
    EXPECT_EXIT(
        {
            startPlayer();
            loadBad();
        },
        ::testing::ExitedWithCode(255), "fatal error! Zplash error: scene3.dzn not a DZN file!");
}

// Deterministic damage of every kind to a file that uses every record: each result is either
// refused with a message naming the file, or read, prepared and played without a fault.
TEST(ReaderFuzz, DamagedFilesAreRefusedOrPlayedSafely) {
    dzn_design d = sample();
    // Fills the frame that sample() leaves empty, adding a placeholder name, a matrix and a colour
    // on a sprite.
    d.movies[0].frames[1] = {
        placeSprite(7, 9, translate(1), tint(0.5f, 0.5f, 0.5f), std::string("video(v.dv)"))};
    // With the mapped and JPEG bitmaps added to the format 5 ones, damage can reach several
    // payload decoders.
    dzn_encoding mapped;
    mapped.format = 4;
    mapped.pixels = dzn_pixels::mapped;
    d.bitmaps.push_back({11, 4, dzn_encodeBitmap(testPicture(5, 3), mapped)});
    dzn_encoding jpeg;
    jpeg.format = 3;
    d.bitmaps.push_back({12, 3, dzn_encodeBitmap(testPicture(8, 8), jpeg)});
    const std::vector<uint8_t> good = dzn_write(d);

    // A fixed seed and unsigned wraparound give the same sequence on each run, so a round number
    // in a failure can be repeated. An extra draw anywhere changes the rounds after it.
    uint32_t state = 12345;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    int refused = 0, played = 0;
    // One pool for all rounds: each round's blocks are zeroed and handed back, as fresh pool
    // blocks come zero-filled.
    startPlayer(128 << 20);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        int damages = 1 + int(next() % 3);
        for (int k = 0; k < damages; ++k) {
            uint32_t pick = next();
            // The size is read again for each damage because an earlier one may have cut the file
            // short.
            size_t at = next() % bytes.size();
            switch (pick % 4) {
            case 0:
                bytes[at] = uint8_t(next());
                break;
            case 1: {
                // Values likely to upset a count, depth or offset: null, -1 and the largest int
                // when read as signed, an offset just before the end, and 100, one past the
                // highest depth.
                const uint32_t words[] = {0,   1, 0xffffffffu, 0x7fffffffu, uint32_t(bytes.size() - 8),
                                          100, 5, 0x1000};
                uint32_t w = words[next() % 8];
                // Rounded down to a word so that a whole field is replaced. In a file cut to 10
                // bytes, 9 becomes 8, and the check below skips it because 8 + 4 is past the end.
                at &= ~size_t{3};
                if (at + 4 <= bytes.size()) std::memcpy(&bytes[at], &w, 4);
                break;
            }
            case 2:
                // A flipped bit is certain to change the byte, while the random byte of case 0 may
                // equal the old one.
                bytes[at] ^= uint8_t(1u << (next() % 8));
                break;
            case 3:
                // At least one byte is kept, since the next damage takes a remainder by the size
                // and would otherwise divide by zero.
                bytes.resize(std::max<size_t>(at, 1));
                break;
            }
        }
        interfaces.mem->setFreePoint();
        // An allocation of zero bytes takes nothing and tells where the pool stands, here at the
        // start of the round and below at its end.
        auto* start = static_cast<unsigned char*>(interfaces.mem->malloc(0));
        char message[512] = "";
        designt* design =
            zplash_readDZN("fuzz.dzn", poolCopy(bytes), int(bytes.size()), message, sizeof message);
        if (!design) {
            ++refused;
            EXPECT_EQ(std::string(message).rfind("Zplash error: fuzz.dzn", 0), 0u) << "round " << round;
        } else {
            ++played;
            zplash_prepareDZN(design);
            // The times fall on frames, between them, far past the three frames and before zero.
            // Nothing is compared: the round passes if playing does not crash.
            for (float t : {0.0f, 1.0f, 2.5f, 7.9f, 30.0f, -3.0f, 1000.5f}) zplash_showDZN(design, t);
        }
        auto* end = static_cast<unsigned char*>(interfaces.mem->malloc(0));
        // Clears just what this round used, measured before the pool is handed back. Without it
        // the next round would find old data in blocks expected to be zero.
        std::memset(start, 0, size_t(end - start));
        interfaces.mem->freeMemFromPoint();
    }
    stopPlayer();
    // Both outcomes must be common; if nearly all files were refused, or nearly all played, the
    // loop would be testing only one of the two paths.
    EXPECT_GT(refused, 100);
    EXPECT_GT(played, 100);
}

} // namespace
