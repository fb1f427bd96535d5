/*
 * Encodes raw RGB pictures and 16-bit stereo samples into one MP4 file. mp4_open builds the muxer,
 * both encoders, the two converters and their reusable frames inside one mp4_writert, which the
 * later calls share. A picture is converted to YUV and sent at once, while samples queue in
 * pending until a whole encoder frame is there; after each send, drain moves the finished packets
 * to the muxer. mp4_finish comes last: it sends the queued rest, flushes both encoders, writes the
 * trailer and frees the writer.
 */
#include "tools/brisk/mp4.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#define MP4_AUDIO_RATE 44100

// Every pointer starts null so that mp4_abandon can free a writer that was only partly built. The
// streams belong to format and go with it; the one packet serves both encoders in turn.
struct mp4_writert {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    // Doubles as the next picture's timestamp in units of 1/fps: at 30 fps, picture 45 is shown at
    // 1.5 s.
    int64_t framesOut = 0;        // video frames sent
    // Counts stereo sample pairs, not encoder frames, and is the next sound frame's timestamp in
    // units of 1/44100 s.
    int64_t samplesOut = 0;       // audio frames sent
    // Left and right interleaved, so two values make one frame. mp4_audio leaves less than one
    // encoder frame here when it succeeds.
    std::vector<int16_t> pending; // audio not yet a whole encoder frame
};

// The libav calls report failure as a negative code; zero and positive results, such as the sample
// count from swr_convert, pass. error is written only on failure.
static bool check(int code, const char* what, std::string& error) {
    if (code >= 0) return true;
    char text[AV_ERROR_MAX_STRING_SIZE];
    av_strerror(code, text, sizeof text);
    error = std::string(what) + ": " + text;
    return false;
}

// Takes every packet the encoder has ready and hands it to the muxer.
static bool drain(mp4_writert* w, AVCodecContext* codec, AVStream* stream, std::string& error) {
    // EAGAIN means the encoder wants more input, EOF that a flush has delivered its last packet.
    // Both are the normal way out, so a send that yields no packet yet still succeeds.
    for (;;) {
        int code = avcodec_receive_packet(codec, w->packet);
        if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
        if (!check(code, "encoding", error)) return false;
        // The encoder stamps packets in its own time base, but the muxer may pick another for the
        // stream when it writes the header. With 1/30 and 1/15360, timestamp 3 becomes 1536.
        av_packet_rescale_ts(w->packet, codec->time_base, stream->time_base);
        w->packet->stream_index = stream->index;
        // This call takes over the packet's data and leaves the packet blank, so the loop can
        // reuse it without unreferencing it. It also holds packets back as needed to interleave
        // the two streams by time.
        if (!check(av_interleaved_write_frame(w->format, w->packet), "writing", error)) return false;
    }
}

// Copes with a writer at any stage of mp4_open, since the free calls accept null. The output is
// closed first because pb is reached through format, which the next call frees.
void mp4_abandon(mp4_writert* w) {
    if (!w) return;
    if (w->format && w->format->pb) avio_closep(&w->format->pb);
    avformat_free_context(w->format);
    avcodec_free_context(&w->video);
    avcodec_free_context(&w->audio);
    sws_freeContext(w->scale);
    swr_free(&w->resample);
    av_frame_free(&w->picture);
    av_frame_free(&w->sound);
    av_packet_free(&w->packet);
    delete w;
}

const char* const mp4_presets[] = {"ultrafast", "superfast", "veryfast", "faster",  "fast", "medium",
                                   "slow",      "slower",    "veryslow", "placebo", nullptr};

bool mp4_isPreset(const std::string& name) {
    // The null entry ends the walk, so it must stay last in the table. The comparison is exact,
    // including case.
    for (const char* const* p = mp4_presets; *p; ++p)
        if (name == *p) return true;
    return false;
}

// Needs w->format, for its flags and to add the stream. On failure it leaves what it has built in
// w, and mp4_open frees that through mp4_abandon.
static bool openVideo(mp4_writert* w, int width, int height, int fps, int quality, const std::string& preset,
                      std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        error = "libavcodec has no H.264 encoder (libx264)";
        return false;
    }
    AVCodecContext* c = w->video = avcodec_alloc_context3(codec);
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per picture, which lets mp4_video use the plain picture count as timestamp.
    c->time_base = {1, fps};
    c->framerate = {fps, 1};
    // At most two seconds between key frames: 60 pictures at 30 fps.
    c->gop_size = fps * 2;
    c->thread_count = MP4_VIDEO_THREADS;
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    // MP4 keeps the codec's parameter sets in the file header instead of repeating them in the
    // stream. The flag has to be set before the encoder is opened, because that is when they are
    // produced.
    if (w->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    // This libx264 lets uninitialised memory reach the output through its macroblock-tree rate
    // control (seen with MALLOC_PERTURB_): with it off, the bytes no longer depend on the heap.
    // Frame threads and the lookahead's threads are both fixed: the encoder's decisions depend on
    // them, and it would otherwise count the machine's cores.
    av_dict_set(&options, "preset", preset.c_str(), 0);
    av_dict_set_int(&options, "crf", quality, 0);
    std::string params =
        "sliced-threads=0:threads=" + std::to_string(MP4_VIDEO_THREADS) + ":lookahead-threads=1:mbtree=0";
    av_dict_set(&options, "x264-params", params.c_str(), 0);
    int code = avcodec_open2(c, codec, &options);
    // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed here,
    // ahead of the check that may return.
    av_dict_free(&options);
    if (!check(code, "opening the H.264 encoder", error)) return false;
    w->videoStream = avformat_new_stream(w->format, nullptr);
    w->videoStream->time_base = c->time_base;
    w->videoStream->avg_frame_rate = c->framerate;
    // Copies the opened encoder's settings, including the parameter sets, so it can only come
    // after avcodec_open2.
    if (!check(avcodec_parameters_from_context(w->videoStream->codecpar, c), "video stream", error))
        return false;
    w->picture = av_frame_alloc();
    w->picture->format = c->pix_fmt;
    w->picture->width = width;
    w->picture->height = height;
    // Alignment 0 lets libav choose the row stride, so linesize may exceed the width. The two
    // chroma planes have half the rows, rounded up: a height of 270 gives 135.
    if (!check(av_frame_get_buffer(w->picture, 0), "video frame", error)) return false;
    // The rows' padding is read by the encoder's vector code: give it fixed bytes.
    for (int plane = 0; plane < 3; ++plane)
        std::memset(w->picture->data[plane], 0,
                    size_t(w->picture->linesize[plane]) * (plane ? (height + 1) / 2 : height));
    // Size stays the same and only the pixel format changes. The bit-exact and accurate-rounding
    // flags keep the result independent of which vector code the processor offers.
    w->scale = sws_getContext(width, height, AV_PIX_FMT_RGB24, width, height, AV_PIX_FMT_YUV420P,
                              SWS_BICUBIC | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!w->scale) {
        error = "no RGB → YUV converter";
        return false;
    }
    return true;
}

static bool openAudio(mp4_writert* w, std::string& error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) {
        error = "libavcodec has no AAC encoder";
        return false;
    }
    AVCodecContext* c = w->audio = avcodec_alloc_context3(codec);
    // The encoder wants floats with one plane per channel, while callers deliver interleaved
    // 16-bit samples; this is why a converter is needed although the rates are equal.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = MP4_AUDIO_RATE;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 192000;
    c->time_base = {1, MP4_AUDIO_RATE};
    c->flags |= AV_CODEC_FLAG_BITEXACT;
    if (w->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (!check(avcodec_open2(c, codec, nullptr), "opening the AAC encoder", error)) return false;
    w->audioStream = avformat_new_stream(w->format, nullptr);
    w->audioStream->time_base = c->time_base;
    if (!check(avcodec_parameters_from_context(w->audioStream->codecpar, c), "audio stream", error))
        return false;
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, 2);
    // Rate and layout agree on both sides, so only the sample format changes and n frames in give
    // n frames out. sendAudio counts on that when it passes the same number for both.
    if (!check(swr_alloc_set_opts2(&w->resample, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                                   AV_SAMPLE_FMT_S16, MP4_AUDIO_RATE, 0, nullptr),
               "audio converter", error) ||
        !check(swr_init(w->resample), "audio converter", error))
        return false;
    w->sound = av_frame_alloc();
    w->sound->format = c->sample_fmt;
    // frame_size is known only once the encoder is open; it is the largest number of samples one
    // sound frame may carry.
    w->sound->nb_samples = c->frame_size;
    av_channel_layout_copy(&w->sound->ch_layout, &c->ch_layout);
    w->sound->sample_rate = c->sample_rate;
    return check(av_frame_get_buffer(w->sound, 0), "audio frame", error);
}

mp4_writert* mp4_open(const std::string& path, int width, int height, int fps, int quality,
                      const std::string& preset, std::string& error) {
    av_log_set_level(AV_LOG_ERROR); // the encoders' statistics are no news to the user
    auto* w = new mp4_writert;
    w->packet = av_packet_alloc();
    // The order matters: both open functions need the muxer's context, and video goes first, so it
    // becomes stream 0 and audio stream 1. The first failure skips the rest and keeps its message.
    if (!check(avformat_alloc_output_context2(&w->format, nullptr, "mp4", path.c_str()), "MP4 muxer",
               error) ||
        !openVideo(w, width, height, fps, quality, preset, error) || !openAudio(w, error)) {
        mp4_abandon(w);
        return nullptr;
    }
    w->format->flags |= AVFMT_FLAG_BITEXACT;
    // The muxer keeps no encoder tag of ours in bit-exact mode (x264's own options string in the
    // stream also states its threads); this names no library version.
    std::string encoder = "brisk capture: H.264 (x264, preset " + preset + ", " +
                          std::to_string(MP4_VIDEO_THREADS) + " threads), AAC";
    av_dict_set(&w->format->metadata, "comment", encoder.c_str(), 0);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0); // the index first: plays while it downloads
    // The path is opened only after both encoders are ready, so an encoder that fails to open
    // leaves an existing file untouched. Writing the header needs both the open file and the
    // finished streams.
    bool ok = check(avio_open(&w->format->pb, path.c_str(), AVIO_FLAG_WRITE), path.c_str(), error) &&
              check(avformat_write_header(w->format, &options), "MP4 header", error);
    av_dict_free(&options);
    if (!ok) {
        mp4_abandon(w);
        return nullptr;
    }
    return w;
}

bool mp4_video(mp4_writert* w, const uint8_t* rgb, std::string& error) {
    // The encoder may still hold a reference to the previous picture. This then gives the frame a
    // new buffer; without it, sws_scale would overwrite a picture still waiting to be encoded.
    if (!check(av_frame_make_writable(w->picture), "video frame", error)) return false;
    const uint8_t* planes[1] = {rgb};
    // Input rows are packed without padding: 640 pixels take 1920 bytes.
    const int strides[1] = {w->video->width * 3};
    sws_scale(w->scale, planes, strides, 0, w->video->height, w->picture->data, w->picture->linesize);
    w->picture->pts = w->framesOut++;
    return check(avcodec_send_frame(w->video, w->picture), "encoding video", error) &&
           drain(w, w->video, w->videoStream, error);
}

// Encodes `frames` pending frames (at most one encoder frame) from the start of the queue.
static bool sendAudio(mp4_writert* w, int frames, std::string& error) {
    // As with pictures, the encoder may still be holding the last sound frame's buffer.
    if (!check(av_frame_make_writable(w->sound), "audio frame", error)) return false;
    const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(w->pending.data())};
    // Set on each call because the last frame of the file may be shorter than the others.
    w->sound->nb_samples = frames;
    if (!check(swr_convert(w->resample, w->sound->data, frames, in, frames), "converting audio", error))
        return false;
    w->sound->pts = w->samplesOut;
    w->samplesOut += frames;
    // Two values go per frame, so 1024 frames remove 2048 values. This must follow the conversion,
    // which reads straight from the vector's memory.
    w->pending.erase(w->pending.begin(), w->pending.begin() + frames * 2);
    return check(avcodec_send_frame(w->audio, w->sound), "encoding audio", error) &&
           drain(w, w->audio, w->audioStream, error);
}

// Takes blocks of any length and copies them, so the caller may reuse pcm. With an encoder frame
// of 1024 and 1470 frames per call, the first call sends 1024 and keeps 446; the second has 1916,
// sends 1024 and keeps 892.
bool mp4_audio(mp4_writert* w, const int16_t* pcm, int frames, std::string& error) {
    w->pending.insert(w->pending.end(), pcm, pcm + size_t(frames) * 2);
    while (int(w->pending.size() / 2) >= w->audio->frame_size)
        if (!sendAudio(w, w->audio->frame_size, error)) return false;
    return true;
}

bool mp4_finish(mp4_writert* w, std::string& error) {
    bool ok = true;
    if (!w->pending.empty()) {
        // The encoder takes a short last frame only if it says so; otherwise pad it with silence.
        int frames = int(w->pending.size() / 2);
        if (!(w->audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            // With 446 frames left and an encoder frame of 1024, this appends 602 frames of zeros,
            // and the full 1024 are sent.
            w->pending.resize(size_t(w->audio->frame_size) * 2, 0);
            frames = w->audio->frame_size;
        }
        ok = sendAudio(w, frames, error);
    }
    // A null frame tells an encoder that no more input follows, and drain then runs until EOF. The
    // trailer has to wait for both, as it completes the index over all packets. After an error the
    // remaining steps are skipped.
    ok = ok && check(avcodec_send_frame(w->video, nullptr), "flushing video", error) &&
         drain(w, w->video, w->videoStream, error) &&
         check(avcodec_send_frame(w->audio, nullptr), "flushing audio", error) &&
         drain(w, w->audio, w->audioStream, error) &&
         check(av_write_trailer(w->format), "MP4 trailer", error);
    // Runs after success and failure alike, so the caller must not touch the writer again.
    mp4_abandon(w);
    return ok;
}
