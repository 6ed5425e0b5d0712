#pragma once
// Test helpers: PNG files of any colour type written straight with libpng, and a private
// scratch directory per test process (byte-level file access: support/files.h).
#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "temp_dir.h"

// A picture in the file's own sample layout: rows top first, packed as libpng expects them
// (16-bit samples big-endian, sub-byte samples packed).
struct test_png {
    uint32_t width = 0, height = 0;
    int color_type = PNG_COLOR_TYPE_RGBA;
    int bit_depth = 8;
    std::vector<uint8_t> rows;      // height rows of equal length
    std::vector<png_color> palette; // palette pictures only
    std::vector<uint8_t> trns;      // palette alpha entries (tRNS chunk)
    bool has_trns_color = false;    // single transparent colour for grey / RGB
    png_color_16 trns_color = {};
};

inline bool write_test_png(const std::string &path, const test_png &p) {
    FILE *file = fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, p.width, p.height, p.bit_depth, p.color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), (int)p.palette.size());
    if (!p.trns.empty())
        png_set_tRNS(png, info, p.trns.data(), (int)p.trns.size(), nullptr);
    else if (p.has_trns_color)
        png_set_tRNS(png, info, nullptr, 0, const_cast<png_color_16 *>(&p.trns_color));
    png_write_info(png, info);
    size_t stride = p.height ? p.rows.size() / p.height : 0;
    std::vector<png_bytep> table(p.height);
    for (uint32_t y = 0; y < p.height; y++)
        table[y] = const_cast<uint8_t *>(p.rows.data()) + y * stride;
    png_write_image(png, table.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

// A path inside a scratch directory made once per process (the tests run as separate
// processes under CTest, so they never share it) and removed when the process ends.
inline std::string scratch_path(const std::string &name) {
    static TempDir dir;
    return dir.sub(name);
}

// libpng's default handlers report every broken file on stderr; a corruption run would
// print thousands of lines, so it mutes stderr while it runs.
struct quiet_stderr {
    int saved;
    quiet_stderr() {
        fflush(stderr);
        saved = dup(2);
        FILE *null = fopen("/dev/null", "w");
        dup2(fileno(null), 2);
        fclose(null);
    }
    ~quiet_stderr() {
        fflush(stderr);
        dup2(saved, 2);
        close(saved);
    }
};
