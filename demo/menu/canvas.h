// A small float raster for drawing the launcher's artwork at build time.
//
// Pixels are premultiplied RGBA floats in 0..1, row 0 at the top; pixel (x, y) covers the square
// [x, x+1) × [y, y+1), so its centre is (x + 0.5, y + 0.5). Shapes are given as signed distance
// functions (negative inside, in pixels); a pixel's coverage is clamp(0.5 − distance, 0, 1), which
// gives a one-pixel anti-aliased edge. Paints give a straight (not premultiplied) colour per point,
// so gradients are plain functions of position. Everything is composited with "over".
#pragma once

#include <functional>
#include <string>
#include <vector>

struct colourt {
    float r, g, b, a; // straight colour, 0..1
};

// Colour from a 0xRRGGBB value and an opacity.
colourt colour_hex(unsigned rgb, float alpha = 1.0f);
// Linear interpolation between two colours, t in 0..1.
colourt colour_mix(const colourt& a, const colourt& b, float t);

using shapet = std::function<float(float x, float y)>; // signed distance, pixels
using paintt = std::function<colourt(float x, float y)>;

struct canvast {
    int width, height;
    std::vector<colourt> pixels; // premultiplied

    canvast(int width, int height);
    // Composites colour (straight) over pixel (x, y) with the given coverage; outside pixels are ignored.
    void blend(int x, int y, const colourt& colour, float coverage);
    // Fills a shape with a paint.
    void fill(const shapet& shape, const paintt& paint);
    void fill(const shapet& shape, const colourt& colour);
    // Cuts a shape out (destination-out): what was drawn there becomes transparent.
    void cut(const shapet& shape);
};

// Shapes.
shapet shape_roundRect(float left, float top, float right, float bottom, float radius);
shapet shape_circle(float cx, float cy, float radius);
// A line segment with round ends, thickness wide.
shapet shape_segment(float x0, float y0, float x1, float y1, float thickness);
// A convex polygon given by its corners in order (either winding).
shapet shape_polygon(std::vector<float> xy);
// A band of the given width along the outline of a shape.
shapet shape_outline(const shapet& shape, float width);
// Intersection of shapes.
shapet shape_and(const shapet& a, const shapet& b);

// Paints.
paintt paint_vertical(float top, const colourt& a, float bottom, const colourt& b);
paintt paint_horizontal(float left, const colourt& a, float right, const colourt& b);
paintt paint_radial(float cx, float cy, float radius, const colourt& centre, const colourt& edge);

// Writes the canvas as an uncompressed 32-bit true-colour TGA, stored bottom row first with
// straight B, G, R, A bytes. Returns false when the file cannot be written.
bool canvas_writeTGA(const canvast& canvas, const std::string& path);
