// What the model formats share: the size, the palette picture, the texture coordinates and
// the generator's name. No GL and nothing of the island's generator: the page's export worker
// builds its .glb with this.
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "export_model.h"
#include "holm_config.h"
#include "tarngl/png_text.h"

const holm_model_info holm_model_info_zero = {nullptr, nullptr, nullptr, 0.0};

double holm_model_scale(const holm_model_info *info, const holm_model_format *format,
                        const holm_model_scene *scene) {
    double size = info->size > 0.0 ? info->size : format->row->default_size;
    return scene->width > 0.0f ? size / scene->width : size;
}

const char *holm_model_generator() {
    return "Vastrey " HOLM_VERSION;
}

bool holm_model_normal(const float p[3][3], float normal[3]) {
    double u[3], v[3];
    for (int k = 0; k < 3; k++) {
        u[k] = (double)p[1][k] - p[0][k];
        v[k] = (double)p[2][k] - p[0][k];
    }
    double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    bool kept = length > 0.0;
    for (int k = 0; k < 3; k++)
        normal[k] = (float)(kept ? n[k] / length : n[k]);
    return kept;
}

void holm_model_pixel_uv(int32_t pixel, float uv[2]) {
    int32_t column = pixel % 8, row = pixel / 8;
    uv[0] = ((float)column + 0.5f) / 8.0f;
    uv[1] = ((float)row + 0.5f) / 2.0f;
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
    tarngl_png_set_comment(png, info, code && code[0] ? code : nullptr);
    png_write_info(png, info);
    png_bytep rows[2] = {(png_bytep)&pixels[0], (png_bytep)&pixels[8]};
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- The scene as bytes -----------------------------------------------------------------------

static const char _holm_pack_magic[4] = {'V', 'Y', 'M', 'S'};

std::string holm_model_scene_pack(const holm_model_scene *scene) {
    std::string out(_holm_pack_magic, 4);
    auto put = [&](const void *p, size_t n) { out.append((const char *)p, n); };
    put(&scene->width, sizeof(float));
    put(&scene->moon_centre, sizeof(holm_model_point));
    put(scene->palette, sizeof(scene->palette));
    for (const holm_model_mesh *m : {&scene->land, &scene->sea, &scene->moon}) {
        uint32_t n = (uint32_t)m->pixels.size();
        put(&n, 4);
        put(m->corners.data(), sizeof(holm_model_point) * 3 * n);
        put(m->pixels.data(), n);
    }
    return out;
}

bool holm_model_scene_unpack(const uint8_t *data, size_t size, holm_model_scene *scene) {
    *scene = {};
    size_t at = 0;
    auto take = [&](void *p, size_t n) {
        if (n > size - at) return false;
        std::memcpy(p, data + at, n);
        at += n;
        return true;
    };
    char magic[4];
    if (!take(magic, 4) || std::memcmp(magic, _holm_pack_magic, 4) != 0) return false;
    if (!take(&scene->width, sizeof(float)) ||
        !take(&scene->moon_centre, sizeof(holm_model_point)) ||
        !take(scene->palette, sizeof(scene->palette)))
        return false;
    for (holm_model_mesh *m : {&scene->land, &scene->sea, &scene->moon}) {
        uint32_t n = 0;
        if (!take(&n, 4) || n > (size - at) / (sizeof(holm_model_point) * 3 + 1)) return false;
        m->corners.resize((size_t)n * 3);
        m->pixels.resize(n);
        if (!take(m->corners.data(), sizeof(holm_model_point) * 3 * n) ||
            !take(m->pixels.data(), n))
            return false;
        for (uint8_t p : m->pixels)
            if (p >= HOLM_PALETTE_PIXELS) return false;
    }
    return at == size;
}
