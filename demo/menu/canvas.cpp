/*
 * Draws by closures: the shape and paint functions return lambdas holding copies of their
 * parameters, and fill evaluates them at pixel centres and hands the results to blend. Combinators
 * such as shape_and just nest these calls, so nothing is computed until a fill or cut. The canvas
 * starts transparent and stays premultiplied through both; canvas_writeTGA divides the alpha out
 * again. Order matters, as each fill covers and each cut erases what came before.
 */
#include "demo/menu/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

colourt colour_hex(unsigned rgb, float alpha) {
    return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, alpha};
}

colourt colour_mix(const colourt& a, const colourt& b, float t) {
    // Clamping here makes gradients hold their end colours beyond their range.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

canvast::canvast(int width, int height)
    : width(width), height(height), pixels(width * height, {0, 0, 0, 0}) {}

// over: out = src·α·c + dst·(1 − α·c), premultiplied.
void canvast::blend(int x, int y, const colourt& colour, float coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    // Full red with alpha 0.5 at coverage 0.5 over a transparent pixel gives a = 0.25, stored as r
    // 0.25, a 0.25.
    float a = std::clamp(colour.a * coverage, 0.0f, 1.0f);
    colourt& d = pixels[y * width + x];
    d = {colour.r * a + d.r * (1 - a), colour.g * a + d.g * (1 - a), colour.b * a + d.b * (1 - a),
         a + d.a * (1 - a)};
}

void canvast::fill(const shapet& shape, const paintt& paint) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            float px = x + 0.5f, py = y + 0.5f;
            // Distance -0.25 gives 0.75; from 0.5 outward it is 0 and the paint is not called.
            float coverage = std::clamp(0.5f - shape(px, py), 0.0f, 1.0f);
            if (coverage > 0) blend(x, y, paint(px, py), coverage);
        }
}

void canvast::fill(const shapet& shape, const colourt& colour) {
    fill(shape, [colour](float, float) { return colour; });
}

void canvast::cut(const shapet& shape) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // All four channels shrink alike, which keeps the pixel premultiplied; on the outline
            // itself half remains.
            float keep = 1 - std::clamp(0.5f - shape(x + 0.5f, y + 0.5f), 0.0f, 1.0f);
            colourt& d = pixels[y * width + x];
            d = {d.r * keep, d.g * keep, d.b * keep, d.a * keep};
        }
}

shapet shape_roundRect(float left, float top, float right, float bottom, float radius) {
    float cx = (left + right) / 2, cy = (top + bottom) / 2;
    // Half extents of the box left after shrinking by the radius: 0 to 20 with radius 3 gives 7,
    // so at x = 20, level with the centre, qx = 3 and the distance is 3 - 3 = 0.
    float hx = (right - left) / 2 - radius, hy = (bottom - top) / 2 - radius;
    return [=](float x, float y) {
        float qx = std::fabs(x - cx) - hx, qy = std::fabs(y - cy) - hy;
        float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
        return outside + std::min(std::max(qx, qy), 0.0f) - radius;
    };
}

shapet shape_circle(float cx, float cy, float radius) {
    return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

shapet shape_segment(float x0, float y0, float x1, float y1, float thickness) {
    return [=](float x, float y) {
        float dx = x1 - x0, dy = y1 - y0;
        // Clamping the projection to the segment makes the ends round. The end points must differ,
        // as their squared distance is the divisor.
        float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
        return std::hypot(x - x0 - t * dx, y - y0 - t * dy) - thickness / 2;
    };
}

// Distance to a convex polygon: the largest signed distance to its edge lines, which is exact
// inside and near the edges, and good enough for the one-pixel ramp at the corners.
shapet shape_polygon(std::vector<float> xy) {
    // Twice the signed area; its sign flips the edge distances so that either winding counts as
    // inside. Corners (0,0), (4,0), (0,4) sum to 16, and the point (1,1) then gets -1.
    float area = 0;
    size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    float sign = area > 0 ? 1.0f : -1.0f;
    return [=](float x, float y) {
        float d = -1e9f;
        for (size_t i = 0; i < n; i++) {
            size_t j = (i + 1) % n;
            float ex = xy[2 * j] - xy[2 * i], ey = xy[2 * j + 1] - xy[2 * i + 1];
            float length = std::hypot(ex, ey);
            // Neighbouring corners must differ, or length is zero.
            float side = sign * (ex * (y - xy[2 * i + 1]) - ey * (x - xy[2 * i])) / length; // > 0 inside
            d = std::max(d, -side);
        }
        return d;
    };
}

shapet shape_outline(const shapet& shape, float width) {
    // The band lies wholly inside the shape: with width 2, distances 0 and -2 both map to 0, and
    // -1 maps to -1.
    return [=](float x, float y) { return std::fabs(shape(x, y) + width / 2) - width / 2; };
}

shapet shape_and(const shapet& a, const shapet& b) {
    return [=](float x, float y) { return std::max(a(x, y), b(x, y)); };
}

paintt paint_vertical(float top, const colourt& a, float bottom, const colourt& b) {
    return [=](float, float y) { return colour_mix(a, b, (y - top) / (bottom - top)); };
}

paintt paint_horizontal(float left, const colourt& a, float right, const colourt& b) {
    return [=](float x, float) { return colour_mix(a, b, (x - left) / (right - left)); };
}

paintt paint_radial(float cx, float cy, float radius, const colourt& centre, const colourt& edge) {
    return [=](float x, float y) { return colour_mix(centre, edge, std::hypot(x - cx, y - cy) / radius); };
}

static unsigned char toByte(float v) {
    return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

bool canvas_writeTGA(const canvast& canvas, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    // Type 2 (uncompressed true colour), no ID field, no colour map; descriptor 0x08: 8 alpha
    // bits, origin at the bottom left.
    unsigned char header[18] = {0, 0, 2};
    header[12] = canvas.width & 255;
    header[13] = canvas.width >> 8;
    header[14] = canvas.height & 255;
    header[15] = canvas.height >> 8;
    header[16] = 32;
    header[17] = 0x08;
    std::vector<unsigned char> data(header, header + 18);
    for (int y = canvas.height - 1; y >= 0; y--)
        for (int x = 0; x < canvas.width; x++) {
            const colourt& p = canvas.pixels[y * canvas.width + x];
            // Avoids dividing by zero on empty pixels.
            float a = p.a > 0 ? p.a : 1.0f;
            unsigned char alpha = toByte(p.a);
            // An alpha that rounds to 0, such as 0.001, is written as all zeros.
            bool clear = alpha == 0;
            data.push_back(clear ? 0 : toByte(p.b / a));
            data.push_back(clear ? 0 : toByte(p.g / a));
            data.push_back(clear ? 0 : toByte(p.r / a));
            data.push_back(alpha);
        }
    bool ok = std::fwrite(data.data(), 1, data.size(), out) == data.size();
    // Closing comes first so that it happens even after a short write; buffered data may also fail
    // only here.
    return std::fclose(out) == 0 && ok;
}
