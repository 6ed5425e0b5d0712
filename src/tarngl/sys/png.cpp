// Writing PNG files through libpng, in every build (the page's worker makes its stills and
// sheets with it). The reading half is png_load.cpp, or in the browser png_load_web.cpp. No GL
// here, so pure tests can link it alone.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tarngl/file.h"
#include "tarngl/png_text.h"
#include "tarngl/sys.h"

// libpng's warnings (an odd chunk it skips) change nothing of what is written.
static void _tarngl_sys_png_warning(png_structp, png_const_charp) {}

static void _tarngl_sys_png_write(png_structp png, png_bytep data, size_t length) {
    tarngl_file_out *file = (tarngl_file_out *)png_get_io_ptr(png);
    if (!tarngl_file_out_write(file, data, length)) png_error(png, file->error);
}

static void _tarngl_sys_png_flush(png_structp) {}

// Each thread's own: a window recording's encoder thread may write a PNG while the loop saves
// a capture.
static thread_local char _png_save_error[TARNGL_FILE_ERROR_MAX];

// The caller says why a save failed, once: libpng's own handler would add a line of its own on
// standard error.
[[noreturn]] static void _tarngl_sys_png_save_failed(png_structp png, png_const_charp message) {
    snprintf(_png_save_error, sizeof(_png_save_error), "%s", message);
    png_longjmp(png, 1);
}

bool tarngl_sys_write_png(tarngl_file_out *file, tarngl_ivec size, const void *data, bool bottom_up,
                          const char *comment, char *error, size_t error_size) {
    if (error && error_size > 0) error[0] = 0;
    if (size.x <= 0 || size.y <= 0) {
        if (error && error_size > 0) snprintf(error, error_size, "the PNG encoder failed");
        return false;
    }
    _png_save_error[0] = '\0';
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                              _tarngl_sys_png_save_failed, _tarngl_sys_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Set after the jump is armed, so it must survive a longjmp back.
    png_bytep *volatile rows = nullptr;
    if (!info) goto failed;
    if (setjmp(*png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) goto failed;
    png_set_write_fn(png, file, _tarngl_sys_png_write, _tarngl_sys_png_flush);
    png_set_IHDR(png, info, (png_uint_32)size.x, (png_uint_32)size.y, 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    tarngl_png_set_comment(png, info, comment);
    png_write_info(png, info);
    {
        // GL reads a framebuffer back bottom row first; the file wants top first.
        rows = (png_bytep *)png_malloc(png, sizeof(png_bytep) * (size_t)size.y);
        const uint8_t *bytes = (const uint8_t *)data;
        for (int64_t r = 0; r < size.y; r++)
            rows[r] = (png_bytep)(bytes + (bottom_up ? size.y - 1 - r : r) * size.x * 4);
    }
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_free(png, rows);
    png_destroy_write_struct(&png, &info);
    if (!file->failed) return true;

failed:
    if (error && error_size > 0)
        snprintf(error, error_size, "%s",
                 file->error[0]       ? file->error
                 : _png_save_error[0] ? _png_save_error
                                      : "the PNG encoder failed");
    if (png) {
        png_free(png, rows);
        png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    return false;
}

bool tarngl_sys_save_png(const char *path, tarngl_ivec size, const void *data, const char *comment,
                         char *error, size_t error_size) {
    if (error && error_size > 0) error[0] = 0;
    if (size.x <= 0 || size.y <= 0) {
        if (error && error_size > 0) snprintf(error, error_size, "the PNG encoder failed");
        return false;
    }
    // Written beside the target and put in its place only when whole.
    tarngl_file_out file = tarngl_file_out_zero;
    if (!tarngl_file_out_open(&file, path)) {
        if (error && error_size > 0) snprintf(error, error_size, "%s", file.error);
        return false;
    }
    if (!tarngl_sys_write_png(&file, size, data, true, comment, error, error_size)) {
        tarngl_file_out_abandon(&file);
        return false;
    }
    if (tarngl_file_out_commit(&file)) return true;
    if (error && error_size > 0) snprintf(error, error_size, "%s", file.error);
    return false;
}
