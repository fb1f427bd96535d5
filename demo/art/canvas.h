// A small painter for the presentation's artwork: float RGBA canvases (straight alpha, 0..1),
// anti-aliased polygon fills, value noise, blur and PNG output. Everything is deterministic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Colour {
    float r, g, b, a;
};

struct Point {
    float x, y;
};

struct Canvas {
    int width = 0, height = 0;
    std::vector<Colour> pixels; // rows top first

    Canvas(int w, int h, Colour fill = {0, 0, 0, 0}) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    Colour& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    const Colour& at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Coverage of a polygon (non-zero winding) per pixel, 0..1, with 4 sub-scanlines per row and exact
// horizontal coverage of every span.
std::vector<float> polygonCoverage(int width, int height, const std::vector<std::vector<Point>>& polygons);

// Source-over compositing of colour c at coverage (alpha multiplied by coverage).
void blendOver(Colour& destination, Colour c, float coverage);
void fillPolygons(Canvas& canvas, const std::vector<std::vector<Point>>& polygons, Colour colour);
// Fills with a colour chosen per pixel.
template <typename Shader>
void fillShaded(Canvas& canvas, const std::vector<float>& coverage, Shader shader) {
    for (int y = 0; y < canvas.height; ++y)
        for (int x = 0; x < canvas.width; ++x) {
            float c = coverage[size_t(y) * canvas.width + x];
            if (c > 0) blendOver(canvas.at(x, y), shader(x, y), c);
        }
}

// Separable box blur, applied three times (close to a Gaussian of the given radius in pixels).
std::vector<float> blurred(const std::vector<float>& plane, int width, int height, int radius);

// Value noise in 0..1 with smooth interpolation; fbm sums octaves, normalised to 0..1.
float valueNoise(float x, float y, uint32_t seed);
float fbm(float x, float y, int octaves, uint32_t seed);

// Alpha mask of a line of text rendered with FreeType at the given pixel size, centred on (cx, cy).
std::vector<float> textCoverage(int width, int height, const std::string& fontPath, int pixelSize,
                                const std::string& text, float cx, float cy, float tracking = 0);

// Writes an 8-bit RGBA PNG with colour premultiplied by alpha: the player blends with
// (one, one minus source alpha) or adds (source alpha, one), so transparent texels must carry no
// colour. Returns false on I/O errors.
bool writePng(const Canvas& canvas, const std::string& path);
