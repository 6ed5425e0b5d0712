// Where the moon stands: its model matrix, checked against the geometry it must describe
// (a sphere of radius 0.2 x size, 4 units out, raised, then turned about the vertical).
#include <gtest/gtest.h>

#include <cmath>

#include "island.h"
#include "scene.h"

namespace {

struct MoonCase {
    double size, height, angle;
};

// The image of point p (x, y, z, 1) under the column-major matrix m.
void apply(const tarngl_fmat &m, const double p[3], double out[3]) {
    for (int r = 0; r < 3; r++)
        out[r] = m.m[r] * p[0] + m.m[4 + r] * p[1] + m.m[8 + r] * p[2] + m.m[12 + r];
}

TEST(Moon, MatrixScalesMovesOutRaisesThenTurns) {
    const double tau = 6.28318530718;
    const MoonCase cases[] = {
        {1.0, 0.0, 0.0},                   // just below the horizon: elevation -18 degrees
        {1.0, 1.0, 0.0},                   // straight up
        {0.5, 0.5, 0.25},                  // a quarter turn round: tells the order of the two turns
        {0.3, 0.2, 0.75},                  // in front of the default camera
        {0.8, 0.37, 0.6}, {0.0, 0.5, 0.1}, // no size: everything on the centre
    };
    for (const MoonCase &c : cases) {
        holm_island island = {};
        island.moon_size = c.size;
        island.moon_height = c.height;
        island.moon_angle = c.angle;
        tarngl_fmat m = holm_scene_moon_matrix(&island);

        // Elevation e above the horizon, direction a about the vertical axis; a point
        // (x, y, 0) raised by e and turned by a ends at (x cos a, y, -x sin a) in the engine's
        // turn convention.
        double e = c.height * 0.3 * tau - 0.314159265359;
        double a = c.angle * tau;
        double r = 0.2 * c.size;
        auto place = [&](double along, double up, double side, double out[3]) {
            // along: outwards from the centre, up: the moon's own up, side: its own z.
            double x = along * cos(e) - up * sin(e), y = along * sin(e) + up * cos(e), z = side;
            out[0] = x * cos(a) + z * sin(a);
            out[1] = y;
            out[2] = -x * sin(a) + z * cos(a);
        };
        const double points[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0.5, -0.5}};
        for (const auto &p : points) {
            double got[3], want[3];
            apply(m, p, got);
            place(4 + r * p[0], r * p[1], r * p[2], want);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(got[k], want[k], 1e-5)
                    << "size " << c.size << " height " << c.height << " angle " << c.angle
                    << ", point (" << p[0] << ", " << p[1] << ", " << p[2] << "), axis " << k;
        }
    }
}

TEST(Moon, HeightSpansFromBelowTheHorizonToStraightUp) {
    // The centre: height 0 sinks it to 4 sin(-18 deg), height 1 stands it overhead.
    holm_island island = {};
    island.moon_size = 1;
    tarngl_fmat low = holm_scene_moon_matrix(&island);
    EXPECT_NEAR(low.m[12], 3.80423, 1e-4);
    EXPECT_NEAR(low.m[13], -1.23607, 1e-4);
    EXPECT_NEAR(low.m[14], 0, 1e-5);
    island.moon_height = 1;
    tarngl_fmat high = holm_scene_moon_matrix(&island);
    EXPECT_NEAR(high.m[12], 0, 1e-5);
    EXPECT_NEAR(high.m[13], 4, 1e-5);
    EXPECT_NEAR(high.m[14], 0, 1e-5);
}

} // namespace
