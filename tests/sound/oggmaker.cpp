/*
 * Builds Ogg Vorbis files in memory and decodes such files back to 16-bit samples for comparison.
 * Encoding generates samples by frame number, feeds them to libvorbis in chunks, and passes the
 * resulting packets through a libogg stream whose finished pages are appended to one byte vector.
 * The three header packets must enter the stream before any audio. Decoding runs the other way,
 * with libvorbisfile pulling bytes through a read callback that keeps its own position.
 */
#include "oggmaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

static void appendPage(bytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

// Depends only on the absolute frame number, so chunk borders leave no seam. At 44100 Hz the
// square wave's phase is 0.499 at frame 100 and 0.504 at frame 101, where it flips to -1.
static float signal(const oggOptions& options, int frame, int channel) {
    if (frame >= options.silentFrom && frame < options.silentTo) return 0.0f;
    double t = static_cast<double>(frame) / options.rate;
    if (channel == 0)
        return static_cast<float>(0.45 * std::sin(2 * M_PI * 440 * t) + 0.3 * std::sin(2 * M_PI * 3001 * t));
    return std::fmod(t * 220, 1.0) < 0.5 ? 1.0f : -1.0f;
}

// Least significant byte first, as Vorbis comment lengths require: 300 becomes 2c 01 00 00.
static void putLength(bytes& out, size_t n) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

// Vorbis comment header: type 3, "vorbis", vendor, the comments, framing bit.
static bytes commentPacket(size_t padding) {
    static const char vendor[] = "brisk test";
    bytes out{3, 'v', 'o', 'r', 'b', 'i', 's'};
    putLength(out, sizeof vendor - 1);
    out.insert(out.end(), vendor, vendor + sizeof vendor - 1);
    putLength(out, padding ? 1 : 0);
    if (padding) {
        static const char tag[] = "PADDING=";
        // The length covers the tag too: 5 bytes of padding give 8 + 5 = 13.
        putLength(out, sizeof tag - 1 + padding);
        out.insert(out.end(), tag, tag + sizeof tag - 1);
        out.insert(out.end(), padding, 'x');
    }
    out.push_back(1);
    return out;
}

bytes makeOgg(const oggOptions& options) {
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_stream_state os;
    ogg_page og;
    ogg_packet op, header, comment, setup;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, options.channels, options.rate, 0.2f);
    vorbis_comment_init(&vc);
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_init(&os, 4242);
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &setup);
    // The padded comment packet is written here: libogg grows its packet buffer 256 bytes at a
    // time, which takes minutes for megabytes under AddressSanitizer's copying realloc.
    bytes padded = commentPacket(options.commentPadding);
    // Only the pointer and length change; the packet keeps its other fields. ogg_stream_packetin
    // copies the bytes, so padded has to live only until then.
    comment.packet = padded.data();
    comment.bytes = long(padded.size());
    std::vector<unsigned char> junk(setup.bytes, 0x5a);
    if (options.junkSetup) setup.packet = junk.data();
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &setup);
    // Flushing here ends the header pages, so audio starts on a fresh page, as Vorbis requires.
    bytes out;
    while (ogg_stream_flush(&os, &og)) appendPage(out, og);

    // 4410 frames go in as four chunks of 1024 and one of 314, then a final pass with n = 0.
    for (int done = 0;;) {
        int n = std::min(1024, options.frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < options.channels; c++)
                for (int j = 0; j < n; j++) buffer[c][j] = signal(options, done + j, c);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            // Zero frames marks the end of the stream, which lets the encoder release its last
            // blocks and flag the last packet.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) appendPage(out, og);
            }
        }
        // Tested only after draining, since the end mark itself yields packets.
        if (n <= 0) break;
    }
    while (ogg_stream_flush(&os, &og)) appendPage(out, og);
    // The info is cleared last because the encoder state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

bytes makeOggWithoutVorbis() {
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    unsigned char head[] = "\x80theora-not-vorbis";
    ogg_packet packet{};
    packet.packet = head;
    packet.bytes = sizeof head - 1;
    packet.b_o_s = 1;
    ogg_stream_packetin(&os, &packet);
    ogg_page og;
    bytes out;
    while (ogg_stream_flush(&os, &og)) appendPage(out, og);
    ogg_stream_clear(&os);
    return out;
}

namespace {
// Borrows the vector, which must outlive the decode; pos never passes its size, so the remaining
// count cannot wrap.
struct memoryFile {
    const bytes* data;
    size_t pos;
};
size_t readMemory(void* destination, size_t size, size_t count, void* source) {
    auto* file = static_cast<memoryFile*>(source);
    size_t n = std::min(size * count, file->data->size() - file->pos);
    std::memcpy(destination, file->data->data() + file->pos, n);
    file->pos += n;
    return size ? n / size : 0;
}
} // namespace

referencet referenceDecode(const bytes& ogg) {
    memoryFile file{&ogg, 0};
    OggVorbis_File vf;
    // Without a seek callback libvorbisfile treats the input as a plain stream and reads it once,
    // front to back.
    ov_callbacks callbacks{readMemory, nullptr, nullptr, nullptr};
    referencet reference;
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) return reference;
    float** pcm;
    int section;
    long n;
    // Zero is the end and negative values are errors; both stop the loop, keeping what was decoded
    // so far.
    while ((n = ov_read_float(&vf, &pcm, 4096, &section)) > 0) {
        for (long j = 0; j < n; j++)
            for (int c = 0; c < 2; c++) {
                float scaled = pcm[c][j] * 32767.0f;
                // Clamping comes before the cast, which is undefined for values a short cannot
                // hold. A sample of 1.1 scales to about 36044, is counted and stored as 32767;
                // -0.5 scales to -16383.5 and truncates to -16383.
                if (scaled > 32767.0f || scaled < -32768.0f) reference.clamped++;
                reference.pcm.push_back(scaled > 32767.0f    ? 32767
                                        : scaled < -32768.0f ? -32768
                                                             : static_cast<short>(std::trunc(scaled)));
            }
    }
    ov_clear(&vf);
    return reference;
}
