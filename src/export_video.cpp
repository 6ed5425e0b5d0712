// Video through FFmpeg: MP4 (H.264, libx264) and WebM (VP9, libvpx), 4:2:0 at the GIF's pace,
// written through a custom AVIOContext on the new file's descriptor, so that the muxer's seeks
// (MP4's index at the end) land in the file that takes the target's place only when finished.
// The island's code is the container's "comment" tag. The caller's frames are copied at 1x and
// converted, enlarged and encoded in order on one worker, so that the caller draws the next
// frame meanwhile (the encoder's own threads are fixed in number).
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <atomic>

#include "export.h"
#include "export_pool.h"
#include "tarngl/file.h"
#include "tarngl/log.h"

struct _holm_export_video_kind {
    const char *muxer;
    const char *codec;
    int threads;
};
static const _holm_export_video_kind _mp4 = {"mp4", "libx264", 4};
// x264's choices follow the SIMD it uses, and from SSSE3 on its code decides otherwise than
// below: held to SSE2, which every x86-64 has, the MP4 is the same on any of them, for a
// tenth more time. (Elsewhere its own choice: other code, other bytes.)
#if defined(__x86_64__)
static const char _holm_x264_params[] = "rc-lookahead=5:bframes=0:weightp=0:asm=SSE2";
#else
static const char _holm_x264_params[] = "rc-lookahead=5:bframes=0:weightp=0";
#endif
static const _holm_export_video_kind _webm = {"webm", "libvpx-vp9", 8};

// A frame copied from the caller, waiting for or going through the worker. Jobs run one at a
// time, in order; each keeps what went wrong with it.
struct _holm_export_video_state;
struct _holm_export_video_slot {
    holm_export_job job;
    _holm_export_video_state *s;
    uint8_t *rgba; // at 1x, bottom row first, as given
    bool given;
    const char *what; // on failure: the step, with its FFmpeg code
    int code;
};
enum { _HOLM_EXPORT_VIDEO_SLOTS = 3 };

struct _holm_export_video_state {
    holm_export_info info;
    holm_export_pool *pool; // one worker, or none: then each frame is encoded as it is given
    _holm_export_video_slot slots[_HOLM_EXPORT_VIDEO_SLOTS];
    std::atomic<bool> broken; // a job failed: the later ones do nothing
    int64_t given;
    tarngl_file_out file;
    AVFormatContext *format;
    AVIOContext *io;
    AVCodecContext *encoder;
    AVStream *stream;
    AVFrame *frame;
    AVPacket *packet;
    SwsContext *sws;
    uint8_t *rgba; // a frame at scale, top row first; at an even scale a frame at 1x
    uint8_t *yuv;  // at an even scale: the 1x frame in full-resolution Y, U and V planes
    bool even;     // each 1x pixel covers whole 2 x 2 chroma blocks
    int64_t pts;
};

static int _holm_export_video_write(void *opaque, uint8_t *data, int size) {
    auto *file = (tarngl_file_out *)opaque;
    return tarngl_file_out_write(file, data, (size_t)size) ? size : AVERROR(EIO);
}

static int64_t _holm_export_video_seek(void *opaque, int64_t offset, int whence) {
    auto *file = (tarngl_file_out *)opaque;
    if (whence == AVSEEK_SIZE) {
        off_t here = lseek(file->fd, 0, SEEK_CUR), end = lseek(file->fd, 0, SEEK_END);
        lseek(file->fd, here, SEEK_SET);
        return end;
    }
    off_t at = lseek(file->fd, (off_t)offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : (int64_t)at;
}

static void _holm_export_video_free(_holm_export_video_state *s) {
    holm_export_pool_stop(s->pool); // before what its worker may still use
    for (_holm_export_video_slot &slot : s->slots)
        free(slot.rgba);
    avformat_free_context(s->format); // also ends a muxer that wrote no trailer
    if (s->io) {
        av_freep(&s->io->buffer);
        avio_context_free(&s->io);
    }
    avcodec_free_context(&s->encoder);
    av_frame_free(&s->frame);
    av_packet_free(&s->packet);
    sws_freeContext(s->sws);
    free(s->rgba);
    free(s->yuv);
    tarngl_file_out_abandon(&s->file); // nothing once committed
    s->~_holm_export_video_state();
    free(s);
}

static bool _holm_export_video_av_fail(_holm_export_video_state *s, char *error, size_t size,
                                       const char *what, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    if (s->file.failed)
        holm_export_fail(error, size, "%s", s->file.error);
    else
        holm_export_fail(error, size, "%s: %s", what, text);
    _holm_export_video_free(s);
    return false;
}

// Sends a frame (null: the end) to the encoder and muxes every packet it has ready.
static int _holm_export_video_encode(_holm_export_video_state *s, AVFrame *frame) {
    int result = avcodec_send_frame(s->encoder, frame);
    while (result >= 0) {
        result = avcodec_receive_packet(s->encoder, s->packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
        if (result < 0) return result;
        av_packet_rescale_ts(s->packet, s->encoder->time_base, s->stream->time_base);
        s->packet->stream_index = s->stream->index;
        result = av_interleaved_write_frame(s->format, s->packet);
    }
    return result;
}

// FFmpeg's errors go to the log; its chatter (the encoder's statistics) nowhere, so that a
// render's standard error stays for the program's own messages.
static void _holm_export_video_log(void *, int level, const char *format, va_list args) {
    if (level > AV_LOG_ERROR) return;
    char line[512];
    vsnprintf(line, sizeof(line), format, args);
    line[strcspn(line, "\n")] = '\0';
    TARNGL_LOG("FFmpeg: %s", line);
}

static bool _holm_export_video_start(const _holm_export_video_kind *kind, void **state,
                                     const holm_export_info *info, char *error, size_t size) {
    av_log_set_callback(_holm_export_video_log);
    void *memory = calloc(1, sizeof(_holm_export_video_state));
    if (!memory) return holm_export_fail(error, size, "out of memory");
    auto *s = new (memory) _holm_export_video_state();
    s->info = *info;
    s->file = tarngl_file_out_zero;
    int w = (int)(info->width * info->scale), h = (int)(info->height * info->scale);
    if (!tarngl_file_out_open(&s->file, info->path)) {
        holm_export_fail(error, size, "%s", s->file.error);
        _holm_export_video_free(s);
        return false;
    }
    const AVCodec *codec = avcodec_find_encoder_by_name(kind->codec);
    if (!codec) {
        _holm_export_video_free(s);
        return holm_export_fail(error, size, "this FFmpeg has no %s encoder", kind->codec);
    }
    int result = avformat_alloc_output_context2(&s->format, nullptr, kind->muxer, nullptr);
    if (result < 0) return _holm_export_video_av_fail(s, error, size, kind->muxer, result);
    enum { IO_BUFFER = 1 << 16 };
    auto *buffer = (unsigned char *)av_malloc(IO_BUFFER);
    s->io = buffer ? avio_alloc_context(buffer, IO_BUFFER, 1, &s->file, nullptr,
                                        _holm_export_video_write, _holm_export_video_seek)
                   : nullptr;
    if (!s->io) {
        av_free(buffer);
        return _holm_export_video_av_fail(s, error, size, "avio", AVERROR(ENOMEM));
    }
    s->format->pb = s->io;
    // No random track ids, no library versions: the same turn gives the same bytes.
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_BITEXACT;
    if (info->comment) av_dict_set(&s->format->metadata, "comment", info->comment, 0);

    s->stream = avformat_new_stream(s->format, nullptr);
    s->encoder = avcodec_alloc_context3(codec);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    // At an even scale the colours are converted at 1x (4:4:4) and the planes enlarged: the
    // same picture for a fraction of the work.
    s->even = info->scale % 2 == 0;
    int conv_w = s->even ? (int)info->width : w, conv_h = s->even ? (int)info->height : h;
    s->rgba = (uint8_t *)malloc((size_t)conv_w * (size_t)conv_h * 4);
    s->yuv = s->even ? (uint8_t *)malloc((size_t)conv_w * (size_t)conv_h * 3) : nullptr;
    if (!s->stream || !s->encoder || !s->frame || !s->packet || !s->rgba || (s->even && !s->yuv))
        return _holm_export_video_av_fail(s, error, size, "alloc", AVERROR(ENOMEM));
    AVCodecContext *e = s->encoder;
    e->width = w;
    e->height = h;
    e->pix_fmt = AV_PIX_FMT_YUV420P;
    e->time_base = {info->delay_cs, 100}; // one frame a tick: 25 a second at 4 hundredths
    e->framerate = {100, info->delay_cs};
    e->gop_size = 128;
    // The pictures are sRGB: BT.709's primaries, converted with its matrix into the limited
    // range (below), which is what players assume of an untagged video too.
    e->color_range = AVCOL_RANGE_MPEG;
    e->colorspace = AVCOL_SPC_BT709;
    e->color_primaries = AVCOL_PRI_BT709;
    e->color_trc = AVCOL_TRC_BT709;
    // A fixed number of threads, whatever the machine has: the encoders' choices follow their
    // thread count, and so would the bytes.
    e->thread_count = kind->threads;
    e->flags |= AV_CODEC_FLAG_BITEXACT;
    if (s->format->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary *options = nullptr;
    if (kind == &_mp4) {
        // Hard pixel edges need a low CRF to stay sharp; "veryfast" keeps it well above 38 dB
        // and quicker than the by-hand route through ffmpeg's defaults. x264 holds a frame of
        // its own (several MB at 4x) for each thread and each frame of lookahead: four threads
        // and a short lookahead, where its own choice for a large machine holds dozens. A turn
        // of the camera gains nothing from B-frames, which cost frames held and the lookahead's
        // time (and weighted prediction, for fades, its analysis).
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", "16", 0);
        av_dict_set(&options, "profile", "high", 0);
        av_dict_set(&options, "x264-params", _holm_x264_params, 0);
    } else {
        // libvpx's "good" deadline at cpu-used 4 and a moderate CRF: above 42 dB at its worst
        // frame in a fraction of the realtime mode's bytes, in less time than ffmpeg's
        // defaults. No lag: each frame is encoded as it comes and let go.
        av_dict_set(&options, "crf", "24", 0);
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "deadline", "good", 0);
        av_dict_set(&options, "cpu-used", "4", 0);
        av_dict_set(&options, "row-mt", "1", 0);
        av_dict_set(&options, "tile-columns", "2", 0);
        av_dict_set(&options, "lag-in-frames", "0", 0);
    }
    result = avcodec_open2(e, codec, &options);
    av_dict_free(&options);
    if (result < 0) return _holm_export_video_av_fail(s, error, size, kind->codec, result);
    result = avcodec_parameters_from_context(s->stream->codecpar, e);
    if (result < 0) return _holm_export_video_av_fail(s, error, size, "parameters", result);
    s->stream->time_base = e->time_base;
    s->stream->avg_frame_rate = e->framerate;

    s->frame->format = e->pix_fmt;
    s->frame->width = w;
    s->frame->height = h;
    result = av_frame_get_buffer(s->frame, 0);
    if (result < 0) return _holm_export_video_av_fail(s, error, size, "frame", result);
    // The pixels are already enlarged: only the colour conversion is left, in swscale's exact
    // code, whose SIMD could otherwise round apart from one CPU to another.
    s->sws = sws_getContext(conv_w, conv_h, AV_PIX_FMT_RGBA, conv_w, conv_h,
                            s->even ? AV_PIX_FMT_YUV444P : AV_PIX_FMT_YUV420P,
                            SWS_POINT | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!s->sws) return _holm_export_video_av_fail(s, error, size, "swscale", AVERROR(EINVAL));
    // BT.709's matrix from full-range RGB into the limited range, as the stream is tagged.
    const int *bt709 = sws_getCoefficients(SWS_CS_ITU709);
    if (sws_setColorspaceDetails(s->sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16) < 0)
        return _holm_export_video_av_fail(s, error, size, "swscale", AVERROR(EINVAL));
    result = avformat_write_header(s->format, nullptr);
    if (result < 0) return _holm_export_video_av_fail(s, error, size, kind->muxer, result);
    for (_holm_export_video_slot &slot : s->slots) {
        slot.s = s;
        slot.rgba = (uint8_t *)malloc((size_t)(info->width * info->height * 4));
        if (!slot.rgba) return _holm_export_video_av_fail(s, error, size, "alloc", AVERROR(ENOMEM));
    }
    s->pool = holm_export_pool_start(info->threads > 0 ? 1 : 0);
    if (!s->pool) return _holm_export_video_av_fail(s, error, size, "alloc", AVERROR(ENOMEM));
    *state = s;
    return true;
}

// Enlarges a w x h plane by k into dst (rows of stride bytes). Up to 8 times a pixel is one
// 8-byte store, which the next pixel's overwrites past its k, while the store stays in the row;
// the row's last few pixels (or every pixel, beyond 8 times) are set one by one.
static void _holm_export_video_plane(const uint8_t *src, int64_t w, int64_t h, int64_t k,
                                     uint8_t *dst, int64_t stride) {
    for (int64_t y = 0; y < h; y++) {
        uint8_t *out = dst + y * k * stride;
        const uint8_t *in = src + y * w;
        int64_t x = 0;
        for (; k <= 8 && x * k + 8 <= w * k; x++) {
            uint64_t v = in[x] * 0x0101010101010101ull;
            memcpy(out + x * k, &v, sizeof(v));
        }
        for (; x < w; x++)
            memset(out + x * k, in[x], (size_t)k);
        for (int64_t i = 1; i < k; i++)
            memcpy(out + i * stride, out, (size_t)(w * k));
    }
}

// The worker's part of a frame: its colours converted and enlarged, then encoded and muxed.
static void _holm_export_video_encode_slot(_holm_export_video_slot *slot) {
    _holm_export_video_state *s = slot->s;
    if (s->broken) return;
    const uint8_t *rgba = slot->rgba;
    int result = av_frame_make_writable(s->frame);
    if (result < 0) {
        slot->what = "frame";
        slot->code = result;
        s->broken = true;
        return;
    }
    int64_t w = s->info.width, h = s->info.height, k = s->info.scale;
    if (s->even) {
        holm_scale_pixels_flipped(rgba, w, h, 1, s->rgba);
        uint8_t *planes[3] = {s->yuv, s->yuv + w * h, s->yuv + 2 * w * h};
        int strides[3] = {(int)w, (int)w, (int)w};
        const uint8_t *in[1] = {s->rgba};
        int in_strides[1] = {(int)(w * 4)};
        sws_scale(s->sws, in, in_strides, 0, (int)h, planes, strides);
        _holm_export_video_plane(planes[0], w, h, k, s->frame->data[0], s->frame->linesize[0]);
        _holm_export_video_plane(planes[1], w, h, k / 2, s->frame->data[1], s->frame->linesize[1]);
        _holm_export_video_plane(planes[2], w, h, k / 2, s->frame->data[2], s->frame->linesize[2]);
    } else {
        holm_scale_pixels_flipped(rgba, w, h, (int32_t)k, s->rgba);
        const uint8_t *planes[1] = {s->rgba};
        int strides[1] = {(int)(w * k * 4)};
        sws_scale(s->sws, planes, strides, 0, s->frame->height, s->frame->data, s->frame->linesize);
    }
    s->frame->pts = s->pts++;
    result = _holm_export_video_encode(s, s->frame);
    if (result < 0) {
        slot->what = "encoder";
        slot->code = result;
        s->broken = true;
    }
}

// Waits for slot's frame, if one was given it; false (with the state gone) if it failed.
static bool _holm_export_video_wait(_holm_export_video_slot *slot, char *error, size_t size) {
    if (!slot->given) return true;
    _holm_export_video_state *s = slot->s;
    holm_export_pool_wait(s->pool, &slot->job);
    slot->given = false;
    return slot->code >= 0 || _holm_export_video_av_fail(s, error, size, slot->what, slot->code);
}

static bool _holm_export_video_add(void *state, const uint8_t *rgba, char *error, size_t size) {
    auto *s = (_holm_export_video_state *)state;
    _holm_export_video_slot *slot = &s->slots[s->given % _HOLM_EXPORT_VIDEO_SLOTS];
    if (!_holm_export_video_wait(slot, error, size)) return false;
    memcpy(slot->rgba, rgba, (size_t)(s->info.width * s->info.height * 4));
    slot->job.run = [slot] { _holm_export_video_encode_slot(slot); };
    slot->given = true;
    s->given++;
    holm_export_pool_give(s->pool, &slot->job);
    // A failure shows at the latest a few frames later; with no worker, at once.
    if (holm_export_pool_done(s->pool, &slot->job))
        return _holm_export_video_wait(slot, error, size);
    return true;
}

static bool _holm_export_video_finish(void *state, char *error, size_t size) {
    auto *s = (_holm_export_video_state *)state;
    for (int64_t i = 0; i < _HOLM_EXPORT_VIDEO_SLOTS; i++)
        if (!_holm_export_video_wait(&s->slots[(s->given + i) % _HOLM_EXPORT_VIDEO_SLOTS], error,
                                     size))
            return false;
    int result = _holm_export_video_encode(s, nullptr);
    if (result < 0) return _holm_export_video_av_fail(s, error, size, "encoder", result);
    result = av_write_trailer(s->format);
    if (result >= 0) avio_flush(s->io);
    if (result < 0 || s->io->error < 0)
        return _holm_export_video_av_fail(s, error, size, "trailer",
                                          result < 0 ? result : s->io->error);
    bool ok =
        tarngl_file_out_commit(&s->file) || holm_export_fail(error, size, "%s", s->file.error);
    _holm_export_video_free(s);
    return ok;
}

static void _holm_export_video_abandon(void *state) {
    _holm_export_video_free((_holm_export_video_state *)state);
}

static bool _holm_export_mp4_start(void **state, const holm_export_info *info, char *error,
                                   size_t size) {
    return _holm_export_video_start(&_mp4, state, info, error, size);
}

static bool _holm_export_webm_start(void **state, const holm_export_info *info, char *error,
                                    size_t size) {
    return _holm_export_video_start(&_webm, state, info, error, size);
}

const holm_export_format holm_export_mp4 =
    holm_export_format_make(HOLM_FORMAT_MP4, _holm_export_mp4_start, _holm_export_video_add,
                            _holm_export_video_finish, _holm_export_video_abandon);
const holm_export_format holm_export_webm =
    holm_export_format_make(HOLM_FORMAT_WEBM, _holm_export_webm_start, _holm_export_video_add,
                            _holm_export_video_finish, _holm_export_video_abandon);
