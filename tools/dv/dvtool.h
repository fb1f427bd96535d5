// The clip tools behind `brisk dv`: making DV files from video files with libavformat and
// libavcodec's MPEG-4 Part 2 encoder, writing them, and describing them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct dvtool_clip {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames; // compressed frames in order; frame 0 holds the stream header
    int turned = 0; // degrees clockwise the input's pictures were turned, as its display matrix says
    std::vector<std::string> notes = {}; // what the user should know about how the input was taken
};

// How a picture whose shape differs from the clip's is fitted: stretched to the clip's sides,
// shrunk whole into them with black bars, or cut to fill them.
enum class dvtool_fit { stretch, pad, crop };

struct dvtool_encodeOptions {
    int width = 0, height = 0; // powers of two up to 1024; 0: the input's side rounded to one
    int fps = 30;              // input time is sampled at this rate (the player shows 30 per second)
    int frames = 0;            // at most this many frames; 0: the whole input
    int quality = 80;          // 1 … 100 → a fixed quantiser from 31 (coarsest) to 1 (finest)
    bool copy = false;         // take the input's MPEG-4 Part 2 frames as they are (no re-encoding)
    dvtool_fit fit = dvtool_fit::stretch;
};

// Encodes (or copies) the input into I- and P-frames, turned upright as the input's display matrix
// says (a quarter turn at a time) and fitted to the clip's sides. progress, when set, is called after each
// frame with the number of frames done. False with a message naming the input on failure.
bool dvtool_encode(const std::string& input, const dvtool_encodeOptions& options, dvtool_clip& clip,
                   std::string& error, const std::function<void(int)>& progress = {});

// A turn in words: "90° clockwise", "180°", "90° anticlockwise".
std::string dvtool_turnText(int clockwiseDegrees);

// Encodes count pictures of width × height (powers of two up to 1024) at 30 frames per second;
// paint(i, rgba) fills picture i: R, G, B, A bytes, top row first. False with a message on failure.
bool dvtool_encodePictures(int width, int height, int count, const std::function<void(int, uint8_t*)>& paint,
                           int quality, dvtool_clip& clip, std::string& error);

// The power of two nearest to a side (1 … 1024).
int dvtool_roundSide(int side);

// The DV file's bytes: header, frame table, frames.
std::vector<uint8_t> dvtool_write(const dvtool_clip& clip);

// Writes to path through a temporary name beside it, renamed when complete: write gets the open
// stream and returns false to give up (the temporary file is then removed).
bool dvtool_writeStream(const std::string& path, const std::function<bool(std::ostream&)>& write,
                        std::string& error);
bool dvtool_writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// Prints a clip's sides, frames (size and picture types) and stream header fields; a file the clip
// module refuses gets its message on err. Returns 0, or 1 when refused. Needs the memory pool.
int dvtool_info(const std::string& name, const std::vector<uint8_t>& file, FILE* out, FILE* err);
