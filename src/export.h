#pragma once
// The file formats a recording can be written in: one table of calls per format (start, add a
// frame, finish, abandon), one file each (export_*.cpp), picked by the target's extension.
// The recording drives every format the same way; each format enlarges the 1x frames itself.
// Every format writes through tarngl/file.h: the target is replaced only by a finished file.
#include <cstddef>
#include <cstdint>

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
};

enum : int64_t {
    HOLM_EXPORT_MAX_FRAMES = 128,
};

// The format of path's extension (case ignored); null when there is none for it.
const holm_export_format *holm_export_format_for(const char *path);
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

// The formats every build has, and the ones a build adds (the desktop's WebP and FFmpeg video,
// export_video.cpp; the page's, src/web/), listed after the GIF and before the sheet and still.
// The page's sheet and still stand in for these in web/export_web.cpp and hand the work to its
// worker, which runs the files below (web/export_worker.cpp).
extern const holm_export_format holm_export_gif;
extern const holm_export_format holm_export_webp;
extern const holm_export_format holm_export_sheet;
extern const holm_export_format holm_export_png;
const holm_export_format *const *holm_export_platform_formats(int64_t *count);

// Helpers for the formats (export_format.cpp): nearest-neighbour scaling of a w x h RGBA
// picture by k into dst (w*k x h*k), rows in the same order; and the same with the rows turned
// top first.
void holm_scale_pixels(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst);
void holm_scale_pixels_flipped(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst);
// Either of them into a part of a larger picture: dst's rows are dst_row_bytes apart.
void holm_scale_pixels_into(const uint8_t *src, int64_t w, int64_t h, int32_t k, bool flipped,
                            uint8_t *dst, size_t dst_row_bytes);
// Formats an error into error (size bytes); returns false for `return holm_export_fail(...)`.
__attribute__((format(printf, 3, 4))) bool holm_export_fail(char *error, size_t size,
                                                            const char *format, ...);
