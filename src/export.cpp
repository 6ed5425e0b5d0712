#include "export.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

const holm_export_info holm_export_info_zero = {
    nullptr, 0, 0, 1, 1, 4, nullptr, 0, nullptr,
};

// The extension of path's last part, without the dot; null when it has none.
static const char *_holm_export_extension(const char *path) {
    const char *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    const char *dot = strrchr(base, '.');
    return dot && dot != base ? dot + 1 : nullptr;
}

const holm_export_format *const *holm_export_formats(int64_t *count) {
    enum { MAX = 16 };
    static const holm_export_format *all[MAX];
    static int64_t n = 0;
    if (n == 0) {
        // GIF first: the save dialog's default and its first filter.
        all[n++] = &holm_export_gif;
        int64_t platform_count = 0;
        const holm_export_format *const *platform = holm_export_platform_formats(&platform_count);
        for (int64_t i = 0; i < platform_count && n < MAX - 2; i++)
            all[n++] = platform[i];
        all[n++] = &holm_export_sheet;
        all[n++] = &holm_export_png;
    }
    *count = n;
    return all;
}

const holm_export_format *holm_export_format_for(const char *path) {
    const char *extension = path ? _holm_export_extension(path) : nullptr;
    if (!extension) return nullptr;
    int64_t count = 0;
    const holm_export_format *const *formats = holm_export_formats(&count);
    // The sheet shares .png with the still, which the extension alone means.
    for (int64_t i = 0; i < count; i++)
        if (formats[i] != &holm_export_sheet && strcasecmp(formats[i]->extension, extension) == 0)
            return formats[i];
    return nullptr;
}

const holm_export_format *holm_export_sheet_format() {
    return &holm_export_sheet;
}

// Row y of the result comes from row y of src, or from row h - 1 - y when flipped.
static void _holm_scale_pixels(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst,
                               bool flipped) {
    size_t row_bytes = (size_t)(w * k * 4);
    for (int64_t y = 0; y < h; y++) {
        const uint8_t *in = src + (flipped ? h - 1 - y : y) * w * 4;
        uint8_t *out = dst + (size_t)(y * k) * row_bytes;
        for (int64_t x = 0; x < w; x++)
            for (int32_t i = 0; i < k; i++)
                memcpy(out + (x * k + i) * 4, in + x * 4, 4);
        for (int32_t i = 1; i < k; i++)
            memcpy(out + i * row_bytes, out, row_bytes);
    }
}

void holm_scale_pixels(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst) {
    _holm_scale_pixels(src, w, h, k, dst, false);
}

void holm_scale_pixels_flipped(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst) {
    _holm_scale_pixels(src, w, h, k, dst, true);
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
