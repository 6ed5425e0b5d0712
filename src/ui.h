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

// Layout shared by the update and the drawing, in framebuffer pixels.
// How far the menu is pushed left: 0 fully shown, w / 2 hidden.
double _holm_menu_slide(double openness, int64_t w);
// Column of the items listed in menu parent (its last index in the open path), -1 if hidden.
int64_t _holm_menu_column(const holm_menu_pointer *pointer, int32_t parent);
// x of an item's text in the given column.
int64_t _holm_menu_text_x(double slide, int64_t column);
// Whether the submenu id is among the open menus.
bool _holm_menu_submenu_open(const holm_menu_pointer *pointer, int32_t id);

bool holm_menu_update(holm_menu *menu, holm_menu_pointer *pointer, int64_t w, int64_t h);
void holm_menu_draw(const holm_menu *menu, holm_menu_pointer *pointer, int64_t w, int64_t h);
