// DV files out, and what is in them.
#include "tools/dv/dvtool.h"

#include "core/interfaces.h"
#include "core/memsys.h"
#include "dv/dv.h"
#include "platform/vdec/vdec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// Stores value at byte offset at, lowest byte first whatever the host's byte order: 640 (0x280)
// becomes 80 02 00 00. It overwrites and never grows out, so at + 4 must lie within the vector.
void put(std::vector<uint8_t>& out, size_t at, int32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(uint32_t(value) >> (8 * i));
}

// The stream header as libavcodec's decoder reads it from frame 0.
void printStreamHeader(const std::vector<uint8_t>& frame0, FILE* out) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (c && packet && frame && avcodec_open2(c, codec, nullptr) >= 0 &&
        av_new_packet(packet, int(frame0.size())) >= 0) {
        // The frame is copied into a packet from av_new_packet because that buffer has the zeroed
        // padding libavcodec's readers may run into past the last byte.
        std::memcpy(packet->data, frame0.data(), frame0.size());
        avcodec_send_packet(c, packet);
        avcodec_receive_frame(c, frame);
        const char* profile = avcodec_profile_name(AV_CODEC_ID_MPEG4, c->profile);
        // The frame rate is printed upside down, as the length of one tick: 30/1 shows as 1/30 s.
        std::fprintf(out, "stream header: profile %s, level %d, %dx%d, time resolution %d/%d s, %s, %s\n",
                     profile ? profile : "unknown", c->level, c->width, c->height, c->framerate.den,
                     c->framerate.num,
                     av_get_pix_fmt_name(c->pix_fmt) ? av_get_pix_fmt_name(c->pix_fmt) : "?",
                     c->has_b_frames ? "reordering delay" : "low delay");
    }
    // These accept null, so the cleanup also serves when one of the allocations failed.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&c);
}

} // namespace

// Sizes are summed first so that the buffer is allocated once. Then data walks through the frame
// area: with frames of 100 and 50 bytes, the second starts 100 bytes after the end of the table.
std::vector<uint8_t> dvtool_write(const dvtool_clip& clip) {
    size_t data = DV_HEADER_SIZE + DV_TABLE_ENTRY_SIZE * clip.frames.size();
    size_t total = data;
    for (const auto& f : clip.frames) total += f.size();
    // Zero-filled, so header and table bytes not set below are 0 in the file.
    std::vector<uint8_t> out(total, 0);
    std::memcpy(out.data(), DV_MAGIC, 4);
    put(out, 8, clip.width);
    put(out, 12, clip.height);
    put(out, 20, int32_t(clip.frames.size()));
    for (size_t i = 0; i < clip.frames.size(); ++i) {
        put(out, DV_HEADER_SIZE + DV_TABLE_ENTRY_SIZE * i, int32_t(clip.frames[i].size()));
        std::memcpy(out.data() + data, clip.frames[i].data(), clip.frames[i].size());
        data += clip.frames[i].size();
    }
    return out;
}

bool dvtool_writeStream(const std::string& path, const std::function<bool(std::ostream&)>& write,
                        std::string& error) {
    // The process id keeps two runs writing the same path from sharing a temporary file.
    std::string temporary = path + ".part" + std::to_string(getpid());
    bool written;
    {
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        // Flushing here makes a full disk count as a failed write before the rename can replace
        // the old file. The block's end then closes the stream.
        written = stream && write(stream) && stream.flush();
    }
    std::error_code code;
    if (written) std::filesystem::rename(temporary, path, code);
    if (!written || code) {
        error = path + ": " + (code ? code.message() : "cannot write");
        // The message is built before this call, which overwrites code.
        std::filesystem::remove(temporary, code);
        return false;
    }
    return true;
}

bool dvtool_writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    return dvtool_writeStream(
        path,
        [&](std::ostream& out) {
            return bool(
                out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())));
        },
        error);
}

int dvtool_info(const std::string& name, const std::vector<uint8_t>& file, FILE* out, FILE* err) {
    // The size is passed on as an int below, which a larger file would overflow.
    if (file.size() > size_t(INT32_MAX)) {
        std::fprintf(err, "brisk dv: %s: too large for a clip\n", name.c_str());
        return 1;
    }
    auto* image = static_cast<unsigned char*>(interfaces.mem->malloc(int(file.size())));
    std::memcpy(image, file.data(), file.size());
    char message[512];
    dvt* clip = dv_readClip(name.c_str(), image, int(file.size()), message, sizeof message);
    if (!clip) {
        std::fprintf(err, "brisk dv: %s\n", message);
        return 1;
    }
    std::fprintf(out, "%s: %dx%d, %d frames (%.2f s at 30 frames per second), %zu bytes\n", name.c_str(),
                 clip->width, clip->height, clip->frameCount, clip->frameCount / 30.0, file.size());
    const dv_framet& first = clip->index[0];
    printStreamHeader(std::vector<uint8_t>(first.data, first.data + first.size), out);
    for (int i = 0; i < clip->frameCount; ++i) {
        char types[16];
        int count = dv_frameTypes(clip->index[i].data, clip->index[i].size, types, int(sizeof types));
        // Frame data points into image, so the difference is the frame's offset in the file.
        std::fprintf(out, "frame %d: %d bytes at %ld, %.*s\n", i, clip->index[i].size,
                     long(clip->index[i].data - image), count, count ? types : "-");
    }
    return 0;
}
