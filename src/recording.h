#pragma once
// The turntable recording: the menu's "save gif" (save dialog, the menu sliding away, one turn
// of the camera captured into a GIF, the progress bar and its notice) and the command line's
// --record and --png, which write the same captured frames without any of the overlay.
#include <cstdint>

#include "camera.h"
#include "gif.h"
#include "island_code.h"
#include "paths.h"
#include "save_dialog.h"
#include "tarngl/sys.h"

enum holm_gif_state {
    HOLM_GIF_IDLE = 0,
    HOLM_GIF_RECORDING = 1,
    HOLM_GIF_SAVED = 2,
};

enum : int64_t {
    HOLM_GIF_FRAMES = 128,
};

struct holm_recording {
    holm_gif_state state;
    int64_t frames_left; // frames still to record; HOLM_GIF_FRAMES at the start, else 0
    float overlay_fade;  // 1 = progress bar pushed off the bottom edge, 0 = fully in view
    holm_gif_accumulator gif;
    char *path;                         // the file being written, on the heap; null when none is
    int64_t width, height;              // the render area
    int32_t scale;                      // each captured pixel becomes scale x scale in the files
    uint8_t *capture_pixels;            // width x height RGBA, bottom row first
    uint8_t *scaled_pixels;             // the capture at scale (null at scale 1)
    bool capturing;                     // this frame's scene is being captured for the GIF
    bool failed;                        // the last file could not be written
    const char *notice;                 // "gif saved" or "gif failed"
    holm_path error;                    // why the last file could not be written
    double encode_seconds;              // spent in the GIF encoder, for the command line's timings
    char comment[HOLM_ISLAND_CODE_MAX]; // the island code written into the file being made
    uint8_t *kept_pixels;               // a captured frame not yet encoded, as capture_pixels
    bool kept;                          // kept_pixels holds one
};
extern const holm_recording holm_recording_zero;

// Allocates the capture buffers for a render area of w x h and files at scale 1..8.
bool holm_recording_init(holm_recording *rec, int64_t w, int64_t h, int32_t scale);
// Drops a recording still running (its file would only be broken) and frees the buffers.
void holm_recording_shutdown(holm_recording *rec);

// The menu's "save gif": asks for a file in the save dialog and starts recording into it.
// comment: the island's code, written into the file.
void holm_recording_request(holm_recording *rec, const tarngl_sys_color *palette,
                            const char *comment);
// The save dialog as "save gif" shows it: "Save GIF", suggesting island.gif in ~/Pictures (or
// the home directory), ".gif" added to a name typed without an extension.
holm_dialog_result holm_recording_ask_path(char **out_path);
// Starts recording into path, with the 16 palette pixels as the colour table. On failure the
// state is HOLM_GIF_SAVED with the notice "gif failed", failed is set and nothing is left behind.
// The file carries comment (the island's code) and its "Saved" log line names it.
bool holm_recording_start(holm_recording *rec, const char *path, const tarngl_sys_color *palette,
                          const char *comment);

// One update while the state is not idle or the bar is still in view: the overlay slides, and a
// new press takes the notice away.
void holm_recording_update(holm_recording *rec);

// Before the scene of a frame: once the menu is closed (openness <= 0), asks for the scene to be
// captured; turns the camera to this frame's angle while recording.
void holm_recording_frame_start(holm_recording *rec, double menu_openness, holm_camera *camera);
// The progress bar and, once saved, the notice (over the menu, not in the capture).
void holm_recording_draw_overlay(const holm_recording *rec);
// After tarngl_sys_draw_finish: hands a captured frame to the GIF; after the last one the file
// is finished, the camera turned back and the state HOLM_GIF_SAVED.
void holm_recording_frame_end(holm_recording *rec, holm_camera *camera);

// The command line's turn encodes each frame while the GL draws the next one: after
// tarngl_sys_draw_finish, holm_recording_frame_keep keeps the captured frame (in place of
// holm_recording_frame_end); holm_recording_encode_kept, called once the next frame is handed
// to the GL (tarngl_sys_flush) and once after the last, encodes it. The file is the same.
void holm_recording_frame_keep(holm_recording *rec);
void holm_recording_encode_kept(holm_recording *rec, holm_camera *camera);

// A still: ask for the capture before drawing the scene, write it after tarngl_sys_draw_finish.
// A failed write leaves no file behind; error says why.
void holm_recording_capture_still(holm_recording *rec);
bool holm_recording_write_png(holm_recording *rec, const char *path, const char *comment);

// Nearest-neighbour scaling of a w x h RGBA picture by k into dst (w*k x h*k), rows in the same
// order.
void holm_scale_pixels(const uint8_t *src, int64_t w, int64_t h, int32_t k, uint8_t *dst);
