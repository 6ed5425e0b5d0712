// Reading PNG files through libpng: the desktop's. The browser reads the page's pictures itself
// (png_load_web.cpp). No GL here, so pure tests can link it alone.
#include <png.h>

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarngl/file.h"
#include "tarngl/sys.h"

static char _png_load_error[TARNGL_FILE_ERROR_MAX];

const char *tarngl_sys_load_png_error() {
    return _png_load_error;
}

// libpng's warnings (an odd chunk it skips) change nothing of what is read.
static void _tarngl_sys_png_warning(png_structp, png_const_charp) {}

// Widens one decoded row of `channels` 8-bit samples per pixel to RGBA.
static void _tarngl_sys_row_to_rgba(const uint8_t *in, uint8_t *out, size_t width,
                                    int32_t channels) {
    for (size_t x = 0; x < width; x++) {
        const uint8_t *p = in + x * channels;
        uint8_t *q = out + x * 4;
        switch (channels) {
        case 1:
            q[0] = q[1] = q[2] = p[0], q[3] = 255;
            break;
        case 2:
            q[0] = q[1] = q[2] = p[0], q[3] = p[1];
            break;
        case 3:
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
            break;
        default:
            memcpy(q, p, 4);
            break;
        }
    }
}

// libpng's errors end the read with their text kept for the caller, instead of a line of
// libpng's own on standard error that names no file.
[[noreturn]] static void _tarngl_sys_png_load_failed(png_structp png, png_const_charp message) {
    snprintf(_png_load_error, sizeof(_png_load_error), "%s", message);
    png_longjmp(png, 1);
}

static void _tarngl_sys_png_read(png_structp png, png_bytep data, size_t length) {
    FILE *file = (FILE *)png_get_io_ptr(png);
    if (fread(data, 1, length, file) == length) return;
    png_error(png, ferror(file) ? strerror(errno) : "the file ends early (truncated)");
}

bool tarngl_sys_load_png(const char *path, int64_t *width, int64_t *height, uint8_t **data) {
    _png_load_error[0] = '\0';
    // Only a regular file: a FIFO among the data files must not hold the start-up.
    int fd = tarngl_file_open_regular(path, _png_load_error, sizeof(_png_load_error));
    FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            snprintf(_png_load_error, sizeof(_png_load_error), "%s", strerror(errno));
            close(fd);
        }
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                             _tarngl_sys_png_load_failed, _tarngl_sys_png_warning);
    if (!png) {
        snprintf(_png_load_error, sizeof(_png_load_error), "out of memory");
        fclose(file);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        snprintf(_png_load_error, sizeof(_png_load_error), "out of memory");
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(file);
        return false;
    }
    if (setjmp(*png_set_longjmp_fn(png, longjmp, sizeof(jmp_buf)))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    // libpng makes every row before it reads a pixel: without a limit, a header of a few bytes
    // that claims 65536 x 65536 pixels costs gigabytes before the missing data is noticed.
    png_set_user_limits(png, TARNGL_PNG_MAX_SIDE, TARNGL_PNG_MAX_SIDE);
    png_set_read_fn(png, file, _tarngl_sys_png_read);
    png_set_sig_bytes(png, 0);
    png_read_png(png, info, PNG_TRANSFORM_STRIP_16 | PNG_TRANSFORM_PACKING | PNG_TRANSFORM_EXPAND,
                 nullptr);

    png_uint_32 w = 0, h = 0;
    int bit_depth = 0, color_type = 0;
    png_get_IHDR(png, info, &w, &h, &bit_depth, &color_type, nullptr, nullptr, nullptr);
    if (width) *width = w;
    if (height) *height = h;

    bool ok = true;
    if (data) {
        // After the transforms only RGB, grey and grey+alpha can still be short of four
        // channels; everything downstream assumes RGBA, so widen those here.
        int32_t channels = png_get_channels(png, info);
        size_t rowbytes = png_get_rowbytes(png, info);
        png_bytepp rows = png_get_rows(png, info);
        size_t out_row = (size_t)w * 4;
        uint8_t *out = nullptr;
        if (bit_depth != 8 || channels < 1 || channels > 4 || rowbytes < (size_t)w * channels ||
            !rows || (h != 0 && out_row > SIZE_MAX / h)) {
            ok = false;
            snprintf(_png_load_error, sizeof(_png_load_error), "an unexpected pixel layout");
        } else {
            out = (uint8_t *)malloc(out_row * h > 0 ? out_row * h : 1);
            if (!out) ok = false;
            if (!out) snprintf(_png_load_error, sizeof(_png_load_error), "out of memory");
        }
        if (ok) {
            for (png_uint_32 y = 0; y < h; y++) {
                if (channels == 4)
                    memcpy(out + y * out_row, rows[y], out_row);
                else
                    _tarngl_sys_row_to_rgba(rows[y], out + y * out_row, w, channels);
            }
            *data = out;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return ok;
}
