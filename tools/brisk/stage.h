// The engine on stage for the tools that draw scenes (render, capture, bench-show, preview): the
// data source as the engine's archive, the renderer choice, a drawing surface on a display or off
// screen, frame read-back, and the show played on a steady frame clock.
#pragma once

#include "tools/brisk/command.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct designt;
struct main_showt;
struct renderert;

// "gl" or "d3d" → the renderer id; any other name is a usage error. Returns 0 after a message when
// that backend is not built into this program.
int stage_rendererId(const char* tool, const std::string& name);

// The largest side of a drawing surface: the frame comes out of the engine's pool beside the
// scene's own data.
constexpr int STAGE_MAX_SIDE = 2048;

// "WxH" within 64x48 … STAGE_MAX_SIDE x STAGE_MAX_SIDE, else a usage error naming the option.
void stage_parseSize(const std::string& text, int& width, int& height);

// Makes SOURCE (a packed executable, a .rar file or a directory of data files, packed in memory as
// `brisk pack` would) the file module's archive and reads its show (stage_show). False after a
// message. Every name in members must be in it ("NAME: no such member in SOURCE" otherwise), and
// a show list it holds must be sound ("show.json: <fault>" otherwise). Needs the engine started.
bool stage_useSource(const char* tool, const std::string& source,
                     const std::vector<std::string>& members = {});

// Starts the engine (pool of poolBytes), reads SOURCE and opens a width × height drawing surface
// with the renderer: a window on the display, or off screen (EGL) when there is none and
// `offscreenWhenNoDisplay` is set; with `fullScreen`, the display mode the player would take for
// that size, as the player shows it. False after a clear message (no display, no usable OpenGL, a
// bad source, a member of members missing from it); the engine is then shut down again.
bool stage_open(const char* tool, const std::string& source, int width, int height, int rendererId,
                int poolBytes, bool offscreenWhenNoDisplay, const std::vector<std::string>& members = {},
                bool fullScreen = false);
// Shuts the engine down.
void stage_close();

// The frame drawn so far, as rows of R, G, B bytes, top row first; width and height are the client
// size.
void stage_readFrame(std::vector<uint8_t>& rgb, int& width, int& height);

// A picture file or video of another shape than the show's 4:3: the show keeps its shape at the
// largest size that fits, centred, with black bars beside it or above and below it (or, with
// `stretch`, fills the frame). The drawing surface is the picture's size.
struct stage_framet {
    int width, height;                     // the frame written
    int x, y, pictureWidth, pictureHeight; // where the show's picture lies in it
};
stage_framet stage_frame(int width, int height, bool stretch);
// The frame drawn so far inside its bars (stage_readFrame's rows, frame.width × frame.height).
void stage_readFramed(const stage_framet& frame, std::vector<uint8_t>& rgb);
// Writes rgb as a PNG file, atomically; fast trades a larger file for quicker compression.
bool stage_writePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                    std::string& error, bool fast = false);

// The chosen renderer with every drawing operation turned into nothing (textures still come and
// go): frames played only for the state they leave behind cost no drawing.
const renderert* stage_quietRenderer();

// Plays the design from frame 0 as the player does when it draws 25 frames a second: calls at
// every whole frame below `frame`, drawing nothing, then the call at `frame` itself, drawn.
// Returns showDZN's result for that last call (1: the animation is over).
int stage_playTo(designt* design, float frame);

// The show of the source: its show.json, or the presentation's fourteen scenes and "1.ogg".
const main_showt& stage_show();

// The show: the designs of the scene list, loaded and prepared in order, with their times.
struct stage_scenet {
    std::string file;
    designt* design;
    double loadSeconds, prepareSeconds;
};
std::vector<stage_scenet> stage_loadShow();

// Plays the scenes in order as the player's frame loop does, the music clock replaced by the frame
// counter: frame n of the show is drawn at clock n / fps, each scene from its own start. Before a
// frame is drawn, `before(n)` may choose quiet drawing (returns false) for frames nobody looks at;
// after a frame has been drawn, `presented(n, scene)` sees it (the frame is not yet shown) and
// returns false to stop. Returns the frames played.
long stage_playShow(const std::vector<stage_scenet>& show, double fps,
                    const std::function<bool(long)>& before, const std::function<bool(long, int)>& presented);

// The show's music decoded whole, exactly as the sound output hands it to the
// device: 16-bit stereo at 44,100 Hz, left and right interleaved.
std::vector<int16_t> stage_decodeMusic();

// When the process started (the first static initialisation).
std::chrono::steady_clock::time_point stage_processStart();
