#include "gif.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <gif_lib.h>

#include <deque>
#include <new>
#include <vector>

#include "export_pool.h"
#include "tarngl/log.h"
#include "tarngl/sys.h"

const holm_gif_accumulator holm_gif_accumulator_zero = {
    0, 0, 1, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, tarngl_file_out_zero,
};

// Each thread's own: a window recording's encoder thread fails and reads its reason while the
// loop's thread may be writing a GIF of its own.
static thread_local char _holm_gif_error[512];

// ---- The pool: each frame's changed rectangle is compressed on a worker and the compressed
// images are written in frame order, so the file is the same as from one thread. A worker
// compresses through giflib itself, into a GIF in memory with the same screen and colour table,
// from which the image block is cut: giflib's LZW starts afresh for every image.

struct _holm_gif_job {
    int64_t left, top, width, height; // the rectangle at 1x
    int32_t scale, delay;
    std::vector<uint8_t> rect;  // its indices at 1x, row by row
    std::vector<uint8_t> image; // the image block as the file holds it
    int error;                  // giflib's error code when compressing failed, else 0
    holm_export_job job;
};

struct _holm_gif_pool {
    holm_export_pool *workers = nullptr;
    std::deque<_holm_gif_job *> pending; // every job not yet written, in frame order
    int64_t screen_w = 0, screen_h = 0, palette_size = 0;
    GifColorType colors[256] = {};
};

static int _holm_gif_memory_write(GifFileType *gif, const GifByteType *bytes, int length) {
    auto *out = (std::vector<uint8_t> *)gif->UserData;
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

static void _holm_gif_compress(const _holm_gif_pool *pool, _holm_gif_job *job) {
    std::vector<uint8_t> memory;
    int error = 0;
    GifFileType *gif = EGifOpen(&memory, _holm_gif_memory_write, &error);
    ColorMapObject *map = gif ? GifMakeMapObject((int)pool->palette_size, pool->colors) : nullptr;
    int64_t k = job->scale, w = job->width * k;
    std::vector<uint8_t> line((size_t)w);
    bool ok = map && EGifPutScreenDesc(gif, (int)pool->screen_w, (int)pool->screen_h,
                                       GifBitSize((int)pool->palette_size), 0, map) != GIF_ERROR;
    ok = ok && EGifPutImageDesc(gif, (int)(job->left * k), (int)(job->top * k), (int)w,
                                (int)(job->height * k), false, nullptr) != GIF_ERROR;
    for (int64_t row = 0; ok && row < job->height; row++) {
        const uint8_t *indices = job->rect.data() + row * job->width;
        for (int64_t x = 0; x < job->width; x++)
            memset(line.data() + x * k, indices[x], (size_t)k);
        for (int64_t i = 0; ok && i < k; i++)
            ok = EGifPutLine(gif, line.data(), (int)w) != GIF_ERROR;
    }
    if (!ok && gif) error = gif->Error ? gif->Error : E_GIF_ERR_NOT_ENOUGH_MEM;
    if (map) GifFreeMapObject(map);
    int close_error = 0;
    if (gif) EGifCloseFile(gif, &close_error);
    // Header, screen descriptor and colour table before it; the trailer after it.
    size_t head = 13 + 3 * (size_t)pool->palette_size;
    if (ok && memory.size() > head + 1)
        job->image.assign(memory.begin() + (long)head, memory.end() - 1);
    else
        job->error = error ? error : E_GIF_ERR_NOT_ENOUGH_MEM;
}

// One worker for each core this process may run on (taskset counts): the thread that maps the
// frames mostly waits on the GL or on the workers. None on one core.
static int _holm_gif_worker_count() {
    int cores = tarngl_sys_cores();
    return cores > 1 ? (cores < 16 ? cores : 16) : 0;
}

static _holm_gif_pool *_holm_gif_pool_start(int64_t screen_w, int64_t screen_h,
                                            const GifColorType *colors, int64_t palette_size) {
    auto *pool = new (std::nothrow) _holm_gif_pool();
    if (!pool) return nullptr;
    pool->screen_w = screen_w;
    pool->screen_h = screen_h;
    pool->palette_size = palette_size;
    memcpy(pool->colors, colors, sizeof(pool->colors));
    pool->workers = holm_export_pool_start(_holm_gif_worker_count());
    if (!pool->workers) {
        delete pool;
        return nullptr;
    }
    return pool;
}

static void _holm_gif_pool_stop(_holm_gif_pool *pool) {
    if (!pool) return;
    holm_export_pool_stop(pool->workers);
    for (_holm_gif_job *job : pool->pending)
        delete job;
    delete pool;
}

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
    _holm_gif_pool_stop(acc->pool);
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
               const void *palette, int64_t count, const char *comment, int32_t scale) {
    *acc = holm_gif_accumulator_zero;
    acc->width = w;
    acc->height = h;
    acc->scale = scale > 1 ? scale : 1;
    int64_t k = acc->scale;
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
    acc->pool = _holm_gif_pool_start(w * acc->scale, h * acc->scale, colors, size);
    if (!acc->pool) return _holm_gif_fail(acc, "new", E_GIF_ERR_NOT_ENOUGH_MEM);
    // giflib copies the map into the file, so ours goes right after use.
    ColorMapObject *map = GifMakeMapObject((int)size, colors);
    if (!map) return _holm_gif_fail(acc, "GifMakeMapObject", E_GIF_ERR_NOT_ENOUGH_MEM);

    GifFileType *file = acc->gif_file;
    EGifSetGifVersion(file, true);
    int ok = EGifPutScreenDesc(file, (int)(w * k), (int)(h * k), GifBitSize((int)size), 0, map);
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

// Writes the compressed images that are ready, in frame order, each after its graphics control
// extension; waits for the oldest while more than keep are still unwritten.
static bool _holm_gif_write_done(holm_gif_accumulator *acc, int64_t keep) {
    _holm_gif_pool *pool = acc->pool;
    GifFileType *file = acc->gif_file;
    for (;;) {
        if (pool->pending.empty()) return true;
        _holm_gif_job *job = pool->pending.front();
        if ((int64_t)pool->pending.size() > keep)
            holm_export_pool_wait(pool->workers, &job->job);
        else if (!holm_export_pool_done(pool->workers, &job->job))
            return true;
        pool->pending.pop_front();
        std::unique_ptr<_holm_gif_job> owned(job);
        if (job->error) return _holm_gif_fail(acc, "EGifPutLine", job->error);
        GraphicsControlBlock gcb = {};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = job->delay;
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
        // The image as giflib compressed it, straight into the file: giflib writes through
        // _holm_gif_write unbuffered, so the order holds.
        if (!tarngl_file_out_write(&acc->file, job->image.data(), job->image.size()))
            return _holm_gif_fail(acc, "EGifPutLine", E_GIF_ERR_DISK_IS_FULL); // as giflib says it
    }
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

    auto *job = new (std::nothrow) _holm_gif_job();
    if (!job) return _holm_gif_fail(acc, "new", E_GIF_ERR_NOT_ENOUGH_MEM);
    job->left = left;
    job->top = top;
    job->width = right - left;
    job->height = bottom - top;
    job->scale = acc->scale;
    job->delay = delay;
    job->rect.resize((size_t)(job->width * job->height));
    for (int64_t row = top; row < bottom; row++)
        memcpy(job->rect.data() + (row - top) * job->width, acc->frame + row * w + left,
               (size_t)job->width);
    _holm_gif_pool *pool = acc->pool;
    job->job.run = [pool, job] { _holm_gif_compress(pool, job); };
    pool->pending.push_back(job);
    holm_export_pool_give(pool->workers, &job->job);
    // A few frames in flight per worker keep them busy; more would only hold memory.
    return _holm_gif_write_done(acc, (int64_t)holm_export_pool_threads(pool->workers) * 2);
}

bool gif_finalize(holm_gif_accumulator *acc) {
    if (!acc->gif_file) return false; // released after an earlier failure
    if (!_holm_gif_write_done(acc, 0)) return false;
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
