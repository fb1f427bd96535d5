// What each frame of `brisk bench-show` spent its time on, for finding the causes of slow frames:
// the engine's renderer and clip tables are replaced by copies that count texture uploads and clip
// decodes and time them, then call the real operations.
#pragma once

struct frame_workt {
    int uploads = 0;         // AddTexture calls
    double uploadPixels = 0; // their sides multiplied, summed
    double uploadMs = 0;
    int decodes = 0; // clip frames decoded, on any thread
    double decodeMs = 0;
};

// Puts the counting tables into interfaces (after video->setMode has chosen the renderer).
void frame_trace_install();
// Puts the real tables back.
void frame_trace_remove();
// The work counted since the previous call; the counters start again from 0.
frame_workt frame_trace_take();
