// The page's 3D model: the .glb. The island's scene is made here, where the land mesh is, and
// handed as bytes to the export worker (export_worker.cpp), which builds the file with the
// desktop's own glTF writer (export_model_gltf.cpp); tinygltf and the PNG writer stay out of
// the page's first download. The file is downloaded once the worker has it (save.js).
#include <emscripten.h>

#include <string>

#include "web/export_web.h"

// clang-format off
EM_JS(void, _holm_js_model, (const char *path, const uint8_t *scene, int size, const char *code,
                             double model_size), {
    Module.vastreyModel(UTF8ToString(path), HEAPU8.slice(scene, scene + size), UTF8ToString(code),
                        model_size);
});
// clang-format on

static bool _holm_web_glb_write(const holm_model_info *info, const holm_model_scene *scene, char *,
                                size_t) {
    std::string bytes = holm_model_scene_pack(scene);
    _holm_js_model(info->path, (const uint8_t *)bytes.data(), (int)bytes.size(),
                   info->code ? info->code : "", info->size);
    return true;
}

const holm_model_format holm_web_glb = holm_model_format_make(HOLM_FORMAT_GLB, _holm_web_glb_write);
