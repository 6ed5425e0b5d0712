// The page's formats beside the GIF: animated WebP, the sprite sheet and the PNG still, the
// desktop's own files made by their own code in a worker (export_worker.cpp), and video through
// the browser's WebCodecs encoder (save.js): MP4 with H.264 and WebM with VP9. Each frame is
// handed on at once: as it was captured to the worker, as I420 at the file's size to the video
// encoder. Both work beside the page's loop, and the files are downloaded when they are made
// (holm_save_dialog_deliver waits for them), so that no frame of the loop waits on an encoder.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>

#include "export.h"
#include "web/export_web.h"

// clang-format off
EM_JS(int, _holm_js_video_start, (const char *container, int width, int height, int fps,
                                   const char *comment), {
    return Module.vastreyVideoStart(UTF8ToString(container), width, height, fps,
                                    UTF8ToString(comment));
});
EM_JS(int, _holm_js_video_add, (int id, const uint8_t *i420, int size), {
    return Module.vastreyVideoAdd(id, i420, size);
});
EM_JS(int, _holm_js_video_finish, (int id, const char *path), {
    return Module.vastreyVideoFinish(id, UTF8ToString(path));
});
EM_JS(void, _holm_js_video_abandon, (int id), {
    Module.vastreyVideoAbandon(id);
});
EM_JS(void, _holm_js_video_error, (char *error, int size), {
    stringToUTF8(Module.vastreyVideoError || 'the video encoder failed', error, size);
});
EM_JS(int, _holm_js_export_start, (const char *format, const char *path, int width, int height,
                                    int scale, int frames, int delay_cs, const char *comment), {
    return Module.vastreyExportStart(UTF8ToString(format), UTF8ToString(path), width, height,
                                     scale, frames, delay_cs, UTF8ToString(comment));
});
EM_JS(void, _holm_js_export_add, (int id, const uint8_t *rgba), {
    Module.vastreyExportAdd(id, rgba);
});
EM_JS(void, _holm_js_export_finish, (int id, const char *path), {
    Module.vastreyExportFinish(id, UTF8ToString(path));
});
EM_JS(void, _holm_js_export_abandon, (int id), {
    Module.vastreyExportAbandon(id);
});
// clang-format on

// The formats the worker makes: each call is handed on. The worker reports a failure only with
// the files, when their download fails; the recording goes on to its end either way.
struct _holm_web_export_state {
    int id;
    char *path; // info.path is only the caller's while start runs
};

static bool _holm_web_export_start_as(const char *format, void **state,
                                      const holm_export_info *info, char *error, size_t size) {
    auto *s = (_holm_web_export_state *)calloc(1, sizeof(_holm_web_export_state));
    if (s) s->path = strdup(info->path);
    if (!s || !s->path) {
        free(s);
        return holm_export_fail(error, size, "out of memory");
    }
    s->id = _holm_js_export_start(format, info->path, (int)info->width, (int)info->height,
                                  info->scale, (int)info->frames, info->delay_cs,
                                  info->comment ? info->comment : "");
    *state = s;
    return true;
}

// The worker knows each format by its id in the table.
template <holm_format_key KEY>
static bool _holm_web_export_start(void **state, const holm_export_info *info, char *error,
                                   size_t size) {
    return _holm_web_export_start_as(holm_format_table[KEY].id, state, info, error, size);
}

static bool _holm_web_export_add(void *state, const uint8_t *rgba, char *, size_t) {
    _holm_js_export_add(((_holm_web_export_state *)state)->id, rgba);
    return true;
}

static bool _holm_web_export_finish(void *state, char *, size_t) {
    auto *s = (_holm_web_export_state *)state;
    _holm_js_export_finish(s->id, s->path);
    free(s->path);
    free(s);
    return true;
}

static void _holm_web_export_abandon(void *state) {
    auto *s = (_holm_web_export_state *)state;
    _holm_js_export_abandon(s->id);
    free(s->path);
    free(s);
}

struct _holm_web_video_state {
    holm_export_info info;
    char *path; // info.path is only the caller's while start runs
    int id;
    int64_t width, height; // at scale
    uint8_t *i420;         // one frame: Y, then U and V at half the width and height
    int64_t *columns;      // for each column of the file, its column in the captured frame
};

static void _holm_web_video_free(_holm_web_video_state *s) {
    free(s->path);
    free(s->i420);
    free(s->columns);
    free(s);
}

// BT.709 in limited range (what players assume of yuv420p), in 16-bit fixed point.
static uint8_t _holm_web_luma(const uint8_t *p) {
    return (uint8_t)(((16 << 16) + 11966 * p[0] + 40254 * p[1] + 4064 * p[2] + (1 << 15)) >> 16);
}

// The sum of four pixels' components goes in: the average of the 2 x 2 block's chroma.
static void _holm_web_chroma(int32_t r, int32_t g, int32_t b, uint8_t *u, uint8_t *v) {
    *u = (uint8_t)(((128 << 18) - 6596 * r - 22189 * g + 28784 * b + (1 << 17)) >> 18);
    *v = (uint8_t)(((128 << 18) + 28784 * r - 26145 * g - 2639 * b + (1 << 17)) >> 18);
}

// The captured frame (bottom row first, at 1x) as I420 at scale, top row first. At an even
// scale each 2 x 2 chroma block lies inside one pixel and keeps its colour exactly.
static void _holm_web_video_convert(_holm_web_video_state *s, const uint8_t *rgba) {
    int64_t w = s->width, h = s->height, k = s->info.scale, src_w = s->info.width;
    uint8_t *luma = s->i420, *u = luma + w * h, *v = u + (w / 2) * (h / 2);
    for (int64_t y = 0; y < h; y++) {
        const uint8_t *row = rgba + (s->info.height - 1 - y / k) * src_w * 4;
        for (int64_t x = 0; x < w; x++)
            luma[y * w + x] = _holm_web_luma(row + s->columns[x] * 4);
    }
    for (int64_t y = 0; y < h / 2; y++) {
        const uint8_t *top = rgba + (s->info.height - 1 - (2 * y) / k) * src_w * 4;
        const uint8_t *bottom = rgba + (s->info.height - 1 - (2 * y + 1) / k) * src_w * 4;
        for (int64_t x = 0; x < w / 2; x++) {
            const uint8_t *p[4] = {top + s->columns[2 * x] * 4, top + s->columns[2 * x + 1] * 4,
                                   bottom + s->columns[2 * x] * 4,
                                   bottom + s->columns[2 * x + 1] * 4};
            int32_t r = 0, g = 0, b = 0;
            for (const uint8_t *q : p) {
                r += q[0];
                g += q[1];
                b += q[2];
            }
            _holm_web_chroma(r, g, b, &u[y * (w / 2) + x], &v[y * (w / 2) + x]);
        }
    }
}

static bool _holm_web_video_start_as(const char *container, void **state,
                                     const holm_export_info *info, char *error, size_t size) {
    auto *s = (_holm_web_video_state *)calloc(1, sizeof(_holm_web_video_state));
    if (!s) return holm_export_fail(error, size, "out of memory");
    s->info = *info;
    s->width = info->width * info->scale;
    s->height = info->height * info->scale;
    if (s->width % 2 || s->height % 2) {
        free(s);
        return holm_export_fail(error, size, "a video needs an even width and height");
    }
    s->path = strdup(info->path);
    s->i420 = (uint8_t *)malloc((size_t)(s->width * s->height * 3 / 2));
    s->columns = (int64_t *)malloc(sizeof(int64_t) * (size_t)s->width);
    if (!s->path || !s->i420 || !s->columns) {
        _holm_web_video_free(s);
        return holm_export_fail(error, size, "out of memory");
    }
    for (int64_t x = 0; x < s->width; x++)
        s->columns[x] = x / info->scale;
    int fps = 100 / (info->delay_cs > 0 ? info->delay_cs : 4);
    s->id = _holm_js_video_start(container, (int)s->width, (int)s->height, fps,
                                 info->comment ? info->comment : "");
    if (!s->id) {
        _holm_js_video_error(error, (int)size);
        _holm_web_video_free(s);
        return false;
    }
    *state = s;
    return true;
}

// save.js names the container by the format's id ("mp4", "webm").
template <holm_format_key KEY>
static bool _holm_web_video_start(void **state, const holm_export_info *info, char *error,
                                  size_t size) {
    return _holm_web_video_start_as(holm_format_table[KEY].id, state, info, error, size);
}

static bool _holm_web_video_add(void *state, const uint8_t *rgba, char *error, size_t size) {
    auto *s = (_holm_web_video_state *)state;
    _holm_web_video_convert(s, rgba);
    if (_holm_js_video_add(s->id, s->i420, (int)(s->width * s->height * 3 / 2))) return true;
    _holm_js_video_error(error, (int)size);
    _holm_js_video_abandon(s->id);
    _holm_web_video_free(s);
    return false;
}

static bool _holm_web_video_finish(void *state, char *error, size_t size) {
    auto *s = (_holm_web_video_state *)state;
    bool ok = _holm_js_video_finish(s->id, s->path) != 0;
    if (!ok) _holm_js_video_error(error, (int)size);
    _holm_web_video_free(s);
    return ok;
}

static void _holm_web_video_abandon(void *state) {
    auto *s = (_holm_web_video_state *)state;
    _holm_js_video_abandon(s->id);
    _holm_web_video_free(s);
}

// The page's formats: the worker's (WebP, sheet, still) and the browser's videos.
template <holm_format_key KEY> constexpr holm_export_format _holm_web_export_format() {
    return holm_export_format_make(KEY, _holm_web_export_start<KEY>, _holm_web_export_add,
                                   _holm_web_export_finish, _holm_web_export_abandon);
}
template <holm_format_key KEY> constexpr holm_export_format _holm_web_video_format() {
    return holm_export_format_make(KEY, _holm_web_video_start<KEY>, _holm_web_video_add,
                                   _holm_web_video_finish, _holm_web_video_abandon);
}

static const holm_export_format _holm_web_webp = _holm_web_export_format<HOLM_FORMAT_WEBP>();
static const holm_export_format _holm_web_sheet = _holm_web_export_format<HOLM_FORMAT_SHEET>();
static const holm_export_format _holm_web_png = _holm_web_export_format<HOLM_FORMAT_PNG>();
static const holm_export_format _holm_web_mp4 = _holm_web_video_format<HOLM_FORMAT_MP4>();
static const holm_export_format _holm_web_webm = _holm_web_video_format<HOLM_FORMAT_WEBM>();

// The page's calls for its rows of the table: the desktop's GIF, the worker's formats and the
// browser's video above, and the .glb (export_model_web.cpp).
const holm_format_calls holm_format_build_calls = {
    HOLM_BUILD_PAGE,
    {&holm_export_gif, &_holm_web_webp, &_holm_web_mp4, &_holm_web_webm, &_holm_web_sheet,
     &_holm_web_png},
    {&holm_web_glb},
};
