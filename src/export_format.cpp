// What every format shares, and the lookup of this build's recordings by row, apart from the
// table of formats (export.cpp), so that a format can be built on its own: the page's WebP
// encoder runs in a worker of its own.
#include "export.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tarngl/file.h"

const holm_export_info holm_export_info_zero = {
    nullptr, 0, 0, 1, 1, 4, nullptr, 0, nullptr, 0,
};

void holm_scale_pixels_into(const uint8_t *src, int64_t w, int64_t h, int32_t k, bool flipped,
                            uint8_t *dst, size_t dst_row_bytes) {
    size_t row_bytes = (size_t)(w * k * 4);
    for (int64_t y = 0; y < h; y++) {
        const uint8_t *in = src + (flipped ? h - 1 - y : y) * w * 4;
        uint8_t *out = dst + (size_t)(y * k) * dst_row_bytes;
        for (int64_t x = 0; x < w; x++)
            for (int32_t i = 0; i < k; i++)
                memcpy(out + (x * k + i) * 4, in + x * 4, 4);
        for (int32_t i = 1; i < k; i++)
            memcpy(out + i * dst_row_bytes, out, row_bytes);
    }
}

void holm_scale_pixels(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst) {
    holm_scale_pixels_into(src, w, h, k, false, dst, (size_t)(w * k * 4));
}

void holm_scale_pixels_flipped(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst) {
    holm_scale_pixels_into(src, w, h, k, true, dst, (size_t)(w * k * 4));
}

bool holm_export_fail(char *error, size_t size, const char *format, ...) {
    if (error && size > 0) {
        va_list args;
        va_start(args, format);
        vsnprintf(error, size, format, args);
        va_end(args);
    }
    return false;
}

bool holm_export_commit(bool ok, tarngl_file_out *file, const void *bytes, size_t count,
                        char *error, size_t size) {
    if (!ok) return false;
    if (bytes && !tarngl_file_out_write(file, bytes, count))
        return holm_export_fail(error, size, "%s", file->error);
    if (!tarngl_file_out_commit(file)) return holm_export_fail(error, size, "%s", file->error);
    return true;
}

// This build's recordings by key, and in the table's order: a row only where it names this
// build (a unit test holds the desktop's calls to its rows).
static const holm_format_index<holm_export_format> &_holm_recording_index_of_build() {
    static const holm_format_index<holm_export_format> index = // once, any thread
        holm_format_index_make<holm_export_format>(
            holm_format_build_calls.recordings, false,
            [](const holm_export_format *f) { return f->key; });
    return index;
}

const holm_export_format *holm_format_recording(const holm_format *format) {
    return format ? _holm_recording_index_of_build().by_key[format->key] : nullptr;
}

const holm_export_format *const *holm_format_recordings(int64_t *count) {
    *count = _holm_recording_index_of_build().count;
    return _holm_recording_index_of_build().in_order;
}
