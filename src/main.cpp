// Vastrey: a low-poly island under a sky and a moon, reshaped from an on-screen menu and
// recorded as a turntable GIF; from the command line it renders that GIF or a still and exits.
// The one difference of the browser build here: the page, not main, runs the loop.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera.h"
#include "export_model.h"
#include "history.h"
#include "history_store.h"
#include "keys.h"
#include "island.h"
#include "island_code.h"
#include "options.h"
#include "paths.h"
#include "recording.h"
#include "resources.h"
#include "save_dialog.h"
#include "scene.h"
#include "session.h"
#include "share.h"
#include "tarngl/input.h"
#include "tarngl/log.h"
#include "tarngl/math.h"
#include "tarngl/random.h"
#include "tarngl/sound.h"
#include "tarngl/sys.h"
#include "tarngl/timer.h"
#include "ui.h"

// Everything the program keeps from start-up to shutdown.
struct holm_app {
    tarngl_sys_setup setup;
    int64_t w, h;
    bool interactive;     // false: render --record or --png unseen (no display needed), then exit
    holm_session session; // the island on screen and its history
    tarngl_sys_color palette_pixels[HOLM_PALETTE_PIXELS];
    holm_menu *menu;
    holm_menu_pointer menu_pointer;
    holm_camera camera;
    holm_recording recording;
    bool running;
    const char *notice; // "island copied" or "not an island code", for notice_updates more
    int64_t notice_updates;
    bool help_open; // the card of controls is shown (F1)
};

static const tarngl_sys_color WHITE = {255, 255, 255, 255};

// A code's notice stays for two seconds.
static const int64_t _HOLM_NOTICE_UPDATES = 120;

static void _holm_notice(holm_app *app, const char *text) {
    app->notice = text;
    app->notice_updates = _HOLM_NOTICE_UPDATES;
}

// What the session has to say.
static void _holm_show(holm_app *app, holm_session_notice notice) {
    if (notice.text)
        _holm_notice(app, notice.text);
    else if (notice.clear)
        app->notice_updates = 0;
}

// Ctrl+C, Ctrl+V, files dropped on the window, and undo (Ctrl+Z) and redo (Ctrl+Shift+Z,
// Ctrl+Y), which wait for no recording.
static void _holm_clipboard_and_drop(holm_app *app) {
    holm_session *s = &app->session;
    holm_shortcuts keys = holm_shortcuts_pressed();
    if ((keys.undo || keys.redo) && holm_recording_idle(&app->recording))
        _holm_show(app, holm_session_undo(s, !keys.undo, &app->camera));
    if (keys.copy) _holm_show(app, holm_session_copy(s));
    char pasted[4096];
    if (holm_share_pasted(pasted, sizeof(pasted)))
        _holm_show(app, holm_session_take_code(s, pasted, strlen(pasted), "Pasted text",
                                               &app->recording, &app->camera));
    if (char *path = tarngl_take_drag_and_drop()) {
        _holm_show(app, holm_session_take_file(s, path, &app->recording, &app->camera));
        free(path);
    }
}

// Start-up after the command line, in stages (the page runs one per browser frame): the window
// and the engine; false when that failed and the program ends with status 1.
static bool _holm_setup_window(holm_app *app, const holm_options *options) {
    TARNGL_LOG("Starting main.");
    TARNGL_LOG_LONG("Data directory %s", holm_data_dir());
    app->interactive = !holm_options_render_of(options).format;

    app->setup = tarngl_sys_setup_zero;
    app->setup.name = "Vastrey";
    app->setup.size = {440, 220};
    app->setup.pixel_size = 2;
    app->setup.num_framebuffers = HOLM_NUM_FRAMEBUFFERS;
    if (!app->interactive) {
        // Nobody sees the window: the smallest that holds the render area, and no waiting for
        // the display between frames.
        app->setup.hidden = true;
        app->setup.pixel_size = 1;
        app->setup.vsync = false;
    }

    TARNGL_LOG("Initiating sys");
    if (!tarngl_sys_init(&app->setup)) {
        TARNGL_LOG("Failed to initiate sys");
        fprintf(stderr, "vastrey: %s\n", tarngl_sys_init_error());
        return false;
    }
    app->w = app->setup.size.x;
    app->h = app->setup.size.y;
    tarngl_change_icon(holm_data_path("icon/vastrey_48.png").text);
    // A close request (the window's close button, a signal) cancels an open save dialog.
    holm_save_dialog_cancel_when(tarngl_sys_poll_close);

    tarngl_sys_enable_depth(true);
    return true;
}

static void _holm_setup_shaders() {
    TARNGL_LOG("Loading shaders");
    holm_scene_load_shaders();
    holm_scene_bind_fixed_uniforms();
}

// The devices and the models. A render plays to no one: it opens no sound device at all.
static void _holm_setup_devices(const holm_app *app) {
    if (app->interactive) {
        TARNGL_LOG("Initiating sound");
        tarngl_sound_init();
    }
    TARNGL_LOG("Initiating input");
    tarngl_input_init();
    TARNGL_LOG("Initiating timer");
    tarngl_timer_init();

    if (!holm_island_init())
        TARNGL_PANIC_SAYING(tarngl_model_file_error(), "Failed to load land.vmb");
    if (!tarngl_load_model(HOLM_MODEL_SKY, holm_data_path("model/skysphere.vmb").text,
                           TARNGL_MODEL_MIN_VERTICES))
        TARNGL_PANIC_SAYING(tarngl_model_file_error(), "Failed to load skysphere");
}

// The start island, its images, the menu, the recording and the history.
static void _holm_setup_island(holm_app *app, const holm_options *options) {
    int64_t seed = 0;
    if (options->has_seed)
        seed = options->seed;
    else if (!holm_share_start_seed(&seed))
        seed = (int64_t)(tarngl_sys_get_time() * 100000.0);
    TARNGL_LOG("Island seed %lld", (long long)seed);
    holm_session *s = &app->session;
    holm_session_start(s, app->interactive, seed, options->has_island ? &options->island : nullptr);

    for (tarngl_sys_color &c : app->palette_pixels)
        c = {0, 0, 0, 0};
    app->palette_pixels[HOLM_PALETTE_WHITE] = WHITE;
    tarngl_sys_add_image_from_data(HOLM_IMAGE_PALETTE, HOLM_PALETTE_SIZE, app->palette_pixels);
    tarngl_sys_add_image(HOLM_IMAGE_FONT, holm_data_path("image/font.png").text);
    tarngl_sys_add_image(HOLM_IMAGE_DITHER, holm_data_path("image/dither.png").text);

    app->menu = (holm_menu *)malloc(sizeof(holm_menu));
    if (!holm_recording_init(&app->recording, app->w, app->h) || !app->menu)
        TARNGL_PANIC("Out of memory");
    // The window's recording encodes on a thread of its own where there is a core for it (not
    // in the page); the command line's stays on this one, pipelined with the GL.
    app->recording.background = app->interactive && tarngl_sys_cores() > 1;
    holm_menu_zero(app->menu, &s->island);
    holm_share_editor(app->menu);
    app->menu_pointer = holm_menu_pointer_zero;
    app->camera = holm_camera_zero;
    holm_session_open(s, &app->camera);
    if (options->fullscreen) tarngl_sys_set_fullscreen(true);

    app->running = true;
}

static bool _holm_setup(holm_app *app, const holm_options *options) {
    if (!_holm_setup_window(app, options)) return false;
    _holm_setup_shaders();
    _holm_setup_devices(app);
    _holm_setup_island(app, options);
    return true;
}

// One fixed 60 Hz update.
static void _holm_update(holm_app *app) {
    tarngl_input_update();

    // The card of controls: the press that closes it does nothing else, F11 and Ctrl's chords
    // included.
    bool free_input = holm_help_card_update(&app->help_open);
    if (free_input && tarngl_input_key_pressed(TARNGL_KEY_F11))
        tarngl_sys_set_fullscreen(!tarngl_sys_fullscreen());

    holm_session *s = &app->session;
    // The page's own buttons: while a notice waits for a press, any of them is that press.
    unsigned asked = holm_share_requests();
    bool dismissed = asked && holm_recording_dismiss(&app->recording);
    holm_session_randomize(s, !dismissed && holm_recording_idle(&app->recording) &&
                                  (asked & HOLM_SHARE_RANDOMIZE));
    if (free_input) {
        _holm_clipboard_and_drop(app);
        holm_session_address_changed(s, &app->recording);
    }
    if (app->notice_updates > 0) app->notice_updates--;

    // A save asked for outside the menu waits for the end of a recording that runs.
    bool save_asked = app->recording.state != HOLM_GIF_RECORDING && holm_save_dialog_requested();
    if (holm_session_save_asked(s) || save_asked) {
        holm_recording_request(&app->recording, app->palette_pixels,
                               holm_session_recording_code(s, &app->camera).text, &s->island);
    }

    bool idle = holm_recording_idle(&app->recording);
    // The update whose click or tap closes the menu still counts as the menu's for the camera:
    // the pointer may have come to the click in the same update, and that is no drag either.
    bool menu_was_shown = idle && app->menu_pointer.open;
    if (idle && !free_input) {
        // The card is over the menu: the menu stands still.
    } else if (idle) {
        bool changed = holm_menu_update(app->menu, &app->menu_pointer, app->w, app->h);
        if (changed) holm_session_changed(s);
    } else {
        // The menu slides away by itself while recording and while the notice shows.
        holm_menu_slide_away(&app->menu_pointer);
    }

    // The page's editor writes the menu's own items, when the menu could: its control in use
    // stands for the menu's selection below, so that its drag is one step as a slider's is.
    int64_t page_item = -1;
    bool page_held = false;
    if (free_input && !holm_session_busy(s, &app->recording)) {
        double value = 0;
        bool set = holm_share_edited(&page_item, &page_held, &value);
        if (page_item >= app->menu->num_items) page_item = -1;
        if (set && page_item >= 0 && holm_menu_set(app->menu, page_item, value))
            holm_session_changed(s);
    }

    holm_camera_update(&app->camera, menu_was_shown || (idle && app->menu_pointer.open),
                       app->recording.state == HOLM_GIF_RECORDING || holm_share_camera_still());
    holm_session_update(s, &app->camera);

    // The menu's edits become steps: one drag, one run of key steps on an item, one list step.
    // (The page's address follows them in its entry of the step before.)
    if (!holm_session_busy(s, &app->recording)) {
        const holm_menu_pointer *pointer = &app->menu_pointer;
        int64_t item = pointer->open ? pointer->selected : -1;
        bool held = tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT);
        if (page_item >= 0) {
            item = page_item;
            held = page_held;
        }
        holm_session_menu_edits(s, app->menu, item, held);
    }
    holm_session_follow(s);

    const holm_island *island = &s->island;
    holm_island_build_palette(island, app->palette_pixels);
    tarngl_sys_update_image_from_data(HOLM_IMAGE_PALETTE, HOLM_PALETTE_SIZE, app->palette_pixels);
    tarngl_sys_set_clear_color(app->palette_pixels[HOLM_PALETTE_BOTTOM]);

    holm_recording_update(&app->recording);

    if (island->quit) app->running = false;
    if (tarngl_sys_should_close()) app->running = false;
}

// The card of controls, over everything in the composed frame (never in a recording), in the
// font's letters, digits and few signs.
static void _holm_draw_help(const holm_app *app) {
    int64_t count = 0;
    const holm_control *controls = holm_controls(&count);
    const int64_t row = HOLM_FONT.size.y, left = 24;
    const int64_t column = left + (HOLM_CONTROL_KEYS_CHARS + 1) * HOLM_FONT.size.x;
    int64_t top = (app->h - (count + 3) * row) / 2;
    tarngl_iaabb card = {{left - 10, top - 8}, {app->w - left + 10, top + (count + 3) * row + 4}};
    tarngl_sys_draw_iaabb(card, app->palette_pixels[HOLM_PALETTE_BOTTOM]);
    tarngl_sys_draw_hollow_iaabb(card, 1, WHITE);
    tarngl_sys_draw_text(HOLM_FONT, "controls", {left, top});
    for (int64_t i = 0; i < count; i++) {
        int64_t y = top + (i + 2) * row;
        tarngl_sys_draw_text(HOLM_FONT, holm_control_keys_text(&controls[i]).c_str(), {left, y});
        tarngl_sys_draw_text(HOLM_FONT, controls[i].action, {column, y});
    }
    const char *hint = "press any key";
    int64_t hint_x = app->w - left - (int64_t)strlen(hint) * HOLM_FONT.size.x;
    tarngl_sys_draw_text(HOLM_FONT, hint, {hint_x, top});
}

// One frame: the scene, and in the window the menu and the recording overlay over it.
static void _holm_frame(holm_app *app) {
    holm_recording *rec = &app->recording;
    holm_recording_frame_start(rec, app->menu_pointer.openness, &app->camera);
    holm_scene_draw(&app->session.island, &app->camera, app->w, app->h);
    // An unseen render takes its frames from the scene framebuffer and shows nothing: there
    // the composed frame, the menu and the overlay are left out.
    if (app->interactive) {
        holm_scene_compose(app->w, app->h);
        if (rec->state == HOLM_GIF_IDLE || app->menu_pointer.openness > 0.5)
            holm_menu_draw(app->menu, &app->menu_pointer, app->w, app->h);
        holm_recording_draw_overlay(rec);
        if (app->notice_updates > 0 && rec->state == HOLM_GIF_IDLE) {
            int64_t half_width = (int64_t)strlen(app->notice) * HOLM_FONT.size.x / 2;
            tarngl_sys_draw_text(HOLM_FONT, app->notice, {app->w / 2 - half_width, app->h - 68});
        }
        if (app->help_open) _holm_draw_help(app);
    }
    tarngl_sys_draw_finish();
    holm_recording_frame_end(rec, &app->camera);
}

// One pass of the main loop; false once the program is to end.
static bool _holm_pass(holm_app *app) {
    // Nobody sees a minimized window: no updates and no frames until it comes back, only its
    // events (a close request among them).
    if (app->interactive && tarngl_sys_window_iconified()) {
        tarngl_sys_wait_events(0.25);
        tarngl_timer_resync(); // the waits are no passes of the loop
        if (tarngl_sys_should_close()) app->running = false;
        return app->running;
    }
    tarngl_sound_update();
    tarngl_timer_tick();
    bool updated = false;
    while (tarngl_timer_should_do_frame(60.0)) {
        _holm_update(app);
        updated = true;
    }
    // Nothing has changed since the last frame. Where the swap does not wait for the display,
    // drawing it again would only keep a core busy: wait for the next update instead, and hand
    // it the events that came in meanwhile.
    if (!updated) {
        tarngl_sys_wait(tarngl_timer_until_update());
        return app->running;
    }
    _holm_frame(app);
    if (!tarngl_sys_window_focused()) tarngl_sys_sleep(0.05);
    return app->running;
}

#ifdef __EMSCRIPTEN__
// The browser runs the loop, one pass for each frame it shows. A task of the page's that runs
// long holds up everything else the page does, so the start-up runs there as one stage a frame,
// and the first frame is drawn unseen: its first draws make the GL compile its pipelines, which
// a shown frame would wait for in one long task. Frames are shown once the GL has caught up.
struct holm_web_start {
    holm_app *app;
    holm_options options; // main's are gone once the page runs the loop
    int stage;
};

// A second at 60 frames: a GL that never says it has caught up still shows its frames.
enum : int { _HOLM_WEB_CATCH_UP_FRAMES = 60 };

static void _holm_web_pass(void *arg) {
    holm_web_start *start = (holm_web_start *)arg;
    holm_app *app = start->app;
    int stage = start->stage++;
    if (stage == 0 && !_holm_setup_window(app, &start->options)) {
        emscripten_cancel_main_loop();
    } else if (stage == 1) {
        _holm_setup_shaders();
    } else if (stage == 2) {
        _holm_setup_devices(app);
    } else if (stage == 3) {
        _holm_setup_island(app, &start->options);
    } else if (stage == 4) {
        tarngl_sys_show_frames(false);
        if (!_holm_pass(app)) emscripten_cancel_main_loop();
        tarngl_sys_gl_caught_up(); // marks the unseen frame
    } else if (stage > 4 && stage < 5 + _HOLM_WEB_CATCH_UP_FRAMES && !tarngl_sys_gl_caught_up()) {
        // The GL is still busy with the unseen frame.
    } else if (stage > 4) {
        tarngl_sys_show_frames(true);
        start->stage = 5 + _HOLM_WEB_CATCH_UP_FRAMES; // stays there
        if (!_holm_pass(app)) emscripten_cancel_main_loop();
    }
}
#endif

// A command that writes a file, stopped by a close request before the file was done: the
// target stays as it was. Returns the exit status.
static int _holm_stopped(const char *path) {
    holm_path why = {};
    snprintf(why.text, HOLM_PATH_MAX, "'%s' not written: stopped by a close request", path);
    TARNGL_LOG_LONG("%s", why.text); // a failed file has been logged by the recording
    fprintf(stderr, "vastrey: %s\n", why.text);
    return 1;
}

// --record, --sheet or --png: the start island after its first update, one turn of it in the
// file's format (a still takes the turn's first frame). Returns the exit status.
static int _holm_render(holm_app *app, const holm_options *options) {
    holm_recording *rec = &app->recording;
    holm_options_render render = holm_options_render_of(options);
    _holm_update(app);
    double start = tarngl_sys_get_time();
    TARNGL_LOG("Set up in %.3f s", start);
    if (holm_recording_start(rec, render.path, render.format, render.scale, render.frames,
                             app->palette_pixels,
                             holm_session_recording_code(&app->session, &app->camera).text)) {
        // Each frame is encoded while the GL draws the next one (llvmpipe draws on the other
        // cores). A close request (SIGTERM) ends it early; the shutdown removes the unfinished
        // file.
        while (rec->state == HOLM_GIF_RECORDING && rec->frames_left > 0 &&
               !tarngl_sys_should_close()) {
            holm_recording_frame_start(rec, app->menu_pointer.openness, &app->camera);
            holm_scene_draw(&app->session.island, &app->camera, app->w, app->h);
            tarngl_sys_flush();
            holm_recording_encode_kept(rec, &app->camera);
            tarngl_sys_draw_finish();
            holm_recording_frame_keep(rec);
        }
        if (rec->frames_left == 0) holm_recording_encode_kept(rec, &app->camera);
    }
    double seconds = tarngl_sys_get_time() - start;
    TARNGL_LOG("Drawn in %.3f s, encoded in %.3f s", seconds - rec->encode_seconds,
               rec->encode_seconds);
    if (rec->state == HOLM_GIF_RECORDING) return _holm_stopped(render.path);
    if (rec->failed) {
        fprintf(stderr, "vastrey: %s\n", rec->error.text);
        return 1;
    }
    return 0; // the recording has logged "Saved"
}

// Writes an answer (the usage, the version, a code) to standard output and returns the exit
// status: 1 with one line on standard error when it did not get there whole (a full disk,
// /dev/full). A reader that has gone away (a closed pipe) is no one to tell: that ends quietly.
static int _holm_answer(const char *text) {
    errno = 0;
    bool written = fputs(text, stdout) >= 0;
    int error = errno;
    if (written && fflush(stdout) != 0) {
        written = false;
        error = errno;
    }
    if (written && !ferror(stdout)) return 0;
    if (error != EPIPE)
        fprintf(stderr, "vastrey: cannot write to standard output: %s\n",
                strerror(error ? error : EIO));
    return 1;
}

// --history: the kept steps' codes, newest first, each after its time. The log stays quiet, as
// under --print-code: standard output holds the answer alone.
static int _holm_print_history() {
    tarngl_log_mute(true);
    tarngl_log_to_stderr(true);
    std::vector<holm_history_entry> kept = holm_history_store_load();
    std::string text;
    for (size_t i = kept.size(); i-- > 0;)
        text += holm_history_time_text(kept[i].time) + " " + kept[i].code + "\n";
    return _holm_answer(text.c_str());
}

// The seed of a command that makes one island and ends: the code's, --seed's, or the clock's.
static int64_t _holm_command_seed(const holm_options *options) {
    if (options->has_island) return options->island.seed;
    if (options->has_seed) return options->seed;
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return (int64_t)(std::chrono::duration<double>(now).count() * 100000.0);
}

// --print-code: no window and no GL; a seed's start island is drawn on the CPU, as the window
// would draw it, so that a missing land mesh fails here as well.
static int _holm_print_code(const holm_options *options) {
    // Standard output holds the code alone: the log is kept quiet, and what it still says (a
    // panic) goes to standard error.
    tarngl_log_mute(true);
    tarngl_log_to_stderr(true);
    holm_island_code code;
    const holm_view view = options->island.view; // a recording's code keeps its view
    if (options->has_island && !options->island.is_seed) {
        code = holm_island_code_encode_view(&options->island.island, view);
    } else {
        int64_t seed = _holm_command_seed(options);
        if (!holm_island_init()) {
            fprintf(stderr, "vastrey: %s\n", tarngl_model_file_error());
            return 1;
        }
        holm_island_start(seed);
        holm_island_shutdown();
        code = holm_island_code_encode_seed_view(seed, view);
    }
    // Interrupted (Ctrl+C) while it searched: no answer, as a cut recording is no file.
    if (tarngl_sys_should_close()) return 1;
    char line[sizeof(code.text) + 1];
    snprintf(line, sizeof(line), "%s\n", code.text);
    return _holm_answer(line);
}

// --model: the start island as a 3D file, made on the CPU alone (no window, no GL). The file
// keeps the island's code without a view: a model has no camera.
static int _holm_model(const holm_options *options) {
    if (!holm_island_init()) {
        fprintf(stderr, "vastrey: %s\n", tarngl_model_file_error());
        return 1;
    }
    holm_island island;
    holm_island_code code;
    if (options->has_island && !options->island.is_seed) {
        island = options->island.island;
        code = holm_island_code_encode(&island);
    } else {
        int64_t seed = _holm_command_seed(options);
        TARNGL_LOG("Island seed %lld", (long long)seed);
        island = holm_island_start(seed);
        code = holm_island_code_encode_seed(seed);
    }
    // A close request (SIGTERM, Ctrl+C) before the file is made ends it unwritten, as it ends a
    // recording.
    if (tarngl_sys_should_close()) {
        holm_island_shutdown();
        return _holm_stopped(options->model_path);
    }
    holm_model_info info = holm_model_info_zero;
    info.path = options->model_path;
    info.island = &island;
    info.code = code.text;
    info.size = options->model_size;
    char error[1024];
    bool ok = holm_model_write(&info, error, sizeof(error));
    holm_island_shutdown();
    if (!ok) {
        TARNGL_LOG("Cannot write %s: %s", info.path, error);
        fprintf(stderr, "vastrey: cannot write '%s': %s\n", info.path, error);
        return 1;
    }
    TARNGL_LOG_LONG("Saved %s, island code %s", info.path, code.text);
    return 0;
}

static void _holm_shutdown(holm_app *app) {
    // An edit still open, or a step still blending in, is kept (and the edit logged) as the
    // window ends, however it ends in order: quit, a close, Ctrl+C.
    holm_session_close(&app->session);
    holm_recording_shutdown(&app->recording);
    free(app->menu);
    holm_island_shutdown();
    TARNGL_LOG("Shutting down input");
    tarngl_input_shutdown();
    TARNGL_LOG("Shutting down sound");
    if (app->interactive) tarngl_sound_shutdown();
    tarngl_sys_close();
}

// The containers here throw only when memory runs out, which ends the program as it does
// everywhere else in it (the page's C++ library shows the throw, the desktop's hides it).
int main(int argc, char **argv) { // NOLINT(bugprone-exception-escape)
    // Before anything else: a signal at any moment of the set-up is a close request, which ends
    // a recording unwritten (status 1) as it does in the loop. Past a file-size limit (ulimit
    // -f) a write fails with EFBIG and is reported.
    tarngl_sys_catch_signals();
    tarngl_log_set_program("vastrey"); // a fatal error is said on standard error too
    holm_options options = holm_options_parse(argc, argv);
    if (options.action == HOLM_OPTIONS_BAD) {
        fprintf(stderr, "vastrey: %s\nTry 'vastrey --help'\n", options.error.text);
        return 2;
    }
    if (options.action == HOLM_OPTIONS_HELP) return _holm_answer(holm_options_usage());
    if (options.action == HOLM_OPTIONS_VERSION) return _holm_answer(holm_options_version());
    if (options.action == HOLM_OPTIONS_HISTORY) return _holm_print_history();
    if (options.action == HOLM_OPTIONS_FORGET) {
        std::string why;
        if (holm_history_store_forget(&why)) return 0;
        fprintf(stderr, "vastrey: cannot forget the history: %s\n", why.c_str());
        return 1;
    }
    holm_path message = {};
    if (!holm_data_find(&message)) {
        fprintf(stderr, "%s\n", message.text);
        return 1;
    }
    if (message.text[0]) fprintf(stderr, "%s\n", message.text);
    if (options.print_code) return _holm_print_code(&options);
    if (options.model_path) return _holm_model(&options);

    // The menu holds pointers into it for the whole run, which in the browser outlives main.
    static holm_app app = {};
#ifdef __EMSCRIPTEN__
    // Does not return: the page sets the program up and goes on calling the loop after main.
    static holm_web_start start = {&app, options, 0};
    emscripten_set_main_loop_arg(_holm_web_pass, &start, 0, true);
#endif
    if (!_holm_setup(&app, &options)) return 1;
    int status = 0;
    if (app.interactive) {
        while (_holm_pass(&app)) {}
    } else {
        status = _holm_render(&app, &options);
    }
    _holm_shutdown(&app);
    return status;
}
