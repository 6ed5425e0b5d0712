// GIF through the encoder of gif.h: the palette's colours, one changed rectangle per frame.
#include <cstdio>
#include <cstdlib>

#include "export.h"
#include "gif.h"

struct _holm_export_gif_state {
    holm_gif_accumulator gif;
    int32_t delay_cs;
};

static bool _holm_export_gif_start(void **state, const holm_export_info *info, char *error,
                                   size_t size) {
    auto *s = (_holm_export_gif_state *)calloc(1, sizeof(_holm_export_gif_state));
    if (!s) return holm_export_fail(error, size, "out of memory");
    s->delay_cs = info->delay_cs;
    if (!gif_start(&s->gif, info->path, info->width, info->height, info->palette,
                   info->palette_count, info->comment, info->scale)) {
        free(s);
        return holm_export_fail(error, size, "%s", gif_last_error());
    }
    *state = s;
    return true;
}

static bool _holm_export_gif_add(void *state, const uint8_t *rgba, char *error, size_t size) {
    auto *s = (_holm_export_gif_state *)state;
    if (gif_add_frame(&s->gif, rgba, s->delay_cs)) return true;
    free(s); // the encoder has let go of its file
    return holm_export_fail(error, size, "%s", gif_last_error());
}

static bool _holm_export_gif_finish(void *state, char *error, size_t size) {
    auto *s = (_holm_export_gif_state *)state;
    bool ok = gif_finalize(&s->gif);
    free(s);
    return ok || holm_export_fail(error, size, "%s", gif_last_error());
}

static void _holm_export_gif_abandon(void *state) {
    auto *s = (_holm_export_gif_state *)state;
    gif_abandon(&s->gif);
    free(s);
}

const holm_export_format holm_export_gif =
    holm_export_format_make(HOLM_FORMAT_GIF, _holm_export_gif_start, _holm_export_gif_add,
                            _holm_export_gif_finish, _holm_export_gif_abandon);
