// Reading the page's PNG pictures: the browser's, in place of png_load.cpp.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

#include "tarngl/file.h"
#include "tarngl/sys.h"

static char _png_load_error[TARNGL_FILE_ERROR_MAX];

const char *tarngl_sys_load_png_error() {
    return _png_load_error;
}

// The browser has decoded the page's pictures as its data came in (png_web.js), so that the page
// downloads no PNG reader of its own, the largest part of libpng.
// clang-format off
EM_JS(int, _tarngl_sys_web_picture_size, (const char *path, int *width, int *height), {
    var picture = Module.tarnglPictures[UTF8ToString(path)];
    if (!picture) return 0;
    HEAP32[width >> 2] = picture.width;
    HEAP32[height >> 2] = picture.height;
    return 1;
});
EM_JS(void, _tarngl_sys_web_picture_copy, (const char *path, uint8_t *to), {
    HEAPU8.set(Module.tarnglPictures[UTF8ToString(path)].rgba, to);
});
// clang-format on

bool tarngl_sys_load_png(const char *path, int64_t *width, int64_t *height, uint8_t **data) {
    _png_load_error[0] = '\0';
    int w = 0, h = 0;
    if (!_tarngl_sys_web_picture_size(path, &w, &h)) {
        snprintf(_png_load_error, sizeof(_png_load_error), "not a picture the page has decoded");
        return false;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (!data) return true;
    *data = (uint8_t *)malloc((size_t)w * (size_t)h * 4 + 1);
    if (!*data) {
        snprintf(_png_load_error, sizeof(_png_load_error), "out of memory");
        return false;
    }
    _tarngl_sys_web_picture_copy(path, *data);
    return true;
}
