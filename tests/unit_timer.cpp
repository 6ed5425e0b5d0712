#include <string>

#include <gtest/gtest.h>

#include "tarngl/timer.h"

namespace {

double fake_now = 0;
double fake_clock() {
    return fake_now;
}

// The timer on a clock the test moves by hand, starting at 100 s.
class Timer : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_now = 100;
        tarngl_timer_set_clock(fake_clock);
        tarngl_timer_init();
    }
    void TearDown() override { tarngl_timer_set_clock(nullptr); }

    static double tick_after(double dt) {
        fake_now += dt;
        return tarngl_timer_tick();
    }
    // Runs the main loop's update loop at 60 Hz and counts the updates.
    static int updates() {
        int n = 0;
        while (n < 100 && tarngl_timer_should_do_frame(60.0))
            n++;
        return n;
    }
    // The accumulator, read back through the completage.
    static double accumulator() { return (tarngl_timer_frame_completage(60.0) - 1) / 60.0; }
};

} // namespace

TEST_F(Timer, StartsAtSixtyFpsAndAFullPeriod) {
    EXPECT_EQ(tarngl_timer_fps(), 60);
    EXPECT_EQ(tarngl_timer_frame_completage(60.0), 1.0);
}

TEST_F(Timer, TickCreditsAtMostAThirtieth) {
    struct {
        double dt, step;
    } cases[] = {
        {0.0, 0.0},
        {0.015625, 0.015625},
        {0.5, 0.03333333333333333},
        {30.0, 0.03333333333333333},
        {-0.25, -0.25}, // a clock that went backwards only delays the next update
    };
    testing::internal::CaptureStdout(); // the long stall completes fps windows
    for (auto c : cases)
        EXPECT_EQ(tick_after(c.dt), c.step) << c.dt;
    testing::internal::GetCapturedStdout();
}

// A modal dialog held the loop for five seconds: no rate is logged for the passes it never
// drew, and the next window counts the passes after it.
TEST_F(Timer, AResyncAfterAStallLogsNoRateForIt) {
    for (int i = 0; i < 30; i++)
        tick_after(1.0 / 60);
    fake_now += 5.0;
    tarngl_timer_resync();
    testing::internal::CaptureStdout();
    for (int i = 0; i < 70; i++)
        tick_after(1.0 / 60);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "") << "a rate logged for the dialog's time";
    EXPECT_GE(tarngl_timer_fps(), 59) << "the window after the dialog counted its own passes";
}

TEST_F(Timer, FirstPassAfterAStallRunsThreeUpdates) {
    tick_after(0.5);
    EXPECT_EQ(updates(), 3);
    EXPECT_EQ(tarngl_timer_frame_completage(60.0), 0.0); // ends at exactly -1/60
    // From then on a stall gives two.
    testing::internal::CaptureStdout(); // 1 s has passed: "fps: 2"
    tick_after(0.5);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(updates(), 2);
}

TEST_F(Timer, UpdateCountsPerPass) {
    // Each row: accumulator brought to `start` by a first pass, then one tick of dt.
    struct {
        double first_dt;
        int first_updates;
        double dt;
        int updates;
        double end;
    } cases[] = {
        {0.0, 1, 0.0, 0, -1.0 / 60},                // dt 0 after init still updates once
        {1.0 / 60 - 0.005, 1, 0.5, 2, -0.005},      // from -0.005 a stall gives two
        {1.0 / 60 - 0.005, 1, 1.0 / 60, 1, -0.005}, // steady 60 Hz: one per pass
        {1.0 / 60 - 0.005, 1, 0.004, 0, -0.001},    // not yet due
        {1.0 / 60 - 0.005, 1, -0.2, 0, -0.205},     // clock went backwards
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        auto c = cases[i];
        SetUp();
        tick_after(c.first_dt);
        EXPECT_EQ(updates(), c.first_updates) << i;
        tick_after(c.dt);
        EXPECT_EQ(updates(), c.updates) << i;
        EXPECT_NEAR(accumulator(), c.end, 1e-12) << i;
        double completage = tarngl_timer_frame_completage(60.0);
        if (c.dt >= 0) {
            EXPECT_GE(completage, 0.0) << i;
            EXPECT_LT(completage, 1.0) << i;
        }
    }
}

TEST_F(Timer, UpdatesFollowCreditedTimeNotDrawRate) {
    // 120 passes a second for two seconds: about 120 updates, not 240.
    int total = 0;
    for (int i = 0; i < 240; i++) {
        tick_after(1.0 / 120);
        total += updates();
    }
    EXPECT_NEAR(total, 121, 1);
}

TEST_F(Timer, UntilUpdateCountsDownToTheNextDueUpdate) {
    EXPECT_EQ(tarngl_timer_until_update(), 0.0); // right after init an update is due
    tick_after(0.005);
    EXPECT_EQ(updates(), 1);
    const struct {
        double later; // clock moved on since that tick, no tick in between
        double wait;
    } cases[] = {
        {0.0, 1.0 / 60 - 0.005},   {0.004, 1.0 / 60 - 0.009},
        {1.0 / 60 - 0.005, 0.0},   {0.5, 0.0}, // long overdue
        {-0.01, 1.0 / 60 + 0.005},             // a clock that went backwards adds to the wait
    };
    for (auto c : cases) {
        fake_now = 100.005 + c.later;
        EXPECT_NEAR(tarngl_timer_until_update(), c.wait, 1e-12) << c.later;
    }

    // A loop that sleeps that long finds exactly one update due, then none.
    fake_now = 100.005;
    tick_after(tarngl_timer_until_update() + 1e-9);
    EXPECT_EQ(updates(), 1);
    EXPECT_NEAR(tarngl_timer_until_update(), 1.0 / 60, 1e-8);
    tick_after(0);
    EXPECT_EQ(updates(), 0);
}

TEST_F(Timer, FpsIsReportedOnlyAtFiftyFourOrFewer) {
    struct {
        int ticks;
        bool logged;
    } cases[] = {{50, true}, {54, true}, {55, false}, {60, false}, {120, false}};
    for (auto c : cases) {
        SetUp();
        testing::internal::CaptureStdout();
        // Spread over one second, the last tick just past it.
        for (int k = 1; k <= c.ticks; k++) {
            fake_now = 100 + (k < c.ticks ? k / (double)c.ticks : 1.000001);
            tarngl_timer_tick();
        }
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(tarngl_timer_fps(), c.ticks);
        if (c.logged) {
            char want[64];
            snprintf(want, sizeof(want), "%24s:", "src/tarngl/timer.cpp");
            EXPECT_EQ(out.rfind(want, 0), 0u) << out;
            EXPECT_EQ(out.substr(out.size() - 10), "  fps: " + std::to_string(c.ticks) + "\n")
                << out;
            EXPECT_EQ(out.find('\n'), out.size() - 1) << "one line: " << out;
        } else {
            EXPECT_EQ(out, "") << c.ticks;
        }
    }
}

TEST_F(Timer, FpsWindowCarriesItsRemainder) {
    testing::internal::CaptureStdout();
    tick_after(1.25); // a 1.25 s window: one pass, 0.25 s carried over
    EXPECT_EQ(tarngl_timer_fps(), 1);
    tick_after(0.25);
    tick_after(0.25);
    EXPECT_EQ(tarngl_timer_fps(), 1);
    tick_after(0.25); // 0.25 + 0.75: the next window completes after three passes, not four
    EXPECT_EQ(tarngl_timer_fps(), 3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("  fps: 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  fps: 3\n"), std::string::npos) << out;
}
