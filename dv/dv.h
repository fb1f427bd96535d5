// Video clips: DV files of MPEG-4 Visual frames, decoded strictly in order into a picture that the
// DZN player uploads as a texture each time it draws a video placeholder.
//
// DV file, little-endian:
//   0   "DV!!"
//   4   decoder      run time; the file value is not used
//   8   width        pixels, a power of two up to 1024
//   12  height       pixels, a power of two up to 1024
//   16  frame        the next frame to decode; 0 in the file
//   20  frameCount   at least 1
//   24  index        offset of the frame table from byte 56 (0: it follows the header)
//   28  image        28 bytes, filled at run time
//   56  frame table  frameCount × (size: int32 bytes, data: 4 bytes not used)
//   then the frames back to back in table order, right after the table. Frame 0 carries the stream
//   header; every frame is an I- or P-frame (B-frames cannot be decoded one packet at a time).
//
// Lifecycle: loadDV (file → clip, once), decBegin (decoder and picture, once), then decDecode per
// frame in order from frame 0, never skipping one. The file stays in the pool for the whole run; the
// player never calls decEnd: the decoders still running are released when the process exits. Main
// thread only.
#pragma once

#include "image/image.h"

#include <cstdint>

struct vdec_paramst;

#define DV_MAGIC "DV!!"
#define DV_HEADER_SIZE 56
#define DV_TABLE_ENTRY_SIZE 8
#define DV_POSTPROCESSING 59 // the clips' deblocking level, 0 … 100

// One frame of a loaded clip.
struct dv_framet {
    int32_t size;              // bytes of compressed data
    const unsigned char* data; // inside the file image in the pool
};

// The clip record: the header's fields as native values.
struct dvt {
    vdec_paramst* decoder; // set by decBegin
    int32_t width;
    int32_t height;
    int32_t frame;      // index of the next frame to decode
    int32_t frameCount; // at least 1
    dv_framet* index;   // frameCount entries
    imaget image;       // the decoded picture: width × height B, G, R, x pixels, format IMAGE_FORMAT_BGRA
};

struct dv_interfacet {
    // Makes the clip's decoder (deblocking level DV_POSTPROCESSING) and its picture: image gets the
    // clip's sides, format IMAGE_FORMAT_BGRA and a zeroed pool block. 0, or -1 for a null clip.
    int (*decBegin)(dvt* clip, imaget* image);
    // Releases the decoder; the clip decodes nothing afterwards. Returns 0.
    int (*decEnd)(dvt* clip);
    // Decodes frame i into image->raw (the clip's own image). Frames must come in order from 0; a
    // frame the decoder rejects leaves the picture as it was. 0, or -1 for a null clip, an index
    // outside the clip, or a clip without its decoder (before decBegin, after decEnd): then
    // nothing is decoded.
    int (*decDecode)(dvt* clip, int i, imaget* image);
    // Loads a clip by file name. A missing file, a wrong magic or a malformed clip (table or frames
    // outside the file, bad sides, no frames, B-frames, a stream header the decoder rejects) is
    // reported (non-fatal, naming the file) and gives null.
    dvt* (*loadDV)(const char* name);
    // Decodes frame `frame`, then moves `frame` on, wrapping after the last. 1 when the decoded frame
    // was the last one, else 0; -1 for a null clip.
    int (*getNextFrame)(dvt* clip, imaget* image);
};

const dv_interfacet* dv_getInterface();

int dv_decBegin(dvt* clip, imaget* image);
int dv_decEnd(dvt* clip);
int dv_decDecode(dvt* clip, int i, imaget* image);
dvt* dv_loadDV(const char* name);
int dv_getNextFrame(dvt* clip, imaget* image);

// Checks a whole DV file image (size bytes, in the pool, where it must stay) and builds its clip
// record in the pool; the frames are probed for B-frames and frame 0 with a decoder. Null on the
// first fault, with "DV error: <name>…" in message. Never reports by itself.
dvt* dv_readClip(const char* name, unsigned char* image, int size, char* message, int messageSize);

// The picture-coding type of every frame header (VOP) in a compressed frame, in order: 'I', 'P',
// 'B' or 'S' (global motion), written to types (at most count); returns how many were found.
int dv_frameTypes(const unsigned char* data, int size, char* types, int count);
