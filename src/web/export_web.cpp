// The formats the page adds to the common ones (GIF, sprite sheet, still): none yet.
#include "export.h"

const holm_export_format *const *holm_export_platform_formats(int64_t *count) {
    *count = 0;
    return nullptr;
}
