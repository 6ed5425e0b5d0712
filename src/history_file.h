#pragma once
// The island's history as it is kept between runs: one step a line, the time it was made and
// its island code, oldest first, under a first line that names the format:
//
//     vastrey history 1
//     1767483845 vy1sDqJzFc0
//
// The same text on the desktop (a file under $XDG_STATE_HOME/vastrey/) and in the page (the
// browser's storage); history_store.h keeps it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The steps kept: the newest this many, older ones go.
constexpr int64_t HOLM_HISTORY_KEPT_STEPS = 2000;

struct holm_history_entry {
    int64_t time;     // seconds since 1970 (UTC)
    std::string code; // an island code as Ctrl+C copies it
};

// Reads text into *entries (oldest first). False when the text is damaged: *entries then holds
// the steps before the first line that does not read, and *why says what is wrong with it.
// Empty text is an empty history.
bool holm_history_parse(const char *text, size_t size, std::vector<holm_history_entry> *entries,
                        std::string *why);
// The text of entries, the newest HOLM_HISTORY_KEPT_STEPS of them only.
std::string holm_history_format(const std::vector<holm_history_entry> &entries);
// The latest time a step may have, 9999-12-31T23:59:59Z: the last its printed form can show.
// A later one is damage, as is any other line that does not read.
constexpr int64_t HOLM_HISTORY_TIME_MAX = 253402300799;
// "2027-01-03T23:15:02Z": a step's time as --history prints it; a time before 1970 or past
// HOLM_HISTORY_TIME_MAX is printed as its number of seconds, so that a line never loses it.
std::string holm_history_time_text(int64_t time);
