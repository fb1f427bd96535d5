// Input video → DV frames: libavformat reads any file or image sequence it knows, the input's
// decoder gives pictures, libswscale scales them to the clip's sides (a picture the display matrix
// turns is scaled in its stored orientation and turned as it is copied into the clip's picture), and
// libavcodec's MPEG-4 Part 2 encoder makes I- and P-frames at a fixed quantiser. With `copy`, an
// MPEG-4 Part 2 input's frames are taken as they are.
#include "tools/dv/dvtool.h"

#include "dv/dv.h"
#include "image/image.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    av_strerror(code, text, sizeof text);
    return text;
}

bool powerOfTwo(int side) {
    return side >= 1 && side <= IMAGE_MAX_SIDE && check2n(side) == 0;
}

// libavcodec's MPEG-4 Part 2 encoder for I- and P-frames at a fixed quantiser; null with a reason.
AVCodecContext* openMpeg4Encoder(int width, int height, int fps, int quality, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* e = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!e) {
        error = "no MPEG-4 Part 2 encoder";
        return nullptr;
    }
    e->width = width;
    e->height = height;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = AVRational{1, fps};
    e->framerate = AVRational{fps, 1};
    e->max_b_frames = 0; // each frame must decode from the ones before it, in order
    e->gop_size = 10 * fps;
    e->flags |= AV_CODEC_FLAG_QSCALE;
    // quality 1 … 100 → quantiser 31 … 1
    e->global_quality = FF_QP2LAMBDA * (31 - int(std::lround((quality - 1) * 30.0 / 99.0)));
    int code = avcodec_open2(e, codec, nullptr);
    if (code < 0) {
        error = "cannot open the MPEG-4 Part 2 encoder: " + avError(code);
        avcodec_free_context(&e);
    }
    return e;
}

// Degrees clockwise (0, 90, 180 or 270) that the stream's display matrix turns its pictures; a turn
// that is not a quarter is left out, with a note.
int displayTurn(const AVStream* stream, std::vector<std::string>& notes) {
#if LIBAVFORMAT_VERSION_INT >= AV_VERSION_INT(60, 15, 100)
    const AVPacketSideData* data = av_packet_side_data_get(
        stream->codecpar->coded_side_data, stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    const uint8_t* matrix = data && data->size >= 9 * 4 ? data->data : nullptr;
#else
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (size < 9 * 4) matrix = nullptr;
#endif
    if (!matrix) return 0;
    // The matrix gives the counter-clockwise angle.
    double clockwise = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(clockwise)) return 0;
    double quarters = std::round(clockwise / 90);
    if (std::fabs(clockwise - 90 * quarters) > 1) {
        notes.push_back("its display matrix turns it by " + std::to_string(int(std::lround(clockwise))) +
                        "°, not a quarter turn; kept as stored");
        return 0;
    }
    return (int(quarters) % 4 + 4) % 4 * 90;
}

// A w × h plane copied into dst turned clockwise by `turn` degrees (dst is h × w for a quarter turn).
void turnPlane(const uint8_t* src, int srcStride, int w, int h, uint8_t* dst, int dstStride, int turn) {
    int ow = turn % 180 ? h : w, oh = turn % 180 ? w : h;
    for (int Y = 0; Y < oh; ++Y) {
        uint8_t* row = dst + ptrdiff_t(Y) * dstStride;
        for (int X = 0; X < ow; ++X) {
            int x = X, y = Y;
            if (turn == 90) x = Y, y = h - 1 - X;
            if (turn == 180) x = w - 1 - X, y = h - 1 - Y;
            if (turn == 270) x = w - 1 - Y, y = X;
            row[X] = src[ptrdiff_t(y) * srcStride + x];
        }
    }
}

// Where a stored picture goes in the clip: the part of it taken (stored pixels) and the rectangle of
// the clip it fills, for the fit and the turn. Offsets and sides in the clip are even, so the
// half-size chroma planes line up.
struct layoutt {
    int left = 0, top = 0, width = 0, height = 0; // taken from the stored picture
    int x = 0, y = 0, w = 0, h = 0;               // filled in the clip, upright
};

int evenSide(double side, int limit) {
    return limit < 2 ? limit : std::clamp(int(std::lround(side / 2)) * 2, 2, limit);
}

layoutt fitPicture(int storedWidth, int storedHeight, int turn, dvtool_fit fit, int clipWidth,
                   int clipHeight) {
    int dw = turn % 180 ? storedHeight : storedWidth, dh = turn % 180 ? storedWidth : storedHeight;
    // Upright: the part of the picture taken (cx, cy, cw, ch) and the rectangle filled.
    int cx = 0, cy = 0, cw = dw, ch = dh;
    layoutt l;
    l.w = clipWidth, l.h = clipHeight;
    double sx = double(clipWidth) / dw, sy = double(clipHeight) / dh;
    if (fit == dvtool_fit::pad) {
        double k = std::min(sx, sy);
        l.w = evenSide(dw * k, clipWidth), l.h = evenSide(dh * k, clipHeight);
        l.x = (clipWidth - l.w) / 2 & ~1, l.y = (clipHeight - l.h) / 2 & ~1;
    } else if (fit == dvtool_fit::crop) {
        double k = std::max(sx, sy);
        cw = std::clamp(int(std::lround(clipWidth / k)), 1, dw),
        ch = std::clamp(int(std::lround(clipHeight / k)), 1, dh);
        cx = (dw - cw) / 2 & ~1, cy = (dh - ch) / 2 & ~1;
    }
    // The same part in stored pixels: a stored (x, y) shows upright at (sh-1-y, x) after 90°,
    // (sw-1-x, sh-1-y) after 180° and (y, sw-1-x) after 270°.
    switch (turn) {
    case 90:
        l.left = cy, l.top = storedHeight - cx - cw, l.width = ch, l.height = cw;
        break;
    case 180:
        l.left = storedWidth - cx - cw, l.top = storedHeight - cy - ch, l.width = cw, l.height = ch;
        break;
    case 270:
        l.left = storedWidth - cy - ch, l.top = cx, l.width = ch, l.height = cw;
        break;
    default:
        l.left = cx, l.top = cy, l.width = cw, l.height = ch;
    }
    return l;
}

// Everything one run opens, closed in one place.
struct sessiont {
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    AVCodecContext* encoder = nullptr;
    SwsContext* scale = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc(); // decoded input
    AVFrame* held = av_frame_alloc();    // the input picture that covers the output times up to the next one
    AVFrame* scaled = av_frame_alloc();  // encoder input
    AVFrame* turned = av_frame_alloc();  // scaled, still in its stored orientation, before the turn
    ~sessiont() {
        av_frame_free(&turned);
        av_frame_free(&scaled);
        av_frame_free(&held);
        av_frame_free(&picture);
        av_packet_free(&packet);
        sws_freeContext(scale);
        avcodec_free_context(&encoder);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

struct encodert {
    sessiont& s;
    const dvtool_encodeOptions& options;
    dvtool_clip& clip;
    const std::function<void(int)>& progress;
    std::string& error;
    int stream = -1;
    long emitted = 0;       // output frames handed to the encoder
    double heldTime = -1;   // seconds of the held picture; < 0: none yet
    double inputStep = 0;   // seconds per input frame, for the last picture's span
    double firstTime = NAN; // the first picture's time: output time 0
    layoutt layout = {};    // of the held picture

    bool full() const { return options.frames > 0 && emitted >= options.frames; }

    bool drain() {
        for (;;) {
            int code = avcodec_receive_packet(s.encoder, s.packet);
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
            if (code < 0) return fail("the encoder failed: " + avError(code));
            clip.frames.emplace_back(s.packet->data, s.packet->data + s.packet->size);
            av_packet_unref(s.packet);
            if (progress) progress(int(clip.frames.size()));
        }
    }

    bool fail(const std::string& text) {
        error = text;
        return false;
    }

    // Encodes the held picture as output frames while their times fall before `until`.
    bool emitHeldUntil(double until) {
        while (!full() && double(emitted) / options.fps < until) {
            if (!paint()) return false;
            s.scaled->pts = emitted++;
            int code = avcodec_send_frame(s.encoder, s.scaled);
            if (code < 0) return fail("the encoder refused a frame: " + avError(code));
            if (!drain()) return false;
        }
        return true;
    }

    // The held picture into the encoder's input: black where the fit leaves bars, the picture scaled
    // (and turned) into its rectangle. The scaler writes a picture of its own unless it fills the
    // input whole: it wants its rows aligned.
    bool paint() {
        if (av_frame_make_writable(s.scaled) < 0) return fail("out of memory");
        const layoutt& l = layout;
        if (l.w != clip.width || l.h != clip.height)
            for (int p = 0; p < 3; ++p)
                std::memset(s.scaled->data[p], p ? 128 : 16,
                            size_t(s.scaled->linesize[p]) * size_t(p ? (clip.height + 1) / 2 : clip.height));
        if (direct()) {
            sws_scale(s.scale, s.held->data, s.held->linesize, 0, s.held->height, s.scaled->data,
                      s.scaled->linesize);
            return true;
        }
        sws_scale(s.scale, s.held->data, s.held->linesize, 0, s.held->height, s.turned->data,
                  s.turned->linesize);
        for (int p = 0; p < 3; ++p) {
            int w = p ? (s.turned->width + 1) / 2 : s.turned->width,
                h = p ? (s.turned->height + 1) / 2 : s.turned->height;
            uint8_t* dst = s.scaled->data[p] + ptrdiff_t(p ? l.y / 2 : l.y) * s.scaled->linesize[p] +
                           (p ? l.x / 2 : l.x);
            turnPlane(s.turned->data[p], s.turned->linesize[p], w, h, dst, s.scaled->linesize[p],
                      clip.turned);
        }
        return true;
    }

    // The scaler can write the encoder's input itself: no turn, no bars.
    bool direct() const { return !clip.turned && layout.w == clip.width && layout.h == clip.height; }

    // Takes the part of the new held picture that the fit wants, and gets the scaler for it.
    bool prepareHeld() {
        layout = fitPicture(s.held->width, s.held->height, clip.turned, options.fit, clip.width, clip.height);
        s.held->crop_left = size_t(layout.left), s.held->crop_top = size_t(layout.top);
        s.held->crop_right = size_t(s.held->width - layout.left - layout.width);
        s.held->crop_bottom = size_t(s.held->height - layout.top - layout.height);
        if (av_frame_apply_cropping(s.held, AV_FRAME_CROP_UNALIGNED) < 0)
            return fail("cannot crop the input's pictures");
        // Scaled in the stored orientation: a quarter turn swaps the rectangle's sides.
        int w = clip.turned % 180 ? layout.h : layout.w, h = clip.turned % 180 ? layout.w : layout.h;
        if (!direct() && (s.turned->width != w || s.turned->height != h)) {
            av_frame_unref(s.turned);
            s.turned->format = AV_PIX_FMT_YUV420P;
            s.turned->width = w, s.turned->height = h;
            if (av_frame_get_buffer(s.turned, 0) < 0) return fail("out of memory");
        }
        s.scale = sws_getCachedContext(s.scale, s.held->width, s.held->height, AVPixelFormat(s.held->format),
                                       w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        return s.scale ? true : fail("cannot convert the input's pictures");
    }

    bool takePicture() {
        AVRational base = s.format->streams[stream]->time_base;
        int64_t stamp = s.picture->best_effort_timestamp;
        double time =
            stamp == AV_NOPTS_VALUE ? (heldTime < 0 ? 0 : heldTime + inputStep) : stamp * av_q2d(base);
        if (std::isnan(firstTime)) firstTime = time;
        time -= firstTime;
        if (heldTime >= 0 && !emitHeldUntil(time)) return false;
        av_frame_unref(s.held);
        av_frame_move_ref(s.held, s.picture);
        heldTime = time < heldTime ? heldTime : time;
        return prepareHeld();
    }

    bool decodePacket(const AVPacket* packet) {
        int code = avcodec_send_packet(s.decoder, packet);
        if (code < 0 && code != AVERROR_EOF) return fail("the input's decoder failed: " + avError(code));
        while ((code = avcodec_receive_frame(s.decoder, s.picture)) == 0)
            if (!takePicture()) return false;
        return code == AVERROR(EAGAIN) || code == AVERROR_EOF
                   ? true
                   : fail("cannot decode the input: " + avError(code));
    }

    bool openEncoder() {
        std::string why;
        if (!(s.encoder = openMpeg4Encoder(clip.width, clip.height, options.fps, options.quality, why)))
            return fail(why);
        s.scaled->format = s.encoder->pix_fmt;
        s.scaled->width = clip.width;
        s.scaled->height = clip.height;
        if (av_frame_get_buffer(s.scaled, 0) < 0) return fail("out of memory");
        return true;
    }

    bool encode() {
        const AVCodecParameters* in = s.format->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(in->codec_id);
        if (!codec || !(s.decoder = avcodec_alloc_context3(codec)))
            return fail("no decoder for the input's video");
        avcodec_parameters_to_context(s.decoder, in);
        int code = avcodec_open2(s.decoder, codec, nullptr);
        if (code < 0) return fail("cannot open the input's decoder: " + avError(code));
        clip.turned = displayTurn(s.format->streams[stream], clip.notes);
        int uprightWidth = clip.turned % 180 ? in->height : in->width;
        int uprightHeight = clip.turned % 180 ? in->width : in->height;
        clip.width = options.width ? options.width : dvtool_roundSide(uprightWidth);
        clip.height = options.height ? options.height : dvtool_roundSide(uprightHeight);
        AVRational rate = s.format->streams[stream]->avg_frame_rate;
        inputStep = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / options.fps;
        if (!openEncoder()) return false;
        while (!full() && (code = av_read_frame(s.format, s.packet)) >= 0) {
            bool ok = s.packet->stream_index != stream || decodePacket(s.packet);
            av_packet_unref(s.packet);
            if (!ok) return false;
        }
        if (code < 0 && code != AVERROR_EOF) return fail("cannot read the input: " + avError(code));
        if (!full() && !decodePacket(nullptr)) return false;
        if (heldTime < 0) return fail("the input has no pictures");
        // The last picture lasts one input frame; at least one output frame is made.
        double end = heldTime + inputStep;
        if (!emitHeldUntil(std::max(end, 1e-9))) return false;
        if (avcodec_send_frame(s.encoder, nullptr) < 0 || !drain()) return false;
        return true;
    }

    // The input's frames as they are: its MPEG-4 Part 2 stream must already suit a clip.
    bool copy() {
        const AVCodecParameters* in = s.format->streams[stream]->codecpar;
        if (in->codec_id != AV_CODEC_ID_MPEG4) return fail("--copy needs MPEG-4 Part 2 video");
        if (int turn = displayTurn(s.format->streams[stream], clip.notes))
            clip.notes.push_back("its display matrix turns it " + dvtool_turnText(turn) +
                                 "; --copy keeps the frames as stored");
        clip.width = in->width;
        clip.height = in->height;
        if (!powerOfTwo(clip.width) || !powerOfTwo(clip.height))
            return fail("--copy needs sides that are powers of two up to 1024, not " +
                        std::to_string(clip.width) + "x" + std::to_string(clip.height));
        if ((options.width && options.width != clip.width) ||
            (options.height && options.height != clip.height))
            return fail("--copy cannot change the sides");
        int code;
        while (!full() && (code = av_read_frame(s.format, s.packet)) >= 0) {
            if (s.packet->stream_index == stream && s.packet->size > 0) {
                std::vector<uint8_t> frame;
                // A container may keep the stream header apart; a clip carries it in frame 0.
                bool header = false;
                for (int i = 0; i + 3 < s.packet->size && !header; ++i)
                    header = !s.packet->data[i] && !s.packet->data[i + 1] && s.packet->data[i + 2] == 1 &&
                             (s.packet->data[i + 3] & 0xF0) == 0x20;
                if (clip.frames.empty() && !header && in->extradata)
                    frame.assign(in->extradata, in->extradata + in->extradata_size);
                frame.insert(frame.end(), s.packet->data, s.packet->data + s.packet->size);
                char types[64];
                int count = dv_frameTypes(frame.data(), int(frame.size()), types, int(sizeof types));
                if (std::memchr(types, 'B', size_t(count))) {
                    av_packet_unref(s.packet);
                    return fail("frame " + std::to_string(clip.frames.size()) +
                                " is a B-frame; clips hold I- and P-frames only (encode without B-frames)");
                }
                clip.frames.push_back(std::move(frame));
                ++emitted;
                if (progress) progress(int(clip.frames.size()));
            }
            av_packet_unref(s.packet);
        }
        if (clip.frames.empty()) return fail("the input has no frames");
        return true;
    }
};

} // namespace

std::string dvtool_turnText(int clockwiseDegrees) {
    int d = (clockwiseDegrees % 360 + 360) % 360;
    return d <= 180 ? std::to_string(d) + "°" + (d == 90 ? " clockwise" : "")
                    : std::to_string(360 - d) + "° anticlockwise";
}

int dvtool_roundSide(int side) {
    if (side <= 1) return 1;
    int power = 1;
    while (power * 2 <= side && power < IMAGE_MAX_SIDE) power *= 2;
    // power ≤ side < 2·power: the nearer of the two, measured on a log scale (geometric mean).
    return power<IMAGE_MAX_SIDE&& double(side) * side> 2.0 * power * power ? power * 2 : power;
}

bool dvtool_encode(const std::string& input, const dvtool_encodeOptions& options, dvtool_clip& clip,
                   std::string& error, const std::function<void(int)>& progress) {
    clip = dvtool_clip{};
    sessiont s;
    encodert run{s, options, clip, progress, error};
    if (!s.packet || !s.picture || !s.held || !s.scaled) return run.fail(input + ": out of memory");
    // Image sequences and raw streams have no rate of their own: libavformat would read them at 25
    // pictures a second, and sampling that at the clip's rate would repeat every fifth picture.
    // Read them at the clip's rate instead, one picture to a frame.
    AVDictionary* demuxer = nullptr;
    av_dict_set_int(&demuxer, "framerate", options.fps, 0);
    int code = avformat_open_input(&s.format, input.c_str(), nullptr, &demuxer);
    av_dict_free(&demuxer);
    if (code < 0) return run.fail(input + ": " + avError(code));
    if ((code = avformat_find_stream_info(s.format, nullptr)) < 0)
        return run.fail(input + ": " + avError(code));
    run.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (run.stream < 0) return run.fail(input + ": no video stream");
    bool ok = options.copy ? run.copy() : run.encode();
    if (!ok) error = input + ": " + error;
    return ok;
}

bool dvtool_encodePictures(int width, int height, int count, const std::function<void(int, uint8_t*)>& paint,
                           int quality, dvtool_clip& clip, std::string& error) {
    clip = dvtool_clip{width, height, {}};
    if (!powerOfTwo(width) || !powerOfTwo(height) || count < 1) {
        error = "a clip needs sides that are powers of two up to 1024 and at least one frame";
        return false;
    }
    sessiont s;
    if (!(s.encoder = openMpeg4Encoder(width, height, 30, quality, error))) return false;
    s.scaled->format = AV_PIX_FMT_YUV420P;
    s.scaled->width = width;
    s.scaled->height = height;
    s.scale = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                             nullptr, nullptr, nullptr);
    if (!s.packet || !s.scale || av_frame_get_buffer(s.scaled, 0) < 0) {
        error = "out of memory";
        return false;
    }
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    for (int i = 0; i <= count; ++i) {
        if (i < count) {
            paint(i, rgba.data());
            const uint8_t* planes[1] = {rgba.data()};
            const int strides[1] = {width * 4};
            if (av_frame_make_writable(s.scaled) < 0) return false;
            sws_scale(s.scale, planes, strides, 0, height, s.scaled->data, s.scaled->linesize);
            s.scaled->pts = i;
        }
        if (avcodec_send_frame(s.encoder, i < count ? s.scaled : nullptr) < 0) {
            error = "the encoder refused a frame";
            return false;
        }
        while (avcodec_receive_packet(s.encoder, s.packet) == 0) {
            clip.frames.emplace_back(s.packet->data, s.packet->data + s.packet->size);
            av_packet_unref(s.packet);
        }
    }
    return true;
}
