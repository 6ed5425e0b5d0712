// Animated WebP: lossless, so exactly the captured pixels, looping, each frame as long as the
// GIF's; the island's code in an XMP packet. Each frame's changed rectangle is a picture of its
// own, encoded by libwebp on a worker; libwebp's muxer puts them in order. A rectangle's bytes
// depend on its pixels alone, so the file is the same for any number of workers.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

#include "export.h"
#include "export_pool.h"
#include "tarngl/file.h"

// The pixels of the frames being encoded at once, at most (a few hundred MB).
static const int64_t _holm_webp_pixels_in_flight = 16 << 20;

// The enlarged pictures the workers draw into, kept for the next frame: a fresh one each time
// would be fresh pages from the kernel each time, a large part of the work at a large scale.
struct _holm_webp_buffers {
    std::mutex lock;
    std::vector<std::vector<uint32_t>> free;
};

// One frame: the rectangle of the canvas it changes, at scale, with the picture to draw there.
struct _holm_webp_frame {
    holm_export_job job;
    int64_t x, y, w, h;         // at scale; x and y even, as the file keeps them halved
    int32_t duration_ms;        // grows while the frames after it change nothing
    std::vector<uint32_t> argb; // the rectangle at 1x, top row first, as libwebp keeps pixels
    int32_t scale;
    _holm_webp_buffers *buffers;
    WebPMemoryWriter out;
    bool ok;
};

struct _holm_export_webp_state {
    holm_export_info info;
    tarngl_file_out file;
    holm_export_pool *pool;
    _holm_webp_buffers buffers;
    std::string comment;
    std::vector<uint8_t> canvas;                          // the last frame at 1x, top row first
    std::deque<std::unique_ptr<_holm_webp_frame>> frames; // every frame so far, in order
    size_t settled;                                       // the frames before this one are encoded
    int64_t added;
};

static void _holm_webp_frame_clear(_holm_webp_frame *f) {
    WebPMemoryWriterClear(&f->out);
}

// Also the format's abandon: the target stays as it was.
static void _holm_export_webp_free(void *state) {
    auto *s = (_holm_export_webp_state *)state;
    holm_export_pool_stop(s->pool); // before the frames its workers may still hold
    for (auto &f : s->frames)
        _holm_webp_frame_clear(f.get());
    tarngl_file_out_abandon(&s->file); // nothing once committed
    delete s;
}

// Encodes w x h ARGB losslessly into out, the colour under a transparent pixel too.
static bool _holm_webp_encode(uint32_t *argb, int w, int h, WebPMemoryWriter *out) {
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return false;
    // Lossless effort 4 of 9: a turn's few flat colours come out within a few hundred bytes of
    // libwebp's default 6 (and well under img2webp's) in a fifth less time. One thread each:
    // the workers are the parallelism.
    if (!WebPConfigLosslessPreset(&config, 4)) return false;
    config.thread_level = 0;
    config.exact = 1;
    picture.use_argb = 1;
    picture.width = w;
    picture.height = h;
    picture.argb =
        argb; // a view of the caller's pixels, which the exact encoder leaves as they are
    picture.argb_stride = w;
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = out;
    bool ok = WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    return ok;
}

// On a worker: the rectangle enlarged and encoded. (Drawn blended, with the pixels it leaves as
// they were made transparent, the turn's frames come out larger, not smaller.)
static void _holm_webp_frame_run(_holm_webp_frame *f) {
    int64_t k = f->scale;
    std::vector<uint32_t> big;
    {
        std::lock_guard<std::mutex> hold(f->buffers->lock);
        if (!f->buffers->free.empty()) {
            big.swap(f->buffers->free.back());
            f->buffers->free.pop_back();
        }
    }
    big.resize((size_t)(f->w * f->h));
    holm_scale_pixels((const uint8_t *)f->argb.data(), f->w / k, f->h / k, f->scale,
                      (uint8_t *)big.data());
    std::vector<uint32_t>().swap(f->argb);
    WebPMemoryWriterInit(&f->out);
    f->ok = _holm_webp_encode(big.data(), (int)f->w, (int)f->h, &f->out);
    std::lock_guard<std::mutex> hold(f->buffers->lock);
    f->buffers->free.push_back(std::move(big));
}

static bool _holm_export_webp_start(void **state, const holm_export_info *info, char *error,
                                    size_t size) {
    auto *s = new (std::nothrow) _holm_export_webp_state();
    if (!s) return holm_export_fail(error, size, "out of memory");
    s->info = *info;
    s->file = tarngl_file_out_zero;
    s->comment = info->comment ? info->comment : "";
    if (!tarngl_file_out_open(&s->file, info->path)) {
        holm_export_fail(error, size, "%s", s->file.error);
        _holm_export_webp_free(s);
        return false;
    }
    int64_t w = info->width * info->scale, h = info->height * info->scale;
    // libwebp's lossless encoder takes many bytes a pixel while it works, and
    // each worker's heap keeps what its largest frame took: at a large scale fewer workers
    // keep the memory bounded.
    int64_t threads = info->threads, fit = _holm_webp_pixels_in_flight / (w * h > 0 ? w * h : 1);
    if (threads > fit) threads = fit > 1 ? fit : 1;
    s->pool = holm_export_pool_start((int32_t)threads);
    if (w < 1 || h < 1 || w > WEBP_MAX_DIMENSION || h > WEBP_MAX_DIMENSION || !s->pool) {
        _holm_export_webp_free(s);
        return holm_export_fail(error, size, "the WebP encoder could not start");
    }
    s->canvas.assign((size_t)(info->width * info->height * 4), 0);
    *state = s;
    return true;
}

// Waits for the oldest frames until at most keep are still being encoded: a few frames in
// flight per worker keep them busy, more would only hold memory.
static bool _holm_export_webp_settle(_holm_export_webp_state *s, size_t keep) {
    while (s->frames.size() - s->settled > keep) {
        _holm_webp_frame *f = s->frames[s->settled].get();
        holm_export_pool_wait(s->pool, &f->job);
        if (!f->ok) return false;
        s->settled++;
    }
    return true;
}

static bool _holm_export_webp_add(void *state, const uint8_t *rgba, char *error, size_t size) {
    auto *s = (_holm_export_webp_state *)state;
    int64_t w = s->info.width, h = s->info.height, k = s->info.scale;
    int32_t duration = s->info.delay_cs * 10;
    // The rectangle of pixels that differ from the canvas (all of it for the first frame).
    int64_t left = w, top = h, right = 0, bottom = 0;
    for (int64_t y = 0; y < h; y++) {
        const uint8_t *in = rgba + (h - 1 - y) * w * 4; // the frame comes bottom row first
        const uint8_t *was = s->canvas.data() + y * w * 4;
        int64_t x0 = 0, x1 = w;
        if (s->added > 0) {
            while (x0 < w && memcmp(in + x0 * 4, was + x0 * 4, 4) == 0)
                x0++;
            if (x0 == w) continue;
            while (memcmp(in + (x1 - 1) * 4, was + (x1 - 1) * 4, 4) == 0)
                x1--;
        }
        if (x0 < left) left = x0;
        if (x1 > right) right = x1;
        if (y < top) top = y;
        bottom = y + 1;
    }
    if (right <= left) { // the same picture: the frame before lasts longer
        s->frames.back()->duration_ms += duration;
        s->added++;
        return true;
    }
    // The file keeps a rectangle's corner at even pixels.
    if (k % 2 == 1) {
        left -= left % 2;
        top -= top % 2;
    }
    auto f = std::make_unique<_holm_webp_frame>();
    f->x = left * k;
    f->y = top * k;
    f->w = (right - left) * k;
    f->h = (bottom - top) * k;
    f->scale = (int32_t)k;
    f->duration_ms = duration;
    f->buffers = &s->buffers;
    WebPMemoryWriterInit(&f->out);
    int64_t rw = right - left;
    f->argb.resize((size_t)(rw * (bottom - top)));
    for (int64_t y = top; y < bottom; y++) {
        const uint8_t *in = rgba + (h - 1 - y) * w * 4 + left * 4;
        uint8_t *was = s->canvas.data() + (y * w + left) * 4;
        uint32_t *out = f->argb.data() + (y - top) * rw;
        for (int64_t x = 0; x < rw; x++) {
            const uint8_t *p = in + x * 4;
            out[x] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
        }
        memcpy(was, in, (size_t)(rw * 4));
    }
    _holm_webp_frame *frame = f.get();
    frame->job.run = [frame] { _holm_webp_frame_run(frame); };
    s->frames.push_back(std::move(f));
    s->added++;
    holm_export_pool_give(s->pool, &frame->job);
    size_t keep = (size_t)holm_export_pool_threads(s->pool) * 2;
    if (!_holm_export_webp_settle(s, keep)) {
        _holm_export_webp_free(s);
        return holm_export_fail(error, size, "the WebP encoder failed");
    }
    return true;
}

// An XMP packet with the island's code as the picture's description.
static std::string _holm_export_webp_xmp(const std::string &code) {
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           code +
           "</rdf:li></rdf:Alt></dc:description>"
           "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
}

static bool _holm_export_webp_finish(void *state, char *error, size_t size) {
    auto *s = (_holm_export_webp_state *)state;
    bool ok = s->added > 0 || holm_export_fail(error, size, "no frame to write");
    if (ok && !_holm_export_webp_settle(s, 0))
        ok = holm_export_fail(error, size, "the WebP encoder failed");
    WebPMux *mux = ok ? WebPMuxNew() : nullptr;
    WebPData assembled;
    WebPDataInit(&assembled);
    if (ok) {
        // Looping forever over a white background, as libwebp's animation encoder sets it.
        WebPMuxAnimParams params = {0xffffffffu, 0};
        ok = mux && WebPMuxSetCanvasSize(mux, (int)(s->info.width * s->info.scale),
                                         (int)(s->info.height * s->info.scale)) == WEBP_MUX_OK;
        ok = ok && WebPMuxSetAnimationParams(mux, &params) == WEBP_MUX_OK;
        for (auto &f : s->frames) {
            if (!ok) break;
            WebPMuxFrameInfo frame = {};
            frame.bitstream = {f->out.mem, f->out.size};
            frame.x_offset = (int)f->x;
            frame.y_offset = (int)f->y;
            frame.duration = f->duration_ms;
            frame.id = WEBP_CHUNK_ANMF;
            frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
            frame.blend_method = WEBP_MUX_NO_BLEND;
            ok = WebPMuxPushFrame(mux, &frame, 0) == WEBP_MUX_OK;
        }
        std::string xmp = _holm_export_webp_xmp(s->comment);
        WebPData chunk = {(const uint8_t *)xmp.data(), xmp.size()};
        ok = ok && WebPMuxSetChunk(mux, "XMP ", &chunk, 1) == WEBP_MUX_OK &&
             WebPMuxAssemble(mux, &assembled) == WEBP_MUX_OK;
        if (!ok) holm_export_fail(error, size, "the WebP muxer failed");
    }
    ok = holm_export_commit(ok, &s->file, assembled.bytes, assembled.size, error, size);
    if (mux) WebPMuxDelete(mux);
    WebPDataClear(&assembled);
    _holm_export_webp_free(s);
    return ok;
}

const holm_export_format holm_export_webp =
    holm_export_format_make(HOLM_FORMAT_WEBP, _holm_export_webp_start, _holm_export_webp_add,
                            _holm_export_webp_finish, _holm_export_webp_free);
