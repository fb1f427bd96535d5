// The Ogg Vorbis stream: turns the music file, held whole in the memory pool, into blocks of
// interleaved 16-bit stereo PCM on demand.
//
// The Ogg bytes are fed to libogg 4096 at a time (nextBlock); each getBlock decodes the complete
// pages that the fed data holds, at most VORBIS_BLOCK_FRAMES frames per call (what is left over
// stays in the decoder for the next call). Samples: float × 32767, truncated toward zero, clamped
// to -32768 … 32767; frame f, channel c at index f × 2 + c. Only 2-channel 44,100 Hz music is
// accepted.
//
// Lifecycle: initStream (or vorbis_openMemory) on the main thread; getBlock and nextBlock
// alternate, getBlock first, on the sound thread while the music plays; closeStream on the main
// thread after the sound stream has stopped. One thread at a time; no locks.
// Memory: the record and the Ogg bytes live in the pool and are never freed; libogg and libvorbis
// take their working memory from the process heap and give it back in closeStream.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#define VORBIS_FEED_SIZE 4096
#define VORBIS_BLOCK_FRAMES 32768 // most frames one getBlock writes (32768 × 4 bytes)
#define VORBIS_CHANNELS 2
#define VORBIS_RATE 44100

struct vorbis_streamt {
    ogg_sync_state oy;   // receives the raw bytes
    ogg_stream_state os; // the logical stream of the first page's serial number
    ogg_page og;         // the current page
    ogg_packet op;       // the current packet
    vorbis_info vi;      // channel count and rate from the headers
    vorbis_comment vc;   // read, not used
    vorbis_dsp_state vd; // synthesis state
    vorbis_block vb;     // working block for synthesis
    unsigned char* raw;  // the whole Ogg file, in the pool
    int pos;             // bytes of raw already fed to oy
    int size;            // length of raw in bytes
    int eos;             // 1 while the packets of a page with the end-of-stream mark are being decoded
};

struct vorbis_interfacet {
    // Unpacks oggfile from the archive straight into the pool (not through the temporary area, so
    // the track may be of any length the pool holds) and reads its three Vorbis headers; returns
    // the stream, ready for getBlock. A track larger than the pool has left, or a file that is not
    // 2-channel 44,100 Hz Ogg Vorbis, is fatal; a missing file is reported, then fatal as "not an
    // Ogg bitstream".
    vorbis_streamt* (*initStream)(const char* oggfile);
    // Frees libogg's and libvorbis's working memory; the record and the bytes stay in the pool.
    void (*closeStream)(vorbis_streamt* stream);
    // Decodes the complete pages fed so far into out (room for VORBIS_BLOCK_FRAMES frames);
    // returns the frames written, or -1 once the page with the end-of-stream mark has been
    // decoded (its frames are written but not counted). Gaps and bad packets are skipped.
    int (*getBlock)(short* out, vorbis_streamt* stream);
    // Feeds the next VORBIS_FEED_SIZE bytes (fewer at the end); returns the bytes fed, or -1
    // when the data is used up.
    int (*nextBlock)(vorbis_streamt* stream);
};

const vorbis_interfacet* vorbis_getInterface();

// What initStream does once the bytes are in memory: copies size bytes of data into the pool
// and reads the headers; fatal messages name `name`. For callers that hold the file themselves.
vorbis_streamt* vorbis_openMemory(const char* name, const unsigned char* data, int size);
