#pragma once
// The island's history for undo and redo: every change of the island is a step (randomize, a
// code pasted or dropped, an address, one finished edit in the menu), kept in a bounded ring.
// Steps are numbered from the start of the run, so that the page's own history entries can
// name theirs.
#include <cstdint>

#include "island.h"

// Enough for an afternoon of shaping; the oldest steps go first.
constexpr int64_t HOLM_HISTORY_STEPS = 256;

struct holm_history {
    holm_island islands[HOLM_HISTORY_STEPS];
    int64_t first; // number of the oldest step kept
    int64_t at;    // number of the step on screen
    int64_t last;  // number of the newest step (redo walks up to it)
    // The menu edit that the step at `at` is still collecting: its item, and whether the mouse
    // holds it (a slider drag ends when the button is let go).
    int64_t edit_item;
    bool editing;
    bool edit_by_mouse;
};

// Starts the history with island as step 0.
void holm_history_start(holm_history *history, const holm_island *island);
// Starts it with count earlier islands (oldest first: an earlier run's steps, which undo walks
// back into) as steps 0 .. count - 1 and island as step count, the one on screen. Only the
// newest that fit beside island are kept.
void holm_history_start_after(holm_history *history, const holm_island *earlier, int64_t count,
                              const holm_island *island);
// The island of step n (first <= n <= last).
const holm_island *holm_history_island(const holm_history *history, int64_t n);
// A new step after the one on screen; the steps that redo would have brought back are dropped,
// and the oldest once the ring is full. Ends an edit that was open.
void holm_history_push(holm_history *history, const holm_island *island);
// The step on screen holds island from now on (a blend ended a bit off its target).
void holm_history_replace(holm_history *history, const holm_island *island);
// Moves to step n when it is kept; false (and nothing changes) when not.
bool holm_history_go(holm_history *history, int64_t n);
// One step back or forward; false at either end.
bool holm_history_undo(holm_history *history);
bool holm_history_redo(holm_history *history);

// The menu's edits. Called on every update while the menu may change the island, with the
// selected item (-1 when the menu is closed or nothing is selected) and whether the left button
// is held. First the open edit ends when the selection moved on or the drag was let go (true:
// an edit has ended, its island is the step on screen). Then, when island differs from the
// step on screen, the change starts a new step or goes on with the open edit; a list's step is
// finished at once.
bool holm_history_edit_ends(holm_history *history, int64_t item, bool mouse_held);
// The open edit ends whatever the menu does (another step comes, the window ends); true when
// there was one.
bool holm_history_end_edit(holm_history *history);
enum holm_history_change : int32_t {
    HOLM_HISTORY_SAME = 0,     // island is the step on screen
    HOLM_HISTORY_NEW_STEP = 1, // a new step (and, for a list, an ended one)
    HOLM_HISTORY_CONTINUED = 2 // the open edit's step now holds island
};
holm_history_change holm_history_edit(holm_history *history, const holm_island *island,
                                      int64_t item, bool mouse_held, bool is_list);
