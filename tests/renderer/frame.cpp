/*
 * Brings the engine up for the renderer tests and turns what it draws into pictures they can
 * check. startRenderer has to come first, because readFrame and makeImage work through the global
 * interfaces. Frames keep the same byte order from GetBuffer through the PNG files, so no step
 * converts colours, and comparisons leave alpha out.
 */
#include "tests/renderer/frame.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "renderer/renderer.h"
#include "video/video.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void startOpenGL(int width, int height) {
    startRenderer(RENDERER_OPENGL, width, height);
}

void startRenderer(int rendererId, int width, int height, int fullScreen) {
    static bool started;
    if (!started) {
        // Static, so the address handed to initSystem stays valid for the whole process. It takes
        // its values from the first call only; later sizes and backends reach the engine through
        // setMode.
        static settingst settings{32 << 20, nullptr, rendererId, width, height, 0};
        initSystem(&settings);
        started = true;
    }
    interfaces.video->setMode(width, height, 32, fullScreen, rendererId);
}

framet readFrame(int width, int height) {
    std::vector<uint32_t> bottomUp(size_t(width) * height);
    interfaces.renderer->GetBuffer(0, 0, width, height, bottomUp.data());
    framet frame{width, height, std::vector<uint32_t>(bottomUp.size())};
    // GetBuffer delivers the bottom row first: with a height of 480, row 0 of the frame is row 479
    // of the buffer.
    for (int y = 0; y < height; y++)
        std::copy_n(&bottomUp[size_t(height - 1 - y) * width], width, &frame.pixels[size_t(y) * width]);
    return frame;
}

imaget* makeImage(int width, int height, const std::vector<uint32_t>& fill, uint32_t format) {
    // Takes the larger value, so the buffer never has less room than the pixels need.
    int w = std::max(width, check2n(width)), h = std::max(height, check2n(height));
    imaget* image = static_cast<imaget*>(interfaces.mem->malloc(sizeof(imaget)));
    image->width = width;
    image->height = height;
    image->format = format;
    image->raw = static_cast<unsigned char*>(interfaces.mem->malloc(w * (h + 1) * 4));
    // Rows are packed at the start of the buffer and the rest is left unset. The fill must hold at
    // least width × height words. The texture field is not set here, so call AddTexture before
    // reading it.
    std::memcpy(image->raw, fill.data(), size_t(width) * height * 4);
    return image;
}

bool nearColour(uint32_t pixel, int r, int g, int b, int tolerance) {
    return std::abs(red(pixel) - r) <= tolerance && std::abs(green(pixel) - g) <= tolerance &&
           std::abs(blue(pixel) - b) <= tolerance;
}

std::string describe(uint32_t pixel) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", red(pixel), green(pixel), blue(pixel));
    return text;
}

bool writePng(const std::string& path, const framet& frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = frame.width;
    image.height = frame.height;
    image.format = PNG_FORMAT_BGRA;
    // The frames carry no meaningful alpha: store them opaque.
    std::vector<uint32_t> opaque(frame.pixels);
    for (uint32_t& p : opaque) p |= 0xff000000u;
    return png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), 0, nullptr) != 0;
}

// The header is read first because it supplies the size; the format is then chosen before the
// pixels are decoded. On false the frame may already be resized.
bool readPng(const std::string& path, framet* frame) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_BGRA;
    frame->width = int(image.width);
    frame->height = int(image.height);
    frame->pixels.resize(size_t(image.width) * image.height);
    return png_image_finish_read(&image, nullptr, frame->pixels.data(), 0, nullptr) != 0;
}

std::string compareWithReference(const std::string& name, const framet& frame, int tolerance) {
    std::string reference = std::string(BRISK_SOURCE_DIR) + "/tests/renderer/" + name + ".png";
    // Written before anything can return, so the picture is there to look at after a failure too.
    writePng(std::string(BRISK_BINARY_DIR) + "/" + name + ".actual.png", frame);
    const char* update = std::getenv("BRISK_UPDATE_REFERENCES");
    if (update && !std::strcmp(update, "1"))
        return writePng(reference, frame) ? "" : "cannot write " + reference;
    framet expected;
    if (!readPng(reference, &expected)) return "cannot read " + reference;
    if (expected.width != frame.width || expected.height != frame.height)
        return "size differs from " + reference;
    size_t differing = 0;
    for (size_t i = 0; i < frame.pixels.size(); i++) {
        uint32_t e = expected.pixels[i];
        if (!nearColour(frame.pixels[i], red(e), green(e), blue(e), tolerance)) differing++;
    }
    // Compares in whole numbers: of 307200 pixels, 307 may differ and 308 fail.
    if (differing * 1000 > frame.pixels.size())
        return std::to_string(differing) + " pixels differ from " + reference + " (see " + name +
               ".actual.png)";
    return "";
}
