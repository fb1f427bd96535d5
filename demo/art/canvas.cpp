/*
 * Draws shapes and text by first computing a coverage plane, one float from 0 to 1 per pixel in
 * row order, and then blending a colour through it. Polygons and glyphs both produce such planes,
 * which can be blurred before use; the noise functions give repeatable values from a position and
 * a seed. Colours are kept with straight alpha while blending and are multiplied by alpha only
 * when the canvas is written as a PNG.
 */
#include "canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// Cuts each pixel row into four sample lines and adds up the exact horizontal length of the filled
// spans on each. The fill is non-zero winding, so a hole must run in the opposite direction to its
// outline.
std::vector<float> polygonCoverage(int width, int height, const std::vector<std::vector<Point>>& polygons) {
    constexpr int SUB = 4;
    std::vector<float> coverage(size_t(width) * height, 0.0f);
    std::vector<std::pair<float, int>> crossings;
    for (int y = 0; y < height; ++y) {
        float* row = &coverage[size_t(y) * width];
        for (int s = 0; s < SUB; ++s) {
            float sy = y + (s + 0.5f) / SUB;
            crossings.clear();
            for (const auto& poly : polygons)
                for (size_t i = 0; i < poly.size(); ++i) {
                    Point a = poly[i], b = poly[(i + 1) % poly.size()];
                    // Counting only one end of an edge as on the line keeps a shared vertex from
                    // being counted twice. It also drops horizontal edges, which would divide by
                    // zero below.
                    if ((a.y <= sy) == (b.y <= sy)) continue;
                    float x = a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x);
                    crossings.push_back({x, a.y < b.y ? 1 : -1});
                }
            std::sort(crossings.begin(), crossings.end());
            int winding = 0;
            for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                winding += crossings[i].second;
                if (winding == 0) continue;
                float x0 = std::clamp(crossings[i].first, 0.0f, float(width));
                float x1 = std::clamp(crossings[i + 1].first, 0.0f, float(width));
                if (x1 <= x0) continue;
                int i0 = int(x0), i1 = int(x1);
                if (i0 == i1) {
                    row[std::min(i0, width - 1)] += (x1 - x0) / SUB;
                    continue;
                }
                // A span from 1.25 to 3.5 gives pixel 1 0.75 / 4, pixel 2 1 / 4 and pixel 3 0.5 /
                // 4.
                row[i0] += (i0 + 1 - x0) / SUB;
                for (int x = i0 + 1; x < i1; ++x) row[x] += 1.0f / SUB;
                if (i1 < width) row[i1] += (x1 - i1) / SUB;
            }
        }
        for (int x = 0; x < width; ++x) row[x] = std::min(row[x], 1.0f);
    }
    return coverage;
}

// Source-over for straight alpha: the colours are weighted by their alpha and divided by the
// resulting one. Half-covered opaque red over opaque blue gives (0.5, 0, 0.5) with alpha 1.
void blendOver(Colour& d, Colour c, float coverage) {
    float a = c.a * coverage;
    float outA = a + d.a * (1 - a);
    if (outA <= 0) {
        d = {0, 0, 0, 0};
        return;
    }
    d.r = (c.r * a + d.r * d.a * (1 - a)) / outA;
    d.g = (c.g * a + d.g * d.a * (1 - a)) / outA;
    d.b = (c.b * a + d.b * d.a * (1 - a)) / outA;
    d.a = outA;
}

void fillPolygons(Canvas& canvas, const std::vector<std::vector<Point>>& polygons, Colour colour) {
    fillShaded(canvas, polygonCoverage(canvas.width, canvas.height, polygons),
               [&](int, int) { return colour; });
}

// Averages 2 * radius + 1 samples with a running sum, so the cost doesn't grow with the radius.
// Samples beyond the border repeat the edge pixel.
static void boxPass(std::vector<float>& plane, int width, int height, int radius, bool horizontal) {
    std::vector<float> line(std::max(width, height));
    int n = horizontal ? width : height, lines = horizontal ? height : width;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return horizontal ? plane[size_t(l) * width + i] : plane[size_t(i) * width + l];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += at(std::clamp(i, 0, n - 1));
        for (int i = 0; i < n; ++i) {
            line[i] = sum / (2 * radius + 1);
            sum += at(std::min(i + radius + 1, n - 1)) - at(std::max(i - radius, 0));
        }
        // Written back only now, because the running sum still needs the old values behind it.
        for (int i = 0; i < n; ++i) at(i) = line[i];
    }
}

// Three box blurs in each direction come close to a Gaussian. The box radius is at least 1, so
// even radius 0 blurs.
std::vector<float> blurred(const std::vector<float>& plane, int width, int height, int radius) {
    std::vector<float> out = plane;
    int r = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(out, width, height, r, true);
        boxPass(out, width, height, r, false);
    }
    return out;
}

static float hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    // The arithmetic is unsigned, so overflow wraps and negative coordinates work.
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / float(0xFFFFFF);
}

float valueNoise(float x, float y, uint32_t seed) {
    // floor, not a plain cast, keeps the cells even below zero: −0.5 belongs to cell −1 with
    // fraction 0.5.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
    float c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Each octave has half the weight of the one before. Dividing by the total keeps the result within
// 0 to 1; octaves must be at least 1, or this is 0 / 0.
float fbm(float x, float y, int octaves, uint32_t seed) {
    float sum = 0, amplitude = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * valueNoise(x, y, seed + o * 101);
        total += amplitude;
        x *= 2.03f;
        y *= 2.03f;
        amplitude *= 0.5f;
    }
    return sum / total;
}

std::vector<float> textCoverage(int width, int height, const std::string& fontPath, int pixelSize,
                                const std::string& text, float cx, float cy, float tracking) {
    std::vector<float> coverage(size_t(width) * height, 0.0f);
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) || FT_New_Face(library, fontPath.c_str(), 0, &face)) {
        std::fprintf(stderr, "paint: cannot open font %s\n", fontPath.c_str());
        return coverage;
    }
    FT_Set_Pixel_Sizes(face, 0, pixelSize);
    // Measure first, to centre the line on its advance width and the font's cap height.
    float advance = 0;
    // One character per byte, so text beyond ASCII isn't decoded as UTF-8.
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_DEFAULT)) continue;
        // FreeType advances are in 1/64 pixel.
        advance += face->glyph->advance.x / 64.0f + tracking;
    }
    // No tracking follows the last glyph.
    advance -= tracking;
    float penX = cx - advance / 2;
    float baseline = cy + (face->size->metrics.ascender / 64.0f) * 0.36f;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER)) continue;
        FT_GlyphSlot g = face->glyph;
        // bitmap_top counts upwards from the baseline, while rows count downwards.
        int ox = int(std::lround(penX)) + g->bitmap_left, oy = int(std::lround(baseline)) - g->bitmap_top;
        for (unsigned row = 0; row < g->bitmap.rows; ++row)
            for (unsigned col = 0; col < g->bitmap.width; ++col) {
                int x = ox + int(col), y = oy + int(row);
                if (x < 0 || y < 0 || x >= width || y >= height) continue;
                float v = g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f;
                float& c = coverage[size_t(y) * width + x];
                c = std::min(1.0f, c + v);
            }
        penX += g->advance.x / 64.0f + tracking;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return coverage;
}

bool writePng(const Canvas& canvas, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must come before the calls that can
    // fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, canvas.width, canvas.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(size_t(canvas.width) * 4);
    auto byte = [](float v) { return (unsigned char)std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            const Colour& c = canvas.at(x, y);
            // Red 1 with alpha 0.5 is stored as 128 with alpha 128.
            row[x * 4 + 0] = byte(c.r * c.a);
            row[x * 4 + 1] = byte(c.g * c.a);
            row[x * 4 + 2] = byte(c.b * c.a);
            row[x * 4 + 3] = byte(c.a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffer, so a full disk may show up only here.
    return std::fclose(file) == 0;
}
