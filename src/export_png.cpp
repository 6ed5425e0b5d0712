// A still: the turn's first frame as a PNG, with the island's code as its "Comment" text.
#include <cstdlib>
#include <cstring>

#include "export.h"
#include "tarngl/file.h"

struct _holm_export_png_state {
    holm_export_info info;
    tarngl_file_out file; // open from the start: a target that cannot be written fails at once
    char *comment;
    uint8_t *pixels; // the frame at scale, bottom row first
    bool has_frame;
};

// Also the format's abandon: the target stays as it was.
static void _holm_export_png_free(void *state) {
    auto *s = (_holm_export_png_state *)state;
    tarngl_file_out_abandon(&s->file); // nothing once committed
    free(s->comment);
    free(s->pixels);
    free(s);
}

static bool _holm_export_png_start(void **state, const holm_export_info *info, char *error,
                                   size_t size) {
    auto *s = (_holm_export_png_state *)calloc(1, sizeof(_holm_export_png_state));
    if (!s) return holm_export_fail(error, size, "out of memory");
    s->info = *info;
    s->file = tarngl_file_out_zero;
    if (!tarngl_file_out_open(&s->file, info->path)) {
        holm_export_fail(error, size, "%s", s->file.error);
        _holm_export_png_free(s);
        return false;
    }
    s->comment = info->comment ? strdup(info->comment) : nullptr;
    int64_t k = info->scale;
    s->pixels = (uint8_t *)malloc((size_t)(info->width * info->height * 4 * k * k));
    if (!s->pixels || (info->comment && !s->comment)) {
        _holm_export_png_free(s);
        return holm_export_fail(error, size, "out of memory");
    }
    *state = s;
    return true;
}

static bool _holm_export_png_add(void *state, const uint8_t *rgba, char *, size_t) {
    auto *s = (_holm_export_png_state *)state;
    if (s->has_frame) return true; // a still keeps the first
    holm_scale_pixels(rgba, s->info.width, s->info.height, s->info.scale, s->pixels);
    s->has_frame = true;
    return true;
}

static bool _holm_export_png_finish(void *state, char *error, size_t size) {
    auto *s = (_holm_export_png_state *)state;
    bool ok = s->has_frame;
    if (!ok) {
        holm_export_fail(error, size, "no frame to write");
    } else {
        int64_t k = s->info.scale;
        ok = tarngl_sys_write_png(&s->file, {s->info.width * k, s->info.height * k}, s->pixels,
                                  true, s->comment, error, size);
        ok = holm_export_commit(ok, &s->file, nullptr, 0, error, size);
    }
    _holm_export_png_free(s);
    return ok;
}

const holm_export_format holm_export_png =
    holm_export_format_make(HOLM_FORMAT_PNG, _holm_export_png_start, _holm_export_png_add,
                            _holm_export_png_finish, _holm_export_png_free);
