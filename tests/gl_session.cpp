// The island on screen driven as the loop drives it, without the loop: codes in, undo and redo,
// and what the session hands back to be shown. The blend uploads the land model, hence a GL.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gl_environment.h"
#include "island.h"
#include "island_code.h"
#include "recording.h"
#include "session.h"
#include "tarngl/sys.h"

namespace {

struct Fixture {
    std::unique_ptr<holm_session> s = std::make_unique<holm_session>();
    holm_camera camera = holm_camera_zero;
    holm_recording rec = holm_recording_zero;

    explicit Fixture(int64_t seed) {
        holm_session_start(s.get(), false, seed, nullptr);
        holm_session_open(s.get(), &camera);
        settle();
    }
    // Updates until the blend has ended (a blend takes 24).
    void settle() {
        for (int i = 0; i < 30 && s->blend_t < 1.0; i++)
            holm_session_update(s.get(), &camera);
        ASSERT_GE(s->blend_t, 1.0);
    }
    holm_session_notice take(const char *code) {
        return holm_session_take_code(s.get(), code, strlen(code), "Pasted text", &rec, &camera);
    }
};

bool same(const holm_island &a, const holm_island &b) {
    return holm_island_code_same(&a, &b);
}

TEST(Session, ACodeIsTakenOnlyWhenValidAndNotBusy) {
    Fixture f(11);
    const holm_island start = f.s->island;
    const holm_island other = holm_island_start(12);
    ASSERT_FALSE(same(start, other));
    const holm_island_code code = holm_island_code_encode_seed(12);

    holm_session_notice n = f.take("vy1 not a code");
    ASSERT_NE(n.text, nullptr);
    EXPECT_STREQ(n.text, "not an island code");
    EXPECT_FALSE(holm_session_busy(f.s.get(), &f.rec));
    EXPECT_EQ(f.s->history.last, 0);

    // A recording under way: the code waits for nothing and is dropped without a word.
    f.rec.state = HOLM_GIF_RECORDING;
    EXPECT_TRUE(holm_session_busy(f.s.get(), &f.rec));
    n = f.take(code.text);
    EXPECT_EQ(n.text, nullptr);
    EXPECT_FALSE(n.clear);
    EXPECT_EQ(f.s->history.last, 0);
    f.rec.state = HOLM_GIF_IDLE;

    n = f.take(code.text);
    EXPECT_EQ(n.text, nullptr);
    EXPECT_TRUE(n.clear) << "an older notice is about another code";
    EXPECT_TRUE(holm_session_busy(f.s.get(), &f.rec)) << "the island blends in";
    EXPECT_EQ(f.s->history.last, 1);
    EXPECT_EQ(f.s->history.at, 1);
    // A second code during the blend is not taken.
    n = f.take(holm_island_code_encode_seed(13).text);
    EXPECT_EQ(f.s->history.last, 1);
    f.settle();
    EXPECT_TRUE(same(f.s->island, other));
    EXPECT_TRUE(same(*holm_history_island(&f.s->history, 1), other));
}

TEST(Session, UndoAndRedoWalkTheStepsAndSayWhereTheyEnd) {
    Fixture f(21);
    const holm_island start = f.s->island;
    holm_session_notice n = holm_session_undo(f.s.get(), false, &f.camera);
    ASSERT_NE(n.text, nullptr);
    EXPECT_STREQ(n.text, "nothing to undo");
    n = holm_session_undo(f.s.get(), true, &f.camera);
    ASSERT_NE(n.text, nullptr);
    EXPECT_STREQ(n.text, "nothing to redo");

    const holm_island a = holm_island_start(22), b = holm_island_start(23);
    f.take(holm_island_code_encode_seed(22).text);
    f.settle();
    holm_session_randomize(f.s.get(), true);
    f.settle();
    const holm_island random = f.s->island;
    f.take(holm_island_code_encode_seed(23).text);
    f.settle();
    ASSERT_EQ(f.s->history.at, 3);

    // Presses in quick succession each count: a blend that runs ends at once.
    EXPECT_EQ(holm_session_undo(f.s.get(), false, &f.camera).text, nullptr);
    EXPECT_EQ(holm_session_undo(f.s.get(), false, &f.camera).text, nullptr);
    EXPECT_EQ(f.s->history.at, 1);
    f.settle();
    EXPECT_TRUE(same(f.s->island, a));
    holm_session_undo(f.s.get(), false, &f.camera);
    f.settle();
    EXPECT_TRUE(same(f.s->island, start));
    EXPECT_STREQ(holm_session_undo(f.s.get(), false, &f.camera).text, "nothing to undo");

    holm_session_undo(f.s.get(), true, &f.camera);
    holm_session_undo(f.s.get(), true, &f.camera);
    f.settle();
    EXPECT_TRUE(same(f.s->island, random)) << "undo brings back the very bits";
    holm_session_undo(f.s.get(), true, &f.camera);
    f.settle();
    EXPECT_TRUE(same(f.s->island, b));
    EXPECT_STREQ(holm_session_undo(f.s.get(), true, &f.camera).text, "nothing to redo");
}

// A code with a view tilts the camera with the blend, and a recording's code carries the tilt
// back out; a known seed's island keeps the short seed form.
TEST(Session, AViewComesInWithTheIslandAndGoesOutWithTheRecording) {
    Fixture f(31);
    holm_view view = {0.75};
    f.take(holm_island_code_encode_seed_view(32, view).text);
    holm_session_update(f.s.get(), &f.camera);
    EXPECT_GT(f.camera.pitch, holm_camera_zero.pitch);
    EXPECT_LT(f.camera.pitch, view.pitch);
    f.settle();
    EXPECT_DOUBLE_EQ(f.camera.pitch, view.pitch);
    EXPECT_STREQ(holm_session_recording_code(f.s.get(), &f.camera).text,
                 holm_island_code_encode_seed_view(32, view).text);

    // An edited island is no seed's start island any more: its code is the long form.
    f.s->island.moon_size *= 0.9;
    holm_island_code edited = holm_session_recording_code(f.s.get(), &f.camera);
    EXPECT_STREQ(edited.text, holm_island_code_encode_view(&f.s->island, view).text);
    EXPECT_STRNE(edited.text, holm_island_code_encode_seed_view(32, view).text);

    // An undo in the middle of the blend ends it first: the tilt is the code's at once.
    f.settle();
    f.take(holm_island_code_encode_seed_view(33, {0.25}).text);
    holm_session_update(f.s.get(), &f.camera);
    ASSERT_GT(f.camera.pitch, 0.25);
    holm_session_undo(f.s.get(), false, &f.camera);
    EXPECT_DOUBLE_EQ(f.camera.pitch, 0.25);
}

void load() {
    ASSERT_TRUE(holm_island_init());
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new GlEnvironment("session test", load));
    return RUN_ALL_TESTS();
}
