#include "export.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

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

int32_t holm_export_threads() {
    int32_t cores = tarngl_sys_cores();
    return cores > 1 ? (cores < 16 ? cores : 16) : 0;
}

void holm_export_sheet_atlas_path(const char *path, char *out, size_t size) {
    const char *slash = strrchr(path, '/');
    const char *dot = strrchr(path, '.');
    size_t stem = strlen(path);
    if (dot && (!slash || dot > slash + 1)) stem = (size_t)(dot - path);
    snprintf(out, size, "%.*s.json", (int)stem, path);
}
