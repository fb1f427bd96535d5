#include "sound/vorbis.h"

#include "core/error.h"
#include "core/file.h"
#include "core/interfaces.h"
#include "core/memsys.h"

#include <algorithm>
#include <climits>
#include <cstring>

#define CONVERT_STEP 2048 // frames converted per pcmout/read round

static vorbis_streamt* vorbis_initStream(const char* oggfile);
static void vorbis_closeStream(vorbis_streamt* stream);
static int vorbis_getBlock(short* out, vorbis_streamt* stream);
static int vorbis_nextBlock(vorbis_streamt* stream);

static const vorbis_interfacet vorbis_Interface = {vorbis_initStream, vorbis_closeStream, vorbis_getBlock,
                                                   vorbis_nextBlock};

const vorbis_interfacet* vorbis_getInterface() {
    return &vorbis_Interface;
}

// Reads the identification, comment and setup headers from the data fed 4096 bytes at a time.
static void vorbis_readHeaders(vorbis_streamt* stream, const char* name) {
    ogg_sync_init(&stream->oy);
    vorbis_nextBlock(stream);
    if (ogg_sync_pageout(&stream->oy, &stream->og) != 1)
        error_fatal("Input does not appear to be an Ogg bitstream.\n");
    ogg_stream_init(&stream->os, ogg_page_serialno(&stream->og));
    vorbis_info_init(&stream->vi);
    vorbis_comment_init(&stream->vc);
    if (ogg_stream_pagein(&stream->os, &stream->og) < 0)
        error_fatal("Error reading first page of Ogg bitstream data.\n");
    if (ogg_stream_packetout(&stream->os, &stream->op) != 1)
        error_fatal("Error reading initial header packet.\n");
    if (vorbis_synthesis_headerin(&stream->vi, &stream->vc, &stream->op) < 0)
        error_fatal("This Ogg bitstream does not contain Vorbis audio data.\n");
    // Anything else would play at the wrong speed or overrun the 4-byte frames of the output.
    if (stream->vi.channels != VORBIS_CHANNELS || stream->vi.rate != VORBIS_RATE)
        error_fatal("%s: the music must have 2 channels at 44100 Hz, not %d channels at %d Hz.\n", name,
                    stream->vi.channels, static_cast<int>(stream->vi.rate));

    int i = 0;
    while (i < 2) {
        int page = ogg_sync_pageout(&stream->oy, &stream->og);
        if (page == 1) {
            ogg_stream_pagein(&stream->os, &stream->og);
            while (i < 2) {
                int packet = ogg_stream_packetout(&stream->os, &stream->op);
                if (packet == 0) break;
                if (packet < 0) error_fatal("Corrupt secondary header.  Exiting.\n");
                vorbis_synthesis_headerin(&stream->vi, &stream->vc, &stream->op);
                i++;
            }
        }
        // Without this end the loop would wait forever for headers that truncated data never brings.
        if ((page == 0 || i == 2) && vorbis_nextBlock(stream) < 0 && i < 2)
            error_fatal("%s ends before its Vorbis headers are complete.\n", name);
    }
    // Fails when the setup header was missing or unreadable: decoding would have no codebooks.
    if (vorbis_synthesis_init(&stream->vd, &stream->vi) != 0)
        error_fatal("%s: the Vorbis setup header cannot be used.\n", name);
    vorbis_block_init(&stream->vd, &stream->vb);
}

// The record, then room for size bytes of Ogg data behind it, from the pool.
static vorbis_streamt* vorbis_newStream(int size) {
    vorbis_streamt* stream;
    if (!(stream = static_cast<vorbis_streamt*>(interfaces.mem->malloc(sizeof(vorbis_streamt)))))
        error_fail("(int)(stream = (vorbis_streamt *)interfaces.mem->malloc(sizeof(vorbis_streamt))) (file "
                   "vorbis(%d)) returned 0x%x\n",
                   __LINE__, 0);
    if (!(stream->raw = static_cast<unsigned char*>(interfaces.mem->malloc(size))))
        error_fail("(int)(stream->raw = interfaces.mem->malloc(size)) (file vorbis(%d)) returned 0x%x\n",
                   __LINE__, 0);
    stream->size = size;
    stream->pos = 0;
    return stream;
}

vorbis_streamt* vorbis_openMemory(const char* name, const unsigned char* data, int size) {
    vorbis_streamt* stream = vorbis_newStream(size);
    if (size > 0) std::memcpy(stream->raw, data, size);
    vorbis_readHeaders(stream, name);
    return stream;
}

// The music may be far larger than the temporary area that every other file passes through, so it
// is unpacked straight into its block of the pool.
static vorbis_streamt* vorbis_initStream(const char* oggfile) {
    long member = file_memberSize(oggfile);
    int size = static_cast<int>(std::clamp(member, 0L, long{INT_MAX}));
    long needed = long(sizeof(vorbis_streamt) + 15) / 16 * 16 + (long{size} + 15) / 16 * 16;
    if (member > INT_MAX || needed > mem_available())
        error_fatal("%s does not fit in the memory pool: %d bytes, %d left\n", oggfile, size,
                    mem_available());
    vorbis_streamt* stream = vorbis_newStream(size);
    if (!(size = interfaces.file->loadFile(oggfile, stream->raw)))
        error_fail("size = interfaces.file->loadFile(oggfile, stream->raw) (file vorbis(%d)) returned 0x%x\n",
                   __LINE__, size);
    stream->size = size;
    vorbis_readHeaders(stream, oggfile);
    return stream;
}

static void vorbis_closeStream(vorbis_streamt* stream) {
    ogg_stream_clear(&stream->os);
    vorbis_block_clear(&stream->vb);
    vorbis_dsp_clear(&stream->vd);
    vorbis_comment_clear(&stream->vc);
    vorbis_info_clear(&stream->vi);
    ogg_sync_clear(&stream->oy);
}

static int vorbis_nextBlock(vorbis_streamt* stream) {
    char* buffer = ogg_sync_buffer(&stream->oy, VORBIS_FEED_SIZE);
    if (!buffer) return -1; // libogg could not grow its buffer: nothing more can be fed
    int n = std::min(VORBIS_FEED_SIZE, stream->size - stream->pos);
    std::memcpy(buffer, stream->raw + stream->pos, n);
    ogg_sync_wrote(&stream->oy, n);
    stream->pos += n;
    return n ? n : -1;
}

// value = sample × 32767, truncated toward zero, clamped to the 16-bit range (NaN gives 0).
static short vorbis_toPCM(float sample) {
    float value = sample * 32767;
    if (value >= 32767) return 32767;
    if (value <= -32768) return -32768;
    return value == value ? static_cast<short>(value) : 0;
}

// Decodes page by page, packet by packet, draining the PCM after each packet. A silent stretch
// packs hundreds of thousands of frames into one small page, so the output stops at
// VORBIS_BLOCK_FRAMES and the rest (PCM, packets, pages) waits in libvorbis and libogg.
static int vorbis_getBlock(short* out, vorbis_streamt* stream) {
    int total = 0;
    for (;;) {
        float** pcm;
        int n;
        while ((n = vorbis_synthesis_pcmout(&stream->vd, &pcm)) > 0) {
            int m = std::min({n, CONVERT_STEP, VORBIS_BLOCK_FRAMES - total});
            if (m == 0) return total;
            for (int c = 0; c < VORBIS_CHANNELS; c++)
                for (int j = 0; j < m; j++) out[j * VORBIS_CHANNELS + c] = vorbis_toPCM(pcm[c][j]);
            total += m;
            out += m * VORBIS_CHANNELS;
            vorbis_synthesis_read(&stream->vd, m);
        }
        int packet = ogg_stream_packetout(&stream->os, &stream->op);
        if (packet > 0) {
            if (vorbis_synthesis(&stream->vb, &stream->op) == 0)
                vorbis_synthesis_blockin(&stream->vd, &stream->vb);
            continue;
        }
        if (packet < 0) continue; // a gap inside the page
        if (stream->eos) {
            stream->eos = 0;
            return -1;
        }
        int page = ogg_sync_pageout(&stream->oy, &stream->og);
        if (page == 0) return total;
        if (page < 0) continue; // skipped bytes before the next page
        ogg_stream_pagein(&stream->os, &stream->og);
        stream->eos = ogg_page_eos(&stream->og);
    }
}
