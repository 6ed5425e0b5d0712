// The lookups of the table of formats, over this build's rows and calls.
#include "formats.h"

#include <strings.h>

#include <cstring>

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
