#include "recording.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "island.h"
#include "resources.h"
#include "tarngl/file.h"
#include "tarngl/input.h"
#include "tarngl/log.h"
#include "tarngl/timer.h"
#include "tarngl/math.h"

static const int32_t _gif_delay = 4; // hundredths of a second
static const tarngl_sys_color _white = {255, 255, 255, 255};

const holm_recording holm_recording_zero = {
    HOLM_GIF_IDLE, 0,  0,   1.0f, nullptr, nullptr, nullptr, 0,       0, 1, nullptr, false, false,
    "gif saved",   {}, 0.0, {},   nullptr, false,   false,   nullptr,
};

// The window's encoder thread: it owns the format's state from the start on and takes the
// queued frames in order (add_frame, then finish after the turn's last). The queue holds at most
// one turn (HOLM_EXPORT_MAX_FRAMES frames at 1x: 49.6 MB at 440 x 220), each frame allocated as
// it is captured and freed once encoded, so a slow format costs memory, never the loop's pace.
struct _holm_encoder {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<uint8_t *> queue;
    bool stopping = false; // the program ends: abandon the file
    bool done = false;     // the file is finished, or failed, or abandoned
    bool ok = false;
    char reason[TARNGL_FILE_ERROR_MAX + 64] = {};
    std::atomic<int64_t> encoded{0}; // frames handed to the format, for the progress bar
    const holm_export_format *format = nullptr;
    void *state = nullptr;
    int64_t frames = 0;
    std::thread thread;
};

static void _holm_encoder_run(_holm_encoder *e) {
    void *state = e->state;
    bool ok = true;
    char reason[sizeof(e->reason)] = "";
    for (int64_t added = 0; added < e->frames;) {
        uint8_t *frame = nullptr;
        {
            std::unique_lock<std::mutex> hold(e->lock);
            e->wake.wait(hold, [e] { return e->stopping || !e->queue.empty(); });
            if (e->stopping) break;
            frame = e->queue.front();
            e->queue.pop_front();
        }
        ok = e->format->add_frame(state, frame, reason, sizeof(reason));
        free(frame);
        if (!ok) {
            state = nullptr; // the format has let go of its file
            break;
        }
        e->encoded = ++added;
        if (added == e->frames) {
            ok = e->format->finish(state, reason, sizeof(reason));
            state = nullptr;
        }
    }
    if (state) e->format->abandon(state); // stopped: the target stays as it was
    std::lock_guard<std::mutex> hold(e->lock);
    e->done = true;
    e->ok = ok && !e->stopping;
    memcpy(e->reason, reason, sizeof(reason));
}

// Starts the thread on a started format's state; null where none can start (the caller then
// encodes on its own thread). The thread takes no close signal: those stay with the loop.
static _holm_encoder *_holm_encoder_start(const holm_export_format *format, void *state,
                                          int64_t frames) {
    auto *e = new (std::nothrow) _holm_encoder();
    if (!e) return nullptr;
    e->format = format;
    e->state = state;
    e->frames = frames;
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    try {
        e->thread = std::thread(_holm_encoder_run, e);
    } catch (const std::exception &) {
        delete e;
        e = nullptr;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return e;
}

// Ends the thread (stop: abandon the file first) and frees what it left in the queue.
static void _holm_encoder_end(_holm_encoder *e, bool stop) {
    if (stop) {
        std::lock_guard<std::mutex> hold(e->lock);
        e->stopping = true;
    }
    e->wake.notify_one();
    e->thread.join();
    for (uint8_t *frame : e->queue)
        free(frame);
    delete e;
}

bool holm_recording_init(holm_recording *rec, int64_t w, int64_t h) {
    *rec = holm_recording_zero;
    rec->width = w;
    rec->height = h;
    rec->capture_pixels = (uint8_t *)malloc((size_t)(w * h * 4));
    rec->kept_pixels = (uint8_t *)malloc((size_t)(w * h * 4));
    return rec->capture_pixels && rec->kept_pixels;
}

static bool _holm_recording_is_gif(const holm_recording *rec) {
    return !rec->format || rec->format == &holm_export_gif;
}

static void _holm_recording_fail(holm_recording *rec, const char *path, const char *reason) {
    rec->state = HOLM_GIF_SAVED;
    rec->notice = _holm_recording_is_gif(rec) ? "gif failed" : "save failed";
    rec->failed = true;
    rec->frames_left = 0;
    rec->export_state = nullptr;
    snprintf(rec->error.text, HOLM_PATH_MAX, "cannot write '%s': %s", path, reason);
    TARNGL_LOG_LONG("%s", rec->error.text); // the notice only says that it failed
}

void holm_recording_shutdown(holm_recording *rec) {
    // The target stays as it was, and the log says that it does.
    bool unfinished = rec->encoder || (rec->state == HOLM_GIF_RECORDING && rec->export_state);
    if (unfinished && rec->path)
        TARNGL_LOG_LONG("Dropped the unfinished %s: the program ended before it was written",
                        rec->path);
    if (rec->encoder) _holm_encoder_end((_holm_encoder *)rec->encoder, true);
    if (rec->state == HOLM_GIF_RECORDING && rec->export_state)
        rec->format->abandon(rec->export_state);
    free(rec->path);
    free(rec->capture_pixels);
    free(rec->kept_pixels);
    *rec = holm_recording_zero;
}

bool holm_recording_start(holm_recording *rec, const char *path, const holm_export_format *format,
                          int32_t scale, int64_t frames, const tarngl_sys_color *palette,
                          const char *comment) {
    rec->failed = false;
    rec->format = format;
    rec->scale = scale;
    rec->frames = format->animated ? tarngl_iclamp(frames, 1, HOLM_EXPORT_MAX_FRAMES) : 1;
    snprintf(rec->comment, sizeof(rec->comment), "%s", comment);
    holm_export_info info = holm_export_info_zero;
    info.path = path;
    info.width = rec->width;
    info.height = rec->height;
    info.scale = scale;
    info.frames = rec->frames;
    info.delay_cs = _gif_delay;
    info.palette = palette;
    info.palette_count = HOLM_PALETTE_PIXELS;
    info.comment = rec->comment;
    info.threads = holm_export_threads();
    char reason[TARNGL_FILE_ERROR_MAX + 64];
    void *state = nullptr;
    if (!format->start(&state, &info, reason, sizeof(reason))) {
        // The island and any file at path stay as they are.
        _holm_recording_fail(rec, path, reason);
        return false;
    }
    free(rec->path);
    rec->path = strdup(path);
    rec->export_state = state;
    if (rec->background) {
        rec->encoder = _holm_encoder_start(format, state, rec->frames);
        if (rec->encoder) rec->export_state = nullptr; // the thread's now
    }
    rec->state = HOLM_GIF_RECORDING;
    rec->frames_left = rec->frames;
    rec->notice = _holm_recording_is_gif(rec) ? "gif saved" : "file saved";
    return true;
}

// The first name of island.EXT, island-2.EXT, ... that is not taken in folder. A link takes its
// name whatever it points to (lstat): a save over a dangling one would make its target.
void _holm_recording_free_name(const char *folder, const char *extension, char *name, size_t size) {
    for (int n = 1; n < 10000; n++) {
        if (n == 1)
            snprintf(name, size, "island.%s", extension);
        else
            snprintf(name, size, "island-%d.%s", n, extension);
        std::string full = std::string(folder) + "/" + name;
        struct stat st;
        if (lstat(full.c_str(), &st) != 0) return;
    }
}

holm_dialog_result holm_recording_ask_path(char **out_path, const holm_export_format **format,
                                           int32_t *scale, const holm_model_format **model) {
    holm_path folder = holm_pictures_folder();
    int64_t count = 0, models = 0;
    const holm_export_format *const *formats = holm_export_formats(&count);
    const holm_model_format *const *model_formats = model ? holm_model_formats(&models) : nullptr;
    if (model) *model = nullptr;
    enum { MAX = 16 };
    holm_dialog_filter filters[MAX];
    const char *extensions[MAX];
    int64_t total = 0;
    for (int64_t i = 0; i < count && total < MAX; i++, total++) {
        // Video's own size is even, for its 4:2:0 colour, and so are all it is offered.
        int32_t own = formats[i]->default_scale;
        filters[total] = {formats[i]->name, formats[i]->extension, own, own % 2 == 0};
        extensions[total] = formats[i]->extension;
    }
    for (int64_t i = 0; i < models && total < MAX; i++, total++) {
        const holm_format *row = model_formats[i]->row;
        filters[total] = {row->name, row->extension, 1, false};
        extensions[total] = row->extension;
    }
    char names[MAX][64];
    for (int64_t i = 0; i < total; i++)
        _holm_recording_free_name(folder.text, extensions[i], names[i], sizeof(names[i]));
    holm_dialog_choice choice = holm_dialog_choice_zero;
    holm_dialog_result result = holm_save_dialog_choose("Save island", filters, total, names,
                                                        folder.text, &choice, out_path);
    if (result == HOLM_DIALOG_OKAY) {
        const holm_export_format *typed = holm_export_format_for(*out_path);
        const holm_model_format *typed_model = model ? holm_model_format_for(*out_path) : nullptr;
        if (model && model_formats && choice.filter >= count && !typed) {
            *model = model_formats[choice.filter - count];
            if (typed_model) *model = typed_model;
            return result;
        }
        if (model && typed_model) {
            *model = typed_model;
            return result;
        }
        *format =
            holm_export_format_typed(formats[choice.filter < count ? choice.filter : 0], *out_path);
        *scale = choice.scale;
        // A video name typed under another format's size: the even size above an odd one.
        if ((*format)->default_scale % 2 == 0 && *scale % 2 != 0) *scale += 1;
    }
    return result;
}

// A 3D model of island: made at once on the CPU, with the same notice and "Saved" line as a
// recording's file.
static void _holm_recording_model(holm_recording *rec, const char *path, const holm_island *island,
                                  const char *comment) {
    holm_model_info info = holm_model_info_zero;
    info.path = path;
    info.island = island;
    info.code = comment;
    char reason[512];
    if (!holm_model_write(&info, reason, sizeof(reason))) {
        _holm_recording_fail(rec, path, reason);
        rec->notice = "save failed";
        return;
    }
    snprintf(rec->comment, sizeof(rec->comment), "%s", comment ? comment : "");
    TARNGL_LOG_LONG("Saved %s, island code %s", path, rec->comment);
    holm_save_dialog_deliver(path);
    rec->state = HOLM_GIF_SAVED;
    rec->failed = false;
    rec->notice = "file saved";
}

void holm_recording_request(holm_recording *rec, const tarngl_sys_color *palette,
                            const char *comment, const holm_island *island) {
    char *path = nullptr;
    const holm_export_format *format = &holm_export_gif;
    const holm_model_format *model = nullptr;
    int32_t scale = 1;
    holm_dialog_result result =
        holm_recording_ask_path(&path, &format, &scale, island ? &model : nullptr);
    if (result == HOLM_DIALOG_OKAY && model) {
        TARNGL_LOG("Save %s to %s", model->row->extension, path);
        _holm_recording_model(rec, path, island, comment);
        free(path);
    } else if (result == HOLM_DIALOG_OKAY) {
        char atlas[HOLM_PATH_MAX];
        holm_export_sheet_atlas_path(path, atlas, sizeof(atlas));
        if (format == &holm_export_gif)
            TARNGL_LOG_LONG("Save gif to %s", path);
        else if (format == holm_export_sheet_format())
            TARNGL_LOG_LONG("Save sheet at %dx to %s and %s", (int)scale, path, atlas);
        else
            TARNGL_LOG_LONG("Save %s at %dx to %s", format->extension, (int)scale, path);
        holm_recording_start(rec, path, format, scale, format->default_frames, palette, comment);
        free(path);
    } else if (result == HOLM_DIALOG_CANCEL) {
        TARNGL_LOG("User Cancelled");
    } // on an error the dialog has logged why
    tarngl_grab_focus();
    tarngl_timer_resync(); // the loop stood still while the dialog was open
}

// The file is finished (ok) or failed: the notice, the "Saved" line and the download, or the
// failure; the path goes.
static void _holm_recording_end(holm_recording *rec, bool ok, const char *reason) {
    if (ok) {
        char atlas[HOLM_PATH_MAX];
        holm_export_sheet_atlas_path(rec->path, atlas, sizeof(atlas));
        if (rec->format == holm_export_sheet_format())
            TARNGL_LOG_LONG("Saved %s and %s, island code %s", rec->path, atlas, rec->comment);
        else
            TARNGL_LOG_LONG("Saved %s, island code %s", rec->path, rec->comment);
        holm_save_dialog_deliver(rec->path);
        rec->state = HOLM_GIF_SAVED;
    } else {
        _holm_recording_fail(rec, rec->path, reason);
    }
    free(rec->path);
    rec->path = nullptr;
}

// Once the background encoder is done: its notice, as _holm_recording_add gives it.
static void _holm_recording_collect(holm_recording *rec) {
    auto *e = (_holm_encoder *)rec->encoder;
    if (!e) return;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        if (!e->done) return;
    }
    bool ok = e->ok;
    char reason[sizeof(e->reason)];
    memcpy(reason, e->reason, sizeof(reason));
    _holm_encoder_end(e, false);
    rec->encoder = nullptr;
    _holm_recording_end(rec, ok, reason);
}

void holm_recording_update(holm_recording *rec) {
    _holm_recording_collect(rec);
    if (rec->state == HOLM_GIF_IDLE) {
        rec->overlay_fade = (float)tarngl_fclamp(rec->overlay_fade + 0.05, 0, 1);
    } else {
        rec->overlay_fade = (float)tarngl_fclamp(rec->overlay_fade - 0.05, 0, 1);
        if (tarngl_input_pressed(TARNGL_INPUT_ANY)) holm_recording_dismiss(rec);
    }
}

bool holm_recording_idle(const holm_recording *rec) {
    return rec->state == HOLM_GIF_IDLE;
}

bool holm_recording_dismiss(holm_recording *rec) {
    if (rec->state != HOLM_GIF_SAVED) return false;
    rec->state = HOLM_GIF_IDLE;
    return true;
}

void holm_recording_frame_start(holm_recording *rec, double menu_openness, holm_camera *camera) {
    // frames_left is 0 while recording only once a background encoder has the whole turn.
    bool turning = rec->state == HOLM_GIF_RECORDING && rec->frames_left > 0;
    rec->capturing = turning && menu_openness <= 0;
    if (rec->capturing)
        tarngl_sys_capture_frame_to_data(rec->capture_pixels, true, HOLM_FRAMEBUFFER_SCENE);
    if (!turning) return;
    if (menu_openness > 0) // ease toward a whole turn while the menu closes
        camera->yaw = (camera->yaw * 9 + 1) / 10;
    else // frame i of n at turn i / n
        camera->yaw = (double)(rec->frames - rec->frames_left) / (double)rec->frames;
}

double holm_recording_progress(const holm_recording *rec) {
    int64_t to_go = rec->frames_left;
    if (rec->encoder && rec->state == HOLM_GIF_RECORDING)
        to_go = rec->frames - ((const _holm_encoder *)rec->encoder)->encoded;
    return rec->frames > 0 ? 1.0 - (double)to_go / (double)rec->frames : 1.0;
}

void holm_recording_draw_overlay(const holm_recording *rec) {
    int64_t w = rec->width, h = rec->height;
    int64_t half = w / 2, quarter = w / 4;
    double shift = (double)h * tarngl_fsmoothstep(rec->overlay_fade, 0, 1);
    tarngl_iaabb bar = {{half - quarter, h - 40 + (int64_t)shift},
                        {quarter + half, h - 24 + (int64_t)shift}};
    tarngl_sys_draw_hollow_iaabb(bar, 1, _white);
    tarngl_iaabb fill = bar;
    fill.b.x = (int64_t)(holm_recording_progress(rec) * (double)half + (double)bar.a.x);
    tarngl_sys_draw_iaabb(fill, _white);
    if (rec->state == HOLM_GIF_SAVED) {
        int64_t notice_half_width = (int64_t)strlen(rec->notice) * HOLM_FONT.size.x / 2;
        tarngl_sys_draw_text(HOLM_FONT, rec->notice, {half - notice_half_width, bar.a.y - 28});
        const char *hint = "press anything";
        int64_t hint_half_width = (int64_t)strlen(hint) * HOLM_FONT.size.x / 2;
        tarngl_sys_draw_text(HOLM_FONT, hint, {half - hint_half_width, bar.a.y - 4 - 12});
    }
}

// Hands a captured frame to the file; frames_left already counts it as taken, so at 0 it was
// the turn's last and the file is finished.
static void _holm_recording_add(holm_recording *rec, const uint8_t *pixels, holm_camera *camera) {
    auto start = std::chrono::steady_clock::now();
    char reason[TARNGL_FILE_ERROR_MAX + 64];
    if (!rec->format->add_frame(rec->export_state, pixels, reason, sizeof(reason))) {
        _holm_recording_end(rec, false, reason); // the format has let go of its file
    } else if (rec->frames_left == 0) {
        void *state = rec->export_state;
        rec->export_state = nullptr;
        bool ok = rec->format->finish(state, reason, sizeof(reason));
        camera->yaw = 0;
        _holm_recording_end(rec, ok, reason);
    }
    rec->encode_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Queues a copy of the captured frame for the background encoder.
static void _holm_recording_queue(holm_recording *rec, holm_camera *camera) {
    auto *e = (_holm_encoder *)rec->encoder;
    size_t bytes = (size_t)(rec->width * rec->height * 4);
    auto *frame = (uint8_t *)malloc(bytes);
    if (!frame) {
        _holm_encoder_end(e, true);
        rec->encoder = nullptr;
        _holm_recording_end(rec, false, "out of memory");
        return;
    }
    memcpy(frame, rec->capture_pixels, bytes);
    {
        std::lock_guard<std::mutex> hold(e->lock);
        e->queue.push_back(frame);
    }
    e->wake.notify_one();
    if (rec->frames_left == 0) camera->yaw = 0; // the turn is captured: the camera goes on
}

void holm_recording_frame_end(holm_recording *rec, holm_camera *camera) {
    if (rec->capturing) {
        rec->capturing = false;
        rec->frames_left -= 1;
        if (rec->encoder)
            _holm_recording_queue(rec, camera);
        else
            _holm_recording_add(rec, rec->capture_pixels, camera);
    }
    _holm_recording_collect(rec);
}

void holm_recording_frame_keep(holm_recording *rec) {
    if (!rec->capturing) return;
    rec->capturing = false;
    if (rec->state != HOLM_GIF_RECORDING) return; // the kept frame before failed
    rec->frames_left -= 1;
    // Swapping the pointers saves a copy and leaves a free buffer for the next capture. The kept
    // frame must be encoded before the next one is kept, or it would be lost and frames_left would
    // no longer match it.
    uint8_t *kept = rec->kept_pixels;
    rec->kept_pixels = rec->capture_pixels;
    rec->capture_pixels = kept;
    rec->kept = true;
}

void holm_recording_encode_kept(holm_recording *rec, holm_camera *camera) {
    if (!rec->kept) return;
    rec->kept = false;
    _holm_recording_add(rec, rec->kept_pixels, camera);
}
