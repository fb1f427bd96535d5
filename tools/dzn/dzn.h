// The DZN compiler behind `brisk dzn build` and `brisk dzn info`.
//
// A readable JSON source (docs/dzn-source.md) becomes a dzn_design — bitmaps already encoded into
// their payloads, shapes, and timelines as lists of commands per frame, with tweens expanded — and
// dzn_write lays that out byte for byte as a DZN file. Tests build designs directly to make
// fixtures. Errors are thrown as dzn_error with a message that names the source and the fault.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct dzn_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- Musical time ----

#define DZN_TEMPO_FPS 25     // scene frames per second
#define DZN_TEMPO_DECIMALS 6 // decimals a bpm or a beat may have
#define DZN_TEMPO_MAX_BPM 10000
#define DZN_TEMPO_MAX_BEATS 64   // beats to the bar
#define DZN_TEMPO_MAX_BAR 100000 // the highest start bar

// A track's tempo: bpm as an exact decimal (bpmUnits / 10^bpmDecimals), beats to the bar, and the
// bar at whose start frame 0 lies.
struct dzn_tempo {
    int64_t bpmUnits = 120;
    int bpmDecimals = 0;
    int beatsPerBar = 4;
    int startBar = 1;
    double bpm() const;
    bool operator==(const dzn_tempo&) const = default;
};

// A tempo from bpm as decimal text ("112.5"); throws dzn_error saying which part is out of range.
dzn_tempo dzn_makeTempo(const std::string& bpm, int beatsPerBar, int startBar);
// "BPM[/BEATS[@BAR]]" (BEATS 4 and BAR 1 when left out); throws dzn_error.
dzn_tempo dzn_parseTempo(const std::string& text);
// The shortest decimal text with at most DZN_TEMPO_DECIMALS decimals that reads back as value (the
// text a JSON source gave for it, when it had no more decimals), else all its digits.
std::string dzn_decimalText(double value);
// True when text has the form BAR:BEAT ("6", ":", "2.5"), whatever the tempo.
bool dzn_isPosition(const std::string& text);
// The frame nearest to position "BAR:BEAT" (halves up), computed exactly from the text. Throws
// dzn_error when the text is malformed, the beat lies outside 1 … beatsPerBar + 1, or the position
// lies before frame 0 or beyond INT32_MAX.
long long dzn_positionFrame(const dzn_tempo& tempo, const std::string& position);
// "BAR:BEAT" of a frame (fractional frames allowed, negative ones read as 0), the beat with the
// given decimals, trailing zeros dropped when trim is set.
std::string dzn_framePosition(const dzn_tempo& tempo, double frame, int decimals, bool trim);

// ---- The design, as written ----

struct dzn_matrix {
    float m[6] = {1, 0, 0, 1, 0, 0}; // (x, y) → (m0·x + m1·y + m4, m2·x + m3·y + m5)
};

struct dzn_color {
    float mul[4] = {1, 1, 1, 1}; // red, green, blue, alpha multipliers
    int add[4] = {0, 0, 0, 0};   // addends in 1/255 units
};

struct dzn_bitmap {
    int id = 0;
    int format = 0; // 2 JPEG, 3 JPEG + alpha plane, 4 lossless, 5 lossless with alpha
    std::vector<uint8_t> payload;
};

struct dzn_shape {
    int id = 0;
    int bitmap = 0;                              // id of the filling bitmap, 0 = none
    std::vector<std::pair<float, float>> points; // closed outline; 5 points (a quadrilateral) are drawn
    dzn_matrix fill;                             // bitmap space → shape space, as stored
};

#define DZN_CMD_REMOVE 0
#define DZN_CMD_SHAPE 1
#define DZN_CMD_SPRITE 2

struct dzn_command {
    int kind = DZN_CMD_SHAPE;
    int depth = 0;
    int id = 0;                      // shape or sprite id; -1 for a sprite: move the one at this depth
    bool linkShape = true;           // shape placements: store the shape's pointer, else null (found by id)
    std::optional<std::string> name; // sprite instance name
    std::optional<dzn_matrix> matrix;
    std::optional<dzn_color> color;
};

struct dzn_movie {
    int id = 0;
    std::vector<std::vector<dzn_command>> frames; // commands per frame, in order; at least one frame
};

struct dzn_design {
    std::vector<dzn_bitmap> bitmaps;
    std::vector<dzn_shape> shapes;
    std::vector<dzn_movie> movies;   // movies[0] is the main timeline
    std::vector<std::string> inputs; // the files the source read (its pictures); not written
    std::optional<dzn_tempo> tempo;  // the source's "tempo"; not written
};

// Lays the design out as a DZN file: header, design record, arrays and records, then the
// relocation table listing every non-null pointer field.
std::vector<uint8_t> dzn_write(const dzn_design& design);

// ---- Pictures and payloads ----

// 32-bit pixels R, G, B, A, rows top first.
struct dzn_picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Reads a PNG, JPEG or TGA file (told apart by their first bytes). The sides in the file's header
// are checked against 1 … maxSide before any pixel is decoded.
dzn_picture dzn_readPicture(const std::string& path, int maxSide = 1024);

enum class dzn_jpegLayout {
    plain,   // one ordinary JPEG stream
    tables,  // a tables-only block, then the image block without tables
    swapped, // the stream opens FF D9 FF D8 before an ordinary stream
};

enum class dzn_pixels { mapped, rgb16, argb32 };

struct dzn_encoding {
    int format = 2;
    int quality = 90; // JPEG formats
    dzn_jpegLayout layout = dzn_jpegLayout::plain;
    dzn_pixels pixels = dzn_pixels::argb32; // lossless formats
};

// Encodes a picture as the payload of the given format; throws when it cannot be stored
// (sides outside 1 … 1024, exactly 640 × 480, too many colours for a colour map).
std::vector<uint8_t> dzn_encodeBitmap(const dzn_picture& picture, const dzn_encoding& encoding);

// ---- Source ----

// Limits of what the player can load: a DZN file is unpacked into the engine's 4 MiB temporary
// area, and every frame takes an 8-byte record, so a timeline has at most this many frames.
#define DZN_PLAYER_MAX_FILE 4194304
#define DZN_MAX_FRAMES (DZN_PLAYER_MAX_FILE / 8)
#define DZN_MAX_NESTING 64          // sprites inside sprites, the main timeline counting as 1
#define DZN_MAX_SOURCE (64 << 20)   // largest source text read
#define DZN_MAX_PICTURE (256 << 20) // largest picture file read
#define DZN_MAX_FILE (1 << 28)      // largest file `info` reads

struct dzn_options {
    // Where a picture not found relative to the source is looked for: folder/<path as written>, then
    // folder/<file name>.
    std::vector<std::string> pictureFolders;
    // Called as the bitmaps are encoded (the slow part): done and total bitmaps.
    std::function<void(uint64_t done, uint64_t total)> progress;
};

// Compiles a JSON source text; paths of pictures are relative to baseDir. sourceName names the
// source in error messages, which also give the JSON path of the fault ("main.layers[3].keys[0]").
dzn_design dzn_compile(const std::string& json, const std::string& baseDir, const std::string& sourceName,
                       const dzn_options& options = {});
// Reads and compiles a source file.
dzn_design dzn_compileFile(const std::string& path, const dzn_options& options = {});

// Throws dzn_error unless the player can load this written file: its own reader accepts it and it
// fits the temporary area. name is used in the message.
void dzn_checkWritten(const std::string& name, const std::vector<uint8_t>& file);

// ---- Inspection ----

// Validates a DZN file image with the player's own reader and prints its structure to out (every
// frame's commands too when frames is set, each frame with its "BAR:BEAT" when a tempo is given).
// Returns 0, or 1 after printing the fault to err. Starts the memory pool if nobody has.
int dzn_info(const std::string& name, const std::vector<uint8_t>& file, bool frames, FILE* out, FILE* err,
             const dzn_tempo* tempo = nullptr);
