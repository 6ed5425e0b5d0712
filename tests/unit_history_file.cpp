// The history kept between runs: its text (format, bounds, damage) and the file under its lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "history_file.h"
#include "history_store.h"
#include "temp_dir.h"

namespace {

std::vector<holm_history_entry> parsed(const std::string &text, bool *ok, std::string *why) {
    std::vector<holm_history_entry> entries;
    *ok = holm_history_parse(text.data(), text.size(), &entries, why);
    return entries;
}

TEST(HistoryText, ReadsBackWhatItWrites) {
    std::vector<holm_history_entry> entries = {{1767483845, "vy1sDqJzFc0"},
                                               {1767483900, "vy1iAb-_9z"}};
    std::string text = holm_history_format(entries);
    EXPECT_EQ(text, "vastrey history 1\n1767483845 vy1sDqJzFc0\n1767483900 vy1iAb-_9z\n");
    bool ok = false;
    std::string why;
    std::vector<holm_history_entry> back = parsed(text, &ok, &why);
    ASSERT_TRUE(ok) << why;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].time, 1767483900);
    EXPECT_EQ(back[1].code, "vy1iAb-_9z");
    EXPECT_TRUE(parsed("", &ok, &why).empty());
    EXPECT_TRUE(ok) << "an empty store is an empty history, not a damaged one";
}

TEST(HistoryText, KeepsOnlyTheNewestSteps) {
    std::vector<holm_history_entry> entries;
    for (int64_t i = 0; i < HOLM_HISTORY_KEPT_STEPS + 5; i++)
        entries.push_back({i, "vy1s" + std::to_string(i)});
    std::string text = holm_history_format(entries);
    bool ok = false;
    std::string why;
    std::vector<holm_history_entry> back = parsed(text, &ok, &why);
    ASSERT_TRUE(ok) << why;
    ASSERT_EQ((int64_t)back.size(), HOLM_HISTORY_KEPT_STEPS);
    EXPECT_EQ(back.front().code, "vy1s5") << "the oldest go first";
    EXPECT_EQ(back.back().code, "vy1s" + std::to_string(HOLM_HISTORY_KEPT_STEPS + 4));
}

TEST(HistoryText, DamageKeepsTheStepsBeforeIt) {
    const std::string good = "vastrey history 1\n10 vy1sAAAA\n20 vy1sBBBB\n";
    struct Case {
        const char *what;
        std::string text;
        size_t kept;
    } cases[] = {
        {"a cut last line", good + "30 vy1sCC", 2},
        {"a line of junk", good + "\x01\x02garbage\n30 vy1sCCCC\n", 2},
        {"no time", "vastrey history 1\n vy1sAAAA\n", 0},
        {"a time that is not a number", "vastrey history 1\n1x vy1sAAAA\n", 0},
        {"a time past the year 9999", good + "253402300800 vy1sCCCC\n", 2},
        {"a time of 18 digits", good + "999999999999999999 vy1sCCCC\n", 2},
        {"a time of 19 digits", good + "1000000000000000000 vy1sCCCC\n", 2},
        {"no code", good + "30 \n", 2},
        {"a code of other characters", good + "30 vy1s AA\n", 2},
        {"not a code", good + "30 hello\n", 2},
        {"another file's first line", "GIF89a\n10 vy1sAAAA\n", 0},
        {"a newer format", "vastrey history 2\n10 vy1sAAAA\n", 0},
    };
    for (const Case &c : cases) {
        bool ok = true;
        std::string why;
        std::vector<holm_history_entry> back = parsed(c.text, &ok, &why);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(back.size(), c.kept) << c.what;
    }
}

TEST(HistoryText, TimesPrintWithinTheirRangeAndAsSecondsOutsideIt) {
    struct Case {
        int64_t time;
        const char *text;
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1767483845, "2026-01-03T23:44:05Z"},
        {HOLM_HISTORY_TIME_MAX, "9999-12-31T23:59:59Z"},
        {HOLM_HISTORY_TIME_MAX + 1, "253402300800"},
        {999999999999999999, "999999999999999999"},
        {-1, "-1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(holm_history_time_text(c.time), c.text) << c.time;
    // The latest time a file may hold reads back, and prints as a date.
    bool ok = false;
    std::string why;
    std::vector<holm_history_entry> back =
        parsed("vastrey history 1\n253402300799 vy1sAAAA\n", &ok, &why);
    ASSERT_TRUE(ok) << why;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].time, HOLM_HISTORY_TIME_MAX);
}

// The store in a directory of the test's own, as $XDG_STATE_HOME names it.
struct StateHome {
    TempDir dir;
    std::string saved;
    bool had;
    StateHome() {
        const char *old = getenv("XDG_STATE_HOME");
        had = old != nullptr;
        if (had) saved = old;
        setenv("XDG_STATE_HOME", dir.path.c_str(), 1);
    }
    ~StateHome() {
        if (had)
            setenv("XDG_STATE_HOME", saved.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
    std::string file() const { return dir.sub("vastrey/history"); }
};

std::string read_all(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(HistoryStore, TwoWritersAtOnceLoseNoStep) {
    StateHome home;
    EXPECT_EQ(holm_history_store_place(), home.file());
    EXPECT_TRUE(holm_history_store_load().empty()) << "a first run has nothing kept";
    const int each = 150;
    auto writer = [](char name) {
        for (int i = 0; i < each; i++)
            holm_history_store_add(("vy1s" + std::string(1, name) + std::to_string(i)).c_str());
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    std::vector<holm_history_entry> kept = holm_history_store_load();
    ASSERT_EQ(kept.size(), 2u * each) << "a step was lost between two writers";
    // Each writer's steps in its own order.
    int next_a = 0, next_b = 0;
    for (const holm_history_entry &e : kept) {
        int &next = e.code[4] == 'a' ? next_a : next_b;
        EXPECT_EQ(e.code.substr(5), std::to_string(next));
        next++;
    }
    std::string why;
    ASSERT_TRUE(holm_history_store_forget(&why)) << why;
    EXPECT_TRUE(holm_history_store_load().empty());
}

TEST(HistoryStore, ADamagedFileIsSetAsideAndItsGoodStepsKept) {
    StateHome home;
    ASSERT_TRUE(holm_history_store_add("vy1sFirst"));
    std::string text = read_all(home.file()) + "30 vy1s";
    {
        std::ofstream out(home.file(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::vector<holm_history_entry> kept = holm_history_store_load();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].code, "vy1sFirst");
    EXPECT_EQ(read_all(home.file() + ".damaged"), text) << "the damaged file, as it was";
    // The next step is kept after the good ones.
    ASSERT_TRUE(holm_history_store_add("vy1sSecond"));
    kept = holm_history_store_load();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].code, "vy1sSecond");
}

} // namespace
