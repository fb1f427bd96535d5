// The decoder entry point on libavcodec. Each instance is a libavcodec MPEG-4 Part 2 decoder that
// takes every compressed frame as one packet and hands back the picture of that packet at once
// (single-threaded, so no frame of delay), an optional libpostproc deblocking pass on the planes,
// and a libswscale conversion to B, G, R, x rows.
#include "platform/vdec/vdec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/video_enc_params.h>
#include <libpostproc/postprocess.h>
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct instancet {
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;    // the packet's picture
    AVFrame* received = nullptr; // receiving clears its frame even when nothing comes
    SwsContext* convert = nullptr;
    pp_context* deblock = nullptr;
    pp_mode* mode = nullptr; // null: no deblocking
    uint8_t* planes[4] = {}; // the deblocked picture (one av_image_alloc block)
    int planeStride[4] = {};
    std::vector<int8_t> qp; // one quantiser per 16 × 16 macroblock, row by row
    int width = 0, height = 0;
    instancet *previous = nullptr, *next = nullptr; // among the live instances
};

instancet* current;
instancet* live; // every instance not yet released, newest first

// The instance whose address buffer 0 of the parameter block holds, or null.
instancet* instanceOf(void* params) {
    auto* block = static_cast<vdec_paramst*>(params);
    if (!block || !block->buffers[0]) return nullptr;
    instancet* d;
    std::memcpy(&d, block->buffers[0], sizeof d);
    return d;
}

void release(instancet* d) {
    if (d->mode) pp_free_mode(d->mode);
    if (d->deblock) pp_free_context(d->deblock);
    av_freep(&d->planes[0]);
    sws_freeContext(d->convert);
    av_frame_free(&d->received);
    av_frame_free(&d->frame);
    av_packet_free(&d->packet);
    avcodec_free_context(&d->codec);
    if (current == d) current = nullptr;
    if (d->previous) d->previous->next = d->next;
    if (d->next) d->next->previous = d->previous;
    if (live == d) live = d->next;
    delete d;
}

// The player starts a decoder per clip and never ends it (its records live in the pool until the
// process ends): what the process still holds is handed back when it exits.
void releaseLive() {
    while (live) release(live);
}

int init(vdec_paramst* params) {
    if (!params || !params->buffers[0] || params->format != VDEC_FORMAT_BGR32 || params->width <= 0 ||
        params->height <= 0 || params->width > 4096 || params->height > 4096)
        return VDEC_ERR_ARGUMENT;
    // A block that held an instance before is initialised again: the old one goes first.
    if (instancet* old = instanceOf(params)) release(old);
    // Frame errors are returned to the caller; the library's own log lines would only repeat them.
    av_log_set_level(AV_LOG_QUIET);
    auto* d = new (std::nothrow) instancet;
    if (!d) return VDEC_ERR_MEMORY;
    static const bool releasedAtExit = std::atexit(releaseLive) == 0;
    (void)releasedAtExit;
    d->next = live;
    if (live) live->previous = d;
    live = d;
    d->width = params->width;
    d->height = params->height;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    d->codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    d->received = av_frame_alloc();
    if (!d->codec || !d->packet || !d->frame || !d->received) {
        release(d);
        return VDEC_ERR_MEMORY;
    }
    d->codec->thread_count = 1; // frame threads would hold pictures back by a frame per thread
    d->codec->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS; // quantisers for deblocking
    if (avcodec_open2(d->codec, codec, nullptr) < 0) {
        release(d);
        return VDEC_ERR_MEMORY;
    }
    std::memcpy(params->buffers[0], &d, sizeof d);
    return VDEC_OK;
}

// Deblocking level 0 … 100 → libpostproc quality 0 … 6, rounded, on its default chain "hb:a,vb:a,dr:a"
// (each filter switches itself on from a quality of its own). Quality 1: horizontal deblocking of luma;
// 2: vertical too; 3 and 4: the same on chroma; 5 and 6: deringing of luma, then chroma. The clips'
// level 59 gives quality 4: horizontal and vertical deblocking of luma and chroma, no deringing.
int setPostprocessing(instancet* d, const int32_t* level) {
    if (!d || !level) return VDEC_ERR_ARGUMENT;
    int value = *level < 0 ? 0 : *level > 100 ? 100 : *level;
    int quality = (value * PP_QUALITY_MAX + 50) / 100;
    if (d->mode) pp_free_mode(d->mode);
    d->mode = nullptr;
    if (quality == 0) return VDEC_OK;
    char chain[] = "hb:a,vb:a,dr:a";
    d->mode = pp_get_mode_by_name_and_quality(chain, quality);
    if (!d->deblock) d->deblock = pp_get_context(d->width, d->height, PP_FORMAT_420 | PP_CPU_CAPS_AUTO);
    if (!d->planes[0] &&
        av_image_alloc(d->planes, d->planeStride, d->width, d->height, AV_PIX_FMT_YUV420P, 32) < 0)
        d->planes[0] = nullptr;
    if (!d->mode || !d->deblock || !d->planes[0]) {
        if (d->mode) pp_free_mode(d->mode);
        d->mode = nullptr;
        return VDEC_ERR_MEMORY;
    }
    return VDEC_OK;
}

// The frame's quantisers as libpostproc reads them: one per macroblock; false when the decoder
// exported none (the picture is then shown without deblocking).
bool quantisers(instancet* d, const AVFrame* frame, int* stride) {
    const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_VIDEO_ENC_PARAMS);
    if (!side) return false;
    const auto* params = reinterpret_cast<const AVVideoEncParams*>(side->data);
    int columns = (d->width + 15) / 16, rows = (d->height + 15) / 16;
    d->qp.assign(size_t(columns) * rows, 0);
    for (unsigned i = 0; i < params->nb_blocks; ++i) {
        const AVVideoBlockParams* block = av_video_enc_params_block(const_cast<AVVideoEncParams*>(params), i);
        int x = block->src_x / 16, y = block->src_y / 16;
        if (x >= 0 && x < columns && y >= 0 && y < rows)
            d->qp[size_t(y) * columns + x] = int8_t(params->qp + block->delta_qp);
    }
    *stride = columns;
    return true;
}

int decode(instancet* d, const vdec_framet* f) {
    if (!d || !f || !f->data || f->length <= 0 || (f->render && (!f->output || f->stride < d->width)))
        return VDEC_ERR_ARGUMENT;
    // The decoder reads past the end of a packet, so the bytes go into a padded packet of its own.
    if (av_new_packet(d->packet, f->length) < 0) return VDEC_ERR_MEMORY;
    std::memcpy(d->packet->data, f->data, size_t(f->length));
    int sent = avcodec_send_packet(d->codec, d->packet);
    av_packet_unref(d->packet);
    bool got = false;
    while (avcodec_receive_frame(d->codec, d->received) == 0) { // the last picture counts
        av_frame_unref(d->frame);
        av_frame_move_ref(d->frame, d->received);
        got = true;
    }
    if (sent < 0 && !got) return VDEC_ERR_FRAME;
    const AVFrame* picture = d->frame;
    // A stream header inside the clip may change the sides: such pictures do not fit the output.
    if (!got || picture->width != d->width || picture->height != d->height ||
        (picture->format != AV_PIX_FMT_YUV420P && picture->format != AV_PIX_FMT_YUVJ420P))
        return VDEC_ERR_FRAME;
    if (!f->render) return VDEC_OK;

    const uint8_t* const* source = picture->data;
    const int* sourceStride = picture->linesize;
    int qpStride = 0;
    if (d->mode && quantisers(d, picture, &qpStride)) {
        const uint8_t* in[3] = {picture->data[0], picture->data[1], picture->data[2]};
        // MPEG-4 quantisers arrive doubled (the MPEG-2 scale); the flag halves them back.
        pp_postprocess(in, picture->linesize, d->planes, d->planeStride, d->width, d->height, d->qp.data(),
                       qpStride, d->mode, d->deblock, picture->pict_type | PP_PICT_TYPE_QP2);
        source = d->planes;
        sourceStride = d->planeStride;
    }
    d->convert =
        sws_getCachedContext(d->convert, d->width, d->height, AVPixelFormat(picture->format), d->width,
                             d->height, AV_PIX_FMT_BGR0, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!d->convert) return VDEC_ERR_MEMORY;
    uint8_t* out[4] = {static_cast<uint8_t*>(f->output), nullptr, nullptr, nullptr};
    int outStride[4] = {f->stride * 4, 0, 0, 0};
    sws_scale(d->convert, source, sourceStride, 0, d->height, out, outStride);
    return VDEC_OK;
}

} // namespace

int vdec_call(void*, int operation, void* param1, void* param2) {
    auto* params = static_cast<vdec_paramst*>(param1);
    switch (operation) {
    case VDEC_MEMORY_QUERY: {
        auto* needs = static_cast<vdec_requirementst*>(param2);
        if (!needs) return VDEC_ERR_ARGUMENT;
        // Buffer 0 holds the instance's address; libavcodec allocates everything else itself.
        *needs = vdec_requirementst{{int32_t(sizeof(instancet*)), 0, 0, 0, 0, 0}};
        return VDEC_OK;
    }
    case VDEC_INIT:
        return init(params);
    case VDEC_SET_POSTPROC:
        return setPostprocessing(instanceOf(params), static_cast<const int32_t*>(param2));
    case VDEC_SELECT:
        if (!instanceOf(params)) return VDEC_ERR_ARGUMENT;
        current = instanceOf(params);
        return VDEC_OK;
    case VDEC_DECODE:
        return decode(param2 ? instanceOf(param2) : current, static_cast<const vdec_framet*>(param1));
    case VDEC_RELEASE:
        if (instancet* d = instanceOf(params)) {
            release(d);
            std::memset(params->buffers[0], 0, sizeof(instancet*));
        }
        return VDEC_OK;
    default:
        return VDEC_ERR_ARGUMENT;
    }
}
