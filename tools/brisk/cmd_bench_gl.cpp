// brisk bench-gl: frames per second of the OpenGL backend drawing full-screen textured, blended quads
// through renderQuad, in an 800 × 600-style window of each size asked for. Needs a display.
#include "tools/brisk/command.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "image/image.h"
#include "renderer/renderer.h"
#include "video/video.h"

#include <chrono>
#include <cstdio>
#include <cstring>

// A 256 × 256 texture with a colour ramp and alpha falling from 255 to 0 across it.
static imaget* rampTexture() {
    imaget* image = static_cast<imaget*>(interfaces.mem->malloc(sizeof(imaget)));
    image->width = image->height = 256;
    image->raw = static_cast<unsigned char*>(interfaces.mem->malloc(256 * 257 * 4));
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            unsigned char* p = image->raw + (y * 256 + x) * 4;
            p[0] = (unsigned char)x, p[1] = (unsigned char)y, p[2] = 128, p[3] = (unsigned char)(255 - x);
        }
    interfaces.renderer->AddTexture(image, 0);
    return image;
}

// Frames per second over `frames` frames of ClearBuffer, `quads` quads and showFrame.
static double measure(int width, int height, int quads, int frames) {
    interfaces.video->setMode(width, height, 32, 0, RENDERER_OPENGL);
    imaget* image = rampTexture();
    auto frame = [&] {
        interfaces.renderer->ClearBuffer();
        for (int i = 0; i < quads; i++) {
            // Alternate the two blend modes: over (alpha 1) and additive (alpha 0.5).
            quadt quad{{{0, 0, 0}, {640, 0, 0}, {640, 480, 0}, {0, 480, 0}},
                       {{0, 0}, {1, 0}, {1, 1}, {0, 1}},
                       image->texture,
                       {1, 1, 1, i % 2 ? 0.5f : 1.0f}};
            interfaces.renderer->renderQuad(&quad);
        }
        interfaces.video->showFrame();
    };
    for (int i = 0; i < 3; i++) frame();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; i++) frame();
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return frames / seconds.count();
}

static int runBenchGl(const brisk_args& arguments) {
    brisk_args args = arguments;
    int quads = std::stoi(brisk_takeOption(args, "--quads", "200"));
    int frames = std::stoi(brisk_takeOption(args, "--frames", "30"));
    if (!args.empty()) throw brisk_usage_error{"unexpected argument '" + args[0] + "'"};
    static settingst settings{16 << 20, nullptr, RENDERER_OPENGL, 640, 480, 0};
    initSystem(&settings);
    const int sizes[][2] = {{640, 480}, {1024, 768}};
    for (const auto& size : sizes) {
        double fps = measure(size[0], size[1], quads, frames);
        std::printf("%dx%d: %d blended textured 640x480 quads per frame: %.2f fps (%.1f ms per frame)\n",
                    size[0], size[1], quads, fps, 1000.0 / fps);
    }
    freeSystem();
    return 0;
}

BRISK_COMMAND("bench-gl", "[--quads N] [--frames N]",
              "frames per second of the OpenGL backend drawing full-screen blended quads (needs a display)",
              runBenchGl);
