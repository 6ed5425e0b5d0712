// A sprite sheet: the turn's frames in a grid in one PNG, and beside it (FILE.json for
// FILE.png) an atlas in the "frames" form TexturePacker and Aseprite write, which game engines'
// sprite-sheet importers read. Both files are written in full, then put in place as a pair.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "export.h"
#include "holm_config.h"
#include "tarngl/file.h"

// Larger sheets are beyond what graphics cards take as one texture.
static const int64_t _max_side = 16384;

struct _holm_export_sheet_state {
    holm_export_info info;
    tarngl_file_out png, json;
    std::string image_name, comment;
    int64_t columns, rows, added;
    uint8_t *pixels; // the sheet, top row first
};

static void _holm_export_sheet_free(_holm_export_sheet_state *s) {
    tarngl_file_out_abandon(&s->png); // nothing once committed
    tarngl_file_out_abandon(&s->json);
    free(s->pixels);
    delete s;
}

static std::string _holm_export_sheet_json_path(const char *path) {
    std::string p = path;
    size_t slash = p.rfind('/');
    size_t dot = p.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) p.erase(dot);
    return p + ".json";
}

static bool _holm_export_sheet_start(void **state, const holm_export_info *info, char *error,
                                     size_t size) {
    int64_t n = info->frames, k = info->scale;
    // As square a sheet as whole frames make.
    int64_t columns = (int64_t)ceil(sqrt((double)n * (double)info->height / (double)info->width));
    if (columns < 1) columns = 1;
    if (columns > n) columns = n;
    int64_t rows = (n + columns - 1) / columns;
    int64_t sheet_w = columns * info->width * k, sheet_h = rows * info->height * k;
    if (sheet_w > _max_side || sheet_h > _max_side)
        return holm_export_fail(error, size,
                                "a sheet of %lld x %lld pixels is too large (at most %lld a side):"
                                " take fewer frames or a smaller scale",
                                (long long)sheet_w, (long long)sheet_h, (long long)_max_side);
    auto *s = new _holm_export_sheet_state();
    s->info = *info;
    s->png = tarngl_file_out_zero;
    s->json = tarngl_file_out_zero;
    s->columns = columns;
    s->rows = rows;
    const char *slash = strrchr(info->path, '/');
    s->image_name = slash ? slash + 1 : info->path;
    s->comment = info->comment ? info->comment : "";
    std::string json_path = _holm_export_sheet_json_path(info->path);
    if (!tarngl_file_out_open(&s->png, info->path)) {
        holm_export_fail(error, size, "%s", s->png.error);
        _holm_export_sheet_free(s);
        return false;
    }
    if (!tarngl_file_out_open(&s->json, json_path.c_str())) {
        holm_export_fail(error, size, "%s: %s", json_path.c_str(), s->json.error);
        _holm_export_sheet_free(s);
        return false;
    }
    // One file for both (a link) would lose one of them.
    if (tarngl_file_same_target(info->path, json_path.c_str())) {
        holm_export_fail(error, size, "%s and %s are one file", json_path.c_str(), info->path);
        _holm_export_sheet_free(s);
        return false;
    }
    // A pair left half-replaced by a writer that was killed is put back first.
    tarngl_file_pair_recover(&s->json, &s->png);
    // Unfilled cells stay transparent.
    s->pixels = (uint8_t *)calloc((size_t)(sheet_w * sheet_h), 4);
    if (!s->pixels) {
        _holm_export_sheet_free(s);
        return holm_export_fail(error, size, "out of memory for the sheet");
    }
    *state = s;
    return true;
}

static bool _holm_export_sheet_add(void *state, const uint8_t *rgba, char *, size_t) {
    auto *s = (_holm_export_sheet_state *)state;
    if (s->added >= s->info.frames) return true;
    int64_t w = s->info.width, h = s->info.height, k = s->info.scale;
    int64_t sheet_w = s->columns * w * k;
    int64_t x0 = (s->added % s->columns) * w * k, y0 = (s->added / s->columns) * h * k;
    // The frame comes bottom row first; the sheet is top first.
    holm_scale_pixels_into(rgba, w, h, (int32_t)k, true, s->pixels + (y0 * sheet_w + x0) * 4,
                           (size_t)(sheet_w * 4));
    s->added++;
    return true;
}

static std::string _holm_export_sheet_atlas(const _holm_export_sheet_state *s) {
    using json = nlohmann::ordered_json;
    int64_t w = s->info.width * s->info.scale, h = s->info.height * s->info.scale;
    json frames = json::array();
    for (int64_t i = 0; i < s->added; i++) {
        json frame;
        frame["filename"] = "island " + std::to_string(i);
        frame["frame"] = {
            {"x", (i % s->columns) * w}, {"y", (i / s->columns) * h}, {"w", w}, {"h", h}};
        frame["rotated"] = false;
        frame["trimmed"] = false;
        frame["spriteSourceSize"] = {{"x", 0}, {"y", 0}, {"w", w}, {"h", h}};
        frame["sourceSize"] = {{"w", w}, {"h", h}};
        frame["duration"] = s->info.delay_cs * 10; // milliseconds
        frames.push_back(frame);
    }
    json atlas;
    atlas["frames"] = frames;
    atlas["meta"] = {
        {"app", "https://vastrey.org/"},
        {"version", HOLM_VERSION},
        {"image", s->image_name},
        {"format", "RGBA8888"},
        {"size", {{"w", s->columns * w}, {"h", s->rows * h}}},
        {"scale", "1"},
        {"frameTags",
         {{{"name", "turn"}, {"from", 0}, {"to", s->added - 1}, {"direction", "forward"}}}},
        {"island", s->comment},
    };
    return atlas.dump(1, '\t') + "\n";
}

static bool _holm_export_sheet_finish(void *state, char *error, size_t size) {
    auto *s = (_holm_export_sheet_state *)state;
    int64_t w = s->info.width * s->info.scale, h = s->info.height * s->info.scale;
    bool ok = s->added > 0 || holm_export_fail(error, size, "no frame to write");
    std::string atlas = ok ? _holm_export_sheet_atlas(s) : "";
    ok = ok && tarngl_sys_write_png(&s->png, {s->columns * w, s->rows * h}, s->pixels, false,
                                    s->comment.c_str(), error, size);
    if (ok && !tarngl_file_out_write(&s->json, atlas.data(), atlas.size()))
        ok = holm_export_fail(error, size, "%s", s->json.error);
    // Both are whole before either takes its place, and then both do or neither.
    if (ok && !tarngl_file_out_commit_pair(&s->json, &s->png))
        ok = holm_export_fail(error, size, "%s", s->json.error);
    _holm_export_sheet_free(s);
    return ok;
}

static void _holm_export_sheet_abandon(void *state) {
    _holm_export_sheet_free((_holm_export_sheet_state *)state);
}

const holm_export_format holm_export_sheet = {
    "Sprite sheet",
    "png",
    true,
    32,
    1,
    _holm_export_sheet_start,
    _holm_export_sheet_add,
    _holm_export_sheet_finish,
    _holm_export_sheet_abandon,
};
