// The one call that makes a 3D file of the island, and the format of a file name.
#include "export_model.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

const holm_model_format *holm_model_format_for(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *dot = strrchr(base, '.');
    if (!dot || dot == base) return nullptr;
    int64_t count = 0;
    const holm_model_format *const *formats = holm_model_formats(&count);
    for (int64_t i = 0; i < count; i++)
        if (strcasecmp(dot + 1, formats[i]->extension) == 0) return formats[i];
    return nullptr;
}

bool holm_model_write(const holm_model_info *info, char *error, size_t size) {
    const holm_model_format *format = holm_model_format_for(info->path);
    if (!format) {
        snprintf(error, size, "no 3D format for '%s'", info->path);
        return false;
    }
    holm_model_scene scene;
    if (!holm_model_scene_of(info->island, &scene, error, size)) return false;
    return format->write(info, &scene, error, size);
}
