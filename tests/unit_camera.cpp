// The orbit camera, driven by made-up input samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera.h"
#include "tarngl/input.h"
#include "tarngl/math.h"
#include "tarngl/testing.h"

namespace {

constexpr int KEY_RIGHT = 262, KEY_LEFT = 263, KEY_DOWN = 264, KEY_UP = 265;

class Camera : public ::testing::Test {
  protected:
    tarngl_input_raw raw = {};
    holm_camera camera = holm_camera_zero;

    void SetUp() override {
        // Twice, so that nothing is left held or pressed from an earlier test.
        _tarngl_input_apply_raw(&raw);
        _tarngl_input_apply_raw(&raw);
    }
    // One fixed update: the input first, then the camera.
    void step(bool menu_shown = false, bool frozen = false) {
        _tarngl_input_apply_raw(&raw);
        holm_camera_update(&camera, menu_shown, frozen);
    }
};

// Applies a view matrix to a point.
tarngl_fvec3 apply(tarngl_fmat m, tarngl_fvec3 p) {
    return tarngl_fvec3_apply_fmat(p, m);
}

} // namespace

TEST_F(Camera, AutomaticTurnSawTooth) {
    std::vector<double> speed(1, camera.yaw_speed);
    for (int i = 0; i < 400; i++) {
        step();
        speed.push_back(camera.yaw_speed);
    }
    // Damped once at the start: 0.25 is not below 0.25.
    EXPECT_DOUBLE_EQ(speed[1], 0.2425);
    EXPECT_DOUBLE_EQ(camera.idle, 1.0);
    // Then 38 steps of 0.0002 up to 0.2501, and damped again.
    for (int i = 2; i <= 39; i++)
        EXPECT_NEAR(speed[i] - speed[i - 1], 0.0002, 1e-12) << i;
    EXPECT_NEAR(speed[39], 0.2501, 1e-12);
    EXPECT_NEAR(speed[40], 0.2501 * 0.97, 1e-12);
    for (double s : speed) {
        EXPECT_GE(s, 0.2425 - 1e-9);
        EXPECT_LE(s, 0.2502);
    }
    // yaw advances by yaw_speed / 120 per update.
    holm_camera c = holm_camera_zero;
    _tarngl_input_apply_raw(&raw);
    holm_camera_update(&c, false, false);
    EXPECT_DOUBLE_EQ(c.yaw, 0.2425 / 120.0);
}

TEST_F(Camera, StickPushThenIdleRamp) {
    raw.keys[KEY_RIGHT] = true;
    step();
    raw.keys[KEY_RIGHT] = false;
    EXPECT_EQ(camera.idle, 0.0020833333333333333);
    EXPECT_DOUBLE_EQ(camera.yaw_speed, 0.24); // pushed, neither damped nor raised
    double yaw_before = camera.yaw;

    // 480 updates of coasting...
    for (int i = 1; i <= 480; i++) {
        double before = camera.yaw_speed;
        step();
        ASSERT_DOUBLE_EQ(camera.yaw_speed, before * 0.97) << i;
    }
    EXPECT_EQ(camera.idle, 1.0);
    EXPECT_LT(camera.yaw_speed, 1e-6);
    // ...then the automatic turn takes over again, up to 0.25.
    int climbing = 0;
    while (camera.yaw_speed < 0.25) {
        double before = camera.yaw_speed;
        step();
        ASSERT_NEAR(camera.yaw_speed - before, 0.0002, 1e-12);
        climbing++;
    }
    EXPECT_EQ(climbing, 1250);
    EXPECT_GT(camera.yaw, yaw_before);
}

TEST_F(Camera, StickDirections) {
    struct Case {
        const char *what;
        int key;
        double yaw_speed, pitch_speed, idle;
    } cases[] = {
        // positive x lowers yaw_speed and resets idle
        {"right", KEY_RIGHT, 0.24, 0.0, 0.0},
        {"left", KEY_LEFT, 0.26, 0.0, 0.0},
        // up is stick y = -1: pitch_speed rises; only x resets idle
        {"up", KEY_UP, 0.25 * 0.97, 0.01 * 0.95, 1.0},
        {"down", KEY_DOWN, 0.25 * 0.97, -0.01 * 0.95, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        camera = holm_camera_zero;
        raw.keys[c.key] = true;
        step();
        raw.keys[c.key] = false;
        EXPECT_DOUBLE_EQ(camera.yaw_speed, c.yaw_speed);
        EXPECT_DOUBLE_EQ(camera.pitch_speed, c.pitch_speed);
        EXPECT_DOUBLE_EQ(camera.idle, std::fmin(1.0, c.idle + 0.0020833333333333333));
    }
}

TEST_F(Camera, PitchStaysWithinLimits) {
    for (int key : {KEY_UP, KEY_DOWN}) {
        SCOPED_TRACE(key);
        camera = holm_camera_zero;
        raw.keys[key] = true;
        double extreme = key == KEY_UP ? 1.0 : 0.0;
        for (int i = 0; i < 3000; i++) {
            step();
            ASSERT_GE(camera.pitch, 0.0);
            ASSERT_LE(camera.pitch, 1.0);
        }
        raw.keys[key] = false;
        EXPECT_EQ(camera.pitch, extreme);
        EXPECT_LE(std::fabs(camera.pitch_speed), 1.0);
    }
}

TEST_F(Camera, MouseDrag) {
    raw.mouse_x = 100.7;
    raw.mouse_y = 50.2;
    step(); // not held: only remembers the cursor
    EXPECT_EQ(camera.last_mouse.x, 100);
    EXPECT_EQ(camera.last_mouse.y, 50);
    double yaw_speed = camera.yaw_speed;

    raw.mouse_buttons[0] = true;
    raw.mouse_x = 110.0; // 10 right, 4 down
    raw.mouse_y = 54.0;
    camera.pitch_speed = 0.0;
    step();
    // Rightward lowers yaw_speed, downward lowers pitch_speed; then the automatic turn and the
    // pitch damping of the same update.
    EXPECT_NEAR(camera.yaw_speed, yaw_speed * 0.9 - 0.05 + 0.0002, 1e-12);
    EXPECT_NEAR(camera.pitch_speed, -0.02 * 0.95, 1e-12);
    EXPECT_EQ(camera.last_mouse.x, 110);

    // A long drag is limited to full speed.
    raw.mouse_x = 2000.0;
    step();
    EXPECT_LE(camera.yaw_speed, -0.97 + 1e-12);
    EXPECT_GE(camera.yaw_speed, -1.0);
}

TEST_F(Camera, PointerTravelUnderTheMenuIsNoDrag) {
    raw.mouse_buttons[0] = true;
    raw.mouse_x = 100.0;
    raw.mouse_y = 100.0;
    step();
    camera.yaw_speed = 0.0;
    camera.pitch_speed = 0.0;
    // While the menu is shown, the pointer goes to its header (up and right) and clicks it: the
    // camera follows the pointer without reading it as a drag.
    for (int i = 0; i < 5; i++) {
        raw.mouse_x += 12.0;
        raw.mouse_y -= 15.0;
        step(true);
        EXPECT_EQ(camera.last_mouse.x, (int64_t)raw.mouse_x);
    }
    // The update that closes the menu sees the button held but no travel: only the usual
    // damping and the automatic turn, and the tilt stays.
    double pitch = camera.pitch, before = camera.yaw_speed;
    step(false);
    EXPECT_NEAR(camera.yaw_speed, before * 0.9 + 0.0002, 1e-12);
    EXPECT_EQ(camera.pitch_speed, 0.0);
    EXPECT_EQ(camera.pitch, pitch);
    // A drag after it counts from where the pointer was when the menu went.
    before = camera.yaw_speed;
    raw.mouse_x += 10.0;
    step(false);
    EXPECT_NEAR(camera.yaw_speed, before * 0.9 - 10 * 0.005 + 0.0002, 1e-12);
}

TEST_F(Camera, MenuGlideAndBack) {
    raw.keys[KEY_RIGHT] = true; // ignored while the menu is shown
    for (int i = 0; i < 20; i++)
        step(true);
    EXPECT_EQ(camera.menu_blend, 1.0);
    EXPECT_EQ(camera.idle, 1.0);
    tarngl_fvec3 ui_pos = {0.0, 0.3, -1.6}, ui_look_at = {0.5, 0.0, 0.0};
    EXPECT_TRUE(tarngl_fvec3_eq(camera.pos, ui_pos));
    EXPECT_TRUE(tarngl_fvec3_eq(camera.look_at, ui_look_at));
    // The turn goes on under the menu.
    EXPECT_GT(camera.yaw, 0.0);

    // Halfway there after 10 updates.
    raw.keys[KEY_RIGHT] = false;
    for (int i = 0; i < 10; i++)
        step(false);
    EXPECT_NEAR(camera.menu_blend, 0.5, 1e-12);
    EXPECT_NEAR(camera.pos.z, -1.4, 1e-6);
    for (int i = 0; i < 10; i++)
        step(false);
    EXPECT_EQ(camera.menu_blend, 0.0);
    EXPECT_TRUE(tarngl_fvec3_eq(camera.pos, holm_camera_zero.pos));
    EXPECT_TRUE(tarngl_fvec3_eq(camera.look_at, holm_camera_zero.look_at));
}

TEST_F(Camera, FrozenHoldsTheTurn) {
    camera.yaw = 0.3;
    raw.keys[KEY_RIGHT] = true;
    raw.keys[KEY_UP] = true;
    raw.mouse_buttons[0] = true;
    for (int i = 0; i < 10; i++) {
        raw.mouse_x += 40.0;
        step(false, true);
        EXPECT_EQ(camera.yaw, 0.3);
        EXPECT_EQ(camera.pitch, 0.2);
        EXPECT_EQ(camera.yaw_speed, 0.0);
        EXPECT_EQ(camera.pitch_speed, 0.0);
    }
}

TEST_F(Camera, YawWrapsWithoutAJump) {
    camera.yaw = 0.999;
    step();
    EXPECT_GE(camera.yaw, 0.0);
    EXPECT_NEAR(camera.yaw, 0.999 + 0.2425 / 120.0 - 1.0, 1e-12);

    camera.yaw_speed = -0.25;
    camera.yaw = 0.0001;
    camera.idle = 0.0; // coasting, no automatic turn
    step();
    EXPECT_LT(camera.yaw, 1.0);
    EXPECT_GT(camera.yaw, 0.99);

    holm_camera a = holm_camera_zero, b = holm_camera_zero;
    a.yaw = 0.9999999;
    b.yaw = 0.0000001;
    tarngl_fmat va = holm_camera_view(&a), vb = holm_camera_view(&b);
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(va.m[i], vb.m[i], 1e-5) << i;
}

TEST_F(Camera, ViewTiltsThenTurns) {
    struct Case {
        double yaw, pitch, menu_blend;
    } cases[] = {{0.0, 0.0, 0.0}, {0.25, 0.0, 0.0}, {0.6, 1.0, 0.0}, {0.1, 0.5, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaw);
        holm_camera cam = holm_camera_zero;
        cam.yaw = c.yaw;
        cam.pitch = c.pitch;
        if (c.menu_blend > 0) {
            cam.pos = {0.0, 0.3, -1.6};
            cam.look_at = {0.5, 0.0, 0.0};
        }
        // Tilt about x by -0.02..0.08 turns, then turn about y.
        double s = c.pitch * c.pitch * (3 - 2 * c.pitch);
        double tilt = (s * 0.1 - 0.02) * 6.28318530718, turn = c.yaw * 6.28318530718;
        auto orbit = [&](tarngl_fvec3 p) {
            double y = std::cos(tilt) * p.y - std::sin(tilt) * p.z;
            double z = std::sin(tilt) * p.y + std::cos(tilt) * p.z;
            return tarngl_fvec3{std::cos(turn) * p.x + std::sin(turn) * z, y,
                                -std::sin(turn) * p.x + std::cos(turn) * z};
        };
        tarngl_fvec3 eye = orbit(cam.pos), target = orbit(cam.look_at);
        tarngl_fmat view = holm_camera_view(&cam);
        tarngl_fvec3 e = apply(view, eye);
        EXPECT_NEAR(e.x, 0.0, 1e-5);
        EXPECT_NEAR(e.y, 0.0, 1e-5);
        EXPECT_NEAR(e.z, 0.0, 1e-5);
        // The target lies straight ahead, on -z.
        tarngl_fvec3 t = apply(view, target);
        double dist = tarngl_fvec3_magnitude(tarngl_fvec3_sub(target, eye));
        EXPECT_NEAR(t.x, 0.0, 1e-5);
        EXPECT_NEAR(t.y, 0.0, 1e-5);
        EXPECT_NEAR(t.z, -dist, 1e-5);
        // Up stays up: a point above the target is above the centre of the view.
        tarngl_fvec3 above = apply(view, {target.x, target.y + 1.0, target.z});
        EXPECT_GT(above.y, 0.0);
    }
}
