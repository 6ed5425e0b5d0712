// This build's recordings, from the table of formats.
#include "export.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

const holm_export_format *holm_export_format_of(holm_format_key key) {
    return holm_format_recording(holm_format_of(key));
}

const holm_export_format *const *holm_export_formats(int64_t *count) {
    return holm_format_recordings(count);
}

const holm_export_format *holm_export_format_for(const char *path) {
    return holm_format_recording(holm_format_for_path(path));
}

const holm_export_format *holm_export_sheet_format() {
    return holm_export_format_of(HOLM_FORMAT_SHEET);
}

const holm_export_format *holm_export_format_typed(const holm_export_format *chosen,
                                                   const char *path) {
    const holm_export_format *typed = holm_export_format_for(path);
    const char *extension = holm_format_path_extension(path);
    if (!typed || (extension[0] && strcasecmp(extension + 1, chosen->extension) == 0))
        return chosen;
    return typed;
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
