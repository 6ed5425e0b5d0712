#pragma once
// Where an island's code meets the world around the program: the clipboard and, in the page,
// the address. The desktop's version (desktop/share.cpp) goes through the engine's clipboard; the
// page's (web/share_web.cpp) through the browser's.
#include <cstddef>
#include <cstdint>

struct holm_menu;

// Ctrl+C: the code onto the clipboard.
void holm_share_copy(const char *code);
// Text pasted since the last update, if any, into text (size bytes with the 0): on the desktop
// the clipboard's text when Ctrl+V went down; in the page what the browser's paste event held.
bool holm_share_pasted(char *text, size_t size);

// Whether there is an address that follows the island (the page's).
bool holm_share_follows();
// The island on screen, by its code, and the step of the island's history it is: the address
// is updated at most a few times a second, in place (edits, undo and redo stay in the entry).
void holm_share_follow(const char *code, int64_t step);
// A step that replaces the island (randomize, a paste, a drop): the page gets a new history
// entry for it, so that its Back and Forward walk the same steps.
void holm_share_step(const char *code, int64_t step);
// The page's current entry is step `step` with code (the first one, or one the browser made
// for an address typed into the tab).
void holm_share_mark(const char *code, int64_t step);
// Back, Forward or a typed address since the last call: the address's text after '#' into text
// (size bytes with the 0) and the history step its entry was made for (-1: none, a typed one).
bool holm_share_address_changed(char *text, size_t size, int64_t *step);
// The island the address names at start-up (the text after '#'), if any.
bool holm_share_start_text(char *text, size_t size);
// A line for the user outside the picture (under the page's canvas); nothing on the desktop.
void holm_share_say(const char *text);

// The start seed when none is given: the page draws it from the browser's random source over
// the whole 64-bit range; false on the desktop, which takes the clock.
bool holm_share_start_seed(int64_t *seed);

// What the page's own buttons (outside the canvas) asked for since the last update.
enum : unsigned {
    HOLM_SHARE_RANDOMIZE = 1u << 0, // the page's save goes through holm_save_dialog_requested
};
// The requests, as HOLM_SHARE_ bits, each taken once; none on the desktop.
unsigned holm_share_requests();

// The page's island editor beside the canvas edits the menu's own items: it reads their names,
// ranges and values from menu (kept for the program's run), so that both show one island.
void holm_share_editor(const holm_menu *menu);
// The editor's control in use: the menu item it edits (-1: none) and whether a drag on it goes
// on, as the menu's selected item and its slider drag; a value set since the last call, if any,
// into value. Asked once an update while the island may be edited.
bool holm_share_edited(int64_t *item, bool *held, double *value);
// Whether the island's history has a step before and after the one on screen (the page's undo
// and redo buttons).
void holm_share_history_ends(bool can_undo, bool can_redo);
// Whether the camera is to keep still rather than turn by itself (the page's, for a reader who
// asks the browser for less motion, until they press play); never on the desktop.
bool holm_share_camera_still();
