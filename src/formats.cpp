// The lookups of the table of formats, over this build's rows and calls.
#include "formats.h"

#include <strings.h>

#include <cstring>

#include "export.h"
#include "export_model.h"

// This build's calls by key, and its recordings and models in the table's order: a row only
// where it names this build (a unit test holds the desktop's calls to its rows).
struct _holm_format_calls_index {
    const holm_export_format *recording[HOLM_FORMAT_COUNT];
    const holm_model_format *model[HOLM_FORMAT_COUNT];
    const holm_export_format *recordings[HOLM_FORMAT_COUNT];
    const holm_model_format *models[HOLM_FORMAT_COUNT];
    int64_t recording_count, model_count;
};

static _holm_format_calls_index _holm_format_make_index() {
    _holm_format_calls_index index = {};
    const holm_format_calls &calls = holm_format_build_calls;
    for (const holm_export_format *f : calls.recordings)
        if (f && f->key >= 0 && f->key < HOLM_FORMAT_COUNT && !holm_format_table[f->key].model)
            index.recording[f->key] = f;
    for (const holm_model_format *f : calls.models)
        if (f && f->key >= 0 && f->key < HOLM_FORMAT_COUNT && holm_format_table[f->key].model)
            index.model[f->key] = f;
    for (const holm_format &f : holm_format_table) {
        if (!(f.builds & calls.build)) {
            index.recording[f.key] = nullptr;
            index.model[f.key] = nullptr;
        }
        if (index.recording[f.key])
            index.recordings[index.recording_count++] = index.recording[f.key];
        if (index.model[f.key]) index.models[index.model_count++] = index.model[f.key];
    }
    return index;
}

static const _holm_format_calls_index &_holm_format_index() {
    static const _holm_format_calls_index index = _holm_format_make_index(); // once, any thread
    return index;
}

const holm_format *holm_format_of(holm_format_key key) {
    if (key < 0 || key >= HOLM_FORMAT_COUNT) return nullptr;
    const holm_format *f = &holm_format_table[key];
    return f->builds & holm_format_build_calls.build ? f : nullptr;
}

const holm_format *holm_format_with_id(const char *id) {
    for (const holm_format &f : holm_format_table)
        if ((f.builds & holm_format_build_calls.build) && id && strcmp(f.id, id) == 0) return &f;
    return nullptr;
}

const char *holm_format_path_extension(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *dot = strrchr(base, '.');
    return dot && dot != base ? dot : "";
}

bool holm_format_path_fits(const holm_format *format, const char *path) {
    const char *extension = holm_format_path_extension(path);
    return extension[0] && strcasecmp(extension + 1, format->extension) == 0;
}

const holm_format *holm_format_for_path(const char *path) {
    if (!path) return nullptr;
    for (const holm_format &f : holm_format_table)
        if ((f.builds & holm_format_build_calls.build) && f.by_extension &&
            holm_format_path_fits(&f, path))
            return &f;
    return nullptr;
}

std::string holm_format_extension_list(bool model, bool animated_only) {
    std::string list, last;
    for (const holm_format &f : holm_format_table) {
        if (!(f.builds & holm_format_build_calls.build) || f.model != model || !f.by_extension)
            continue;
        if (animated_only && !f.animated) continue;
        if (!last.empty()) list += list.empty() ? last : ", " + last;
        last = std::string(".") + f.extension;
    }
    if (list.empty()) return last;
    return list + " or " + last;
}

const holm_export_format *holm_format_recording(const holm_format *format) {
    return format ? _holm_format_index().recording[format->key] : nullptr;
}

const holm_model_format *holm_format_model(const holm_format *format) {
    return format ? _holm_format_index().model[format->key] : nullptr;
}

const holm_export_format *const *holm_format_recordings(int64_t *count) {
    *count = _holm_format_index().recording_count;
    return _holm_format_index().recordings;
}

const holm_model_format *const *holm_format_models(int64_t *count) {
    *count = _holm_format_index().model_count;
    return _holm_format_index().models;
}
