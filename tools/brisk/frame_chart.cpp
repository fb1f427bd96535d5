/*
 * Draws frame times into a plain RGB buffer, without a graphics library. The canvas primitives all
 * end in one clipped dot, and labels use a tiny built-in font. Frames are first gathered per pixel
 * column, then drawn in layers: grid, bars, scene lines, the 60 Hz line and the axes, where later
 * layers cover earlier ones. Two mappings, yOf and xOf, turn milliseconds and seconds into pixels
 * for all of them.
 */
#include "tools/brisk/frame_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

struct colourt {
    uint8_t r, g, b;
};

const colourt GRID{225, 225, 225}, SCENE{150, 150, 170}, INK{40, 40, 40}, BUDGET{220, 40, 40},
    SLOWEST{30, 90, 200}, MEAN{160, 190, 240};

// rgb must hold width × height × 3 bytes before the first dot. y grows downwards, so a column's
// top is the smaller number.
struct canvast {
    int width, height;
    std::vector<uint8_t> rgb;
    void dot(int x, int y, colourt c) {
        // The only bounds check for writes to rgb: row and text rely on it when they run past an
        // edge.
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
    void column(int x, int top, int bottom, colourt c) {
        for (int y = std::max(top, 0); y <= bottom; ++y) dot(x, y, c);
    }
    // dash counts pixels on, then as many off, from x = 0 of the canvas and not from left. With 4,
    // pixels 44 to 47 are blank and 48 to 51 drawn.
    void row(int y, int left, int right, colourt c, int dash = 0) {
        for (int x = left; x <= right; ++x)
            if (!dash || (x / dash) % 2 == 0) dot(x, y, c);
    }
};

// 3 × 5 glyphs, one row per 3 bits (bit 2 leftmost), for the characters the labels use.
struct glypht {
    char c;
    uint8_t rows[5];
};
const glypht GLYPHS[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'.', {0, 0, 0, 0, 2}}, {'m', {0, 0, 7, 7, 5}},
    {'s', {0, 3, 6, 1, 6}},
};

// Text at (x, y), its top-left corner, in glyphs scaled by 2.
void text(canvast& canvas, int x, int y, const char* s, colourt c) {
    // The step of 8 is 6 pixels of glyph and 2 of gap. It also applies to a character without a
    // glyph, which leaves a blank.
    for (; *s; ++s, x += 8) {
        const glypht* g =
            std::find_if(std::begin(GLYPHS), std::end(GLYPHS), [&](const glypht& g) { return g.c == *s; });
        if (g == std::end(GLYPHS)) continue;
        for (int r = 0; r < 10; ++r)
            for (int k = 0; k < 6; ++k)
                if (g->rows[r / 2] & (4 >> (k / 2))) canvas.dot(x + k, y + r, c);
    }
}

} // namespace

std::vector<uint8_t> frame_chart_draw(const std::vector<frame_chart_framet>& frames, int width, int height) {
    // The minimum size keeps the plot area positive after the margins: 200 × 120 leaves 149
    // columns and a height of 82.
    canvast canvas{std::max(width, 200), std::max(height, 120), {}};
    canvas.rgb.assign(size_t(canvas.width) * canvas.height * 3, 255);
    const int left = 44, right = canvas.width - 8, top = 18, bottom = canvas.height - 20;
    const int plotWidth = right - left + 1, plotHeight = bottom - top;

    double slowest = 0;
    for (const frame_chart_framet& f : frames) slowest = std::max(slowest, f.ms);
    // A fixed scale that holds the usual spikes keeps charts of different runs comparable.
    const double top_ms = slowest > 50 ? 100 : 50;
    // Times above the scale are cut to its top. At canvas height 120 and a 50 ms scale, 25 ms is
    // 41 pixels above bottom = 100, so y = 59.
    auto yOf = [&](double ms) {
        return bottom - int(std::lround(std::min(ms, top_ms) / top_ms * plotHeight));
    };

    char label[16];
    for (int ms = 10; ms <= int(top_ms); ms += 10) {
        canvas.row(yOf(ms), left, right, GRID);
        std::snprintf(label, sizeof label, "%d", ms);
        // Right-aligned against the axis: "50" is 2 × 8 wide and starts at 44 - 6 - 16 = 22.
        text(canvas, left - 6 - 8 * int(std::strlen(label)), yOf(ms) - 5, label, INK);
    }
    text(canvas, 4, top - 16, "ms", INK);

    // The last frame's time sets the scale, so frames must be in time order and start no earlier
    // than 0; otherwise the column index below leaves the vectors. The minimum avoids dividing by
    // 0.
    const double showLength = frames.empty() ? 1 : std::max(frames.back().time, 1e-3);
    // Time 0 falls on left and showLength on right, which is plotWidth - 1 columns further.
    auto xOf = [&](double t) { return left + int(t / showLength * (plotWidth - 1)); };
    // Seconds along the bottom, every 10, 30 or 60 s so the labels do not crowd.
    int step = showLength > 600 ? 60 : showLength > 120 ? 30 : 10;
    for (int s = 0; s <= int(showLength); s += step) {
        canvas.column(xOf(s), bottom, bottom + 3, INK);
        std::snprintf(label, sizeof label, s ? "%d" : "%ds", s);
        text(canvas, xOf(s) - 3, bottom + 6, label, INK);
    }

    // Per column: the slowest frame and the mean of the frames that fall in it.
    std::vector<double> most(size_t(plotWidth), -1), sum(size_t(plotWidth), 0);
    std::vector<int> count(size_t(plotWidth), 0);
    for (const frame_chart_framet& f : frames) {
        size_t x = size_t(xOf(f.time) - left);
        most[x] = std::max(most[x], f.ms);
        sum[x] += f.ms;
        ++count[x];
    }
    for (int x = 0; x < plotWidth; ++x) {
        // Columns no frame fell in stay empty; this also keeps the mean from dividing by 0.
        if (count[size_t(x)] == 0) continue;
        // The mean is drawn over the slowest and is never taller. Frames of 10 and 30 ms give a
        // light bar up to 20 and a dark one from there to 30.
        canvas.column(left + x, yOf(most[size_t(x)]), bottom, SLOWEST);
        canvas.column(left + x, yOf(sum[size_t(x)] / count[size_t(x)]), bottom, MEAN);
        if (most[size_t(x)] > top_ms) canvas.column(left + x, top - 4, top, BUDGET); // off the scale
    }

    // No 0-based scene equals -1, so the first frame draws a line too.
    int scene = -1;
    for (const frame_chart_framet& f : frames) {
        if (f.scene == scene) continue;
        scene = f.scene;
        canvas.column(xOf(f.time), top, bottom, SCENE);
        std::snprintf(label, sizeof label, "%d", scene + 1);
        text(canvas, xOf(f.time) + 2, top - 14, label, SCENE);
    }
    // Drawn after the bars so that they do not hide it.
    canvas.row(yOf(1000.0 / 60), left, right, BUDGET, 4);
    text(canvas, right - 32, yOf(1000.0 / 60) - 13, "16.7", BUDGET);
    canvas.row(bottom, left, right, INK);
    canvas.column(left, top, bottom, INK);
    return canvas.rgb;
}
