#pragma once
// The file formats a recording can be written in: one table of calls per format (start, add a
// frame, finish, abandon), one file each (export_*.cpp), picked by the target's extension. What
// each format is (its name, extension and defaults) is its row of the table in formats.h.
// The recording drives every format the same way; each format enlarges the 1x frames itself.
// Every format writes through tarngl/file.h: the target is replaced only by a finished file.
#include <cstddef>
#include <cstdint>

#include "formats.h"
#include "tarngl/sys.h"

struct holm_export_info {
    const char *path;                // the target file
    int64_t width, height;           // one captured frame at 1x (the render area)
    int32_t scale;                   // each pixel becomes scale x scale in the file
    int64_t frames;                  // frames in the turn (1..HOLM_EXPORT_MAX_FRAMES)
    int32_t delay_cs;                // hundredths of a second a frame
    const tarngl_sys_color *palette; // the colour table (GIF)
    int64_t palette_count;
    const char *comment; // the island's code, written wherever the format keeps text
    int32_t threads;     // worker threads the format may start (0: it encodes on the caller's)
};
extern const holm_export_info holm_export_info_zero;

// A format's row of the table (formats.h) with one build's calls.
struct holm_export_format {
    const char *name;      // "GIF", "Animated WebP", ...: the save dialog's filter names
    const char *extension; // without the dot: "gif", ...
    bool animated;         // false: one picture (the turn's first frame)
    int32_t default_frames;
    int32_t default_scale;
    // Each returns false with the reason in error (size bytes); after a failed start or
    // add_frame the format has let go of everything and the target is as it was.
    bool (*start)(void **state, const holm_export_info *info, char *error, size_t size);
    // One frame at 1x: info.width x info.height RGBA, bottom row first.
    bool (*add_frame)(void *state, const uint8_t *rgba_bottom_up_1x, char *error, size_t size);
    // Completes the file(s) and puts them in place; the state is gone either way.
    bool (*finish)(void *state, char *error, size_t size);
    // Drops an unfinished file: the target stays as it was.
    void (*abandon)(void *state);
    holm_format_key key = HOLM_FORMAT_COUNT; // its row; none for a test's own format
};

// The format of key's row with these calls: `const holm_export_format holm_export_gif =
// holm_export_format_make(HOLM_FORMAT_GIF, ...)`.
constexpr holm_export_format
holm_export_format_make(holm_format_key key,
                        bool (*start)(void **, const holm_export_info *, char *, size_t),
                        bool (*add_frame)(void *, const uint8_t *, char *, size_t),
                        bool (*finish)(void *, char *, size_t), void (*abandon)(void *)) {
    const holm_format &f = holm_format_table[key];
    return {f.name, f.extension, f.animated, f.default_frames, f.default_scale,
            start,  add_frame,   finish,     abandon,          key};
}

// This build's calls of the format, null where it has none; and all its recordings, in the
// table's order (export_format.cpp).
const holm_export_format *holm_format_recording(const holm_format *format);
const holm_export_format *const *holm_format_recordings(int64_t *count);

// The format of path's extension (case ignored); null when there is none for it. A .png is
// the still's: the sheet shares the extension and is only ever asked for by name.
const holm_export_format *holm_export_format_for(const char *path);
// This build's format of key's row; null when the build has none.
const holm_export_format *holm_export_format_of(holm_format_key key);
// Every format of this build, GIF first (the save dialog lists them in this order).
const holm_export_format *const *holm_export_formats(int64_t *count);
// The format of the sprite sheet (FILE.png with FILE.json), which shares its extension with
// the still.
const holm_export_format *holm_export_sheet_format();
// The worker threads a recording gives its format (holm_export_info.threads): one for each core
// this process may run on (taskset counts), at most 16, and none on one core.
int32_t holm_export_threads();
// The atlas beside a sheet: path with its extension (if any) replaced by .json, into out.
void holm_export_sheet_atlas_path(const char *path, char *out, size_t size);
// The format a name typed into the save dialog means when chosen was the filter: a typed
// extension of another format wins, one that chosen shares with another (the sheet's .png)
// keeps chosen.
const holm_export_format *holm_export_format_typed(const holm_export_format *chosen,
                                                   const char *path);

// The desktop's formats, each in a file of its own; the GIF is every build's. The page hands
// its WebP, sheet and still to its worker (web/export_web.cpp), which runs these files
// (web/export_worker.cpp), and makes its video in the browser.
extern const holm_export_format holm_export_gif;
extern const holm_export_format holm_export_webp;
extern const holm_export_format holm_export_mp4;
extern const holm_export_format holm_export_webm;
extern const holm_export_format holm_export_sheet;
extern const holm_export_format holm_export_png;

// Helpers for the formats (export_format.cpp): nearest-neighbour scaling of a w x h RGBA
// picture by k into dst (w*k x h*k), rows in the same order; and the same with the rows turned
// top first.
void holm_scale_pixels(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst);
void holm_scale_pixels_flipped(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst);
// Either of them into a part of a larger picture: dst's rows are dst_row_bytes apart.
void holm_scale_pixels_into(const uint8_t *src, int64_t w, int64_t h, int32_t k, bool flipped,
                            uint8_t *dst, size_t dst_row_bytes);
struct tarngl_file_out;
// The end of a format's finish: when ok (all went well so far) the last bytes (none: null),
// then the file in its target's place. False with the file's reason where either fails; when
// ok is false already, nothing is done and error is left as it is.
bool holm_export_commit(bool ok, tarngl_file_out *file, const void *bytes, size_t count,
                        char *error, size_t size);
// Formats an error into error (size bytes); returns false for `return holm_export_fail(...)`.
__attribute__((format(printf, 3, 4))) bool holm_export_fail(char *error, size_t size,
                                                            const char *format, ...);
