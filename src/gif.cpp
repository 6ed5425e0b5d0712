#include "gif.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gif_lib.h>

#include "tarngl/log.h"

const holm_gif_accumulator holm_gif_accumulator_zero = {
    0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr, tarngl_file_out_zero,
};

static char _holm_gif_error[512];

// Closes the file (whatever state it is in) and frees the buffers, so that a failed recording
// leaves nothing open behind; the caller only has to remove the partial file.
static void _holm_gif_release(holm_gif_accumulator *acc) {
    if (acc->gif_file) {
        int ignored = 0;
        EGifCloseFile(acc->gif_file, &ignored); // frees the handle even when it fails
    }
    tarngl_file_out_abandon(&acc->file);
    free(acc->indices);
    free(acc->screen);
    free(acc->frame);
    free(acc->palette);
    *acc = holm_gif_accumulator_zero;
}

static bool _holm_gif_fail(holm_gif_accumulator *acc, const char *name, int code) {
    // For the failures of the file itself errno still tells why (open, write or close).
    int system_error = errno;
    const char *text = GifErrorString(code);
    bool file_error = code == E_GIF_ERR_OPEN_FAILED || code == E_GIF_ERR_WRITE_FAILED ||
                      code == E_GIF_ERR_DISK_IS_FULL || code == E_GIF_ERR_CLOSE_FAILED;
    if (file_error && acc->file.error[0])
        snprintf(_holm_gif_error, sizeof(_holm_gif_error), "%s: %s", text, acc->file.error);
    else if (file_error && system_error != 0)
        snprintf(_holm_gif_error, sizeof(_holm_gif_error), "%s: %s", text, strerror(system_error));
    else
        snprintf(_holm_gif_error, sizeof(_holm_gif_error), "%s", text);
    TARNGL_LOG("%s %s", name, text);
    _holm_gif_release(acc);
    return false;
}

static int _holm_gif_write(GifFileType *gif, const GifByteType *bytes, int length) {
    tarngl_file_out *file = (tarngl_file_out *)gif->UserData;
    return length > 0 && tarngl_file_out_write(file, bytes, (size_t)length) ? length : 0;
}

bool gif_start(holm_gif_accumulator *acc, const char *path, int64_t w, int64_t h,
               const void *palette, int64_t count, const char *comment) {
    *acc = holm_gif_accumulator_zero;
    acc->width = w;
    acc->height = h;
    // At least one byte each: an empty picture still gets buffers, as malloc(0) need not.
    size_t area = w > 0 && h > 0 ? (size_t)(w * h) : 1;
    acc->indices = (uint8_t *)malloc(area);
    acc->screen = (uint8_t *)calloc(area, 1);
    acc->frame = (uint8_t *)malloc(area);
    // Before the file is opened, so that a start that fails here leaves nothing behind.
    if (!acc->indices || !acc->frame)
        return _holm_gif_fail(acc, "malloc", E_GIF_ERR_NOT_ENOUGH_MEM);
    if (!acc->screen) return _holm_gif_fail(acc, "calloc", E_GIF_ERR_NOT_ENOUGH_MEM);

    // giflib writes through us into a new file beside the target, which it replaces only when
    // the GIF is whole.
    int error = E_GIF_ERR_OPEN_FAILED;
    errno = 0;
    bool opened = tarngl_file_out_open(&acc->file, path);
    acc->gif_file = opened ? EGifOpen(&acc->file, _holm_gif_write, &error) : nullptr;
    if (!acc->gif_file) return _holm_gif_fail(acc, "!accumulator->gif_file", error);

    int64_t n = count < 256 ? count : 256;
    int64_t size = 1;
    while (size < n)
        size *= 2;
    acc->palette_size = size;
    acc->palette = (uint8_t *)calloc((size_t)size, 4);
    if (!acc->palette) return _holm_gif_fail(acc, "calloc", E_GIF_ERR_NOT_ENOUGH_MEM);
    GifColorType colors[256] = {};
    const uint8_t *given = (const uint8_t *)palette;
    for (int64_t i = 0; i < n; i++) {
        memcpy(acc->palette + i * 4, given + i * 4, 4);
        colors[i] = {given[i * 4], given[i * 4 + 1], given[i * 4 + 2]};
    }
    // giflib copies the map into the file, so ours goes right after use.
    ColorMapObject *map = GifMakeMapObject((int)size, colors);
    if (!map) return _holm_gif_fail(acc, "GifMakeMapObject", E_GIF_ERR_NOT_ENOUGH_MEM);

    GifFileType *file = acc->gif_file;
    EGifSetGifVersion(file, true);
    int ok = EGifPutScreenDesc(file, (int)w, (int)h, GifBitSize((int)size), 0, map);
    GifFreeMapObject(map);
    if (ok == GIF_ERROR) return _holm_gif_fail(acc, "EGifPutScreenDesc", file->Error);

    // Loop forever: sub-block 1, loop count 0 (little-endian).
    static const uint8_t loop[3] = {0x01, 0x00, 0x00};
    if (EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutExtensionLeader", file->Error);
    if (EGifPutExtensionBlock(file, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(file, 3, loop) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutExtensionBlock", file->Error);
    if (EGifPutExtensionTrailer(file) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutExtensionTrailer", file->Error);
    if (comment && EGifPutComment(file, comment) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutComment", file->Error);
    return true;
}

// The palette entry nearest to (r, g, b) by summed absolute difference; entry 0 (transparent)
// is never chosen and equal distances go to the later entry.
static uint8_t _holm_gif_nearest(const uint8_t *palette, int64_t size, int r, int g, int b) {
    uint8_t best = 0;
    int best_distance = 768;
    for (int64_t j = 1; j < size; j++) {
        const uint8_t *e = palette + j * 4;
        int distance = abs(r - e[0]) + abs(g - e[1]) + abs(b - e[2]);
        if (distance <= best_distance) {
            best = (uint8_t)j;
            best_distance = distance;
        }
    }
    return best;
}

bool gif_add_frame(holm_gif_accumulator *acc, const void *pixels, int32_t delay) {
    if (!acc->gif_file) return false; // released after an earlier failure
    int64_t w = acc->width;
    int64_t h = acc->height;
    if (w * h <= 0) return true;

    // A captured frame holds few colours, mostly in runs: the previous pixel's answer and a
    // small colour cache spare nearly all palette searches.
    enum { CACHE = 256 };
    uint32_t cache_key[CACHE] = {}; // valid keys carry bit 24, so 0 is empty
    uint8_t cache_index[CACHE];
    uint32_t last_pixel = 0;
    uint8_t last_index = 0; // right for the starting last_pixel, whose alpha is 0
    bool searchable = acc->palette_size >= 2;

    int64_t left = w, top = h, right = 0, bottom = 0;
    const uint8_t *input = (const uint8_t *)pixels;
    for (int64_t row = 0; row < h; row++) {
        const uint8_t *src = input + (h - 1 - row) * w * 4; // the input is bottom-up
        uint8_t *indices = acc->indices + row * w;
        uint8_t *screen = acc->screen + row * w;
        uint8_t *frame = acc->frame + row * w;
        int64_t row_left = w, row_right = 0;
        for (int64_t col = 0; col < w; col++) {
            const uint8_t *p = src + col * 4;
            uint32_t pixel;
            memcpy(&pixel, p, 4);
            uint8_t index;
            if (pixel == last_pixel) {
                index = last_index;
            } else if (p[3] == 0 || !searchable) {
                index = 0;
            } else {
                uint32_t key =
                    (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | 1u << 24;
                uint32_t slot = (key * 2654435761u) >> 24;
                if (cache_key[slot] == key) {
                    index = cache_index[slot];
                } else {
                    index = _holm_gif_nearest(acc->palette, acc->palette_size, p[0], p[1], p[2]);
                    cache_key[slot] = key;
                    cache_index[slot] = index;
                }
            }
            last_pixel = pixel;
            last_index = index;
            indices[col] = index;
            if (index != 0 && index != screen[col]) {
                frame[col] = index;
                screen[col] = index;
                if (col < row_left) row_left = col;
                row_right = col + 1;
            } else {
                frame[col] = 0;
            }
        }
        if (row_right > 0) {
            if (row_left < left) left = row_left;
            if (row_right > right) right = row_right;
            if (row < top) top = row;
            bottom = row + 1;
        }
    }
    if (right == 0 || bottom == 0) return true; // nothing changed: no image, no time

    GifFileType *file = acc->gif_file;
    GraphicsControlBlock gcb = {};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay;
    gcb.TransparentColor = 0;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&gcb, extension);
    // A lost write here would leave a broken file that still closes cleanly, so it counts.
    if (EGifPutExtensionLeader(file, GRAPHICS_EXT_FUNC_CODE) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutExtensionLeader", file->Error);
    if (EGifPutExtensionBlock(file, (int)length, extension) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutExtensionBlock", file->Error);
    if (EGifPutExtensionTrailer(file) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutExtensionTrailer", file->Error);

    if (EGifPutImageDesc(file, (int)left, (int)top, (int)(right - left), (int)(bottom - top), false,
                         nullptr) == GIF_ERROR)
        return _holm_gif_fail(acc, "EGifPutImageDesc", file->Error);
    for (int64_t row = top; row < bottom; row++) {
        if (EGifPutLine(file, acc->frame + row * w + left, (int)(right - left)) == GIF_ERROR)
            return _holm_gif_fail(acc, "EGifPutLine", file->Error);
    }
    return true;
}

bool gif_finalize(holm_gif_accumulator *acc) {
    if (!acc->gif_file) return false; // released after an earlier failure
    int error = 0;
    int ok = EGifCloseFile(acc->gif_file, &error); // writes the trailer; frees the handle
    acc->gif_file = nullptr;
    // giflib does not check the write of the trailer.
    if (ok == GIF_ERROR || acc->file.failed)
        return _holm_gif_fail(acc, "EGifCloseFile",
                              ok == GIF_ERROR ? error : E_GIF_ERR_WRITE_FAILED);
    if (!tarngl_file_out_commit(&acc->file))
        return _holm_gif_fail(acc, "tarngl_file_out_commit", E_GIF_ERR_CLOSE_FAILED);
    _holm_gif_release(acc);
    return true;
}

void gif_abandon(holm_gif_accumulator *acc) {
    _holm_gif_release(acc);
}

const char *gif_last_error() {
    return _holm_gif_error;
}
