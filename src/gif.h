#pragma once
// Animated GIF encoder over giflib: a fixed palette, one changed rectangle per frame.
#include <cstdint>

#include "tarngl/file.h"

struct GifFileType;
struct _holm_gif_pool;

struct holm_gif_accumulator {
    int64_t width; // of a frame as given (the file is scale times as wide and high)
    int64_t height;
    int32_t scale; // each given pixel becomes scale x scale in the file
    uint8_t *indices;
    uint8_t *screen;
    uint8_t *frame;
    uint8_t *palette;
    int64_t palette_size;
    GifFileType *gif_file;
    _holm_gif_pool *pool; // compresses each frame's changed rectangle on worker threads
    tarngl_file_out file; // the new file; it replaces the target only when finalized
};
// No buffers and no open file: the state before gif_start and after release.
extern const holm_gif_accumulator holm_gif_accumulator_zero;

// Each returns false after logging "%s %s" (the failing call and giflib's error text); the
// accumulator is then released and the new file thrown away: a file that was at path stays as
// it was. Only a finalized GIF takes the place of path. comment, when given, goes into a
// comment extension before the first frame. Frames are given at w x h; the file is scale times
// that: colours are mapped at w x h and only the rows of palette indices are enlarged, which
// gives the same bytes as mapping the enlarged frames.
bool gif_start(holm_gif_accumulator *acc, const char *path, int64_t w, int64_t h,
               const void *palette, int64_t count, const char *comment = nullptr,
               int32_t scale = 1);
bool gif_add_frame(holm_gif_accumulator *acc, const void *pixels, int32_t delay);
bool gif_finalize(holm_gif_accumulator *acc);
// Drops an unfinished GIF (a recording stopped midway): the target stays as it was.
void gif_abandon(holm_gif_accumulator *acc);
// Why the last of them that failed on this thread failed: giflib's text, with the system's
// reason for a file that could not be opened, written or closed.
const char *gif_last_error();
