// Vastrey: a low-poly island under a sky and a moon, reshaped from an on-screen menu and
// recorded as a turntable GIF.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "camera.h"
#include "gif.h"
#include "island.h"
#include "save_dialog.h"
#include "scene.h"
#include "tarngl/input.h"
#include "tarngl/log.h"
#include "tarngl/math.h"
#include "tarngl/random.h"
#include "tarngl/sound.h"
#include "tarngl/sys.h"
#include "tarngl/timer.h"
#include "ui.h"

enum holm_gif_state {
    HOLM_GIF_IDLE = 0,
    HOLM_GIF_RECORDING = 1,
    HOLM_GIF_SAVED = 2,
};

static const int64_t GIF_FRAMES = 128;
static const double GIF_FRAME_STEP = 0.0078125; // 1/128 of a turn
static const int32_t GIF_DELAY = 4;             // hundredths of a second
static const tarngl_sys_color WHITE = {255, 255, 255, 255};
static const tarngl_sprite FONT = {1, {0, 0}, {6, 12}};

// Removes what a failed or abandoned recording left behind. Only regular files: the user may
// have picked a device such as /dev/full.
static void _holm_remove_partial_gif(const char *path) {
    struct stat st;
    if (path && lstat(path, &st) == 0 && S_ISREG(st.st_mode)) unlink(path);
}

int main() {
    TARNGL_LOG("Starting main.");

    tarngl_sys_setup setup = tarngl_sys_setup_zero;
    setup.name = "Vastrey";
    setup.size = {440, 220};
    setup.pixel_size = 2;
    setup.num_framebuffers = 2;

    TARNGL_LOG("Initiating sys");
    if (!tarngl_sys_init(&setup)) {
        TARNGL_LOG("Failed to initiate sys");
        return 1;
    }
    const int64_t w = setup.size.x, h = setup.size.y;

    tarngl_sys_enable_depth(true);

    TARNGL_LOG("Loading shaders");
    holm_scene_load_shaders();
    holm_scene_bind_fixed_uniforms();

    TARNGL_LOG("Initiating sound");
    tarngl_sound_init();
    TARNGL_LOG("Initiating input");
    tarngl_input_init();
    TARNGL_LOG("Initiating timer");
    tarngl_timer_init();

    if (!holm_island_init()) TARNGL_PANIC("Failed to load land.vmb");
    if (!tarngl_load_model(1, "data/model/skysphere.vmb")) TARNGL_PANIC("Failed to load skysphere");

    tarngl_random_seed seed = tarngl_random_seed_init((int64_t)(tarngl_sys_get_time() * 100000.0));
    holm_island island = holm_island_random_accepted(&seed);
    holm_island blend_from = island, blend_to = island;

    tarngl_sys_color palette_pixels[16] = {};
    palette_pixels[8] = WHITE;
    tarngl_sys_add_image_from_data(0, {8, 2}, palette_pixels);
    tarngl_sys_add_image(1, "data/image/font.png");
    tarngl_sys_add_image(2, "data/image/dither.png");

    uint8_t *capture_pixels = (uint8_t *)malloc((size_t)(w * h * 4));
    holm_menu *menu = (holm_menu *)malloc(sizeof(holm_menu));
    if (!capture_pixels || !menu) TARNGL_PANIC("Out of memory");
    holm_menu_zero(menu, &island);
    holm_menu_pointer menu_pointer = holm_menu_pointer_zero;
    holm_camera camera = holm_camera_zero;

    holm_gif_accumulator gif = holm_gif_accumulator_zero;
    char *gif_path = nullptr;
    const char *gif_notice = "gif saved";
    bool running = true;
    bool model_dirty = true;
    double blend_t = 0.99;
    holm_gif_state gif_state = HOLM_GIF_IDLE;
    int64_t gif_frames_left = 0;
    float overlay_fade = 1.0f;

    while (running) {
        tarngl_sound_update();
        tarngl_timer_tick();

        while (tarngl_timer_should_do_frame(60.0)) {
            tarngl_input_update();

            if (island.randomize) {
                island.randomize = false;
                blend_from = island;
                blend_to = holm_island_random_accepted(&seed);
                blend_t = 0;
            }

            if (island.save_gif) {
                island.save_gif = false;
                char *path = nullptr;
                holm_dialog_result result = holm_save_dialog("gif", nullptr, &path);
                if (result == HOLM_DIALOG_OKAY) {
                    TARNGL_LOG("Save gif to %s", path);
                    struct stat before;
                    bool existed = lstat(path, &before) == 0;
                    if (gif_start(&gif, path, w, h, palette_pixels, 16)) {
                        gif_path = path;
                        gif_state = HOLM_GIF_RECORDING;
                        gif_frames_left = GIF_FRAMES;
                        gif_notice = "gif saved";
                    } else {
                        // The encoder has logged why; the island stays as it is. A file the
                        // encoder could not even open is left exactly as it was.
                        struct stat after;
                        bool touched = lstat(path, &after) == 0 &&
                                       (!existed || after.st_size != before.st_size);
                        if (touched) _holm_remove_partial_gif(path);
                        free(path);
                        gif_state = HOLM_GIF_SAVED;
                        gif_notice = "gif failed";
                    }
                } else if (result == HOLM_DIALOG_CANCEL) {
                    TARNGL_LOG("User Cancelled");
                } else {
                    TARNGL_LOG("Dialog Error: %s", holm_dialog_get_error());
                }
                tarngl_grab_focus();
            }

            if (gif_state == HOLM_GIF_IDLE) {
                bool changed = holm_menu_update(menu, &menu_pointer, w, h);
                model_dirty = model_dirty || changed;
            } else {
                menu_pointer.openness = tarngl_fclamp(menu_pointer.openness - 0.01, 0, 1);
            }

            island.sky_colors[0] = island.colors[0];
            island.sky_colors[2] = island.colors[2];

            holm_camera_update(&camera, gif_state == HOLM_GIF_IDLE && menu_pointer.open,
                               gif_state == HOLM_GIF_RECORDING);

            if (blend_t < 1.0) {
                blend_t = tarngl_fmin(1.0, blend_t + 0.041666666666666664);
                island = holm_island_lerp(&blend_from, &blend_to, blend_t);
                holm_island_update_model(&island);
                model_dirty = false;
            } else if (model_dirty) {
                holm_island_update_model(&island);
                model_dirty = false;
            }

            holm_island_build_palette(&island, palette_pixels);
            tarngl_sys_update_image_from_data(0, {8, 2}, palette_pixels);
            tarngl_sys_set_clear_color(palette_pixels[1]);

            if (gif_state == HOLM_GIF_IDLE) {
                overlay_fade = (float)tarngl_fclamp(overlay_fade + 0.05, 0, 1);
            } else {
                overlay_fade = (float)tarngl_fclamp(overlay_fade - 0.05, 0, 1);
                if (gif_state == HOLM_GIF_SAVED && tarngl_input_pressed(TARNGL_INPUT_ANY))
                    gif_state = HOLM_GIF_IDLE;
            }

            if (island.quit) running = false;
            if (tarngl_sys_should_close()) running = false;
        }

        // One frame.
        bool capturing = gif_state == HOLM_GIF_RECORDING && menu_pointer.openness <= 0;
        if (capturing) tarngl_sys_capture_frame_to_data(capture_pixels, true, 1);

        if (gif_state == HOLM_GIF_RECORDING) {
            if (menu_pointer.openness > 0) // ease toward a whole turn while the menu closes
                camera.yaw = (camera.yaw * 9 + 1) / 10;
            else
                camera.yaw = (double)(GIF_FRAMES - gif_frames_left) * GIF_FRAME_STEP;
        }
        holm_scene_draw(&island, &camera, w, h);

        if (gif_state == HOLM_GIF_IDLE || menu_pointer.openness > 0.5)
            holm_menu_draw(menu, &menu_pointer, w, h);

        int64_t half = w / 2, quarter = w / 4;
        double shift = (double)h * tarngl_fsmoothstep(overlay_fade, 0, 1);
        tarngl_iaabb bar = {{half - quarter, h - 40 + (int64_t)shift},
                            {quarter + half, h - 24 + (int64_t)shift}};
        tarngl_sys_draw_hollow_iaabb(bar, 1, WHITE);
        tarngl_iaabb fill = bar;
        fill.b.x = (int64_t)((1 - (double)gif_frames_left * GIF_FRAME_STEP) * (double)half +
                             (double)bar.a.x);
        tarngl_sys_draw_iaabb(fill, WHITE);
        if (gif_state == HOLM_GIF_SAVED) {
            int64_t notice_half_width = (int64_t)strlen(gif_notice) * FONT.size.x / 2;
            tarngl_sys_draw_text(FONT, gif_notice, {half - notice_half_width, bar.a.y - 28});
            tarngl_sys_draw_text(FONT, "press anything", {half - 7 * 6, bar.a.y - 4 - 12});
        }

        tarngl_sys_draw_finish();

        if (capturing) {
            if (!gif_add_frame(&gif, capture_pixels, GIF_DELAY)) {
                _holm_remove_partial_gif(gif_path);
                gif_frames_left = 0;
                gif_state = HOLM_GIF_SAVED;
                gif_notice = "gif failed";
            } else if (--gif_frames_left == 0) {
                if (!gif_finalize(&gif)) {
                    _holm_remove_partial_gif(gif_path);
                    gif_notice = "gif failed";
                }
                camera.yaw = 0;
                gif_state = HOLM_GIF_SAVED;
            }
            if (gif_state != HOLM_GIF_RECORDING) {
                free(gif_path);
                gif_path = nullptr;
            }
        }

        if (!tarngl_sys_window_focused()) usleep(50000);
    }

    // A recording cut short by closing the window would only leave a broken file behind.
    if (gif_state == HOLM_GIF_RECORDING) {
        gif_finalize(&gif);
        _holm_remove_partial_gif(gif_path);
        free(gif_path);
    }

    free(capture_pixels);
    free(menu);
    holm_island_shutdown();
    TARNGL_LOG("Shutting down input");
    tarngl_input_shutdown();
    TARNGL_LOG("Shutting down sound");
    tarngl_sound_shutdown();
    tarngl_sys_close();
    return 0;
}
