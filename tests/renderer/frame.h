// Test support for pictures: the engine started once on the real OpenGL backend, frames read back
// through GetBuffer, images made in the pool, PNG files, and reference comparisons.
#pragma once

#include "image/image.h"

#include <cstdint>
#include <string>
#include <vector>

// A picture with rows top first; pixels are 0xAARRGGBB words (bytes B, G, R, A, as GetBuffer gives).
struct framet {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Starts the engine (pool, window) once per process; then sets a windowed mode of the given outer
// size with the OpenGL backend, which makes a fresh context (texture names start again at 1).
void startOpenGL(int width, int height);
// The same with any backend (RENDERER_OPENGL, RENDERER_DIRECT3D) and full-screen flag.
void startRenderer(int rendererId, int width, int height, int fullScreen = 0);
// Reads the width × height block at the lower-left corner of the client area.
framet readFrame(int width, int height);
// An image of width × height pixels (R, G, B, A bytes from the 0xAABBGGRR words of fill), in a pool
// buffer large enough for the power-of-two adjustment.
imaget* makeImage(int width, int height, const std::vector<uint32_t>& fill, uint32_t format = 0);

// Channels of a 0xAARRGGBB pixel, and a channel-wise comparison ignoring alpha.
inline int red(uint32_t p) {
    return int(p >> 16 & 0xff);
}
inline int green(uint32_t p) {
    return int(p >> 8 & 0xff);
}
inline int blue(uint32_t p) {
    return int(p & 0xff);
}
bool nearColour(uint32_t pixel, int r, int g, int b, int tolerance);
std::string describe(uint32_t pixel);

bool writePng(const std::string& path, const framet& frame);
bool readPng(const std::string& path, framet* frame);
// Compares with tests/renderer/<name>.png (each channel within tolerance; at most 0.1 % of the pixels
// may differ, for edge rasterisation); the frame is always written to the build tree for viewing.
// With BRISK_UPDATE_REFERENCES=1 in the environment the reference is rewritten instead.
// Returns an empty string on a match, else what differs.
std::string compareWithReference(const std::string& name, const framet& frame, int tolerance = 3);
