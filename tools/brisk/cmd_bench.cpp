// brisk bench SOURCE SCENE [--renderer gl|d3d] [--size WxH] [--frames N]
//
// Frames per second of a scene played through the engine's player and the chosen backend in a
// window of the given client size: frames 0, 1, 2 … of the scene (25 per second of scene time)
// are cleared, drawn and presented as fast as they can be, until the scene ends or N frames
// have been drawn. Prints frames per second and the processor time per frame of all threads.
// Needs a display.
#include "core/interfaces.h"
#include "platform/window/window.h"
#include "renderer/renderer.h"
#include "tools/brisk/command.h"
#include "tools/brisk/stage.h"
#include "video/video.h"
#include "zplash/zplash.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#define BENCH_FPS 25

namespace {

int bench(const brisk_args& arguments) {
    brisk_args args = arguments;
    int renderer = stage_rendererId("brisk bench", brisk_takeOption(args, "--renderer", "gl"));
    if (!renderer) return 1;
    std::string sizeText = brisk_takeOption(args, "--size", "640x480");
    std::string framesText = brisk_takeOption(args, "--frames", "100000");
    brisk_rejectUnknownOptions(args);
    if (args.size() != 2) throw brisk_usage_error{"needs SOURCE and SCENE"};
    int width, height, frames;
    stage_parseSize(sizeText, width, height);
    frames = int(brisk_parseInteger(framesText, "--frames", 1, 1000000));

    window_setSwapInterval(0); // as fast as they can be drawn, not paced by the display
    static int fileSystemWord;
    settingst settings{60000000, &fileSystemWord, renderer, width, height, 0};
    initSystem(&settings);
    if (!stage_useSource("brisk bench", args[0], {args[1]})) {
        freeSystem();
        return 1;
    }
    // A window of this outer size; the client area is what the backend draws.
    interfaces.video->setMode(width, height, 32, 0, renderer);
    designt* design = interfaces.zplash->loadDZN(args[1].c_str());
    interfaces.zplash->prepareDZN(design);
    int clientWidth, clientHeight;
    window_getClientSize(interfaces.video->getHWND(), &clientWidth, &clientHeight);

    auto start = std::chrono::steady_clock::now();
    std::clock_t processorStart = std::clock();
    int drawn = 0;
    for (int ended = 0; drawn < frames && !ended; drawn++) {
        interfaces.time = float(drawn) / BENCH_FPS;
        interfaces.renderer->ClearBuffer();
        ended = interfaces.zplash->showDZN(design, float(drawn));
        interfaces.video->showFrame();
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    double processor = double(std::clock() - processorStart) / CLOCKS_PER_SEC;
    freeSystem();
    // Processor time counts every thread of the process (the backend's own and the driver's): on a
    // busy machine it measures the work better than the wall clock does.
    double fps = drawn / seconds.count();
    std::printf(
        "%s: %d frames at %dx%d through %s: %.1f fps (%.2f ms per frame, %.2f ms of processor time)\n",
        args[1].c_str(), drawn, clientWidth, clientHeight, renderer == RENDERER_DIRECT3D ? "d3d" : "gl", fps,
        1000.0 / fps, 1000.0 * processor / drawn);
    return 0;
}

} // namespace

BRISK_COMMAND("bench", "SOURCE SCENE [--renderer gl|d3d] [--size WxH] [--frames N]",
              "frames per second of a scene drawn and presented through a backend (needs a display)", bench);
