// The MPEG-4 Visual (MPEG-4 Part 2) decoder behind the video clips: one entry point taking an
// instance handle, an operation code and two parameters, on libavcodec's decoder.
//
// Lifecycle of one instance (the clip module keeps one per clip):
//   VDEC_MEMORY_QUERY (params, requirements) → the six buffer sizes; the caller fills params.buffers
//   VDEC_INIT (params, 0)                    → a decoder for params' width × height, output format
//   VDEC_SET_POSTPROC (params, &level)       → deblocking level 0 … 100 (0 = off)
//   VDEC_SELECT (params, 0)                  → makes this instance current
//   VDEC_DECODE (frame, params or null)      → one compressed frame in, one picture out (null: current)
//   VDEC_RELEASE (params, 0)                 → frees what VDEC_INIT made
// Frames must come in stream order, one packet each; a clip with B-frames cannot be decoded that
// way (the clip module refuses those at load). Every operation returns VDEC_OK or a VDEC_ERR_* code.
//
// Threading: main thread only; the current instance is module state.
#pragma once

#include <cstdint>

#define VDEC_DECODE 0
#define VDEC_MEMORY_QUERY 0x4000
#define VDEC_INIT 0x8000
#define VDEC_RELEASE 0x10000
#define VDEC_SELECT 0x10001
#define VDEC_SET_POSTPROC 0x20000

#define VDEC_OK 0
#define VDEC_ERR_ARGUMENT -1 // a null record, an unknown operation or output format, bad sides
#define VDEC_ERR_MEMORY -2   // the library could not allocate its decoder
#define VDEC_ERR_FRAME -3    // the frame was rejected or gave no picture: the output is untouched

// Output format: 32-bit pixels, bytes B, G, R, unused; top row first.
#define VDEC_FORMAT_BGR32 8

#define VDEC_BUFFERS 6

// The parameter block the caller keeps per instance (zero-filled before the memory query).
struct vdec_paramst {
    int32_t width;
    int32_t height;
    int32_t format; // VDEC_FORMAT_BGR32
    int32_t unused;
    void* buffers[VDEC_BUFFERS]; // the caller's blocks of the sizes the memory query gave
};

// Bytes the caller provides per buffer; a size of 0 needs no block.
struct vdec_requirementst {
    int32_t sizes[VDEC_BUFFERS];
};

struct vdec_framet {
    void* output;     // first pixel of the top row
    const void* data; // the compressed frame
    int32_t length;   // bytes at data
    int32_t render;   // 1: write the picture; 0: decode only (keeps the reference frames)
    int32_t stride;   // output row pitch in pixels (at least width)
};

// param1 and param2 as the operation list above says; handle only identifies the caller.
int vdec_call(void* handle, int operation, void* param1, void* param2);
