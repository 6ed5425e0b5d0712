// Frames per second of the whole scene with vsync off: draws N frames of a turning island the
// way the program does and reports the rate. Run under a display, e.g.
//   tests/with-xvfb build/release/bench_scene 300
#include <cstdio>
#include <cstdlib>

#include "camera.h"
#include "island.h"
#include "resources.h"
#include "scene.h"
#include "tarngl/sys.h"

int main(int argc, char **argv) {
    int frames = argc > 1 ? atoi(argv[1]) : 300;
    tarngl_sys_setup setup = tarngl_sys_setup_zero;
    setup.name = "Vastrey scene benchmark";
    setup.size = {440, 220};
    setup.pixel_size = 2;
    setup.num_framebuffers = HOLM_NUM_FRAMEBUFFERS;
    setup.vsync = false;
    setup.hidden = true;
    if (!tarngl_sys_init(&setup)) return 1;
    holm_scene_load_shaders();
    holm_scene_bind_fixed_uniforms();
    if (!holm_island_init() || !tarngl_load_model(HOLM_MODEL_SKY, "data/model/skysphere.vmb"))
        return 1;

    tarngl_random_seed seed = tarngl_random_seed_init(12345);
    holm_island island = holm_island_random_accepted(&seed);
    tarngl_sys_color palette[16] = {};
    palette[8] = {255, 255, 255, 255};
    holm_island_build_palette(&island, palette);
    tarngl_sys_add_image_from_data(HOLM_IMAGE_PALETTE, HOLM_PALETTE_SIZE, palette);
    tarngl_sys_add_image(HOLM_IMAGE_FONT, "data/image/font.png");
    tarngl_sys_add_image(HOLM_IMAGE_DITHER, "data/image/dither.png");
    tarngl_sys_set_clear_color(palette[1]);

    holm_camera camera = holm_camera_zero;
    for (int i = 0; i < 10; i++) { // warm up
        holm_scene_draw(&island, &camera, setup.size.x, setup.size.y);
        tarngl_sys_draw_finish();
    }
    double start = tarngl_sys_get_time();
    for (int i = 0; i < frames; i++) {
        camera.yaw = (double)i / frames;
        holm_scene_draw(&island, &camera, setup.size.x, setup.size.y);
        tarngl_sys_draw_finish();
    }
    double seconds = tarngl_sys_get_time() - start;
    printf("%d frames in %.3f s: %.1f frames per second (%.2f ms per frame)\n", frames, seconds,
           frames / seconds, seconds * 1000.0 / frames);
    holm_island_shutdown();
    tarngl_sys_close();
    return 0;
}
