// brisk render SOURCE SCENE --time T -o OUT.png [--size WxH] [--stretch] [--renderer gl|d3d]
//                                                [--background RRGGBB]
//
// Renders what a viewer sees at scene time T when SCENE plays at a steady 25 frames per second
// from 0, through the engine's own player and renderer: the picture of the call at T after calls at
// every 1/25 s below T. A SCENE ending in .z3d is a 3D scene drawn alone over the whole screen
// through "Camera01", its clock at T, on a plain backdrop (mid grey unless --background). SOURCE is
// a packed executable or a directory of data files. Without a display the OpenGL renderer draws off
// screen, with the same pixels. A size of another shape than 4:3 gets the picture between black
// bars, as a wide screen shows it; --stretch fills it instead. Exit status 3 when the scene has
// ended by T.
#include "core/interfaces.h"
#include "core/memsys.h"
#include "image/image.h"
#include "main/scenes.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "scene3d/scene3d.h"
#include "tools/brisk/command.h"
#include "tools/brisk/stage.h"
#include "zplash/zplash.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool isScene3d(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".z3d") == 0;
}

// A plain backdrop (0xRRGGBB) under a scene drawn alone: the engine clears to red, which would hide
// red models. A 2 × 2 texture stretched over the screen.
void drawBackdrop(uint32_t rgb) {
    auto* image = static_cast<imaget*>(interfaces.mem->malloc(sizeof(imaget)));
    image->width = image->height = 2;
    image->raw = static_cast<unsigned char*>(interfaces.mem->malloc(16));
    for (int i = 0; i < 4; ++i) {
        image->raw[4 * i] = uint8_t(rgb >> 16), image->raw[4 * i + 1] = uint8_t(rgb >> 8);
        image->raw[4 * i + 2] = uint8_t(rgb), image->raw[4 * i + 3] = 255;
    }
    interfaces.renderer->AddTexture(image, 0);
    quadt quad = {{{0, 0, 0}, {640, 0, 0}, {640, 480, 0}, {0, 480, 0}},
                  {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                  image->texture,
                  {1, 1, 1, QUAD_OPAQUE}};
    interfaces.renderer->renderQuad(&quad);
}

// One frame of a 3D scene at T: its animation depends on the clock alone, so no frames before.
void drawScene3d(const std::string& name, double time, uint32_t background) {
    scenet* scene = z3d_loadZ3d(name.c_str());
    z3d_initScene(scene);
    interfaces.time = static_cast<float>(time);
    interfaces.renderer->ClearBuffer();
    drawBackdrop(background);
    interfaces.renderer->setViewport(0, 0, 640, 480);
    z3d_showScene(scene, "Camera01");
    interfaces.renderer->resetViewport();
}

int render(const brisk_args& arguments) {
    brisk_args args = arguments;
    std::string out = brisk_takeOption(args, "-o");
    std::string timeText = brisk_takeOption(args, "--time");
    std::string sizeText = brisk_takeOption(args, "--size", "640x480");
    std::string rendererName = brisk_takeOption(args, "--renderer", "gl");
    bool stretch = brisk_takeFlag(args, "--stretch");
    std::string backgroundText = brisk_takeOption(args, "--background");
    brisk_rejectUnknownOptions(args);
    if (!backgroundText.empty() &&
        (backgroundText.size() != 6 ||
         backgroundText.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos))
        throw brisk_usage_error{"--background is a colour RRGGBB in hexadecimal, such as 808080"};
    uint32_t background =
        backgroundText.empty() ? 0x808080 : uint32_t(std::stoul(backgroundText, nullptr, 16));
    if (args.size() != 2 || out.empty() || timeText.empty())
        throw brisk_usage_error{"needs SOURCE, SCENE, --time and -o"};
    if (!backgroundText.empty() && !isScene3d(args[1]))
        throw brisk_usage_error{"--background is for a .z3d scene drawn alone"};
    char* end = nullptr;
    double time = std::strtod(timeText.c_str(), &end);
    if (*end || !(time >= 0) || time > 3600) throw brisk_usage_error{"--time is seconds from 0 to 3600"};
    int width, height;
    stage_parseSize(sizeText, width, height);
    int rendererId = stage_rendererId("brisk render", rendererName);
    if (!rendererId) return 1;

    stage_framet frame = stage_frame(width, height, stretch);
    if (!stage_open("brisk render", args[0], frame.pictureWidth, frame.pictureHeight, rendererId, 60000000,
                    true, {args[1]}))
        return 1;
    if (isScene3d(args[1])) {
        drawScene3d(args[1], time, background);
    } else {
        designt* design = interfaces.zplash->loadDZN(args[1].c_str());
        interfaces.zplash->prepareDZN(design);
        if (stage_playTo(design, static_cast<float>(time * DZN_FPS))) {
            std::fprintf(stderr, "brisk render: %s has ended by %.2f s\n", args[1].c_str(), time);
            stage_close();
            return 3;
        }
    }
    std::vector<uint8_t> rgb;
    stage_readFramed(frame, rgb);
    stage_close();
    std::string error;
    if (!stage_writePng(out, rgb, frame.width, frame.height, error)) {
        std::fprintf(stderr, "brisk render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

BRISK_COMMAND(
    "render",
    "SOURCE SCENE --time T -o OUT.png [--size WxH] [--stretch] [--renderer gl|d3d] [--background RRGGBB]",
    "render a scene (.dzn, or a .z3d alone) at time T through the engine (SOURCE: packed executable or "
    "data folder)",
    render);
