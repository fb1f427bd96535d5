// brisk render SOURCE SCENE --time T -o OUT.png [--size WxH] [--renderer gl|d3d]
//
// Renders what a viewer sees at scene time T when SCENE plays at a steady 25 frames per second
// from 0, through the engine's own player and the chosen backend (OpenGL by default). A SCENE
// ending in .z3d is a 3D scene drawn alone over the whole screen through "Camera01", its clock at T.
// SOURCE is a packed executable or a directory of data files (packed into an archive in memory,
// exactly as `brisk pack` would).
// Needs a display. Exit status 3 when the scene has ended by T.
#include "core/file.h"
#include "core/interfaces.h"
#include "platform/window.h"
#include "renderer/renderer.h"
#include "scene3d/scene3d.h"
#include "tools/brisk/command.h"
#include "tools/brisk/renderer_choice.h"
#include "tools/rarwrite/input.h"
#include "tools/rarwrite/rarwrite.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#define RENDER_FPS 25

namespace {

// The archive for SOURCE, handed to the file module; false with a message on failure.
bool useSource(const std::string& source) {
    std::vector<uint8_t> archive;
    std::string error, kind;
    if (std::filesystem::is_directory(source)) {
        rarwrite_optionst options;
        options.store = true; // the engine reads stored members fastest; size does not matter here
        if (!rarwrite_directoryArchive("brisk render", source, options, archive)) return false;
    } else if (!rarwrite_loadImage(source, archive, kind, error)) {
        std::fprintf(stderr, "brisk render: %s\n", error.c_str());
        return false;
    }
    auto* image = static_cast<unsigned char*>(std::malloc(archive.size()));
    if (!image) return false;
    std::memcpy(image, archive.data(), archive.size());
    file_useArchive(image, archive.size());
    return true;
}

bool parseSize(const std::string& text, int& width, int& height) {
    return std::sscanf(text.c_str(), "%dx%d", &width, &height) == 2 && width >= 64 && height >= 48 &&
           width <= 4096 && height <= 4096;
}

// Reads the frame back, shuts the system down and writes the PNG; the exit status.
int writeFrame(const std::string& out) {
    int clientWidth, clientHeight;
    window_getClientSize(interfaces.video->getHWND(), &clientWidth, &clientHeight);
    std::vector<uint8_t> pixels(size_t(clientWidth) * clientHeight * 4);
    interfaces.renderer->GetBuffer(0, 0, clientWidth, clientHeight, pixels.data());
    freeSystem();
    // GetBuffer gives B, G, R, A rows from the bottom up: a negative stride writes them top first.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(clientWidth);
    png.height = static_cast<png_uint_32>(clientHeight);
    png.format = PNG_FORMAT_BGR;
    std::vector<uint8_t> bgr(size_t(clientWidth) * clientHeight * 3);
    for (size_t i = 0, n = size_t(clientWidth) * clientHeight; i < n; ++i)
        std::memcpy(&bgr[i * 3], &pixels[i * 4], 3);
    if (!png_image_write_to_file(&png, out.c_str(), 0, bgr.data(), -clientWidth * 3, nullptr)) {
        std::fprintf(stderr, "brisk render: %s: %s\n", out.c_str(), png.message);
        return 1;
    }
    return 0;
}

bool isScene3d(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".z3d") == 0;
}

// One frame of a 3D scene at T: its animation depends on the clock alone, so no frames before.
void drawScene3d(const std::string& name, double time) {
    scenet* scene = z3d_loadZ3d(name.c_str());
    z3d_initScene(scene);
    interfaces.time = static_cast<float>(time);
    // The backend scales viewports by the client size it was last told; at some window sizes no
    // size message arrives before the first frame, so tell it here.
    int clientWidth, clientHeight;
    window_getClientSize(interfaces.video->getHWND(), &clientWidth, &clientHeight);
    interfaces.renderer->Resize(clientWidth, clientHeight);
    interfaces.renderer->ClearBuffer();
    interfaces.renderer->setViewport(0, 0, 640, 480);
    z3d_showScene(scene, "Camera01");
    interfaces.renderer->resetViewport();
}

int render(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    std::string timeText = brisk_takeOption(args, "--time");
    std::string sizeText = brisk_takeOption(args, "--size", "640x480");
    int renderer = brisk_takeRenderer(args);
    if (args.size() != 2 || out.empty() || timeText.empty())
        throw brisk_usage_error{"needs SOURCE, SCENE, --time and -o"};
    char* end = nullptr;
    double time = std::strtod(timeText.c_str(), &end);
    if (*end || !(time >= 0) || time > 3600) throw brisk_usage_error{"--time is seconds from 0 to 3600"};
    int width, height;
    if (!parseSize(sizeText, width, height))
        throw brisk_usage_error{"--size is WxH, from 64x48 to 4096x4096"};

    static int fileSystemWord;
    settingst settings{60000000, &fileSystemWord, renderer, width, height, 0};
    initSystem(&settings);
    if (!useSource(args[0])) {
        freeSystem();
        return 1;
    }
    interfaces.video->setMode(width, height, 32, 0, renderer);
    if (isScene3d(args[1])) {
        drawScene3d(args[1], time);
        return writeFrame(out);
    }
    designt* design = interfaces.zplash->loadDZN(args[1].c_str());
    interfaces.zplash->prepareDZN(design);

    // The player's state depends on the calls before: play every frame up to T, then T itself.
    int ended = 0;
    long last = static_cast<long>(std::floor(time * RENDER_FPS));
    for (long k = 0; k <= last && !ended; ++k) {
        float frame = k == last ? static_cast<float>(time * RENDER_FPS) : static_cast<float>(k);
        interfaces.time = frame / RENDER_FPS;
        interfaces.renderer->ClearBuffer();
        ended = interfaces.zplash->showDZN(design, frame);
    }
    if (ended) {
        std::fprintf(stderr, "brisk render: %s has ended by %.2f s\n", args[1].c_str(), time);
        freeSystem();
        return 3;
    }
    return writeFrame(out);
}

} // namespace

BRISK_COMMAND(
    "render", "SOURCE SCENE --time T -o OUT.png [--size WxH] [--renderer gl|d3d]",
    "render a scene (.dzn, or a .z3d alone) at time T through the engine (SOURCE: packed executable or "
    "data folder)",
    render);
