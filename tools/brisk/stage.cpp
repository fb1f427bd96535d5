/*
 * Sets up the engine for command-line tools and plays scenes in it frame by frame. stage_open
 * starts the window system and the engine, loads the source through stage_useSource and sets the
 * video mode; stage_close shuts the engine down. In between, the play functions set
 * interfaces.time themselves and swap interfaces.renderer for a table that draws nothing when a
 * frame need not be seen. The show read from the source sits in sourceShow, which the loading and
 * music functions rely on.
 */
#include "tools/brisk/stage.h"

#include "core/file.h"
#include "core/interfaces.h"
#include "main/scenes.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "sound/daze.h"
#include "sound/vorbis.h"
#include "tools/files/files.h"
#include "tools/rarwrite/input.h"
#include "tools/rarwrite/rarwrite.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using steady = std::chrono::steady_clock;

// Initialised with the file's other statics, normally before main runs, so it also covers the time
// spent on arguments and setup.
static const steady::time_point processStart = steady::now();
// Filled by main_readShow in stage_useSource; stage_loadShow and stage_decodeMusic read it, so
// they must come later.
static main_showt sourceShow;

const main_showt& stage_show() {
    return sourceShow;
}

steady::time_point stage_processStart() {
    return processStart;
}

int stage_rendererId(const char* tool, const std::string& name) {
    int id;
    if (name == "gl")
        id = RENDERER_OPENGL;
    else if (name == "d3d")
        id = RENDERER_DIRECT3D;
    else
        throw brisk_usage_error{"--renderer is gl or d3d"};
    // Stays null when the renderer cannot be loaded; the function then prints a message and
    // returns 0 instead of an id. An unknown name throws.
    const renderert* table = nullptr;
    z3d_loadRenderer(id, &table);
    if (!table) {
        std::fprintf(stderr, "%s: the %s renderer is not available in this build yet; use --renderer gl\n",
                     tool, name == "d3d" ? "Direct3D" : "OpenGL");
        return 0;
    }
    return id;
}

void stage_parseSize(const std::string& text, int& width, int& height) {
    // Catches anything after the height: 640x480 converts two items and passes, 640x480p converts
    // three and is refused.
    char rest;
    // The frame comes out of the engine's 60,000,000-byte pool beside the scene's own data.
    if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width < 64 || height < 48 ||
        width > 2048 || height > 2048)
        throw brisk_usage_error{"--size is WxH, from 64x48 to 2048x2048, not '" + text + "'"};
}

// Checks run from the source inwards: the archive must load, hold the required members, and only
// then is it handed to the file module, through which the show list is read.
bool stage_useSource(const char* tool, const std::string& source, const std::vector<std::string>& members) {
    std::vector<uint8_t> archive;
    std::string error, kind;
    if (std::filesystem::is_directory(source)) {
        std::vector<rarwrite_filet> files;
        if (!rarwrite_collect(source, "data\\", files, error)) {
            std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
            return false;
        }
        rarwrite_optionst options;
        options.store = true; // the engine reads stored members fastest; size does not matter here
        archive = rarwrite_archive(files, options);
    } else if (!rarwrite_loadImage(source, archive, kind, error)) {
        std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
        return false;
    }
    try {
        brisk_requireMembers(archive, source, members);
    } catch (const brisk_error& missing) {
        std::fprintf(stderr, "%s: %s\n", tool, missing.what());
        return false;
    }
    // malloc(0) may return null, which the next line would take for a lack of memory, so at least
    // one byte is requested.
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size() ? archive.size() : 1));
    if (!image) return false;
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    // The player would refuse a broken show list before its launcher; so does every tool.
    char fault[MAIN_ERROR_SIZE];
    if (!main_readShow(&sourceShow, fault)) {
        std::fprintf(stderr, "%s: %s\n", tool, fault);
        return false;
    }
    return true;
}

bool stage_open(const char* tool, const std::string& source, int width, int height, int rendererId,
                int poolBytes, bool offscreenWhenNoDisplay, const std::vector<std::string>& members,
                bool fullScreen) {
    // Has to precede window_initSystem, which is the call that would otherwise fail without a
    // display.
    if (offscreenWhenNoDisplay) window_allowOffscreen();
    if (!window_initSystem()) {
        std::fprintf(stderr, "%s: no display (set DISPLAY to a running X server): %s\n", tool,
                     window_error());
        return false;
    }
    // Both are static so that the addresses passed to initSystem stay valid after this function
    // returns.
    static int fileSystemWord;
    static settingst settings;
    settings = {poolBytes, &fileSystemWord, rendererId, width, height, 0};
    initSystem(&settings);
    // The engine is already running at this point, so each failure from here on calls freeSystem
    // before returning.
    if (!stage_useSource(tool, source, members)) {
        freeSystem();
        return false;
    }
    if (rendererId == RENDERER_OPENGL) {
        // A trial context, deleted straight away: it finds out whether OpenGL works while a clear
        // message can still be given, before setMode needs it.
        void* context = window_createGLContext(interfaces.video->getHWND());
        if (!context) {
            std::fprintf(stderr, "%s: no usable OpenGL %s: %s\n", tool,
                         window_isOffscreen() ? "off screen" : "on this display", window_glError());
            freeSystem();
            return false;
        }
        window_deleteGLContext(context);
    }
    interfaces.video->setMode(width, height, 32, fullScreen && !window_isOffscreen(), rendererId);
    if (fullScreen) return true;
    // A window manager's frame takes its share of the outer size: grow the window until the picture
    // itself has the asked size.
    windowt* window = interfaces.video->getHWND();
    int clientWidth, clientHeight;
    window_getClientSize(window, &clientWidth, &clientHeight);
    // Adds the missing part to the outer size: for a wanted width of 640 and a client width of
    // 632, the window is set to 2 × 640 - 632 = 648.
    if (clientWidth != width || clientHeight != height)
        window_setPlacement(window, 0, 0, 2 * width - clientWidth, 2 * height - clientHeight);
    return true;
}

void stage_close() {
    freeSystem();
}

void stage_readFrame(std::vector<uint8_t>& rgb, int& width, int& height) {
    window_getClientSize(interfaces.video->getHWND(), &width, &height);
    std::vector<uint8_t> bgra(size_t(width) * height * 4);
    interfaces.renderer->GetBuffer(0, 0, width, height, bgra.data());
    // B, G, R, A rows from the bottom up → R, G, B rows from the top down.
    rgb.resize(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        // Row 0 of the result comes from the last row read: with a height of 480, y = 0 takes row
        // 479.
        const uint8_t* in = &bgra[size_t(height - 1 - y) * width * 4];
        uint8_t* out = &rgb[size_t(y) * width * 3];
        for (int x = 0; x < width; ++x, in += 4, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
}

stage_framet stage_frame(int width, int height, bool stretch) {
    // Starts with the picture filling the whole frame, which is the answer for stretch; otherwise
    // window_fitPicture replaces the rectangle with a 4:3 one.
    stage_framet frame{width, height, 0, 0, width, height};
    if (!stretch)
        window_fitPicture(width, height, 4, 3, &frame.x, &frame.y, &frame.pictureWidth, &frame.pictureHeight);
    return frame;
}

void stage_readFramed(const stage_framet& frame, std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> picture;
    int width, height;
    stage_readFrame(picture, width, height);
    // When the picture read already has the frame's size there is nothing to place, and swapping
    // saves a copy.
    if (width == frame.width && height == frame.height) {
        rgb.swap(picture);
        return;
    }
    // Zero is black, so whatever the picture does not cover becomes the border.
    rgb.assign(size_t(frame.width) * frame.height * 3, 0);
    // Cut to the room right of x and below y, so a client area larger than expected cannot write
    // past the frame.
    int rows = std::min(height, frame.height - frame.y), bytes = std::min(width, frame.width - frame.x) * 3;
    for (int y = 0; y < rows; ++y)
        std::memcpy(&rgb[(size_t(frame.y + y) * frame.width + frame.x) * 3], &picture[size_t(y) * width * 3],
                    size_t(bytes));
}

bool stage_writePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height,
                    std::string& error, bool fast) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.flags = fast ? PNG_IMAGE_FLAG_FAST : 0;
    png.width = static_cast<png_uint_32>(width);
    png.height = static_cast<png_uint_32>(height);
    png.format = PNG_FORMAT_RGB;
    files_output output(path);
    // Written under a temporary name first; a failure returns before commit. Rows are packed,
    // width * 3 bytes each.
    if (!png_image_write_to_file(&png, output.temporary().c_str(), 0, rgb.data(), width * 3, nullptr)) {
        error = path + ": " + png.message;
        return false;
    }
    return output.commit(error);
}

namespace {
void nothing() {}
void noQuad(const quadt*) {}
void noObject(const nodet*, scenet*) {}
void noCamera(const camerat*) {}
void noLight(const lightt*, int) {}
void noImage(float, float, float, float, float, const imaget*) {}
void noViewport(float, float, float, float) {}
} // namespace

// Copies the current table and empties just its drawing and view calls. The other entries, such as
// AddTexture, stay real, so a scene played this way still works with the actual renderer's
// textures. The copy is rebuilt when interfaces.renderer has changed, so call this while the real
// table is installed, as both callers do.
const renderert* stage_quietRenderer() {
    static renderert quiet;
    static const renderert* of = nullptr;
    if (of != interfaces.renderer) {
        of = interfaces.renderer;
        quiet = *of;
        quiet.ClearBuffer = nothing;
        quiet.ShowBuffer = nothing;
        quiet.renderQuad = noQuad;
        quiet.RenderObject = noObject;
        quiet.RenderImage = noImage;
        quiet.SetCamera = noCamera;
        quiet.SetLight = noLight;
        quiet.setViewport = noViewport;
        quiet.resetViewport = nothing;
    }
    return &quiet;
}

// Runs the scene through all earlier whole frames without drawing, so that state built up from
// frame to frame is there when the wanted one is drawn. For frame 2.5 it plays 0, 1 and 2 quietly,
// then shows 2.5. The result is showDZN's own, nonzero when the scene is over.
int stage_playTo(designt* design, float frame) {
    const renderert* real = interfaces.renderer;
    interfaces.renderer = stage_quietRenderer();
    for (long k = 0; float(k) < frame; ++k) {
        interfaces.time = float(k) / DZN_FPS;
        interfaces.zplash->showDZN(design, float(k));
    }
    // The real renderer has to be back before the clear and the final showDZN, or nothing would
    // appear.
    interfaces.renderer = real;
    interfaces.time = frame / DZN_FPS;
    real->ClearBuffer();
    return interfaces.zplash->showDZN(design, frame);
}

std::vector<stage_scenet> stage_loadShow() {
    std::vector<stage_scenet> show;
    for (int k = 0; k < sourceShow.count; ++k) {
        const char* file = sourceShow.scenes[k];
        auto t0 = steady::now();
        designt* design = interfaces.zplash->loadDZN(file);
        auto t1 = steady::now();
        // Timed apart from loading, so each scene carries both durations in seconds.
        interfaces.zplash->prepareDZN(design);
        auto t2 = steady::now();
        show.push_back({file, design, std::chrono::duration<double>(t1 - t0).count(),
                        std::chrono::duration<double>(t2 - t1).count()});
    }
    return show;
}

// Plays the scenes in order on a clock of n / fps. before decides whether frame n is really drawn;
// presented gets each shown frame with its scene index and ends the show by returning false. The
// result is the number of frames presented, including that last one.
long stage_playShow(const std::vector<stage_scenet>& show, double fps,
                    const std::function<bool(long)>& before,
                    const std::function<bool(long, int)>& presented) {
    const renderert* real = interfaces.renderer;
    long n = 0;
    for (int k = 0; k < int(show.size()); ++k) {
        // The player's loop with clock = n / fps: start and time are 32-bit floats as there.
        float start = static_cast<float>(double(n) / fps);
        interfaces.time = 0;
        for (;;) {
            interfaces.renderer = before(n) ? real : stage_quietRenderer();
            interfaces.renderer->ClearBuffer();
            int over = interfaces.zplash->showDZN(show[k].design, interfaces.time * DZN_FPS);
            interfaces.renderer = real;
            // The call that reports the end of a scene is not counted or presented. The next scene
            // starts with the same n, so before is asked about that number again.
            if (over) break;
            bool more = presented(n, k);
            ++n;
            if (!more) return n;
            // Time restarts with each scene: at 60 fps, a scene that began at n = 120 has start 2,
            // and n = 150 gives 0.5 s.
            interfaces.time = static_cast<float>(double(n) / fps) - start;
        }
    }
    return n;
}

std::vector<int16_t> stage_decodeMusic() {
    vorbis_streamt* music = interfaces.vorbis->initStream(sourceShow.music);
    auto sound = std::make_unique<daze_streamt>();
    sound->vorbisStream = music;
    std::vector<int16_t> pcm;
    // Decodes one buffer per turn until daze_fill stops asking for more. The last buffer is kept
    // whole, so the length is a multiple of DAZE_FRAMES_PER_BUFFER frames.
    for (int result = paContinue; result == paContinue;) {
        // Kept as an index, because resize may move the samples; the pointer is formed only after
        // it. Two values per frame, for stereo.
        size_t at = pcm.size();
        pcm.resize(at + DAZE_FRAMES_PER_BUFFER * 2);
        result =
            daze_fill(sound.get(), reinterpret_cast<unsigned char*>(pcm.data() + at), DAZE_FRAMES_PER_BUFFER);
    }
    interfaces.vorbis->closeStream(music);
    return pcm;
}
