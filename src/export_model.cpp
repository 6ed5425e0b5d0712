// What the model formats share: the size, the palette picture, the texture coordinates, and the
// one call that makes a file of the island.
#include "export_model.h"

#include <png.h>
#include <strings.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "holm_config.h"

const holm_model_info holm_model_info_zero = {nullptr, nullptr, nullptr, 0.0};

const holm_model_format *holm_model_format_for(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *dot = strrchr(base, '.');
    if (!dot || dot == base) return nullptr;
    int64_t count = 0;
    const holm_model_format *const *formats = holm_model_formats(&count);
    for (int64_t i = 0; i < count; i++)
        if (strcasecmp(dot + 1, formats[i]->extension) == 0) return formats[i];
    return nullptr;
}

double holm_model_scale(const holm_model_info *info, const holm_model_format *format,
                        const holm_model_scene *scene) {
    double size = info->size > 0.0 ? info->size : format->default_size;
    return scene->width > 0.0f ? size / scene->width : size;
}

const char *holm_model_generator() {
    return "Vastrey " HOLM_VERSION;
}

void holm_model_pixel_uv(int32_t pixel, float uv[2]) {
    uv[0] = ((float)(pixel % 8) + 0.5f) / 8.0f;
    uv[1] = ((float)(pixel / 8) + 0.5f) / 2.0f;
}

std::string holm_model_sibling(const char *path, const char *extension) {
    std::string p = path;
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) p.erase(dot);
    return p + extension;
}

static void _holm_png_append(png_structp png, png_bytep data, png_size_t length) {
    ((std::string *)png_get_io_ptr(png))->append((const char *)data, length);
}

static void _holm_png_flush(png_structp) {}

static void _holm_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

static void _holm_png_warning(png_structp, png_const_charp) {}

bool holm_model_palette_png(const holm_model_scene *scene, const char *code, std::string *out,
                            char *error, size_t size) {
    // Pixels 0 and 8 are no band's: made opaque, so that no viewer blends a clear texel in.
    tarngl_sys_color pixels[HOLM_PALETTE_PIXELS];
    std::memcpy(pixels, scene->palette, sizeof(pixels));
    pixels[0] = pixels[HOLM_PALETTE_BOTTOM];
    pixels[HOLM_PALETTE_WHITE] = {255, 255, 255, 255};
    for (tarngl_sys_color &c : pixels)
        c.a = 255;
    out->clear();
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, _holm_png_error, _holm_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        snprintf(error, size, "out of memory for the palette picture");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        snprintf(error, size, "the PNG encoder failed");
        return false;
    }
    png_set_write_fn(png, out, _holm_png_append, _holm_png_flush);
    png_set_IHDR(png, info, 8, 2, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_text text = {};
    if (code && code[0]) {
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = (png_charp) "Comment";
        text.text = (png_charp)code;
        text.text_length = strlen(code);
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    png_bytep rows[2] = {(png_bytep)&pixels[0], (png_bytep)&pixels[8]};
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool holm_model_write(const holm_model_info *info, char *error, size_t size) {
    const holm_model_format *format = holm_model_format_for(info->path);
    if (!format) {
        snprintf(error, size, "no 3D format for '%s'", info->path);
        return false;
    }
    holm_model_scene scene;
    if (!holm_model_scene_of(info->island, &scene, error, size)) return false;
    return format->write(info, &scene, error, size);
}
