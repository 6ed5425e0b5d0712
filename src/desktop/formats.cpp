// The desktop's calls for its rows of the table of formats: every format, each in its own file.
#include "export.h"
#include "export_model.h"

const holm_format_calls holm_format_build_calls = {
    HOLM_BUILD_DESKTOP,
    {&holm_export_gif, &holm_export_webp, &holm_export_mp4, &holm_export_webm, &holm_export_sheet,
     &holm_export_png},
    {&holm_model_glb, &holm_model_gltf, &holm_model_obj, &holm_model_stl, &holm_model_3mf},
};
