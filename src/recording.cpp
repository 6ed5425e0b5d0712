#include "recording.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "island.h"
#include "resources.h"
#include "tarngl/file.h"
#include "tarngl/input.h"
#include "tarngl/log.h"
#include "tarngl/math.h"

static const double _frame_step = 1.0 / (double)HOLM_GIF_FRAMES; // of a turn
static const int32_t _gif_delay = 4;                             // hundredths of a second
static const tarngl_sys_color _white = {255, 255, 255, 255};

const holm_recording holm_recording_zero = {
    HOLM_GIF_IDLE, 0,     1.0f,  {},          nullptr, 0,   0,  1,       nullptr,
    nullptr,       false, false, "gif saved", {},      0.0, {}, nullptr, false,
};

bool holm_recording_init(holm_recording *rec, int64_t w, int64_t h, int32_t scale) {
    *rec = holm_recording_zero;
    rec->width = w;
    rec->height = h;
    rec->scale = scale;
    rec->capture_pixels = (uint8_t *)malloc((size_t)(w * h * 4));
    rec->kept_pixels = (uint8_t *)malloc((size_t)(w * h * 4));
    if (scale > 1) rec->scaled_pixels = (uint8_t *)malloc((size_t)(w * h * 4 * scale * scale));
    return rec->capture_pixels && rec->kept_pixels && (scale <= 1 || rec->scaled_pixels);
}

static void _holm_recording_fail(holm_recording *rec, const char *path, const char *reason) {
    rec->state = HOLM_GIF_SAVED;
    rec->notice = "gif failed";
    rec->failed = true;
    snprintf(rec->error.text, HOLM_PATH_MAX, "cannot write '%s': %s", path, reason);
    TARNGL_LOG("%s", rec->error.text); // the notice says only "gif failed"
}

void holm_recording_shutdown(holm_recording *rec) {
    if (rec->state == HOLM_GIF_RECORDING) gif_abandon(&rec->gif); // the target stays as it was
    free(rec->path);
    free(rec->capture_pixels);
    free(rec->kept_pixels);
    free(rec->scaled_pixels);
    *rec = holm_recording_zero;
}

bool holm_recording_start(holm_recording *rec, const char *path, const tarngl_sys_color *palette,
                          const char *comment) {
    int64_t k = rec->scale;
    rec->failed = false;
    snprintf(rec->comment, sizeof(rec->comment), "%s", comment);
    if (!gif_start(&rec->gif, path, rec->width * k, rec->height * k, palette, HOLM_PALETTE_PIXELS,
                   comment)) {
        // The encoder has logged why; the island and any file at path stay as they are.
        _holm_recording_fail(rec, path, gif_last_error());
        return false;
    }
    free(rec->path);
    rec->path = strdup(path);
    rec->state = HOLM_GIF_RECORDING;
    rec->frames_left = HOLM_GIF_FRAMES;
    rec->notice = "gif saved";
    return true;
}

holm_dialog_result holm_recording_ask_path(char **out_path) {
    holm_path folder = holm_pictures_folder();
    return holm_save_dialog("Save GIF", "gif", folder.text, "island.gif", out_path);
}

void holm_recording_request(holm_recording *rec, const tarngl_sys_color *palette,
                            const char *comment) {
    char *path = nullptr;
    holm_dialog_result result = holm_recording_ask_path(&path);
    if (result == HOLM_DIALOG_OKAY) {
        TARNGL_LOG("Save gif to %s", path);
        holm_recording_start(rec, path, palette, comment);
        free(path);
    } else if (result == HOLM_DIALOG_CANCEL) {
        TARNGL_LOG("User Cancelled");
    } // on an error the dialog has logged why
    tarngl_grab_focus();
}

void holm_recording_update(holm_recording *rec) {
    if (rec->state == HOLM_GIF_IDLE) {
        rec->overlay_fade = (float)tarngl_fclamp(rec->overlay_fade + 0.05, 0, 1);
    } else {
        rec->overlay_fade = (float)tarngl_fclamp(rec->overlay_fade - 0.05, 0, 1);
        if (rec->state == HOLM_GIF_SAVED && tarngl_input_pressed(TARNGL_INPUT_ANY))
            rec->state = HOLM_GIF_IDLE;
    }
}

void holm_recording_frame_start(holm_recording *rec, double menu_openness, holm_camera *camera) {
    rec->capturing = rec->state == HOLM_GIF_RECORDING && menu_openness <= 0;
    if (rec->capturing)
        tarngl_sys_capture_frame_to_data(rec->capture_pixels, true, HOLM_FRAMEBUFFER_SCENE);
    if (rec->state != HOLM_GIF_RECORDING) return;
    if (menu_openness > 0) // ease toward a whole turn while the menu closes
        camera->yaw = (camera->yaw * 9 + 1) / 10;
    else
        camera->yaw = (double)(HOLM_GIF_FRAMES - rec->frames_left) * _frame_step;
}

void holm_recording_draw_overlay(const holm_recording *rec) {
    int64_t w = rec->width, h = rec->height;
    int64_t half = w / 2, quarter = w / 4;
    double shift = (double)h * tarngl_fsmoothstep(rec->overlay_fade, 0, 1);
    tarngl_iaabb bar = {{half - quarter, h - 40 + (int64_t)shift},
                        {quarter + half, h - 24 + (int64_t)shift}};
    tarngl_sys_draw_hollow_iaabb(bar, 1, _white);
    tarngl_iaabb fill = bar;
    fill.b.x =
        (int64_t)((1 - (double)rec->frames_left * _frame_step) * (double)half + (double)bar.a.x);
    tarngl_sys_draw_iaabb(fill, _white);
    if (rec->state == HOLM_GIF_SAVED) {
        int64_t notice_half_width = (int64_t)strlen(rec->notice) * HOLM_FONT.size.x / 2;
        tarngl_sys_draw_text(HOLM_FONT, rec->notice, {half - notice_half_width, bar.a.y - 28});
        const char *hint = "press anything";
        int64_t hint_half_width = (int64_t)strlen(hint) * HOLM_FONT.size.x / 2;
        tarngl_sys_draw_text(HOLM_FONT, hint, {half - hint_half_width, bar.a.y - 4 - 12});
    }
}

// A captured frame (capture_pixels or kept_pixels) at the files' scale.
static const uint8_t *_holm_recording_frame(holm_recording *rec, const uint8_t *pixels) {
    if (rec->scale <= 1) return pixels;
    holm_scale_pixels(pixels, rec->width, rec->height, rec->scale, rec->scaled_pixels);
    return rec->scaled_pixels;
}

// Hands a captured frame to the GIF; frames_left already counts it as taken, so at 0 it was
// the turn's last and the file is finished.
static void _holm_recording_add(holm_recording *rec, const uint8_t *pixels, holm_camera *camera) {
    double start = tarngl_sys_get_time();
    bool added = gif_add_frame(&rec->gif, _holm_recording_frame(rec, pixels), _gif_delay);
    if (!added) {
        rec->frames_left = 0;
        _holm_recording_fail(rec, rec->path, gif_last_error());
    } else if (rec->frames_left == 0) {
        if (!gif_finalize(&rec->gif)) {
            _holm_recording_fail(rec, rec->path, gif_last_error());
        } else {
            TARNGL_LOG_LONG("Saved %s, island code %s", rec->path, rec->comment);
            holm_save_dialog_deliver(rec->path);
        }
        camera->yaw = 0;
        rec->state = HOLM_GIF_SAVED;
    }
    if (rec->state != HOLM_GIF_RECORDING) {
        free(rec->path);
        rec->path = nullptr;
    }
    rec->encode_seconds += tarngl_sys_get_time() - start;
}

void holm_recording_frame_end(holm_recording *rec, holm_camera *camera) {
    if (!rec->capturing) return;
    rec->capturing = false;
    rec->frames_left -= 1;
    _holm_recording_add(rec, rec->capture_pixels, camera);
}

void holm_recording_frame_keep(holm_recording *rec) {
    if (!rec->capturing) return;
    rec->capturing = false;
    if (rec->state != HOLM_GIF_RECORDING) return; // the kept frame before failed
    rec->frames_left -= 1;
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

void holm_recording_capture_still(holm_recording *rec) {
    tarngl_sys_capture_frame_to_data(rec->capture_pixels, true, HOLM_FRAMEBUFFER_SCENE);
}

bool holm_recording_write_png(holm_recording *rec, const char *path, const char *comment) {
    int64_t k = rec->scale;
    char reason[TARNGL_FILE_ERROR_MAX];
    bool ok = tarngl_sys_save_png(path, {rec->width * k, rec->height * k},
                                  _holm_recording_frame(rec, rec->capture_pixels), comment, reason,
                                  sizeof(reason));
    rec->failed = !ok;
    if (ok) return true;
    snprintf(rec->error.text, HOLM_PATH_MAX, "cannot write '%s': %s", path, reason);
    return false;
}

void holm_scale_pixels(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst) {
    size_t row_bytes = (size_t)(w * k * 4);
    for (int64_t y = 0; y < h; y++) {
        const uint8_t *in = src + y * w * 4;
        uint8_t *out = dst + (size_t)(y * k) * row_bytes;
        for (int64_t x = 0; x < w; x++)
            for (int32_t i = 0; i < k; i++)
                memcpy(out + (x * k + i) * 4, in + x * 4, 4);
        for (int32_t i = 1; i < k; i++)
            memcpy(out + i * row_bytes, out, row_bytes);
    }
}
