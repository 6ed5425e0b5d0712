// The one call that makes a 3D file of the island, and this build's models from the table of
// formats.
#include "export_model.h"

#include <cstdio>
#include <cstring>

// This build's models by key, and in the table's order: a row only where it names this build.
static const holm_format_index<holm_model_format> &_holm_model_index_of_build() {
    static const holm_format_index<holm_model_format> index = // once, any thread
        holm_format_index_make<holm_model_format>(
            holm_format_build_calls.models, true,
            [](const holm_model_format *f) { return f->row->key; });
    return index;
}

const holm_model_format *holm_format_model(const holm_format *format) {
    return format ? _holm_model_index_of_build().by_key[format->key] : nullptr;
}

const holm_model_format *const *holm_format_models(int64_t *count) {
    *count = _holm_model_index_of_build().count;
    return _holm_model_index_of_build().in_order;
}

const holm_model_format *holm_model_format_for(const char *path) {
    return holm_format_model(holm_format_for_path(path));
}

const holm_model_format *const *holm_model_formats(int64_t *count) {
    return holm_format_models(count);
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
