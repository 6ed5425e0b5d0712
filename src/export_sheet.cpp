// A sprite sheet: the turn's frames in a grid in one PNG, and beside it (FILE.json for
// FILE.png) an atlas in the "frames" form TexturePacker and Aseprite write, which game engines'
// sprite-sheet importers read. Both files are written in full, then put in place as a pair.
// A turn has a handful of colours, so the picture is a palette PNG (4 bits a pixel for up to 16,
// 8 for up to 256; RGBA beyond), made from the frames at 1x in bands of rows that are filtered
// and compressed on workers: each band is a deflate stream of its own that starts from the 32 KB
// before it, and the streams follow one another in one zlib stream, as one thread would write
// it with a flush at each band's end. The bands do not depend on the number of workers, nor do
// the bytes.
#include <csetjmp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include <png.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "export.h"
#include "export_pool.h"
#include "holm_config.h"
#include "tarngl/file.h"
#include "tarngl/log.h"
#include "tarngl/png_text.h"

// Larger sheets are beyond what graphics cards take as one texture.
static const int64_t _max_side = 16384;

// Sides beyond which engines and devices refuse a texture, and who: the log says so of a sheet.
static const struct {
    int64_t side;
    const char *who;
} _holm_sheet_limits[] = {
    {8192, "most phones and many browsers' WebGL cannot load it as one texture"},
    {4096, "older phones and some browsers' WebGL cannot load it as one texture"},
};

struct _holm_export_sheet_state {
    holm_export_info info;
    tarngl_file_out png, json;
    std::string image_name, comment;
    int64_t columns, rows, added;
    // The frames at 1x, top row first: indices into colours while the turn has at most 256 of
    // them, RGBA after.
    std::vector<uint8_t> frames;
    std::vector<uint32_t> colours; // each RGBA as it lies in memory
    std::unordered_map<uint32_t, uint8_t> index_of;
    bool rgba;
};

// Also the format's abandon: both targets stay as they were.
static void _holm_export_sheet_free(void *state) {
    auto *s = (_holm_export_sheet_state *)state;
    tarngl_file_out_abandon(&s->png); // nothing once committed
    tarngl_file_out_abandon(&s->json);
    delete s;
}

// As holm_export_sheet_atlas_path names it for the log; the page's worker, which builds this
// file, has no export.cpp.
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
    for (const auto &limit : _holm_sheet_limits)
        if (sheet_w > limit.side || sheet_h > limit.side) {
            TARNGL_LOG("A sheet of %lld x %lld pixels is beyond %lld a side: %s",
                       (long long)sheet_w, (long long)sheet_h, (long long)limit.side, limit.who);
            break;
        }
    *state = s;
    return true;
}

// From indices to RGBA, once the turn has more colours than a palette holds.
static void _holm_export_sheet_to_rgba(_holm_export_sheet_state *s) {
    std::vector<uint8_t> rgba(s->frames.size() * 4);
    for (size_t i = 0; i < s->frames.size(); i++)
        memcpy(&rgba[i * 4], &s->colours[s->frames[i]], 4);
    s->frames.swap(rgba);
    s->rgba = true;
}

static bool _holm_export_sheet_add(void *state, const uint8_t *rgba, char *error, size_t size) {
    auto *s = (_holm_export_sheet_state *)state;
    if (s->added >= s->info.frames) return true;
    int64_t w = s->info.width, h = s->info.height;
    size_t area = (size_t)(w * h);
    try {
        s->frames.reserve(s->frames.size() + area * (s->rgba ? 4 : 1));
        for (int64_t y = 0; y < h; y++) {
            const uint8_t *in = rgba + (h - 1 - y) * w * 4; // the frame comes bottom row first
            for (int64_t x = 0; x < w; x++) {
                if (s->rgba) {
                    s->frames.insert(s->frames.end(), in + x * 4, in + x * 4 + 4);
                    continue;
                }
                uint32_t colour;
                memcpy(&colour, in + x * 4, 4);
                auto found = s->index_of.find(colour);
                if (found == s->index_of.end()) {
                    if (s->colours.size() == 256) {
                        _holm_export_sheet_to_rgba(s);
                        s->frames.insert(s->frames.end(), in + x * 4, in + x * 4 + 4);
                        continue;
                    }
                    found = s->index_of.emplace(colour, (uint8_t)s->colours.size()).first;
                    s->colours.push_back(colour);
                }
                s->frames.push_back(found->second);
            }
        }
    } catch (const std::bad_alloc &) {
        _holm_export_sheet_free(s);
        return holm_export_fail(error, size, "out of memory for the sheet");
    }
    s->added++;
    return true;
}

// What the bands share: the sheet's layout and the pixel format of its rows.
struct _holm_sheet_layout {
    const _holm_export_sheet_state *s;
    int64_t width, height; // of the sheet
    int64_t row_bytes;     // of a row as the file holds it, without its filter byte
    int32_t depth;         // bits an index (0: RGBA)
    uint8_t remap[256];    // from the order of first sight to the file's palette
    uint8_t clear;         // the transparent entry, for the cells no frame fills
};

// Sheet row y as the file holds it (packed indices or RGBA) into out; line is a scratch row
// of one byte a pixel.
static void _holm_sheet_row(const _holm_sheet_layout *l, int64_t y, uint8_t *out, uint8_t *line) {
    const _holm_export_sheet_state *s = l->s;
    int64_t w = s->info.width, h = s->info.height, k = s->info.scale;
    int64_t cell_row = y / (h * k), frame_y = (y % (h * k)) / k;
    size_t pixel = l->depth ? 1 : 4;
    uint8_t *row = l->depth == 8 || !l->depth ? out : line;
    for (int64_t c = 0; c < s->columns; c++) {
        int64_t i = cell_row * s->columns + c;
        uint8_t *cell = row + c * w * k * (int64_t)pixel;
        if (i >= s->added) {
            if (l->depth)
                memset(cell, l->clear, (size_t)(w * k));
            else
                memset(cell, 0, (size_t)(w * k * 4));
            continue;
        }
        const uint8_t *src = s->frames.data() + (size_t)((i * h + frame_y) * w) * pixel;
        for (int64_t x = 0; x < w; x++)
            for (int64_t j = 0; j < k; j++) {
                if (l->depth)
                    cell[x * k + j] = l->remap[src[x]];
                else
                    memcpy(cell + (x * k + j) * 4, src + x * 4, 4);
            }
    }
    if (l->depth == 4)
        for (int64_t x = 0; x < l->row_bytes; x++) {
            uint8_t high = line[2 * x], low = 2 * x + 1 < l->width ? line[2 * x + 1] : 0;
            out[x] = (uint8_t)(high << 4 | low);
        }
}

// A band of rows: filtered and deflated, with its own Adler-32.
struct _holm_sheet_band {
    holm_export_job job;
    int64_t first, end; // its rows
    bool last;
    std::vector<uint8_t> out;
    uLong adler;
    uLong length; // its filtered bytes
    bool ok;
};

enum : int64_t { _HOLM_SHEET_WINDOW = 32768 };

// On a worker: the band's rows, each filtered "up" where it repeats the row above (an
// enlarged frame's rows come k at a time) and not at all elsewhere, which suits a palette;
// deflated from the window of filtered bytes before it.
static void _holm_sheet_band_run(const _holm_sheet_layout *l, _holm_sheet_band *b) {
    int64_t stride = l->row_bytes + 1;
    int64_t before = (_HOLM_SHEET_WINDOW + stride - 1) / stride; // rows of the window
    int64_t from = b->first - before > 0 ? b->first - before : 0;
    std::vector<uint8_t> line((size_t)l->width), previous((size_t)l->row_bytes),
        row((size_t)l->row_bytes);
    std::vector<uint8_t> filtered((size_t)((b->end - from) * stride));
    if (from > 0) _holm_sheet_row(l, from - 1, previous.data(), line.data());
    for (int64_t y = from; y < b->end; y++) {
        _holm_sheet_row(l, y, row.data(), line.data());
        uint8_t *at = filtered.data() + (y - from) * stride;
        bool up = y > 0 && row == previous;
        at[0] = up ? 2 : 0;
        if (up)
            memset(at + 1, 0, (size_t)l->row_bytes);
        else
            memcpy(at + 1, row.data(), (size_t)l->row_bytes);
        row.swap(previous);
    }
    size_t window_bytes = (size_t)((b->first - from) * stride);
    const uint8_t *data = filtered.data() + window_bytes;
    size_t length = filtered.size() - window_bytes;
    b->length = (uLong)length;
    b->adler = adler32(adler32(0, nullptr, 0), data, (uInt)length);
    z_stream z = {};
    b->ok = deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK;
    if (!b->ok) return;
    if (window_bytes > 0) {
        size_t keep =
            window_bytes < (size_t)_HOLM_SHEET_WINDOW ? window_bytes : (size_t)_HOLM_SHEET_WINDOW;
        b->ok = deflateSetDictionary(&z, data - keep, (uInt)keep) == Z_OK;
    }
    // Into a scratch buffer of the worst case, kept as long as what came out: the bands wait
    // for the file together.
    std::vector<uint8_t> out(deflateBound(&z, (uLong)length) + 16);
    z.next_in = (Bytef *)data;
    z.avail_in = (uInt)length;
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    int flush = b->last ? Z_FINISH : Z_SYNC_FLUSH;
    int result = b->ok ? deflate(&z, flush) : Z_STREAM_ERROR;
    b->ok = b->ok && (b->last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0);
    b->out.assign(out.begin(), out.end() - z.avail_out);
    deflateEnd(&z);
}

// Each thread's own: a window recording's encoder thread writes sheets beside the loop.
static thread_local char _holm_sheet_png_error[256];

[[noreturn]] static void _holm_sheet_png_failed(png_structp png, png_const_charp message) {
    snprintf(_holm_sheet_png_error, sizeof(_holm_sheet_png_error), "%s", message);
    longjmp(png_jmpbuf(png), 1);
}

static void _holm_sheet_png_warning(png_structp, png_const_charp) {}

static void _holm_sheet_png_write(png_structp png, png_bytep data, size_t length) {
    auto *file = (tarngl_file_out *)png_get_io_ptr(png);
    if (!tarngl_file_out_write(file, data, length)) png_error(png, file->error);
}

static void _holm_sheet_png_flush(png_structp) {}

// The file through libpng: its header, palette and comment, the compressed bands as its image
// data (count pieces) and its end. Plain data only here, for the jump back of an error.
static bool _holm_sheet_png_put(tarngl_file_out *file, const _holm_sheet_layout *l,
                                const png_color *palette, const png_byte *alpha, int colours,
                                int alphas, const char *comment, const uint8_t *const *pieces,
                                const size_t *sizes, size_t count) {
    _holm_sheet_png_error[0] = '\0';
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr,
                                              _holm_sheet_png_failed, _holm_sheet_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, _holm_sheet_png_write, _holm_sheet_png_flush);
    png_set_IHDR(png, info, (png_uint_32)l->width, (png_uint_32)l->height, l->depth ? l->depth : 8,
                 l->depth ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (l->depth) png_set_PLTE(png, info, palette, colours);
    if (l->depth && alphas > 0) png_set_tRNS(png, info, alpha, alphas, nullptr);
    tarngl_png_set_comment(png, info, comment);
    png_write_info(png, info);
    for (size_t i = 0; i < count; i++)
        png_write_chunk(png, (png_const_bytep) "IDAT", pieces[i], sizes[i]);
    png_write_chunk(png, (png_const_bytep) "IEND", nullptr, 0);
    png_destroy_write_struct(&png, &info);
    return !file->failed;
}

static bool _holm_export_sheet_write_png(_holm_export_sheet_state *s, char *error, size_t size) {
    _holm_sheet_layout l = {};
    l.s = s;
    int64_t k = s->info.scale;
    l.width = s->columns * s->info.width * k;
    l.height = s->rows * s->info.height * k;
    // The cells no frame fills are transparent: one more colour where they are.
    bool gaps = s->added < s->columns * s->rows;
    uint32_t clear = 0;
    if (!s->rgba && gaps && !s->index_of.count(clear)) {
        if (s->colours.size() == 256) {
            _holm_export_sheet_to_rgba(s);
        } else {
            s->index_of.emplace(clear, (uint8_t)s->colours.size());
            s->colours.push_back(clear);
        }
    }
    // The palette: its translucent entries first, so that the tRNS chunk is short.
    png_color palette[256] = {};
    png_byte alpha[256] = {};
    int count = 0, alphas = 0;
    if (!s->rgba) {
        for (int pass = 0; pass < 2; pass++)
            for (size_t i = 0; i < s->colours.size(); i++) {
                uint8_t c[4];
                memcpy(c, &s->colours[i], 4);
                if ((c[3] == 255) != (pass == 1)) continue;
                l.remap[i] = (uint8_t)count;
                palette[count] = {c[0], c[1], c[2]};
                alpha[count] = c[3];
                if (c[3] != 255) alphas = count + 1;
                count++;
            }
        l.depth = count <= 16 ? 4 : 8;
        if (gaps) l.clear = l.remap[s->index_of[clear]];
    }
    l.row_bytes = l.depth ? (l.width * l.depth + 7) / 8 : l.width * 4;
    // Bands of about 256 KB of rows: small enough to share out, large enough to pack well.
    int64_t band_rows = ((int64_t)1 << 18) / (l.row_bytes + 1);
    if (band_rows < 1) band_rows = 1;
    std::vector<_holm_sheet_band> bands((size_t)((l.height + band_rows - 1) / band_rows));
    holm_export_pool *pool = holm_export_pool_start(s->info.threads);
    if (!pool) return holm_export_fail(error, size, "out of memory for the sheet");
    for (size_t i = 0; i < bands.size(); i++) {
        _holm_sheet_band *b = &bands[i];
        b->first = (int64_t)i * band_rows;
        b->end = b->first + band_rows < l.height ? b->first + band_rows : l.height;
        b->last = i + 1 == bands.size();
        b->job.run = [&l, b] { _holm_sheet_band_run(&l, b); };
        holm_export_pool_give(pool, &b->job);
    }
    bool ok = true;
    uLong adler = adler32(0, nullptr, 0);
    for (auto &b : bands) {
        holm_export_pool_wait(pool, &b.job);
        ok = ok && b.ok;
        adler = adler32_combine(adler, b.adler, (z_off_t)b.length);
    }
    holm_export_pool_stop(pool);
    if (!ok) return holm_export_fail(error, size, "the PNG encoder failed");
    // One zlib stream: its header before the first band (the best compression's), the image's
    // Adler-32 after the last.
    static const uint8_t head[2] = {0x78, 0xda};
    uint8_t tail[4] = {(uint8_t)(adler >> 24), (uint8_t)(adler >> 16), (uint8_t)(adler >> 8),
                       (uint8_t)adler};
    bands.front().out.insert(bands.front().out.begin(), head, head + 2);
    bands.back().out.insert(bands.back().out.end(), tail, tail + 4);
    std::vector<const uint8_t *> pieces;
    std::vector<size_t> sizes;
    for (auto &b : bands) {
        pieces.push_back(b.out.data());
        sizes.push_back(b.out.size());
    }
    if (_holm_sheet_png_put(&s->png, &l, palette, alpha, count, alphas, s->comment.c_str(),
                            pieces.data(), sizes.data(), pieces.size()))
        return true;
    return holm_export_fail(error, size, "%s",
                            s->png.error[0]            ? s->png.error
                            : _holm_sheet_png_error[0] ? _holm_sheet_png_error
                                                       : "the PNG encoder failed");
}

static std::string _holm_export_sheet_atlas(const _holm_export_sheet_state *s) {
    using json = nlohmann::ordered_json;
    int64_t w = s->info.width * s->info.scale, h = s->info.height * s->info.scale;
    // However many frames, one turn lasts as long as the GIF's whole turn: whole milliseconds
    // that add up to it.
    int64_t turn_ms = HOLM_EXPORT_MAX_FRAMES * s->info.delay_cs * 10;
    json frames = json::array();
    for (int64_t i = 0; i < s->added; i++) {
        json frame;
        // Frame numbers: what engines' Aseprite importers take for a tag's frames.
        frame["filename"] = std::to_string(i);
        frame["frame"] = {
            {"x", (i % s->columns) * w}, {"y", (i / s->columns) * h}, {"w", w}, {"h", h}};
        frame["rotated"] = false;
        frame["trimmed"] = false;
        frame["spriteSourceSize"] = {{"x", 0}, {"y", 0}, {"w", w}, {"h", h}};
        frame["sourceSize"] = {{"w", w}, {"h", h}};
        frame["duration"] = (i + 1) * turn_ms / s->added - i * turn_ms / s->added;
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
    bool ok = s->added > 0 || holm_export_fail(error, size, "no frame to write");
    std::string atlas = ok ? _holm_export_sheet_atlas(s) : "";
    ok = ok && _holm_export_sheet_write_png(s, error, size);
    if (ok && !tarngl_file_out_write(&s->json, atlas.data(), atlas.size()))
        ok = holm_export_fail(error, size, "%s", s->json.error);
    // Both are whole before either takes its place, and then both do or neither.
    if (ok && !tarngl_file_out_commit_pair(&s->json, &s->png))
        ok = holm_export_fail(error, size, "%s", s->json.error);
    _holm_export_sheet_free(s);
    return ok;
}

const holm_export_format holm_export_sheet =
    holm_export_format_make(HOLM_FORMAT_SHEET, _holm_export_sheet_start, _holm_export_sheet_add,
                            _holm_export_sheet_finish, _holm_export_sheet_free);
