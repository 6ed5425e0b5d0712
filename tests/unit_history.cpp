// The island's history: steps, undo and redo, its bound, and the menu's edits grouped into
// steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "history.h"
#include "island_code.h"
#include "tarngl/random.h"

namespace {

holm_island island_of(int64_t seed) {
    tarngl_random_seed s = tarngl_random_seed_init(seed);
    return holm_island_random(&s);
}

bool same(const holm_island *a, const holm_island &b) {
    return holm_island_code_same(a, &b);
}

class History : public ::testing::Test {
  protected:
    holm_history history = {};
    holm_island start = island_of(1);
    void SetUp() override { holm_history_start(&history, &start); }
    const holm_island *at() const { return holm_history_island(&history, history.at); }
};

TEST_F(History, EarlierRunsStepsComeBeforeTheStartAndOnlyTheNewestFit) {
    std::vector<holm_island> earlier;
    for (int64_t i = 0; i < HOLM_HISTORY_STEPS + 3; i++)
        earlier.push_back(island_of(100 + i));
    for (int64_t count : {(int64_t)0, (int64_t)2, (int64_t)earlier.size()}) {
        holm_history_start_after(&history, earlier.data(), count, &start);
        EXPECT_TRUE(same(at(), start)) << count;
        EXPECT_FALSE(holm_history_redo(&history)) << count;
        int64_t back = 0;
        while (holm_history_undo(&history)) {
            back++;
            EXPECT_TRUE(same(at(), earlier[count - back])) << count << " back " << back;
        }
        EXPECT_EQ(back, std::min(count, HOLM_HISTORY_STEPS - 1)) << count;
    }
}

TEST_F(History, UndoAndRedoWalkTheStepsAndANewStepDropsTheRedo) {
    holm_island a = island_of(2), b = island_of(3), c = island_of(4);
    holm_history_push(&history, &a);
    holm_history_push(&history, &b);
    EXPECT_FALSE(holm_history_redo(&history));
    ASSERT_TRUE(holm_history_undo(&history));
    EXPECT_TRUE(same(at(), a));
    ASSERT_TRUE(holm_history_undo(&history));
    EXPECT_TRUE(same(at(), start));
    EXPECT_FALSE(holm_history_undo(&history)) << "undo before the first step";
    EXPECT_TRUE(same(at(), start));
    ASSERT_TRUE(holm_history_redo(&history));
    EXPECT_TRUE(same(at(), a));
    // A new step after an undo: b cannot come back.
    holm_history_push(&history, &c);
    EXPECT_FALSE(holm_history_redo(&history));
    ASSERT_TRUE(holm_history_undo(&history));
    EXPECT_TRUE(same(at(), a));
    EXPECT_TRUE(holm_history_go(&history, 2));
    EXPECT_TRUE(same(at(), c));
    EXPECT_FALSE(holm_history_go(&history, 3));
    EXPECT_FALSE(holm_history_go(&history, -1));
    // A step keeps no request: undoing to it never randomizes or quits.
    holm_island flagged = island_of(5);
    flagged.randomize = flagged.quit = flagged.save_gif = true;
    holm_history_push(&history, &flagged);
    EXPECT_FALSE(at()->randomize || at()->quit || at()->save_gif);
}

TEST_F(History, TheOldestStepsGoOnceTheRingIsFull) {
    for (int64_t n = 1; n <= HOLM_HISTORY_STEPS + 10; n++) {
        holm_island island = island_of(100 + n);
        holm_history_push(&history, &island);
    }
    EXPECT_EQ(history.last, HOLM_HISTORY_STEPS + 10);
    EXPECT_EQ(history.last - history.first + 1, HOLM_HISTORY_STEPS);
    int64_t undone = 0;
    while (holm_history_undo(&history))
        undone++;
    EXPECT_EQ(undone, HOLM_HISTORY_STEPS - 1);
    EXPECT_TRUE(same(at(), island_of(100 + 11))) << "the oldest kept step";
    EXPECT_FALSE(holm_history_go(&history, 10)) << "a dropped step";
    while (holm_history_redo(&history)) {}
    EXPECT_TRUE(same(at(), island_of(100 + HOLM_HISTORY_STEPS + 10)));
}

TEST_F(History, OneSliderDragIsOneStepFromPressToRelease) {
    holm_island island = start;
    const int64_t item = 7;
    // Twenty updates of a drag on one slider.
    for (int i = 0; i < 20; i++) {
        EXPECT_FALSE(holm_history_edit_ends(&history, item, true));
        island.moon_size = 0.01 * i + 0.3;
        holm_history_change change = holm_history_edit(&history, &island, item, true, false);
        EXPECT_EQ(change, i == 0 ? HOLM_HISTORY_NEW_STEP : HOLM_HISTORY_CONTINUED) << i;
    }
    EXPECT_EQ(history.at, 1);
    // Letting go ends it; the next drag on the same slider is a step of its own.
    EXPECT_TRUE(holm_history_edit_ends(&history, item, false));
    EXPECT_EQ(holm_history_edit(&history, &island, item, false, false), HOLM_HISTORY_SAME);
    island.moon_size = 0.9;
    EXPECT_EQ(holm_history_edit(&history, &island, item, true, false), HOLM_HISTORY_NEW_STEP);
    EXPECT_EQ(history.at, 2);
    ASSERT_TRUE(holm_history_undo(&history));
    EXPECT_EQ(at()->moon_size, 0.01 * 19 + 0.3) << "the first drag's last value";
    ASSERT_TRUE(holm_history_undo(&history));
    EXPECT_TRUE(same(at(), start));
}

TEST_F(History, KeyStepsOnOneItemAreOneStepAndEachListStepIsItsOwn) {
    holm_island island = start;
    // Key steps (no button held) go on while the cursor stays on the item...
    for (int i = 0; i < 5; i++) {
        EXPECT_FALSE(holm_history_edit_ends(&history, 3, false));
        island.moon_angle = 0.1 * i;
        holm_history_edit(&history, &island, 3, false, false);
    }
    EXPECT_EQ(history.at, 1);
    // ...and end when it moves on, or when the menu closes (no item).
    EXPECT_TRUE(holm_history_edit_ends(&history, 4, false));
    island.moon_height = 0.5;
    EXPECT_EQ(holm_history_edit(&history, &island, 4, false, false), HOLM_HISTORY_NEW_STEP);
    EXPECT_TRUE(holm_history_edit_ends(&history, -1, false));
    // Two steps of a list: two steps in the history.
    for (int64_t shape = 1; shape <= 2; shape++) {
        EXPECT_FALSE(holm_history_edit_ends(&history, 9, false));
        island.blobs[0].type = shape;
        EXPECT_EQ(holm_history_edit(&history, &island, 9, false, true), HOLM_HISTORY_NEW_STEP);
    }
    EXPECT_EQ(history.at, 4);
    // A step of another kind (randomize, a paste) ends an open edit as well.
    island.moon_size = 0.123;
    holm_history_edit(&history, &island, 2, false, false);
    holm_island other = island_of(9);
    holm_history_push(&history, &other);
    EXPECT_FALSE(history.editing);
    EXPECT_EQ(history.at, 6);
}

} // namespace
