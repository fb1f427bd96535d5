/*
 * Counts and times texture uploads and clip decodes by swapping the engine's interface tables for
 * copies with one entry replaced in each. Each wrapper calls the real operation and adds to one
 * shared record, which frame_trace_take hands out and clears. Install comes first, then a take per
 * frame, then remove.
 */
#include "tools/brisk/frame_trace.h"

#include "core/interfaces.h"
#include "dv/dv.h"
#include "renderer/renderer.h"

#include <chrono>
#include <mutex>

namespace {

using steady = std::chrono::steady_clock;

const renderert* realRenderer;
const dv_interfacet* realDv;
renderert countingRenderer;
dv_interfacet countingDv;
std::mutex lock; // clips may be decoded off the drawing thread
frame_workt work;

double msSince(steady::time_point t) {
    return std::chrono::duration<double, std::milli>(steady::now() - t).count();
}

void addTexture(imaget* image, int mip) {
    auto t = steady::now();
    double pixels = double(image->width) * image->height;
    realRenderer->AddTexture(image, mip);
    // Locked only after the real call, so a slow upload or decode does not hold up the others.
    std::lock_guard<std::mutex> hold(lock);
    work.uploads++;
    work.uploadPixels += pixels;
    work.uploadMs += msSince(t);
}

int decDecode(dvt* clip, int i, imaget* image) {
    auto t = steady::now();
    int result = realDv->decDecode(clip, i, image);
    std::lock_guard<std::mutex> hold(lock);
    work.decodes++;
    work.decodeMs += msSince(t);
    return result;
}

} // namespace

// Call it once before frame_trace_remove: a second call would save the counting tables as the real
// ones, and the wrappers would call themselves.
void frame_trace_install() {
    realRenderer = interfaces.renderer;
    realDv = interfaces.dv;
    countingRenderer = *realRenderer;
    countingRenderer.AddTexture = addTexture;
    countingDv = *realDv;
    countingDv.decDecode = decDecode;
    interfaces.renderer = &countingRenderer;
    interfaces.dv = &countingDv;
    frame_trace_take();
}

void frame_trace_remove() {
    interfaces.renderer = realRenderer;
    interfaces.dv = realDv;
}

frame_workt frame_trace_take() {
    std::lock_guard<std::mutex> hold(lock);
    frame_workt taken = work;
    work = {};
    return taken;
}
