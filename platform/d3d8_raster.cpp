// The rasterizer: spans from exact edge functions (top-left rule), a general per-pixel pipeline,
// and a vector path for the common 2D case; bands of rows per thread.
#include "platform/d3d8_raster.h"

#include "platform/d3d8_span.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace d3d8 {

// Rows per band; band b goes to thread b mod threads.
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

static bool ownsRow(int y, int thread, int threads) {
    return (y / BAND_ROWS) % threads == thread;
}

static void fillTriangle(const trianglet& t, const drawstatet& s, spanfnt span, const targett& target,
                         int thread, int threads) {
    int64_t minY = std::min({t.y[0], t.y[1], t.y[2]}), maxY = std::max({t.y[0], t.y[1], t.y[2]});
    int y0 = int(std::max<int64_t>(ceilDiv(minY, SUBPIXEL_ONE), s.clipY0));
    int y1 = int(std::min<int64_t>(floorDiv(maxY, SUBPIXEL_ONE), s.clipY1 - 1));
    for (int y = y0; y <= y1; y++) {
        if (!ownsRow(y, thread, threads)) {
            // Skip to the first row of the next band.
            y = (y / BAND_ROWS + 1) * BAND_ROWS - 1;
            continue;
        }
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
                     int64_t bx, int64_t by, int thread, int threads) {
    double x0 = double(ax) / SUBPIXEL_ONE, y0 = double(ay) / SUBPIXEL_ONE;
    double x1 = double(bx) / SUBPIXEL_ONE, y1 = double(by) / SUBPIXEL_ONE;
    double dx = x1 - x0, dy = y1 - y0;
    bool xMajor = std::abs(dx) >= std::abs(dy);
    double from = xMajor ? x0 : y0, to = xMajor ? x1 : y1;
    int start = int(std::lround(from)), end = int(std::lround(to));
    int step = end >= start ? 1 : -1;
    for (int i = start; i != end; i += step) {
        double f = (xMajor ? dx : dy) != 0 ? (i - from) / (to - from) : 0;
        int x = xMajor ? i : int(std::lround(x0 + f * dx));
        int y = xMajor ? int(std::lround(y0 + f * dy)) : i;
        if (y < s.clipY0 || y >= s.clipY1 || x < s.clipX0 || x >= s.clipX1) continue;
        if (!ownsRow(y, thread, threads)) continue;
        span_general(t, s, target, y, x, x);
    }
}

static void drawBatch(const batcht& batch, const targett& target, int thread, int threads) {
    for (const trianglet& t : batch.triangles) {
        const drawstatet& s = batch.states[size_t(t.state)];
        if (s.wireframe) {
            const int next[3] = {1, 2, 0};
            for (int i = 0; i < 3; i++)
                if (t.edgeVisible[i])
                    drawEdge(t, s, target, t.x[i], t.y[i], t.x[next[i]], t.y[next[i]], thread, threads);
            continue;
        }
        fillTriangle(t, s, span_choose(t, s), target, thread, threads);
    }
}

// A fixed set of worker threads that each draw their bands of the current batch.
class workerst {
  public:
    void start(int count) {
        if (count == total) return;
        stop();
        // A new thread waits for the next batch, not one already drawn.
        for (int i = 1; i < count; i++) threads.emplace_back([this, i, seen = generation] { run(i, seen); });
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
    void draw(const batcht& batch, const targett& target) {
        if (threads.empty()) return drawBatch(batch, target, 0, 1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = &batch;
            jobTarget = target;
            pending = int(threads.size());
            generation++;
        }
        wake.notify_all();
        drawBatch(batch, target, 0, total);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return pending == 0; });
        job = nullptr;
    }
    ~workerst() { stop(); }

  private:
    void run(int index, uint64_t seen) {
        for (;;) {
            const batcht* batch;
            targett target;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return quit || generation != seen; });
                if (quit) return;
                seen = generation;
                batch = job;
                target = jobTarget;
            }
            drawBatch(*batch, target, index, total);
            {
                std::lock_guard<std::mutex> lock(mutex);
                pending--;
            }
            done.notify_one();
        }
    }
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable wake, done;
    const batcht* job = nullptr;
    targett jobTarget{};
    uint64_t generation = 0;
    int pending = 0, total = 1;
    bool quit = false;
};

static workerst workers;

void raster_setThreads(int count) {
    if (count > 1)
        workers.start(count);
    else
        workers.stop();
}

void raster_flush(batcht* batch, const targett& target) {
    if (!batch->triangles.empty()) workers.draw(*batch, target);
    batch->triangles.clear();
    batch->states.clear();
}

} // namespace d3d8
