// The rasterizer: spans from exact edge functions (top-left rule), a general per-pixel pipeline,
// and a vector path for the common 2D case; bands of rows per thread.
#include "platform/d3d8/d3d8_raster.h"

#include "platform/d3d8/d3d8_span.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace d3d8 {

// Rows per band: the unit of work a thread takes.
#define BAND_ROWS 16

static int64_t floorDiv(int64_t a, int64_t b) { // b > 0
    int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

static int64_t ceilDiv(int64_t a, int64_t b) { // b > 0
    return -floorDiv(-a, b);
}

// The pixels [*left, *right] of row y inside the triangle, or false when there are none. Edge
// a→b is E(p) = dx·(py − ay) − dy·(px − ax) in sub-pixel units, positive inside; a pixel centre
// on an edge belongs to the triangle when the edge is a top edge (horizontal, interior below) or
// a left edge, so two triangles sharing an edge never both draw a pixel on it.
static bool rowSpan(const trianglet& t, int y, int* left, int* right) {
    int64_t lo = INT64_MIN / 4, hi = INT64_MAX / 4;
    int64_t py = int64_t(y) << SUBPIXEL_BITS;
    for (int i = 0; i < 3; i++) {
        int j = i == 2 ? 0 : i + 1;
        int64_t dx = t.x[j] - t.x[i], dy = t.y[j] - t.y[i];
        bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        int64_t k = topLeft ? 0 : 1;
        // E(x) = c + s·x for pixel column x.
        int64_t c = dx * (py - t.y[i]) + dy * t.x[i];
        int64_t s = -dy * SUBPIXEL_ONE;
        if (s > 0)
            lo = std::max(lo, ceilDiv(k - c, s));
        else if (s < 0)
            hi = std::min(hi, floorDiv(c - k, -s));
        else if (c < k)
            return false;
    }
    *left = int(std::max<int64_t>(lo, INT32_MIN));
    *right = int(std::min<int64_t>(hi, INT32_MAX));
    return *left <= *right;
}

// Rows [y0, y1) of the triangle, within its state's viewport.
static void triangleRows(const trianglet& t, const drawstatet& s, int* y0, int* y1) {
    int64_t minY = std::min({t.y[0], t.y[1], t.y[2]}), maxY = std::max({t.y[0], t.y[1], t.y[2]});
    *y0 = int(std::max<int64_t>(ceilDiv(minY, SUBPIXEL_ONE), s.clipY0));
    *y1 = int(std::min<int64_t>(floorDiv(maxY, SUBPIXEL_ONE) + 1, s.clipY1));
}

static void fillTriangle(const trianglet& t, const drawstatet& s, spanfnt span, const targett& target,
                         int bandY0, int bandY1) {
    int y0, y1;
    triangleRows(t, s, &y0, &y1);
    y0 = std::max(y0, bandY0);
    y1 = std::min(y1, bandY1);
    for (int y = y0; y < y1; y++) {
        int left, right;
        if (!rowSpan(t, y, &left, &right)) continue;
        left = std::max(left, s.clipX0);
        right = std::min(right, s.clipX1 - 1);
        if (left <= right) span(t, s, target, y, left, right);
    }
}

// A line through pixel centres from a to b (sub-pixel units), one pixel per step of the major
// axis, the end pixel left out so that closed outlines draw each corner once.
static void drawEdge(const trianglet& t, const drawstatet& s, const targett& target, int64_t ax, int64_t ay,
                     int64_t bx, int64_t by, int bandY0, int bandY1) {
    double x0 = double(ax) / SUBPIXEL_ONE, y0 = double(ay) / SUBPIXEL_ONE;
    double x1 = double(bx) / SUBPIXEL_ONE, y1 = double(by) / SUBPIXEL_ONE;
    if (std::max(y0, y1) < bandY0 - 1 || std::min(y0, y1) > bandY1) return;
    double dx = x1 - x0, dy = y1 - y0;
    bool xMajor = std::abs(dx) >= std::abs(dy);
    double from = xMajor ? x0 : y0, to = xMajor ? x1 : y1;
    int start = int(std::lround(from)), end = int(std::lround(to));
    int step = end >= start ? 1 : -1;
    for (int i = start; i != end; i += step) {
        double f = (xMajor ? dx : dy) != 0 ? (i - from) / (to - from) : 0;
        int x = xMajor ? i : int(std::lround(x0 + f * dx));
        int y = xMajor ? int(std::lround(y0 + f * dy)) : i;
        if (y < std::max(s.clipY0, bandY0) || y >= std::min(s.clipY1, bandY1) || x < s.clipX0 ||
            x >= s.clipX1)
            continue;
        span_general(t, s, target, y, x, x);
    }
}

// Every triangle of the band's bin, in order, clipped to the band's rows.
static void drawBand(const batcht& batch, const targett& target, int band) {
    int bandY0 = band * BAND_ROWS, bandY1 = std::min(bandY0 + BAND_ROWS, target.height);
    for (int index : batch.bins[size_t(band)]) {
        const trianglet& t = batch.triangles[size_t(index)];
        const drawstatet& s = batch.states[size_t(t.state)];
        if (s.wireframe) {
            const int next[3] = {1, 2, 0};
            for (int i = 0; i < 3; i++)
                if (t.edgeVisible[i])
                    drawEdge(t, s, target, t.x[i], t.y[i], t.x[next[i]], t.y[next[i]], bandY0, bandY1);
            continue;
        }
        fillTriangle(t, s, span_choose(t, s), target, bandY0, bandY1);
    }
}

// Sorts the triangles into the bands of rows they touch (wireframe edges reach one row further).
static void binTriangles(batcht* batch, int bands) {
    if (int(batch->bins.size()) < bands) batch->bins.resize(size_t(bands));
    for (auto& bin : batch->bins) bin.clear();
    for (size_t i = 0; i < batch->triangles.size(); i++) {
        const trianglet& t = batch->triangles[i];
        const drawstatet& s = batch->states[size_t(t.state)];
        int y0, y1;
        triangleRows(t, s, &y0, &y1);
        if (s.wireframe) y0 = std::max(y0 - 1, s.clipY0), y1 = std::min(y1 + 1, s.clipY1);
        y0 = std::max(y0, 0);
        y1 = std::min(y1, bands * BAND_ROWS);
        for (int band = y0 / BAND_ROWS; y0 < y1 && band <= (y1 - 1) / BAND_ROWS; band++)
            batch->bins[size_t(band)].push_back(int(i));
    }
}

// Worker threads and the calling thread take bands of the current batch in turn until none is
// left; a thread that wakes late finds nothing to take and no one waits for it.
class workerst {
  public:
    void start(int count) {
        if (count == total) return;
        stop();
        for (int i = 1; i < count; i++) threads.emplace_back([this, seen = generation] { run(seen); });
        total = count;
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
        threads.clear();
        quit = false;
        total = 1;
    }
    void draw(const batcht& batch, const targett& target, int bands) {
        if (threads.empty()) {
            for (int band = 0; band < bands; band++) drawBand(batch, target, band);
            return;
        }
        uint64_t g;
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = &batch;
            jobTarget = target;
            jobBands = bands;
            finished = 0;
            g = ++generation;
            claim.store(g << 32);
        }
        wake.notify_all();
        work(g, batch, target, bands);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return finished == bands; });
        job = nullptr;
    }
    ~workerst() { stop(); }

  private:
    // Takes bands of batch generation g while there are any.
    void work(uint64_t g, const batcht& batch, const targett& target, int bands) {
        for (;;) {
            uint64_t v = claim.load();
            do {
                if ((v >> 32) != g || int(v & 0xffffffffu) >= bands) return;
            } while (!claim.compare_exchange_weak(v, v + 1));
            drawBand(batch, target, int(v & 0xffffffffu));
            std::lock_guard<std::mutex> lock(mutex);
            if (++finished == bands) done.notify_one();
        }
    }
    void run(uint64_t seen) {
        for (;;) {
            const batcht* batch;
            targett target;
            int bands;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return quit || (generation != seen && job); });
                if (quit) return;
                seen = generation;
                batch = job;
                target = jobTarget;
                bands = jobBands;
            }
            work(seen, *batch, target, bands);
        }
    }
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const batcht* job = nullptr;
    targett jobTarget{};
    int jobBands = 0, finished = 0, total = 1;
    uint64_t generation = 0;
    std::atomic<uint64_t> claim{0};
    bool quit = false;
};

// The pool is the process's: devices driven from different threads take turns at it, one batch
// (or one start or stop) at a time, so each batch still gets every core.
static std::mutex turn;
static workerst workers;

void raster_setThreads(int count) {
    std::lock_guard<std::mutex> lock(turn);
    if (count > 1)
        workers.start(count);
    else
        workers.stop();
}

void raster_flush(batcht* batch, const targett& target) {
    if (!batch->triangles.empty()) {
        int bands = (target.height + BAND_ROWS - 1) / BAND_ROWS;
        binTriangles(batch, bands);
        std::lock_guard<std::mutex> lock(turn);
        workers.draw(*batch, target, bands);
    }
    batch->triangles.clear();
    batch->states.clear();
}

} // namespace d3d8
