#pragma once
// The orbit camera that circles the island.
#include "tarngl/math.h"

struct holm_camera {
    tarngl_fvec3 pos;
    tarngl_fvec3 look_at;
    double menu_blend;
    double yaw;
    double yaw_speed;
    double pitch;
    double pitch_speed;
    double idle;
    tarngl_ivec last_mouse;
};
extern const holm_camera holm_camera_zero;

// The camera tilted to pitch (0 to 1), its tilt at rest: a code's view, or a blend towards it.
void holm_camera_tilt(holm_camera *camera, double pitch);
void holm_camera_update(holm_camera *camera, bool menu_shown, bool frozen);
tarngl_fmat holm_camera_view(const holm_camera *camera);
