// The DZN compiler: pictures in, sources compiled into per-frame commands, errors named, and the
// brisk subcommands end to end.
#include "tools/dzn/dzn.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "tests/scratch.h"
#include "zplash/dznformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <tuple>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Tests write a file through one call and read it back through another, so within a test each call
// has to yield the same folder.
fs::path scratch() {
    return test_scratch("dzn_tool_test_");
}

// The stream is a temporary, destroyed at the end of the statement. The file is therefore flushed
// and closed before the function returns, and callers can read it at once.
void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each channel follows its own formula, so swapped channels or flipped rows change the bytes.
// Pixel (2, 3) is 60, 150, 5, 202. At 7 × 5 nothing exceeds 255; at 1025 wide the values wrap,
// which does no harm because those tests look only at the size.
dzn_picture pattern(int w, int h) {
    dzn_picture p;
    p.width = w, p.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.rgba.insert(p.rgba.end(), {uint8_t(x * 30), uint8_t(y * 50), uint8_t(x + y), uint8_t(200 + x)});
    return p;
}

// A failed ASSERT leaves only this helper, and the calling test runs on. The row stride of 0 lets
// libpng work it out from the width, which fits because the rows are packed without padding.
void writePng(const fs::path& path, const dzn_picture& p) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(p.width);
    png.height = png_uint_32(p.height);
    png.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&png, path.c_str(), 0, p.rgba.data(), 0, nullptr));
}

// TGA: bits 24 or 32, rle or not, rows bottom first unless topFirst.
void writeTga(const fs::path& path, const dzn_picture& p, int bits, bool rle, bool topFirst) {
    // The 18-byte TGA header. Type 10 is run-length true colour and 2 is plain; bit 0x20 of the
    // last byte says the top row comes first. Only the low byte of each side is written, so width
    // and height must stay below 256.
    std::vector<uint8_t> out = {0,
                                0,
                                uint8_t(rle ? 10 : 2),
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                0,
                                uint8_t(p.width),
                                0,
                                uint8_t(p.height),
                                0,
                                uint8_t(bits),
                                uint8_t(topFirst ? 0x20 : 0)};
    for (int row = 0; row < p.height; ++row) {
        // The source picture is stored top row first. With five rows and bottom-first order, file
        // row 0 is taken from y = 4.
        int y = topFirst ? row : p.height - 1 - row;
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* s = &p.rgba[(size_t(y) * p.width + x) * 4];
            if (rle) out.push_back(0); // a raw packet of one pixel
            // TGA stores blue, green, red, so the RGBA source is read backwards; alpha follows
            // only at 32 bits.
            out.insert(out.end(), {s[2], s[1], s[0]});
            if (bits == 32) out.push_back(s[3]);
        }
    }
    writeBytes(path, out);
}

TEST(DznPictures, PngAndTgaReadExactlyJpegClosely) {
    dzn_picture source = pattern(7, 5);
    writePng(scratch() / "p.png", source);
    EXPECT_EQ(dzn_readPicture((scratch() / "p.png").string()).rgba, source.rgba);
    dzn_picture opaque = source;
    // A 24-bit TGA has no alpha, and the reader is expected to fill in 255. This copy is what
    // those cases compare with.
    for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    struct Case {
        int bits;
        bool rle, top;
    };
    // Four of the eight combinations are enough for every pair of settings to meet in all its
    // variants: both bit depths are tried with and without rle and in both row orders, and so is
    // rle with both row orders.
    for (Case c :
         {Case{24, false, false}, Case{32, false, true}, Case{32, true, false}, Case{24, true, true}}) {
        writeTga(scratch() / "p.tga", source, c.bits, c.rle, c.top);
        dzn_picture read = dzn_readPicture((scratch() / "p.tga").string());
        EXPECT_EQ(read.width, 7);
        EXPECT_EQ(read.rgba, c.bits == 32 ? source.rgba : opaque.rgba)
            << c.bits << " rle " << c.rle << " top " << c.top;
    }
    dzn_picture smooth;
    smooth.width = 16, smooth.height = 16;
    // Gentle ramps keep the JPEG loss small. Red rises by 8 per column and blue by 8 per row, up
    // to 120: i = 37 is column 5, row 2, giving red 40 and blue 16.
    for (int i = 0; i < 256; ++i)
        smooth.rgba.insert(smooth.rgba.end(), {uint8_t(i % 16 * 8), 100, uint8_t(i / 16 * 8), 255});
    writeBytes(scratch() / "p.jpg", dzn_encodeBitmap(smooth, dzn_encoding{2, 95}));
    dzn_picture jpeg = dzn_readPicture((scratch() / "p.jpg").string());
    // The sizes must agree before the loop below indexes both pictures with the same i.
    ASSERT_EQ(jpeg.rgba.size(), smooth.rgba.size());
    double error = 0;
    for (size_t i = 0; i < jpeg.rgba.size(); ++i) error += std::abs(int(jpeg.rgba[i]) - int(smooth.rgba[i]));
    // This is the mean difference per byte, alpha included. With 16 × 16 × 4 = 1024 bytes the
    // summed error has to stay below 3072; single pixels may be further off.
    EXPECT_LT(error / double(jpeg.rgba.size()), 3.0);
    // Four bytes are fewer than the 18 of a TGA header, so the reader must notice the short file
    // instead of reading past its end.
    writeBytes(scratch() / "bad.tga", {0, 0, 1, 0});
    EXPECT_THROW(dzn_readPicture((scratch() / "bad.tga").string()), dzn_error);
}

// A header claiming sides the engine cannot use is refused before any pixel is decoded: an 18-byte
// TGA claiming 60000 × 60000 must not make the compiler allocate gigabytes.
TEST(DznPictures, SidesAreCheckedFromTheHeader) {
    // The file is the header alone, with no pixel data behind it. The expected message is about
    // the sides, so they must be judged before missing pixels are noticed.
    std::vector<uint8_t> tga(18, 0);
    tga[2] = 2, tga[16] = 32;
    // Sides are little-endian, low byte first: 60000 is 0xEA60, stored as 0x60, 0xEA. At four
    // bytes a pixel the claimed picture would take 14.4 GB.
    tga[12] = 60000 & 0xff, tga[13] = 60000 >> 8, tga[14] = 60000 & 0xff, tga[15] = 60000 >> 8;
    writeBytes(scratch() / "huge.tga", tga);
    // 1025 is one above the largest side allowed. This PNG is complete, so the side is its only
    // fault.
    writePng(scratch() / "wide.png", pattern(1025, 1));
    for (const char* name : {"huge.tga", "wide.png"}) {
        // A plain try block is used because EXPECT_THROW would check the type but not the message.
        // ADD_FAILURE is reached only when nothing was thrown.
        try {
            dzn_readPicture((scratch() / name).string());
            ADD_FAILURE() << name << " was read";
        } catch (const dzn_error& error) {
            EXPECT_NE(std::string(error.what()).find("sides of 1 to 1024"), std::string::npos)
                << error.what();
        }
    }
}

// Compiles a source whose pictures sit in the scratch folder.
dzn_design compile(const std::string& json) {
    // The picture is written anew on each call, since the header's bitmap 1 names tile.png. A
    // dzn_error passes through to the caller. The last argument is the source's name, which
    // FaultsAreNamed expects at the start of each message.
    writePng(scratch() / "tile.png", pattern(8, 4));
    return dzn_compile(json, scratch().string(), "scene.json");
}

// An unfinished JSON object: it opens the brace and ends in a comma, so each test appends its own
// keys and the closing brace. Shape 10 has the 8 × 4 bitmap stretched over a rectangle of 40 × 20;
// shape 11 gives its own outline and fill matrix.
const char* header = R"json({
  "bitmaps": [{"id": 1, "file": "tile.png", "encoding": "lossless-alpha", "pixels": "argb32"}],
  "shapes": [{"id": 10, "bitmap": 1, "rect": [0, 0, 40, 20]},
             {"id": 11, "bitmap": 1, "points": [[0, 0], [8, 0], [8, 4], [0, 4]], "fill": [1, 0, 0, 1, 0, 0]}],
)json";

// The layer lives on frames 2 to 13, because "until" names the first frame without it. Frame 14
// carries the removal, and frames 0, 1 and 15 carry no command at all.
TEST(DznCompile, KeysBecomeAPlacementOnEveryFrameTweenedOrHeld) {
    dzn_design d = compile(std::string(header) + R"json(
  "main": {"frames": 16, "layers": [
    {"depth": 2, "shape": 10, "keys": [{"frame": 2, "x": 0, "alpha": 1, "tween": true},
                                       {"frame": 6, "x": 100, "rotate": 90, "alpha": 0.5},
                                       {"frame": 10, "x": 20, "ease": "in"}, {"frame": 12, "x": 60}],
     "until": 14}
  ]}})json");
    ASSERT_EQ(d.movies.size(), 1u);
    const auto& frames = d.movies[0].frames;
    // Indexed by f − 2. The tween from 0 to 100 over four frames moves 25 a frame; the key at 6
    // has no tween, so 100 is held up to frame 9. From 10 to 12 the ease "in" squares the
    // progress: halfway, 20 + 40 × 0.25 = 30, where a linear move would give 40.
    const float expectedX[] = {0, 25, 50, 75, 100, 100, 100, 100, 20, 30, 60, 60};
    for (int f = 0; f < 16; ++f) {
        bool present = f >= 2 && f < 14;
        ASSERT_EQ(frames[f].size(), present || f == 14 ? 1u : 0u) << "frame " << f;
        // A removal is checked for its kind only; the checks on id, matrix and colour below are
        // for placements.
        if (f == 14) {
            EXPECT_EQ(frames[f][0].kind, DZN_CMD_REMOVE);
            continue;
        }
        if (!present) continue;
        const dzn_command& c = frames[f][0];
        EXPECT_EQ(c.kind, DZN_CMD_SHAPE);
        EXPECT_EQ(c.id, 10);
        ASSERT_TRUE(c.matrix && c.color);
        EXPECT_NEAR(c.matrix->m[4], expectedX[f - 2], 1e-4) << "frame " << f;
    }
    // Halfway through the first tween: rotated 45°, alpha 0.75.
    EXPECT_NEAR(frames[4][0].matrix->m[0], std::cos(std::numbers::pi / 4), 1e-5);
    EXPECT_NEAR(frames[4][0].matrix->m[2], std::sin(std::numbers::pi / 4), 1e-5);
    // Halfway between the keys' 1 and 0.5.
    EXPECT_NEAR(frames[4][0].color->mul[3], 0.75f, 1e-6);
    EXPECT_EQ(d.shapes[0].fill.m[0], 32 * 40 / 8.0f); // stretched: 8 pixels over 40 units
    EXPECT_EQ(d.shapes[1].fill.m[0], 32.0f);          // one pixel per unit, stored per 1/32
    EXPECT_EQ(d.shapes[1].points.size(), 5u);         // closed
}

// Depth 1 passes from shape 10 to sprite 20 on frame 2. The frame therefore needs two commands,
// with the removal first, or the depth would still be taken when the sprite is placed.
TEST(DznCompile, SpritesMoveByMinusOneNamesGoFirstRemovesLead) {
    dzn_design d = compile(std::string(header) + R"json(
  "sprites": [{"id": 20, "frames": 2, "layers": [{"depth": 0, "shape": 11}]}],
  "main": {"frames": 4, "layers": [
    {"depth": 1, "shape": 10, "until": 2},
    {"depth": 1, "sprite": 20, "name": "video(clip.dv)", "keys": [{"frame": 2, "x": 5}]}
  ]}})json");
    // The main timeline is movies[0] and the sprites follow it, so sprite 20 is movies[1].
    ASSERT_EQ(d.movies.size(), 2u);
    EXPECT_EQ(d.movies[1].id, 20);
    EXPECT_EQ(d.movies[1].frames[1].size(), 1u); // the sprite's shape is placed again on its frame 1
    const auto& f2 = d.movies[0].frames[2];
    ASSERT_EQ(f2.size(), 2u);
    EXPECT_EQ(f2[0].kind, DZN_CMD_REMOVE);
    EXPECT_EQ(f2[1].id, 20);
    EXPECT_EQ(*f2[1].name, "video(clip.dv)");
    const auto& f3 = d.movies[0].frames[3];
    ASSERT_EQ(f3.size(), 1u);
    // The sprite has been on stage since frame 2, so frame 3 only moves it: id −1 in place of 20,
    // no name and no colour. The matrix is still sent, with x held at 5. A shape, by contrast, is
    // placed again under its own id.
    EXPECT_EQ(f3[0].id, -1);
    EXPECT_FALSE(f3[0].name);
    EXPECT_FALSE(f3[0].color);
    EXPECT_FLOAT_EQ(f3[0].matrix->m[4], 5);
}

// Many cases sit just past a limit, such as depth 100 or 0 frames. 2147483648 is one above the
// largest 32-bit integer, and the message must quote it in full, so the range has to be checked
// before the number is narrowed.
TEST(DznCompile, FaultsAreNamed) {
    // Each entry is a tail for the header and a piece of the message it must cause. Apart from the
    // fault under test the tail should be valid, or another error could be reported first. The
    // trailing comma of the "parse error" case is deliberate.
    const std::pair<std::string, const char*> cases[] = {
        {R"json("main": {"frames": 2, "layers": [{"depth": 0, "shape": 99}]}})json",
         "shape 99 does not exist"},
        {R"json("main": {"frames": 2, "layers": [{"depth": 100, "shape": 10}]}})json",
         "main.layers[0].depth: must lie in 0..99, not 100"},
        {R"json("main": {"frames": 2, "layers": [{"depth": 0, "shape": 10, "sprite": 20}]}})json",
         "either a \"shape\""},
        {R"json("main": {"frames": 9, "layers": [{"depth": 0, "shape": 10, "keys": [{"frame": 3}, {"frame": 3}]}]}})json",
         "key frames must increase"},
        {R"json("main": {"frames": 9, "layers": [{"depth": 0, "shape": 10, "keys": [{"frame": 12}]}]}})json",
         "frame 12 outside the timeline"},
        {R"json("main": {"frames": 9, "layers": [{"depth": 0, "shape": 10, "keys": [{"frame": 3}], "until": 3}]}})json",
         "\"until\" must come after the last key"},
        {R"json("main": {"frames": 2, "layers": [{"depth": 0, "shape": 10, "keys": [{"x": 1, "matrix": [1,0,0,1,0,0]}]}]}})json",
         "either \"matrix\" or x/y/scale/rotate"},
        {R"json("sprites": [{"id": 10, "frames": 1}], "main": {"frames": 1}})json", "id 10 is used twice"},
        {R"json("sprites": [{"id": 20, "frames": 1, "layers": [{"depth": 0, "sprite": 21}]},
                        {"id": 21, "frames": 1, "layers": [{"depth": 0, "sprite": 20}]}], "main": {"frames": 1}})json",
         "contains itself"},
        {R"json("sprites": [{"id": 20, "frames": 1}],
            "main": {"frames": 1, "layers": [{"depth": 0, "sprite": 20, "name": "scene(a.z3d)"}]}})json",
         "placeholder \"scene(a.z3d)\" needs a sprite whose frame 0 places a shape first"},
        {R"json("main": {"frames": 1, "layers": [{"depth": 0, "shape": 10, "name": "x"}]}})json",
         "only sprites have"},
        {R"json("main": {"frames": 0}})json", "main.frames: must lie in 1..524288, not 0"},
        {R"json("main": 5})json", "main: must be an object"},
        {R"json("main": {"frames": 1}, })json", "parse error"},
        // Misspelt, repeated and mistyped keys are faults with their path, never ignored.
        {R"json("main": {"frames": 2, "layers": [{"depth": 0, "shape": 10, "keys": [{"frame": 0, "rotat": 5}]}]}})json",
         "main.layers[0].keys[0]: unknown key 'rotat' (did you mean 'rotate'?)"},
        {R"json("main": {"frames": 2, "layers": [{"depht": 0, "shape": 10}]}})json",
         "main.layers[0]: unknown key 'depht' (did you mean 'depth'?)"},
        {R"json("main": {"frames": 2}, "colour": 1})json", "scene.json: unknown key 'colour'"},
        {R"json("main": {"frames": 2, "layers": [{"depth": 0, "shape": 10, "depth": 1}]}})json",
         "main.layers[0]: key 'depth' is given twice"},
        {R"json("main": {"frames": 2}, "main": {"frames": 3}})json", "top level: key 'main' is given twice"},
        {R"json("main": {"frames": 10.5}})json", "main.frames: must be a whole number, not 10.5"},
        {R"json("main": {"frames": 2000000000}})json", "main.frames: must lie in 1..524288, not 2000000000"},
        {R"json("main": {"frames": 2147483648}})json", "main.frames: must lie in 1..524288, not 2147483648"},
        {R"json("main": {"frames": 1e30}})json", "main.frames: must lie in 1..524288, not 1e+30"},
        {R"json("main": {"frames": "9"}})json", "main.frames: must be a whole number, not string"},
        {R"json("main": {"frames": 2, "layers": [{"depth": 0, "shape": 10, "keys": [{"x": true}]}]}})json",
         "main.layers[0].keys[0].x: must be a number, not boolean"},
        {R"json("main": {"frames": 2, "layers": [{"depth": 0, "shape": 10, "keys": [{"x": 1e300}]}]}})json",
         "main.layers[0].keys[0].x: must fit a 32-bit float"},
        // Positions need a tempo, and name what is wrong with them.
        {R"json("main": {"frames": "6:1"}})json",
         "main.frames: the position \"6:1\" needs a top-level \"tempo\""},
        {R"json("tempo": {"bpm": 120, "startBar": 5}, "main": {"frames": "6-1"}})json",
         "main.frames: \"6-1\" is not a position BAR:BEAT"},
        {R"json("tempo": {"bpm": 120, "startBar": 5}, "main": {"frames": "5:1"}})json",
         "main.frames: \"5:1\" is frame 0, outside 1..524288"},
        {R"json("tempo": {"bpm": 120, "startBar": 5},
            "main": {"frames": 99, "layers": [{"depth": 0, "shape": 10, "keys": [{"frame": "4:4.9"}]}]}})json",
         "main.layers[0].keys[0].frame: \"4:4.9\" lies before the scene's start (bar 5)"},
        {R"json("tempo": {"bpm": 120, "beatsPerBar": 3},
            "main": {"frames": 99, "layers": [{"depth": 0, "shape": 10, "until": "1:4.01"}]}})json",
         "main.layers[0].until: \"1:4.01\": the beat must lie in 1..4 (3 beats to the bar)"},
        {R"json("tempo": {"bpm": 120}, "main": {"frames": "2:0.5"}})json", "the beat must lie in 1..5"},
        {R"json("tempo": {"bpm": 0}, "main": {"frames": 1}})json",
         "tempo.bpm: must be a number above 0, not 0"},
        {R"json("tempo": {"bpm": 120.1234567}, "main": {"frames": 1}})json",
         "tempo.bpm: bpm must be a decimal"},
        {R"json("tempo": {"bpm": 120, "beatsPerBar": 0}, "main": {"frames": 1}})json",
         "tempo.beatsPerBar: must lie in 1..64, not 0"},
        {R"json("tempo": {"bmp": 120}, "main": {"frames": 1}})json",
         "tempo: unknown key 'bmp' (did you mean 'bpm'?)"},
        // One layer per depth at a time; one may start where the other ends.
        {R"json("main": {"frames": 9, "layers": [{"depth": 3, "shape": 10, "until": 5},
                                               {"depth": 3, "shape": 11, "keys": [{"frame": 4}]}]}})json",
         "main.layers[1]: depth 3 is already used by main.layers[0] on frames 4..4"},
    };
    for (const auto& [tail, expected] : cases) {
        try {
            compile(std::string(header) + tail);
            ADD_FAILURE() << "no fault for " << expected;
        } catch (const dzn_error& error) {
            EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
            // rfind with position 0 can match only at the start, so this asks that the message
            // begins with the source's name.
            EXPECT_EQ(std::string(error.what()).rfind("scene.json", 0), 0u) << error.what();
        }
    }
}

// A position becomes the nearest frame, halves up, computed exactly from its decimal text.
TEST(DznTempo, PositionsBecomeTheNearestFrame) {
    // A tempo reads bpm/beats@startBar, with 4 beats and bar 1 when left out. At 25 frames a
    // second a beat lasts 1500 / bpm frames, and the frame is ((bar − startBar) × beats + beat −
    // 1) times that. For "112.5" and "2:1": 4 × 13.33 = 53.33, so 53.
    const struct {
        const char* tempo;
        const char* position;
        long long frame;
    } cases[] = {
        {"120", "1:1", 0},
        {"120", "1:2", 13}, // 12.5: a half rounds up
        {"120", "2:1", 50},
        {"120", "1:5", 50},                  // the beat after the last is the next bar's first
        {"120/4@5", "5:1.04", 1},            // 0.5 exactly (as doubles, a hair below)
        {"120/4@5", "5:1.2", 3},             // 2.5 exactly (as doubles, a hair below)
        {"120/4@5", "5:1.039999", 0},        // just under a half
        {"120", "1:1.96", 12},               // 0.96 beat is 12 frames
        {"120/4@5", "4:5", 0},               // the start written from the bar before
        {"120/4@5", "5:3.2", 28},            // 27.5
        {"112.5", "1:2", 13},                // 13.33
        {"112.5", "1:2.5", 20},              // 20 exactly
        {"112.5", "2:1", 53},                // 53.33
        {"90/3@5", "6:1", 50},               // 3 beats of 16.67 frames
        {"90/3@5", "5:2", 17},               // 16.67
        {"100", "1:1.1", 2},                 // 1.5
        {"0.5", "1:2", 3000},                // a slow tempo
        {"10000/64@100000", "100001:1", 10}, // 9.6
    };
    for (const auto& c : cases)
        EXPECT_EQ(dzn_positionFrame(dzn_parseTempo(c.tempo), c.position), c.frame)
            << c.tempo << " " << c.position;

    // Texts that are not positions at all. Besides missing parts, signs, spaces and exponents, the
    // list has a bar of ten digits, a beat of four digits and a fraction of seven.
    // dzn_positionFrame must refuse them itself and not rely on callers asking dzn_isPosition
    // first.
    const char* malformed[] = {"6",    "6:",   ":2",    "6:2.",        "6:.5",  "6:-1",         "-6:1",
                               " 6:1", "6:1 ", "6:2e1", "6:2.1234567", "6:1:1", "1234567890:1", "6:1234"};
    for (const char* text : malformed) {
        EXPECT_FALSE(dzn_isPosition(text)) << text;
        EXPECT_THROW(dzn_positionFrame(dzn_tempo{}, text), dzn_error) << text;
    }
    // These have the right form but no usable value. At 0.000001 bpm a beat is 1.5 billion frames,
    // so bar 999999999 lands near 6 × 10^18: that fits 64 bits, yet it must be refused, not cut
    // down to 32.
    for (const char* text : {"1:0.999", "1:5.000001", "999999999:1"}) // beat outside 1..5; beyond INT32_MAX
        EXPECT_THROW(dzn_positionFrame(dzn_parseTempo("0.000001"), text), dzn_error) << text;
    // The limits lie next to accepted values: 64 beats pass above and 65 fail here, and 10000 bpm
    // passes where 10001 fails. "120@5" shows that a start bar needs the beats written before it.
    for (const char* text :
         {"", "0", "120/", "120/0", "120/65", "120@5", "120/4@0", "120.1234567", "10001", "x"})
        EXPECT_THROW(dzn_parseTempo(text), dzn_error) << text;

    // The position printed for a frame reads back as that frame.
    for (const char* tempo : {"120", "112.5/4@5", "90/3@17", "133.333333/7", "31.25"}) {
        dzn_tempo t = dzn_parseTempo(tempo);
        // Three decimals are enough for these tempos. The slowest, 31.25 bpm, has 48 frames to a
        // beat, so rounding to 0.001 beat shifts a position by at most 0.024 frame, far less than
        // the half frame that would change the result.
        for (int frame = 0; frame < 2000; ++frame)
            ASSERT_EQ(dzn_positionFrame(t, dzn_framePosition(t, frame, 3, true)), frame)
                << tempo << " " << frame;
    }
    // 13 / 12.5 is 1.04 beats after beat 1, hence 2.04. The final true drops trailing zeros, which
    // would otherwise make it 2.040; with false, the next line keeps "1.00".
    EXPECT_EQ(dzn_framePosition(dzn_parseTempo("120/4@5"), 13, 3, true), "5:2.04");
    EXPECT_EQ(dzn_framePosition(dzn_parseTempo("120/4@5"), 50, 2, false), "6:1.00");
    // The beat is 4.999992, which rounds to 5.00 in a bar of 4. It must move on to beat 1 of the
    // next bar and not be printed as "5:5.00".
    EXPECT_EQ(dzn_framePosition(dzn_parseTempo("120/4@5"), 49.9999, 2, false), "6:1.00"); // carried
}

// Positions are frame numbers written another way: the file is the same bytes.
TEST(DznTempo, PositionsCompileToTheSameBytesAsFrames) {
    const std::string inFrames = std::string(header) + R"json(
  "sprites": [{"id": 20, "frames": 25, "layers": [{"depth": 0, "shape": 11, "keys": [
                 {"frame": 0, "x": 0, "tween": true}, {"frame": 13, "x": 9}]}]}],
  "main": {"frames": 100, "layers": [
    {"depth": 1, "shape": 10, "keys": [{"frame": 0, "x": 0, "tween": true}, {"frame": 44, "x": 100, "tween": true},
                                       {"frame": 53, "x": 20}], "until": 88},
    {"depth": 2, "sprite": 20, "keys": [{"frame": 1}]}
  ]}})json";
    // The same scene with 12.5 frames to a beat, counted from bar 5. "5:4.5" is 3.5 beats or
    // 43.75, so 44; "6:1.2" is 4.2 beats or 52.5, so 53; "6:4" is 87.5, so 88. A length is written
    // as the position just after the last frame: "7:1" is 100 frames. The first key leaves out its
    // frame and starts at 0.
    const std::string inBars = std::string(header) + R"json(
  "tempo": {"bpm": 120, "beatsPerBar": 4, "startBar": 5},
  "sprites": [{"id": 20, "frames": "5:3", "layers": [{"depth": 0, "shape": 11, "keys": [
                 {"frame": "5:1", "x": 0, "tween": true}, {"frame": "5:2", "x": 9}]}]}],
  "main": {"frames": "7:1", "layers": [
    {"depth": 1, "shape": 10, "keys": [{"x": 0, "tween": true}, {"frame": "5:4.5", "x": 100, "tween": true},
                                       {"frame": "6:1.2", "x": 20}], "until": "6:4"},
    {"depth": 2, "sprite": 20, "keys": [{"frame": "5:1.04"}]}
  ]}})json";
    dzn_design bars = compile(inBars);
    // Only one source has a tempo, so equal bytes also prove that the tempo leaves no trace in the
    // file. It survives in the compiled design alone, as checked next.
    EXPECT_EQ(dzn_write(compile(inFrames)), dzn_write(bars));
    ASSERT_TRUE(bars.tempo);
    EXPECT_EQ(*bars.tempo, dzn_parseTempo("120/4@5"));
}

TEST(DznCompile, LayersAtOneDepthTakeTurns) {
    dzn_design d = compile(std::string(header) + R"json(
  "main": {"frames": 9, "layers": [{"depth": 3, "shape": 10, "until": 5},
                                   {"depth": 3, "shape": 11, "keys": [{"frame": 5}]}]}})json");
    // Frame 5 is the first without shape 10 and the first with shape 11, so both commands fall on
    // it, removal first. Had the second layer begun at frame 4, the two would overlap and the
    // source would be refused, as in FaultsAreNamed.
    ASSERT_EQ(d.movies[0].frames[5].size(), 2u);
    EXPECT_EQ(d.movies[0].frames[5][0].kind, DZN_CMD_REMOVE);
    EXPECT_EQ(d.movies[0].frames[5][1].id, 11);
}

// The player draws at most 64 levels of sprites (the main timeline is one): a deeper source is a
// compile error, not a file the player's reader refuses later.
TEST(DznCompile, NestingBeyondWhatThePlayerDrawsIsRefused) {
    // The last depth allowed and the first one refused.
    for (int levels : {64, 65}) {
        std::string sprites;
        // The main timeline counts as one level, so levels − 1 sprites are made, with ids from
        // 101. Each holds the next one and the last holds shape 10: for 64 levels the chain runs
        // from 101 to 163.
        for (int i = 1; i < levels; ++i) {
            std::string inside =
                i + 1 < levels ? R"("sprite": )" + std::to_string(100 + i + 1) : R"("shape": 10)";
            sprites += std::string(i > 1 ? "," : "") + R"({"id": )" + std::to_string(100 + i) +
                       R"(, "frames": 1, "layers": [{"depth": 0, )" + inside + "}]}";
        }
        std::string source = std::string(header) + R"("sprites": [)" + sprites +
                             R"(], "main": {"frames": 1, "layers": [{"depth": 0, "sprite": 101}]}})";
        if (levels == 64) {
            dzn_design d = compile(source);
            // Compiling is not enough here: the written bytes must pass the check as well, so the
            // compiler's limit and the file's cannot drift apart unnoticed.
            EXPECT_NO_THROW(dzn_checkWritten("deep.dzn", dzn_write(d)));
            continue;
        }
        try {
            compile(source);
            ADD_FAILURE() << "65 levels compiled";
        } catch (const dzn_error& error) {
            EXPECT_NE(std::string(error.what()).find("sprites nest 65 levels deep"), std::string::npos)
                << error.what();
        }
    }
}

TEST(DznCompile, BitmapsThatCannotBeStoredAreRefused) {
    // 400 pixels of 400 different colours. Red takes the low byte of i and green the high one, so
    // i = 300 gives 44, 1 and does not repeat i = 44. That is more than the mapped pixel format
    // can hold.
    dzn_picture many;
    many.width = 20, many.height = 20;
    for (int i = 0; i < 400; ++i) many.rgba.insert(many.rgba.end(), {uint8_t(i), uint8_t(i >> 8), 0, 255});
    EXPECT_THROW(dzn_encodeBitmap(many, dzn_encoding{4, 90, {}, dzn_pixels::mapped}), dzn_error);
    dzn_picture screen;
    // Both sides lie within 1 to 1024, so the side limit cannot be what refuses this picture; the
    // 1025-wide one below is the case for that limit.
    screen.width = 640, screen.height = 480;
    screen.rgba.resize(640 * 480 * 4);
    EXPECT_THROW(dzn_encodeBitmap(screen, dzn_encoding{2}), dzn_error);
    dzn_picture wide = pattern(1025, 1);
    EXPECT_THROW(dzn_encodeBitmap(wide, dzn_encoding{5}), dzn_error);
    // A complete source that does not use the shared header. compile still writes tile.png, so the
    // error cannot come from a missing picture.
    std::string source =
        R"json({"bitmaps": [{"id": 1, "file": "tile.png", "encoding": "png"}], "main": {"frames": 1}})json";
    EXPECT_THROW(compile(source), dzn_error);
}

// The brisk program itself: build a source, print it, and refuse a damaged file.
TEST(DznCommand, BuildThenInfo) {
    // The program runs as a separate process and compile is not involved, so the test has to put
    // the picture next to the source itself.
    writePng(scratch() / "tile.png", pattern(8, 4));
    // The temporary stream closes at the end of the statement, so the whole source is on disk
    // before the program starts.
    std::ofstream(scratch() / "s.json")
        << header << R"json("main": {"frames": 3, "layers": [{"depth": 0, "shape": 10}]}})json";
    std::string brisk = std::string(BRISK_BINARY_DIR) + "/tools/brisk";
    std::string dir = scratch().string();
    // An ASSERT, because everything below reads s.dzn.
    ASSERT_EQ(std::system((brisk + " dzn build " + dir + "/s.json -o " + dir + "/s.dzn").c_str()), 0);
    ASSERT_EQ(std::system((brisk + " dzn info " + dir + "/s.dzn --frames > " + dir + "/info.txt").c_str()),
              0);
    std::ifstream info(scratch() / "info.txt");
    std::string text((std::istreambuf_iterator<char>(info)), {});
    EXPECT_NE(text.find("valid DZN"), std::string::npos) << text;
    EXPECT_NE(text.find("bitmap 1: lossless with alpha, 32-bit 8x4"), std::string::npos) << text;
    // One layer over three frames counts as three placements, since a shape is placed again on
    // every frame.
    EXPECT_NE(text.find("main: 3 frames, 3 shape placements"), std::string::npos) << text;
    EXPECT_NE(text.find("place shape 10 at depth 0 matrix [1 0 0 1 0 0]"), std::string::npos) << text;

    std::ifstream in(scratch() / "s.dzn", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    // A single field is damaged, so the error can be traced to it. This design has only its main
    // timeline, a count of 1, and clearing one byte makes it 0.
    bytes[DZN_BASE + DZN_DESIGN_MOVIECOUNT] = 0;
    writeBytes(scratch() / "bad.dzn", bytes);
    int status = std::system((brisk + " dzn info " + dir + "/bad.dzn 2> " + dir + "/err.txt").c_str());
    // std::system returns a wait status and not the exit code, so WEXITSTATUS has to unpack it
    // before comparing with 1.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream err(scratch() / "err.txt");
    std::string message((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(message.find("Zplash error: " + dir + "/bad.dzn: the design has no main movie"),
              std::string::npos)
        << message;
}

// --tempo: info prints each frame's bar and beat; build checks a source's tempo against the music's.
TEST(DznCommand, TempoOnTheCommandLine) {
    writePng(scratch() / "tile.png", pattern(8, 4));
    // Bar 4 is one bar after the start: 4 beats of 13.33 frames make 53.33, hence the 53 frames
    // that info must print.
    std::ofstream(scratch() / "t.json") << header << R"json("tempo": {"bpm": 112.5, "startBar": 3},
        "main": {"frames": "4:1", "layers": [{"depth": 0, "shape": 10}]}})json";
    std::string brisk = std::string(BRISK_BINARY_DIR) + "/tools/brisk";
    std::string dir = scratch().string();
    // Runs a dzn subcommand and returns its exit code and text. Both streams go to out.txt, so
    // errors and normal output can be searched alike. The file is overwritten on each run, so the
    // text has to be read before the next one.
    auto run = [&](const std::string& arguments) {
        int status = std::system((brisk + " dzn " + arguments + " > " + dir + "/out.txt 2>&1").c_str());
        std::ifstream in(dir + "/out.txt");
        return std::pair{WEXITSTATUS(status), std::string((std::istreambuf_iterator<char>(in)), {})};
    };
    // The source starts at bar 3 and this --tempo names no start bar, yet the build must succeed:
    // a start bar left out is no mismatch.
    EXPECT_EQ(run("build " + dir + "/t.json -o " + dir + "/t.dzn --tempo 112.5/4").first, 0);
    // The file holds no tempo, so info needs the start bar on the command line to number from bar
    // 3. Frame 1 is 1 / 13.33 = 0.075 beat after the start, printed as 3:1.075; frame 40 is
    // exactly 3 beats on, so 3:4 without decimals.
    auto [status, text] = run("info " + dir + "/t.dzn --frames --tempo 112.5/4@3");
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("main: 53 frames"), std::string::npos) << text;
    EXPECT_NE(text.find("frame 1 (3:1.075):"), std::string::npos) << text;
    EXPECT_NE(text.find("frame 40 (3:4):"), std::string::npos) << text;

    // "120" stands for 4 beats to the bar, as in the source, so the bpm is the only difference.
    std::tie(status, text) = run("build " + dir + "/t.json -o " + dir + "/u.dzn --tempo 120");
    EXPECT_EQ(status, 1);
    EXPECT_NE(text.find("t.json: tempo: says 112.5 bpm, 4 beats to the bar; the music (--tempo) has 120 bpm"),
              std::string::npos)
        << text;
    // A refused build must leave no file behind. The output has a name of its own because t.dzn
    // already exists from the build above.
    EXPECT_FALSE(fs::exists(dir + "/u.dzn"));
}

} // namespace
