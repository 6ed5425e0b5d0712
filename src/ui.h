#pragma once
// The on-screen menu: a fixed table of items bound to the live island, a cursor record, and
// its update and drawing.
#include <cstdint>

#include "island.h"
#include "tarngl/math.h"

enum : int32_t {
    HOLM_MENU_SUBMENU = 0,
    HOLM_MENU_SLIDER = 1,
    HOLM_MENU_BUTTON = 2,
    HOLM_MENU_LIST = 3,
};

struct holm_menu_item {
    char name[16];
    int32_t parent;
    int32_t kind;
    double *value;
    double min;
    double max;
    bool wrap;
    int32_t submenu;
    bool *flag;
    int64_t *selection;
    int64_t count;
    const char *const *names;
};

constexpr int64_t HOLM_MENU_MAX_ITEMS = 64;

struct holm_menu {
    holm_menu_item items[HOLM_MENU_MAX_ITEMS];
    int64_t num_items;
};

struct holm_menu_pointer {
    int32_t path[4];
    int64_t depth;
    int64_t selected;
    tarngl_ivec last_mouse;
    bool dragging;
    double phase;
    bool opened_once;
    bool open;
    double openness;
    int64_t saved_selected;
};
extern const holm_menu_pointer holm_menu_pointer_zero;

void holm_menu_zero(holm_menu *menu, holm_island *island);
// Sets item's bound value from outside the menu (the page's editor): a slider's within its
// range, as its drag does; a list's choice rounded into its names. True when the value changed.
bool holm_menu_set(holm_menu *menu, int64_t item, double value);

// ---- Layout, in framebuffer pixels: shared by the update (hit boxes) and the drawing --------
// The end-to-end tests read these from this header (tests/vastrey_e2e.py): keep each one a
// number, or a sum of numbers and the constants above it.

constexpr int64_t HOLM_MENU_FIRST_ROW_Y = 24; // text y of the first visible item
constexpr int64_t HOLM_MENU_ROW_HEIGHT = 12;  // each further visible item is one row lower
constexpr double HOLM_MENU_TEXT_X = 32.0;     // text x of the root items with the menu fully in
constexpr int64_t HOLM_MENU_INDENT = 12;      // each submenu column is this much further right
// A slider's track, or a list's choice, from the item's text x.
constexpr int64_t HOLM_MENU_CONTROL_X = 48;
constexpr int64_t HOLM_MENU_CONTROL_WIDTH = 57;
// Where a row (and its slider track) ends right of the text x; also the width of the boxes
// of the tab and the header.
constexpr int64_t HOLM_MENU_ROW_END = HOLM_MENU_CONTROL_X + HOLM_MENU_CONTROL_WIDTH;

// How far the menu is pushed left: 0 fully shown, w / 2 hidden.
double _holm_menu_slide(double openness, int64_t w);
// x of the tab shown while the menu is hidden, and of the header shown while it is in.
int64_t _holm_menu_tab_x(double slide, int64_t w);
int64_t _holm_menu_header_x(double slide);
// Column of the items listed in menu parent (its last index in the open path), -1 if hidden.
int64_t _holm_menu_column(const holm_menu_pointer *pointer, int32_t parent);
// Whether the submenu id is among the open menus.
bool _holm_menu_submenu_open(const holm_menu_pointer *pointer, int32_t id);

// One visible row: the item, its column and where its text starts.
struct holm_menu_row {
    int64_t item; // -1: before the first row
    int64_t column;
    int64_t x, y;
};
extern const holm_menu_row holm_menu_row_zero;

// Steps row to the next visible item in table order (from holm_menu_row_zero: the first);
// false after the last. Visibility is read at each step, so a submenu opened while the walk
// is under way lists its items in the same walk.
bool _holm_menu_next_row(const holm_menu *menu, const holm_menu_pointer *pointer, double slide,
                         holm_menu_row *row);

bool holm_menu_update(holm_menu *menu, holm_menu_pointer *pointer, int64_t w, int64_t h);
// In place of the update while the menu is not the user's (a recording, its notice): the menu
// slides away by itself, over at most 100 updates.
void holm_menu_slide_away(holm_menu_pointer *pointer);
void holm_menu_draw(const holm_menu *menu, holm_menu_pointer *pointer, int64_t w, int64_t h);
