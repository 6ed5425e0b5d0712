#include "history.h"

#include "island_code.h"

static holm_island *_holm_history_slot(holm_history *history, int64_t n) {
    return &history->islands[n % HOLM_HISTORY_STEPS];
}

// What a step keeps: the island without its one-shot requests.
static holm_island _holm_history_kept(const holm_island *island) {
    holm_island kept = *island;
    kept.randomize = kept.save_gif = kept.quit = false;
    return kept;
}

void holm_history_start(holm_history *history, const holm_island *island) {
    history->first = history->at = history->last = 0;
    history->editing = false;
    history->edit_item = -1;
    history->edit_by_mouse = false;
    *_holm_history_slot(history, 0) = _holm_history_kept(island);
}

void holm_history_start_after(holm_history *history, const holm_island *earlier, int64_t count,
                              const holm_island *island) {
    int64_t from = count > HOLM_HISTORY_STEPS - 1 ? count - (HOLM_HISTORY_STEPS - 1) : 0;
    holm_history_start(history, from < count ? &earlier[from] : island);
    if (from == count) return;
    for (int64_t i = from + 1; i < count; i++)
        holm_history_push(history, &earlier[i]);
    holm_history_push(history, island);
}

const holm_island *holm_history_island(const holm_history *history, int64_t n) {
    return &history->islands[n % HOLM_HISTORY_STEPS];
}

void holm_history_push(holm_history *history, const holm_island *island) {
    history->editing = false;
    history->at++;
    history->last = history->at;
    if (history->last - history->first >= HOLM_HISTORY_STEPS)
        history->first = history->last - HOLM_HISTORY_STEPS + 1;
    *_holm_history_slot(history, history->at) = _holm_history_kept(island);
}

void holm_history_replace(holm_history *history, const holm_island *island) {
    *_holm_history_slot(history, history->at) = _holm_history_kept(island);
}

bool holm_history_go(holm_history *history, int64_t n) {
    if (n < history->first || n > history->last) return false;
    history->editing = false;
    history->at = n;
    return true;
}

bool holm_history_undo(holm_history *history) {
    return holm_history_go(history, history->at - 1);
}

bool holm_history_redo(holm_history *history) {
    return holm_history_go(history, history->at + 1);
}

bool holm_history_edit_ends(holm_history *history, int64_t item, bool mouse_held) {
    if (!history->editing) return false;
    if (item == history->edit_item && (mouse_held || !history->edit_by_mouse)) return false;
    history->editing = false;
    return true;
}

bool holm_history_end_edit(holm_history *history) {
    if (!history->editing) return false;
    history->editing = false;
    return true;
}

holm_history_change holm_history_edit(holm_history *history, const holm_island *island,
                                      int64_t item, bool mouse_held, bool is_list) {
    if (holm_island_code_same(island, holm_history_island(history, history->at)))
        return HOLM_HISTORY_SAME;
    if (history->editing) {
        *_holm_history_slot(history, history->at) = _holm_history_kept(island);
        return HOLM_HISTORY_CONTINUED;
    }
    holm_history_push(history, island);
    history->editing = !is_list;
    history->edit_item = item;
    history->edit_by_mouse = mouse_held;
    return HOLM_HISTORY_NEW_STEP;
}
