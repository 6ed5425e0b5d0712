// The desktop's model formats, in the save dialog's order (the page has the .glb alone).
#include "export_model.h"

const holm_model_format *const *holm_model_formats(int64_t *count) {
    static const holm_model_format *const formats[] = {
        &holm_model_glb, &holm_model_gltf, &holm_model_obj, &holm_model_stl, &holm_model_3mf};
    *count = (int64_t)(sizeof(formats) / sizeof(formats[0]));
    return formats;
}
