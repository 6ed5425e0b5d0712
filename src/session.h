#pragma once
// The island on screen and all that changes it: the blend to a new island, the history's steps
// (undo, redo, the menu's edits, the kept history between runs), the seeds whose start islands
// are known, and codes in and out (copy, paste, a dropped file, the page's address). What the
// user is to be told comes back to the caller as a notice; the session draws nothing.
#include <cstddef>
#include <cstdint>

#include "camera.h"
#include "history.h"
#include "island.h"
#include "island_code.h"
#include "recording.h"
#include "tarngl/random.h"
#include "ui.h"

enum : int64_t { HOLM_SESSION_SEED_ISLANDS = 16 };

// Wide fields first, the flags last: no padding between them.
struct holm_session {
    tarngl_random_seed seed;
    holm_island island; // the menu points into it, so it stays in place
    holm_island blend_from, blend_to;
    double blend_t;
    // A code with a view also tilts the camera, over the blend (with blend_pitch).
    double pitch_from, pitch_to;
    // The seeds whose start islands are known (the latest few), for the short form of an
    // island's code: undo may bring back any of them.
    int64_t seed_island_seeds[HOLM_SESSION_SEED_ISLANDS];
    holm_island seed_islands[HOLM_SESSION_SEED_ISLANDS];
    int64_t seed_island_count; // ever added; the ring holds the last HOLM_SESSION_SEED_ISLANDS
    holm_history history;      // every island shown, for undo and redo
    // The start's code (the command line's or the address's), until the history starts, and
    // the start's seed.
    holm_island_decoded start;
    int64_t start_seed;
    bool from_code;
    bool interactive;  // the window's: its finished steps go to the kept history
    bool blend_exact;  // the blend brings a code's island: it ends on that island's exact bits
    bool blend_logs;   // the blend's island is logged once it ends (it was not before)
    bool blend_pushes; // the page gets a new history entry for the blend's island at its end
    bool blend_pitch;
    bool model_dirty; // the island's model is to be made again
    // The step on screen is new and goes to the kept history once it is final (its blend
    // ended, or the next step comes first).
    bool step_to_keep;
};

// What the caller is to show after a call: a notice (null: none), or that an older notice is
// about something else now and goes.
struct holm_session_notice {
    const char *text;
    bool clear;
};

// The start island: seed's first accepted one, or the island of given (the command line's
// code; null: none), or else of the page's address.
void holm_session_start(holm_session *s, bool interactive, int64_t seed,
                        const holm_island_decoded *given);
// After the menu is made: the camera gets the start code's tilt, the history starts (after the
// kept steps of earlier runs in the window), the page's entry is marked, and the island's first
// update ends its blend.
void holm_session_open(holm_session *s, holm_camera *camera);
// The window ends: an edit still open, or a step still blending in, is kept (and the edit
// logged), however the window ends.
void holm_session_close(holm_session *s);

// Whether a new island has to wait: a blend or a recording runs.
bool holm_session_busy(const holm_session *s, const holm_recording *rec);

// The island's model is to be made again (the menu or the page's editor changed it).
void holm_session_changed(holm_session *s);
// The menu's "randomize" (or, with asked, the page's button): a new random island blends in as
// the history's newest step.
void holm_session_randomize(holm_session *s, bool asked);
// The menu's "save gif" was pressed since the last call; taken once.
bool holm_session_save_asked(holm_session *s);
// Undo (or redo), which waits for no blend: one that runs ends at once and the step goes on
// from its island, so that presses in quick succession each count.
holm_session_notice holm_session_undo(holm_session *s, bool redo, holm_camera *camera);
// Ctrl+C: the code of the island on screen onto the clipboard.
holm_session_notice holm_session_copy(const holm_session *s);
// A code pasted or dropped (text, length bytes; source names it in the log): blends to its
// island as "randomize" does, and like it not while busy. Anything else gets the notice and
// changes nothing.
holm_session_notice holm_session_take_code(holm_session *s, const char *text, size_t length,
                                           const char *source, const holm_recording *rec,
                                           const holm_camera *camera);
// A file dropped on the window: the code it carries, taken as a pasted one.
holm_session_notice holm_session_take_file(holm_session *s, const char *path,
                                           const holm_recording *rec, const holm_camera *camera);
// The page's Back and Forward bring the island of their step; an address typed into the tab
// brings its island as a new step. Waits while busy.
void holm_session_address_changed(holm_session *s, const holm_recording *rec);
// One update of the island: a blend goes on (tilting the camera with it), and the model is made
// again where the island changed.
void holm_session_update(holm_session *s, holm_camera *camera);
// The menu's edits become steps: one drag, one run of key steps on an item, one list step.
// item: the item in use (-1: none), held: whether its drag goes on. Only while not busy.
void holm_session_menu_edits(holm_session *s, const holm_menu *menu, int64_t item, bool held);
// The page's address and its undo and redo buttons follow the step on screen.
void holm_session_follow(const holm_session *s);

// The code written into a recording or a still: the island with the camera's tilt, so that the
// file's code renders the same frames again.
holm_island_code holm_session_recording_code(const holm_session *s, const holm_camera *camera);
