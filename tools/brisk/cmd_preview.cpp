// brisk preview DATA SCENE [--size WxH] [--renderer gl|d3d] [--mute]
//
// A window that plays one scene through the engine's player, with the music from the scene's place
// in the show. SCENE is a DZN file, a DZN member of DATA, or a scene source (.json) compiled on the
// fly. The source, the pictures it names and DATA are watched: on a change the scene is rebuilt and
// reloaded in place at the same time; a broken source prints the compiler's message and the last
// good scene stays on screen.
//
// Keys: space pause/resume, left/right ∓1 s, comma/period one frame back/forward while paused,
// Home restart, F full screen, Escape quit. At its end the scene starts again.
//
// A source with a "tempo" also shows its bar and beat in the title and a timeline strip along the
// bottom edge (drag on it to scrub); [ and ] set the loop range at the current bar, L loops it (the
// music follows), B toggles a beat flash. A reload that changes the tempo keeps the position in bars.
#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"
#include "main/scenes.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "tools/brisk/command.h"
#include "tools/brisk/preview_clock.h"
#include "tools/brisk/preview_strip.h"
#include "tools/brisk/stage.h"
#include "tools/dzn/dzn.h"
#include "tools/rarwrite/input.h"
#include "video/video.h"
#include "zplash/internal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using steady = std::chrono::steady_clock;

namespace {

#define PREVIEW_POOL (128 << 20)
#define PREVIEW_POLL std::chrono::milliseconds(250)

struct previewt {
    std::string data, scene, title;
    bool json = false;
    std::vector<uint8_t> bytes;      // the last good DZN file
    std::vector<std::string> inputs; // pictures the source read
    void* mark = nullptr;            // the pool position before the scene
    designt* design = nullptr;
    double lastCall = -1; // scene time of the last showDZN call
    int frameCount = 0;
    std::map<std::string, std::pair<fs::file_time_type, uintmax_t>> stamps;
    bool fullScreen = false;
    int width = 0, height = 0;
    std::optional<dzn_tempo> tempo; // the source's; none for a DZN file
    preview_loopt loop;
    bool flash = false, scrubbing = false;
    preview_overlayt overlay;
};

// The scene's DZN bytes: compiled from the source, read from disk, or from DATA. False with the
// reason in message.
bool readScene(previewt& p, std::string& message) {
    try {
        if (p.json) {
            dzn_design design = dzn_compileFile(p.scene);
            p.inputs = design.inputs;
            p.tempo = design.tempo;
            p.bytes = dzn_write(design);
            return true;
        }
    } catch (const dzn_error& error) {
        message = error.what();
        return false;
    }
    if (fs::exists(p.scene)) return rarwrite_readFile(p.scene, p.bytes, message);
    int size = interfaces.file->loadFileToTemp(p.scene.c_str());
    if (!size) {
        message = p.scene + ": neither a file nor a member of " + p.data;
        return false;
    }
    p.bytes.assign(interfaces.mem->temparea, interfaces.mem->temparea + size);
    return true;
}

// The design read from DZN bytes into the pool (not prepared); null with the reader's message.
designt* readDesign(const previewt& p, const std::vector<uint8_t>& bytes, std::string& message) {
    void* mark = interfaces.mem->malloc(0);
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(bytes.size())));
    std::memcpy(image, bytes.data(), bytes.size());
    char text[512] = "";
    designt* design = zplash_readDZN(p.title.c_str(), image, int(bytes.size()), text, sizeof text);
    if (!design) {
        message = text;
        mem_releaseTo(mark);
    }
    return design;
}

// Replaces the scene by a fresh copy of p.bytes, playing from position 0. The renderer starts
// afresh too, so every texture of the old scene goes with it.
void loadScene(previewt& p) {
    windowt* window = interfaces.video->getHWND();
    if (p.design) {
        zplash_endVideos(p.design); // the pool release below does not reach the clips' decoders
        interfaces.renderer->Close();
        mem_releaseTo(p.mark);
        interfaces.renderer->Init(window, 640, 480, 32, 0);
        int w, h;
        window_getClientSize(window, &w, &h);
        interfaces.renderer->Resize(w, h);
    }
    p.mark = interfaces.mem->malloc(0);
    std::string message;
    p.design = readDesign(p, p.bytes, message); // the bytes were read once already: they are sound
    interfaces.zplash->prepareDZN(p.design);
    p.frameCount = p.design->movies[0]->frameCount;
    p.lastCall = -1;
    preview_overlayTextures(p.overlay);
}

// Rebuilds the scene from its source; keeps the current one when the source is broken.
bool rebuild(previewt& p) {
    std::vector<uint8_t> good = p.bytes;
    std::optional<dzn_tempo> tempo = p.tempo;
    std::string message;
    if (readScene(p, message)) {
        void* mark = interfaces.mem->malloc(0);
        designt* trial = readDesign(p, p.bytes, message);
        mem_releaseTo(mark);
        if (trial) return true;
    }
    std::fprintf(stderr, "brisk preview: %s\nbrisk preview: the last good scene stays on screen\n",
                 message.c_str());
    p.bytes = good;
    p.tempo = tempo;
    return false;
}

// Files whose change rebuilds the scene: the source or DZN file, its pictures, and DATA.
std::vector<std::string> watchList(const previewt& p) {
    std::vector<std::string> paths = p.inputs;
    if (fs::exists(p.scene)) paths.push_back(p.scene);
    std::error_code code;
    if (fs::is_directory(p.data, code)) {
        for (auto it = fs::recursive_directory_iterator(p.data, code); !code && it != fs::end(it);
             it.increment(code))
            if (it->is_regular_file(code)) paths.push_back(it->path().string());
    } else {
        paths.push_back(p.data);
    }
    return paths;
}

// True when any watched file was added, removed or rewritten since the last call.
bool changed(previewt& p) {
    std::map<std::string, std::pair<fs::file_time_type, uintmax_t>> now;
    for (const std::string& path : watchList(p)) {
        std::error_code code;
        auto time = fs::last_write_time(path, code);
        auto size = fs::file_size(path, code);
        now[path] = {code ? fs::file_time_type{} : time, code ? 0 : size};
    }
    bool different = now != p.stamps;
    p.stamps = std::move(now);
    return different;
}

// Where the scene starts in the show's music: the lengths of the scenes before it (N frames last
// N / 25 s). 0 when the scene is not one of the show's.
double musicOffset(const previewt& p) {
    std::string name = fs::path(p.scene).stem().string() + ".dzn";
    double offset = 0;
    const main_showt& show = stage_show();
    for (int k = 0; k < show.count; ++k) {
        const char* file = show.scenes[k];
        if (stricomp(file, name.c_str()) == 0) return offset;
        int size = interfaces.file->loadFileToTemp(file);
        if (!size) break;
        void* mark = interfaces.mem->malloc(0);
        auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(size));
        interfaces.mem->copyFromTemp(image, size);
        char message[512];
        designt* design = zplash_readDZN(file, image, size, message, sizeof message);
        if (design) offset += design->movies[0]->frameCount / DZN_FPS;
        mem_releaseTo(mark);
        if (!design) break;
    }
    std::fprintf(stderr,
                 "brisk preview: %s is not one of the show's scenes: the music plays from its start\n",
                 name.c_str());
    return 0;
}

// Draws the scene at scene time t and presents it: the player's next call when t lies ahead of the
// last one, else (a step back, or the same time again) a fresh copy played up to t as at 25 frames
// per second. Returns 1 at the end.
int draw(previewt& p, double t) {
    int over;
    if (t <= p.lastCall) {
        loadScene(p);
        over = stage_playTo(p.design, float(t * DZN_FPS));
    } else {
        interfaces.time = float(t);
        interfaces.renderer->ClearBuffer();
        over = interfaces.zplash->showDZN(p.design, float(t * DZN_FPS));
    }
    p.lastCall = t;
    if (over) return over;
    if (p.tempo) {
        preview_drawStrip(p.overlay, *p.tempo, p.frameCount / double(DZN_FPS), t, p.loop);
        if (p.flash) preview_drawFlash(p.overlay, *p.tempo, t);
    }
    interfaces.renderer->ShowBuffer();
    return over;
}

// [ starts the loop at the current bar, ] ends it after the current bar; the other end moves when
// it would leave the range empty.
void setLoop(previewt& p, bool start, double t) {
    int bar = int(std::floor(preview_barAt(*p.tempo, t) + 1e-9));
    preview_loopt& loop = p.loop;
    if (!loop.set) loop.from = bar, loop.to = bar + 1, loop.set = true;
    if (start) {
        loop.from = bar;
        loop.to = std::max(loop.to, bar + 1);
    } else {
        loop.to = bar + 1;
        loop.from = std::min(loop.from, bar);
    }
}

// While looping, the clock goes back by the range's length when it passes the range's end (so the
// music stays on the beat), and into the range when it lies outside.
void keepInLoop(const previewt& p, preview_clockt& clock) {
    if (!p.tempo || !p.loop.on) return;
    double length = p.frameCount / double(DZN_FPS);
    double from = std::max(0.0, preview_timeOfBar(*p.tempo, p.loop.from));
    double to = std::min(length, preview_timeOfBar(*p.tempo, p.loop.to));
    if (to <= from) return;
    double t = clock.now();
    if (t >= to)
        clock.seek(from + std::fmod(t - to, to - from));
    else if (t < from)
        clock.seek(from);
}

// A mouse event on the strip: a press there starts scrubbing, moves with the button held follow it.
bool scrub(previewt& p, preview_clockt& clock, const window_eventt& event) {
    if (!p.tempo) return false;
    if (event.type == WINDOW_LBUTTONUP) {
        bool was = p.scrubbing;
        p.scrubbing = false;
        return was;
    }
    bool press = event.type == WINDOW_LBUTTONDOWN;
    bool drag = event.type == WINDOW_MOUSEMOVE && p.scrubbing && (event.buttons & WINDOW_MK_LBUTTON);
    if (!press && !drag) return false;
    int w, h;
    window_getClientSize(interfaces.video->getHWND(), &w, &h);
    double length = p.frameCount / double(DZN_FPS), t;
    if (!preview_stripTime(event.x, press ? event.y : h - 1, w, h, length, t)) return false;
    p.scrubbing = true;
    clock.seek(std::min(t, length - 1 / double(DZN_FPS)));
    return true;
}

void toggleFullScreen(previewt& p) {
    windowt* window = interfaces.video->getHWND();
    p.fullScreen = !p.fullScreen;
    if (p.fullScreen) {
        int w, h;
        window_getScreenSize(&w, &h);
        window_setStyle(window, WINDOW_STYLE_POPUP | WINDOW_STYLE_TOPMOST);
        window_setDisplayMode(window, w, h, 32); // the desktop's own mode: no switch
    } else {
        window_restoreDisplayMode();
        window_setStyle(window, WINDOW_STYLE_OVERLAPPED);
        window_setPlacement(window, 0, 0, p.width, p.height);
    }
}

int preview(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string sizeText = brisk_takeOption(args, "--size", "800x600");
    std::string rendererName = brisk_takeOption(args, "--renderer", "gl");
    bool mute = brisk_takeFlag(args, "--mute");
    if (args.size() != 2) throw brisk_usage_error{"needs DATA and SCENE"};
    previewt p;
    p.data = args[0];
    p.scene = args[1];
    p.title = fs::path(p.scene).filename().string();
    p.json = fs::path(p.scene).extension() == ".json";
    stage_parseSize(sizeText, p.width, p.height);
    int rendererId = stage_rendererId("brisk preview", rendererName);
    if (!rendererId) return 1;
    if (!stage_open("brisk preview", p.data, p.width, p.height, rendererId, PREVIEW_POOL, false)) return 1;

    std::string message;
    void* mark = interfaces.mem->malloc(0);
    bool sound = readScene(p, message) && readDesign(p, p.bytes, message);
    mem_releaseTo(mark);
    if (!sound) {
        std::fprintf(stderr, "brisk preview: %s\n", message.c_str());
        stage_close();
        return 1;
    }
    preview_clockt clock;
    std::vector<int16_t> music;
    double offset = 0;
    if (!mute) {
        offset = musicOffset(p);
        music = stage_decodeMusic();
    }
    loadScene(p);
    changed(p);
    if (!clock.start(std::move(music), offset))
        std::fprintf(stderr, "brisk preview: no audio output device: playing without music\n");

    auto lastPoll = steady::now(), lastTitle = steady::now(), second = steady::now();
    int framesThisSecond = 0;
    double fps = 0;
    bool quit = false, redraw = true;
    while (!quit) {
        window_eventt event;
        while (window_peekEvent(&event)) {
            if (event.type == WINDOW_QUIT) quit = true;
            if (scrub(p, clock, event)) {
                redraw = true;
                continue;
            }
            if (event.type != WINDOW_KEYDOWN) {
                window_dispatchEvent(&event);
                continue;
            }
            double t = clock.now(), frame = 1 / double(DZN_FPS);
            switch (event.key) {
            case WINDOW_KEY_ESCAPE:
                quit = true;
                break;
            case WINDOW_KEY_SPACE:
                clock.pause(!clock.paused());
                break;
            case WINDOW_KEY_LEFT:
                clock.seek(t - 1);
                break;
            case WINDOW_KEY_RIGHT:
                clock.seek(t + 1);
                break;
            case WINDOW_KEY_HOME:
                clock.seek(0);
                break;
            case ',':
            case '.':
                if (clock.paused()) clock.seek(t + (event.key == '.' ? frame : -frame));
                break;
            case 'f':
            case 'F':
                toggleFullScreen(p);
                break;
            case '[':
            case ']':
                if (p.tempo) setLoop(p, event.key == '[', t);
                break;
            case 'l':
            case 'L':
                if (p.tempo && !p.loop.set) setLoop(p, true, t);
                p.loop.on = p.tempo && !p.loop.on;
                break;
            case 'b':
            case 'B':
                p.flash = !p.flash;
                break;
            }
            redraw = true;
        }
        if (steady::now() - lastPoll > PREVIEW_POLL) {
            lastPoll = steady::now();
            if (changed(p)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let the writer finish
                changed(p);
                bool dataOk = fs::is_directory(p.data) ? stage_useSource("brisk preview", p.data) : true;
                std::optional<dzn_tempo> before = p.tempo;
                if (dataOk && rebuild(p)) {
                    loadScene(p);
                    if (before && p.tempo && *before != *p.tempo)
                        clock.seek(preview_timeOfBar(*p.tempo, preview_barAt(*before, clock.now())));
                    std::fprintf(stderr, "brisk preview: reloaded %s at %.2f s\n", p.title.c_str(),
                                 clock.now());
                    redraw = true;
                }
            }
        }
        if (clock.paused() && !redraw) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        redraw = false;
        keepInLoop(p, clock);
        if (draw(p, clock.now())) {
            clock.seek(0); // the scene is over: from the start again
            draw(p, 0);
        }
        ++framesThisSecond;
        if (steady::now() - second >= std::chrono::seconds(1)) {
            fps = framesThisSecond / std::chrono::duration<double>(steady::now() - second).count();
            framesThisSecond = 0;
            second = steady::now();
        }
        if (steady::now() - lastTitle > std::chrono::milliseconds(100) || clock.paused()) {
            lastTitle = steady::now();
            char title[256];
            double t = clock.now();
            std::string bars, loop;
            if (p.tempo) bars = "  " + dzn_framePosition(*p.tempo, t * DZN_FPS, 2, false);
            if (p.tempo && p.loop.on)
                loop = p.loop.to - p.loop.from == 1 ? "  loop bar " + std::to_string(p.loop.from)
                                                    : "  loop bars " + std::to_string(p.loop.from) + "-" +
                                                          std::to_string(p.loop.to - 1);
            std::snprintf(title, sizeof title, "%s  %.2f s%s  frame %ld/%d  %.0f fps%s%s", p.title.c_str(), t,
                          bars.c_str(), long(std::floor(t * DZN_FPS)), p.frameCount, fps, loop.c_str(),
                          clock.paused() ? "  paused" : "");
            interfaces.video->setCaption(title);
        }
    }
    clock.stop();
    stage_close();
    return 0;
}

} // namespace

BRISK_COMMAND("preview", "DATA SCENE [--size WxH] [--renderer gl|d3d] [--mute]",
              "play one scene (DZN or .json source) in a window with its music; rebuilds on every change",
              preview,
              "keys    space pause, left/right a second back/on, comma/period a frame (paused), Home the\n"
              "        start, F full screen, Escape quit\n"
              "A source with a \"tempo\" (docs/dzn-source.md) adds its bar:beat to the title and a timeline\n"
              "strip along the bottom edge: drag on it to scrub. [ and ] set the loop range at the current\n"
              "bar, L loops it with the music, B flashes a corner on every beat.");
