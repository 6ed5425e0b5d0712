#include "camera.h"

#include "tarngl/input.h"

const holm_camera holm_camera_zero = {
    {0.0, 0.2, -1.2}, // pos
    {0.0, 0.0, 0.0},  // look_at
    0.0,              // menu_blend
    0.0,              // yaw
    0.25,             // yaw_speed
    0.2,              // pitch
    0.0,              // pitch_speed
    1.0,              // idle
    {0, 0},           // last_mouse
};

// Idle refills over 480 updates (8 s at 60 Hz) after a push.
static const double _HOLM_CAMERA_IDLE_STEP = 1.0 / 480;

void holm_camera_tilt(holm_camera *camera, double pitch) {
    camera->pitch = pitch;
    camera->pitch_speed = 0;
}

void holm_camera_update(holm_camera *camera, bool menu_shown, bool frozen) {
    // The side view while the menu is out, so the island sits beside it.
    static const tarngl_fvec3 ui_camera_pos = {0.0, 0.3, -1.6};
    static const tarngl_fvec3 ui_camera_look_at = {0.5, 0.0, 0.0};

    if (menu_shown) {
        camera->menu_blend = tarngl_fclamp(camera->menu_blend + 0.05, 0.0, 1.0);
        // The pointer is the menu's meanwhile: what it travels there is no drag, however the
        // menu is closed afterwards (a click on its header, a tap beside it).
        camera->last_mouse = tarngl_input_mouse_pos(1);
    } else {
        camera->menu_blend = tarngl_fclamp(camera->menu_blend - 0.05, 0.0, 1.0);

        tarngl_fvec stick = tarngl_input_joystick();
        if (tarngl_fabs(stick.x) > 0.0001) camera->idle = 0.0;
        camera->yaw_speed = tarngl_fclamp(camera->yaw_speed - stick.x * 0.01, -1.0, 1.0);
        camera->pitch_speed = tarngl_fclamp(camera->pitch_speed - stick.y * 0.01, -1.0, 1.0);

        tarngl_ivec mouse = tarngl_input_mouse_pos(1);
        tarngl_fvec drag = tarngl_ivec_to_fvec(tarngl_ivec_sub(mouse, camera->last_mouse));
        if (tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT)) {
            camera->yaw_speed *= 0.9;
            camera->pitch_speed *= 0.9;
            camera->yaw_speed = tarngl_fclamp(camera->yaw_speed - drag.x * 0.005, -1.0, 1.0);
            camera->pitch_speed = tarngl_fclamp(camera->pitch_speed - drag.y * 0.005, -1.0, 1.0);
        }
        camera->last_mouse = mouse;
    }

    // Left alone, the turn creeps back up to its cruising speed; after a push it coasts.
    if (camera->idle >= 1.0 && camera->yaw_speed < 0.25)
        camera->yaw_speed += 0.0002;
    else if (camera->idle > 0.0)
        camera->yaw_speed *= 0.97;
    camera->pitch_speed *= 0.95;
    camera->idle = tarngl_fclamp(camera->idle + _HOLM_CAMERA_IDLE_STEP, 0.0, 1.0);

    if (frozen) {
        camera->yaw_speed = 0.0;
        camera->pitch_speed = 0.0;
    }
    camera->yaw = tarngl_fwrap(camera->yaw + camera->yaw_speed / 120.0, 0.0, 1.0);
    camera->pitch = tarngl_fclamp(camera->pitch + camera->pitch_speed / 30.0, 0.0, 1.0);

    double t = tarngl_fsmoothstep((float)camera->menu_blend, 0.0, 1.0);
    camera->pos = tarngl_fvec3_interpolate(holm_camera_zero.pos, ui_camera_pos, t);
    camera->look_at = tarngl_fvec3_interpolate(holm_camera_zero.look_at, ui_camera_look_at, t);
}

tarngl_fmat holm_camera_view(const holm_camera *camera) {
    tarngl_fmat turn = tarngl_fmat_rot_y(camera->yaw * TARNGL_TAU);
    double tilt = tarngl_fsmoothstep((float)camera->pitch, 0.0, 1.0) * 0.1 - 0.02;
    tarngl_fmat tilt_m = tarngl_fmat_rot_x(tilt * TARNGL_TAU);
    tarngl_fmat m = tarngl_fmat_multiply(turn, tilt_m);
    tarngl_fvec3 eye = tarngl_fvec3_apply_fmat(camera->pos, m);
    tarngl_fvec3 target = tarngl_fvec3_apply_fmat(camera->look_at, m);
    return tarngl_fmat_lookAt(eye, target, {0.0, 1.0, 0.0});
}
