// The page's encoders that its start does not need: animated WebP, the sprite sheet, the PNG
// still and the .glb model, built as a program of their own (vastrey-export.js and .wasm) that runs
// in a worker. libwebp, libpng's writer and the JSON writer are a large part of what the page would
// otherwise download before its first frame, and in the worker their encoding does not hold up
// the island's loop. The files come from the desktop's own formats (export_webp.cpp,
// export_sheet.cpp, export_png.cpp); export_worker.js feeds them the frames the page posts.
#include <emscripten.h>

#include "export.h"
#include "export_model.h"

// The worker's calls for its rows of the table of formats: the desktop's own.
const holm_format_calls holm_format_build_calls = {
    HOLM_BUILD_WORKER,
    {&holm_export_webp, &holm_export_sheet, &holm_export_png},
    {&holm_model_glb},
};

// The one recording in progress: the page sends a worker its recordings one after another.
static const holm_export_format *_holm_worker_format = nullptr;
static void *_holm_worker_state = nullptr;
static char _holm_worker_error[256];

static void _holm_worker_abandon() {
    if (_holm_worker_state) _holm_worker_format->abandon(_holm_worker_state);
    _holm_worker_state = nullptr;
}

// Starts a file at path in format (the id of one of the worker's recordings: "webp", "sheet",
// "png"): frames of width x height RGBA at 1x, each pixel scale x scale in the file. 0 with the
// reason in holm_worker_error() when it cannot.
extern "C" EMSCRIPTEN_KEEPALIVE int holm_worker_start(const char *format, const char *path,
                                                      int width, int height, int scale, int frames,
                                                      int delay_cs, const char *comment) {
    _holm_worker_abandon();
    _holm_worker_format = holm_format_recording(holm_format_with_id(format));
    if (!_holm_worker_format)
        return holm_export_fail(_holm_worker_error, sizeof(_holm_worker_error), "no format %s here",
                                format);
    holm_export_info info = holm_export_info_zero;
    info.path = path;
    info.width = width;
    info.height = height;
    info.scale = scale;
    info.frames = frames;
    info.delay_cs = delay_cs;
    info.comment = comment;
    return _holm_worker_format->start(&_holm_worker_state, &info, _holm_worker_error,
                                      sizeof(_holm_worker_error));
}

// One frame, bottom row first as the program captures it. 0 when the format failed, which
// ends the recording.
extern "C" EMSCRIPTEN_KEEPALIVE int holm_worker_add(const uint8_t *rgba) {
    if (!_holm_worker_state) return 0;
    if (_holm_worker_format->add_frame(_holm_worker_state, rgba, _holm_worker_error,
                                       sizeof(_holm_worker_error)))
        return 1;
    _holm_worker_state = nullptr; // the format has let go of it
    return 0;
}

// Completes the file(s) at the start's path; 0 when that failed.
extern "C" EMSCRIPTEN_KEEPALIVE int holm_worker_finish() {
    void *state = _holm_worker_state;
    _holm_worker_state = nullptr;
    if (!state) return 0;
    return _holm_worker_format->finish(state, _holm_worker_error, sizeof(_holm_worker_error));
}

extern "C" EMSCRIPTEN_KEEPALIVE void holm_worker_abandon() {
    _holm_worker_abandon();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char *holm_worker_error() {
    return _holm_worker_error;
}

// The island's scene as the page packed it (holm_model_scene_pack) into a .glb at path; 0 with
// the reason when that failed.
extern "C" EMSCRIPTEN_KEEPALIVE int holm_worker_model(const char *path, const uint8_t *scene,
                                                      int size, const char *code,
                                                      double model_size) {
    holm_model_scene unpacked;
    if (size < 0 || !holm_model_scene_unpack(scene, (size_t)size, &unpacked))
        return holm_export_fail(_holm_worker_error, sizeof(_holm_worker_error),
                                "the island's scene came damaged");
    holm_model_info info = holm_model_info_zero;
    info.path = path;
    info.code = code;
    info.size = model_size;
    return holm_model_glb.write(&info, &unpacked, _holm_worker_error, sizeof(_holm_worker_error));
}
