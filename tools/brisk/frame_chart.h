// The frame-time chart of `brisk bench-show --plot`: every frame of the show left to right, its
// time upwards, the scene boundaries as vertical lines numbered by scene, and a line at 16.7 ms (one
// refresh at 60 Hz). A column holds several frames when the show has more frames than the chart
// has columns: it shows the slowest of them, so no spike is lost, over the mean in a lighter tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct frame_chart_framet {
    int scene;   // 0-based index in the show
    double time; // show time of the frame, seconds
    double ms;   // how long the frame took
};

// Draws the chart as rows of R, G, B bytes, top row first, width × height (at least 200 × 120).
std::vector<uint8_t> frame_chart_draw(const std::vector<frame_chart_framet>& frames, int width, int height);
