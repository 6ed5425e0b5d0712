#pragma once
// The turntable recording: the menu's "save gif" (save dialog, the menu sliding away, one turn
// of the camera captured into a file, the progress bar and its notice) and the command line's
// --record, --sheet and --png, which write the same captured frames without any of the overlay.
// Every file format is driven the same way, through its table of calls (export.h).
#include <cstdint>

#include "camera.h"
#include "export.h"
#include "export_model.h"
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
    int64_t frames_left; // frames still to record; frames at the start, else 0
    int64_t frames;      // frames in the turn being recorded (0 when none has been)
    float overlay_fade;  // 1 = progress bar pushed off the bottom edge, 0 = fully in view
    const holm_export_format *format;   // of the file being written
    void *export_state;                 // the format's, while recording
    char *path;                         // the file being written, on the heap; null when none is
    int64_t width, height;              // the render area
    int32_t scale;                      // each captured pixel becomes scale x scale in the file
    uint8_t *capture_pixels;            // width x height RGBA, bottom row first
    bool capturing;                     // this frame's scene is being captured for the file
    bool failed;                        // the last file could not be written
    const char *notice;                 // "gif saved" or "gif failed" (other formats: "file ...")
    holm_path error;                    // why the last file could not be written
    double encode_seconds;              // spent in the encoder, for the command line's timings
    char comment[HOLM_ISLAND_CODE_MAX]; // the island code written into the file being made
    uint8_t *kept_pixels;               // a captured frame not yet encoded, as capture_pixels
    bool kept;                          // kept_pixels holds one
    // The window's recording: captured frames are queued for an encoder thread, so that the
    // loop keeps its pace however slow the format is. Set before holm_recording_start; a
    // build or machine with one core leaves it off and encodes on the loop's thread.
    bool background;
    void *encoder; // that thread and its queue, while it runs
};
extern const holm_recording holm_recording_zero;

// Allocates the capture buffers for a render area of w x h.
bool holm_recording_init(holm_recording *rec, int64_t w, int64_t h);
// Drops a recording still running (its file would only be broken) and frees the buffers; a
// background encoder stops after the frame it is on and abandons the file.
void holm_recording_shutdown(holm_recording *rec);

// The menu's "save gif": asks for a file, its format and size in the save dialog and starts
// recording into it. comment: the island's code, written into the file. Given the island, the
// dialog offers its 3D models too, and one of them is written at once (no frames).
void holm_recording_request(holm_recording *rec, const tarngl_sys_color *palette,
                            const char *comment, const holm_island *island = nullptr);
// The save dialog as "save gif" shows it: "Save island", suggesting a name that does not exist yet
// (island.gif, island-2.gif, ...) in ~/Pictures (or the home directory), a filter per format
// with GIF first, and the size. On OKAY *format and *scale are the user's choice. Given model,
// the 3D formats follow the recordings' ("3D model (glTF)", ...), and *model is the one chosen
// (by its filter or a typed extension), or null for a recording.
holm_dialog_result holm_recording_ask_path(char **out_path, const holm_export_format **format,
                                           int32_t *scale,
                                           const holm_model_format **model = nullptr);
// Starts recording frames (1..HOLM_EXPORT_MAX_FRAMES; a still takes one) into path in format at
// scale, with the 16 palette pixels as the colour table. On failure the state is HOLM_GIF_SAVED
// with the failure notice, failed is set and nothing is left behind. The file carries comment
// (the island's code) and its "Saved" log line names it.
bool holm_recording_start(holm_recording *rec, const char *path, const holm_export_format *format,
                          int32_t scale, int64_t frames, const tarngl_sys_color *palette,
                          const char *comment);

// One update while the state is not idle or the bar is still in view: the overlay slides, a
// background encoder that is done gives its notice, and a new press takes the notice away.
void holm_recording_update(holm_recording *rec);
// Nothing is being recorded and no notice of a saved file waits.
bool holm_recording_idle(const holm_recording *rec);
// A press (of a key, or of the page's own buttons) takes a saved file's notice away; true when
// there was one.
bool holm_recording_dismiss(holm_recording *rec);

// Before the scene of a frame: once the menu is closed (openness <= 0), asks for the scene to be
// captured; turns the camera to this frame's angle while recording.
void holm_recording_frame_start(holm_recording *rec, double menu_openness, holm_camera *camera);
// How much of the progress bar is filled, 0 to 1: the frames taken, or with a background
// encoder the frames it has encoded, so that the bar is full once the file is.
double holm_recording_progress(const holm_recording *rec);
// The progress bar and, once saved, the notice (over the menu, not in the capture).
void holm_recording_draw_overlay(const holm_recording *rec);
// After tarngl_sys_draw_finish: hands a captured frame to the file; after the last one the file
// is finished, the camera turned back and the state HOLM_GIF_SAVED. With background set the
// frame is queued instead: after the last one the camera is turned back at once, and the state
// stays HOLM_GIF_RECORDING (capturing nothing) until the encoder is done.
void holm_recording_frame_end(holm_recording *rec, holm_camera *camera);

// The command line's turn encodes each frame while the GL draws the next one: after
// tarngl_sys_draw_finish, holm_recording_frame_keep keeps the captured frame (in place of
// holm_recording_frame_end); holm_recording_encode_kept, called once the next frame is handed
// to the GL (tarngl_sys_flush) and once after the last, encodes it. The file is the same.
void holm_recording_frame_keep(holm_recording *rec);
void holm_recording_encode_kept(holm_recording *rec, holm_camera *camera);
