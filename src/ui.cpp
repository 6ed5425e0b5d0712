#include "ui.h"

#include <cmath>
#include <cstring>

#include "island_fields.h"

#include "tarngl/input.h"
#include "tarngl/log.h"
#include "tarngl/sys.h"

const holm_menu_pointer holm_menu_pointer_zero = {
    {0, 0, 0, 0}, // path: only the root
    1,            // depth
    0,            // selected
    {0, 0},       // last_mouse
    false,        // dragging
    0.0,          // phase
    false,        // opened_once
    false,        // open
    0.0,          // openness
    0,            // saved_selected
};

// ---- The item table ------------------------------------------------------------------------

// Checks the name and the table room, and fills what every kind of item has.
static void _holm_menu_common(holm_menu *menu, int32_t parent, const char *name) {
    if (strlen(name) > 15) {
        TARNGL_PANIC("Name too long");
    }
    if (menu->num_items >= HOLM_MENU_MAX_ITEMS) {
        TARNGL_PANIC("Too many items");
    }
    holm_menu_item *item = &menu->items[menu->num_items];
    item->parent = parent;
    memset(item->name, 0, sizeof(item->name));
    memcpy(item->name, name, strlen(name));
}

void _holm_menu_add_submenu(holm_menu *menu, int32_t parent, const char *name, int32_t submenu) {
    _holm_menu_common(menu, parent, name);
    holm_menu_item *item = &menu->items[menu->num_items];
    item->kind = HOLM_MENU_SUBMENU;
    item->submenu = submenu;
    menu->num_items++;
}

void _holm_menu_add_slider(holm_menu *menu, int32_t parent, const char *name, double *value,
                           bool wrap, double min, double max) {
    _holm_menu_common(menu, parent, name);
    holm_menu_item *item = &menu->items[menu->num_items];
    item->kind = HOLM_MENU_SLIDER;
    item->value = value;
    item->wrap = wrap;
    item->min = min;
    item->max = max;
    menu->num_items++;
}

void _holm_menu_add_button(holm_menu *menu, int32_t parent, const char *name, bool *flag) {
    _holm_menu_common(menu, parent, name);
    holm_menu_item *item = &menu->items[menu->num_items];
    item->kind = HOLM_MENU_BUTTON;
    item->flag = flag;
    menu->num_items++;
}

void _holm_menu_add_list(holm_menu *menu, int32_t parent, const char *name, int64_t *selection,
                         int64_t count, const char *const *names) {
    _holm_menu_common(menu, parent, name);
    holm_menu_item *item = &menu->items[menu->num_items];
    item->kind = HOLM_MENU_LIST;
    item->selection = selection;
    item->count = count;
    item->names = names;
    menu->num_items++;
}

// Adds the submenu entry of group id, after those of the groups above it, unless it is there.
static void _holm_menu_add_group(holm_menu *menu, int32_t id, bool *added) {
    const holm_island_field_group *group = holm_island_field_group_of(id);
    if (!group) return; // the root
    size_t index = (size_t)(group - holm_island_field_groups.data());
    if (added[index]) return;
    _holm_menu_add_group(menu, group->parent, added);
    _holm_menu_add_submenu(menu, group->parent, group->name, id);
    added[index] = true;
}

void holm_menu_zero(holm_menu *menu, holm_island *island) {
    menu->num_items = 0;
    _holm_menu_add_button(menu, 0, "randomize", &island->randomize);
    _holm_menu_add_button(menu, 0, "save gif", &island->save_gif);

    // The island's fields in the table's order, each group's entry listed where its first field
    // comes: "bumps", "bump 1", its five fields, "bump 2", ... "colors", "bottom", ...
    bool added[HOLM_ISLAND_FIELD_GROUP_COUNT] = {};
    for (const holm_island_field &field : holm_island_fields) {
        if (field.group == HOLM_FIELD_NO_GROUP) continue;
        _holm_menu_add_group(menu, field.group, added);
        if (field.kind == HOLM_FIELD_SHAPE) {
            _holm_menu_add_list(menu, field.group, field.label,
                                holm_island_field_shape(island, &field), field.count, field.names);
        } else {
            _holm_menu_add_slider(menu, field.group, field.label,
                                  holm_island_field_value(island, &field),
                                  field.kind == HOLM_FIELD_WRAP, field.min, field.max);
        }
    }

    if (tarngl_sys_window_closable()) _holm_menu_add_button(menu, 0, "quit", &island->quit);
}

bool holm_menu_set(holm_menu *menu, int64_t item, double value) {
    if (item < 0 || item >= menu->num_items || std::isnan(value)) return false;
    const holm_menu_item *it = &menu->items[item];
    if (it->kind == HOLM_MENU_SLIDER) {
        double old = *it->value;
        *it->value = tarngl_fclamp(value, it->min, it->max);
        return *it->value != old;
    }
    if (it->kind == HOLM_MENU_LIST) {
        int64_t old = *it->selection;
        double choice = tarngl_fclamp(value, 0.0, (double)(it->count - 1));
        *it->selection = (int64_t)std::lround(choice);
        return *it->selection != old;
    }
    return false;
}

// ---- Layout shared by the update and the drawing -------------------------------------------

double _holm_menu_slide(double openness, int64_t w) {
    return tarngl_fsmoothstep((float)(1.0 - openness), 0.0, 1.0) * (double)w * 0.5;
}

int64_t _holm_menu_column(const holm_menu_pointer *pointer, int32_t parent) {
    int64_t column = -1;
    for (int64_t k = 0; k < pointer->depth; k++) {
        if (pointer->path[k] == parent) {
            column = k;
        }
    }
    return column;
}

int64_t _holm_menu_tab_x(double slide, int64_t w) {
    return (int64_t)(8.0 + slide - (double)w * 0.5);
}

int64_t _holm_menu_header_x(double slide) {
    return (int64_t)(8.0 - slide);
}

// First index of id among the open menus, or -1.
static int64_t _holm_menu_open_index(const holm_menu_pointer *pointer, int32_t id) {
    for (int64_t k = 0; k < pointer->depth; k++) {
        if (pointer->path[k] == id) {
            return k;
        }
    }
    return -1;
}

bool _holm_menu_submenu_open(const holm_menu_pointer *pointer, int32_t id) {
    return _holm_menu_open_index(pointer, id) >= 0;
}

const holm_menu_row holm_menu_row_zero = {-1, -1, 0, 0};

bool _holm_menu_next_row(const holm_menu *menu, const holm_menu_pointer *pointer, double slide,
                         holm_menu_row *row) {
    for (int64_t i = row->item + 1; i < menu->num_items; i++) {
        int64_t column = _holm_menu_column(pointer, menu->items[i].parent);
        if (column < 0) {
            continue;
        }
        row->y = row->item < 0 ? HOLM_MENU_FIRST_ROW_Y : row->y + HOLM_MENU_ROW_HEIGHT;
        row->item = i;
        row->column = column;
        row->x = (int64_t)(HOLM_MENU_TEXT_X - slide) + HOLM_MENU_INDENT * column;
        return true;
    }
    return false;
}

// ---- Update --------------------------------------------------------------------------------

// The tab's hint cycle: 240 updates, four seconds at 60 Hz.
static const double _HOLM_MENU_PHASE_STEP = 1.0 / 240;

// What the selected item sees of this update's input.
struct _holm_menu_input {
    tarngl_ivec mouse;
    tarngl_iaabb cursor; // the box K around the mouse
    bool click;          // left button newly pressed
};

// Lets the selected item i act; returns whether it wrote its bound value (lists always do).
static bool _holm_menu_act(const holm_menu_item *item, holm_menu_pointer *pointer,
                           const _holm_menu_input *in, int64_t column, int64_t x, int64_t y,
                           int64_t *back) {
    bool changed = false;
    bool activate = tarngl_input_pressed(TARNGL_INPUT_A) || in->click;

    if (tarngl_input_pressed(TARNGL_INPUT_B) && pointer->depth >= 2) {
        // Inside the deepest submenu B steps up one row; from a shallower column it closes
        // everything opened below that column.
        if (item->parent == pointer->path[pointer->depth - 1]) {
            *back -= 1;
        }
        pointer->depth = column + 1;
    }

    switch (item->kind) {
    case HOLM_MENU_SLIDER: {
        double old = *item->value;
        double range = item->max - item->min;
        double s = range * tarngl_input_joystick().x * HOLM_FIELD_KEY_STEP;
        if (tarngl_input_held(TARNGL_INPUT_A)) {
            s *= 4.0;
        }
        double value = *item->value + s;
        if (item->wrap) {
            value = tarngl_fwrap(value, item->min, item->max);
        } else {
            value = tarngl_fclamp(value, item->min, item->max);
        }
        tarngl_iaabb track = {{x + HOLM_MENU_CONTROL_X, y}, {x + HOLM_MENU_ROW_END, y + 11}};
        if ((in->click && tarngl_iaabb_intersects(in->cursor, track)) || pointer->dragging) {
            double offset = (double)(in->mouse.x + 1 - (x + HOLM_MENU_CONTROL_X));
            value = tarngl_fclamp(item->min + range * offset / (double)HOLM_MENU_CONTROL_WIDTH,
                                  item->min, item->max);
            pointer->dragging = true;
        }
        *item->value = value;
        if (value != old) {
            changed = true;
        }
        break;
    }
    case HOLM_MENU_SUBMENU:
        if (activate) {
            int64_t s = _holm_menu_open_index(pointer, item->submenu);
            if (s >= 0) {
                pointer->depth = s;
            } else {
                pointer->path[column + 1] = item->submenu;
                pointer->depth = column + 2;
            }
        }
        break;
    case HOLM_MENU_BUTTON:
        if (activate) {
            *item->flag = true;
            changed = true;
        }
        break;
    case HOLM_MENU_LIST: {
        int64_t step = (int64_t)tarngl_input_pressed(TARNGL_INPUT_RIGHT) -
                       (int64_t)tarngl_input_pressed(TARNGL_INPUT_LEFT);
        if (in->click) {
            // Left of the middle of the choice steps back, from the middle on forward.
            int64_t middle = x + HOLM_MENU_CONTROL_X + HOLM_MENU_CONTROL_WIDTH / 2;
            step += in->mouse.x < middle ? -1 : 1;
        }
        *item->selection = tarngl_iclamp(*item->selection + step, 0, item->count - 1);
        changed = true;
        break;
    }
    default:
        break;
    }
    return changed;
}

// Whether the cursor box touches the header or a row of the open menu.
// Small records go by value throughout the program.
static bool _holm_menu_hit(const holm_menu *menu, const holm_menu_pointer *pointer, double slide,
                           // cppcheck-suppress passedByValue
                           tarngl_iaabb cursor, tarngl_iaabb header) {
    if (tarngl_iaabb_intersects(cursor, header)) return true;
    holm_menu_row row = holm_menu_row_zero;
    while (_holm_menu_next_row(menu, pointer, slide, &row)) {
        tarngl_iaabb box = {{row.x - 10, row.y - 1},
                            {row.x + HOLM_MENU_ROW_END, row.y + HOLM_MENU_ROW_HEIGHT}};
        if (tarngl_iaabb_intersects(cursor, box)) return true;
    }
    return false;
}

void holm_menu_slide_away(holm_menu_pointer *pointer) {
    pointer->openness = tarngl_fclamp(pointer->openness - 0.01, 0.0, 1.0);
}

bool holm_menu_update(holm_menu *menu, holm_menu_pointer *pointer, int64_t w, int64_t h) {
    (void)h;
    double slide = _holm_menu_slide(pointer->openness, w);
    _holm_menu_input in;
    in.mouse = tarngl_input_mouse_pos(2);
    in.cursor = {{in.mouse.x - 6, in.mouse.y}, {in.mouse.x + 7, in.mouse.y + 1}};
    in.click = tarngl_input_pressed(TARNGL_INPUT_MOUSE_LEFT);
    bool still = tarngl_ivec_eq(in.mouse, pointer->last_mouse);

    if (!tarngl_input_held(TARNGL_INPUT_MOUSE_LEFT)) {
        pointer->dragging = false;
    }

    // The tab and the header slide with the menu: only one of them is on screen at a time.
    int64_t tab_x = _holm_menu_tab_x(slide, w);
    int64_t header_x = _holm_menu_header_x(slide);
    tarngl_iaabb tab = {{tab_x, 2}, {tab_x + HOLM_MENU_ROW_END, 28}};
    tarngl_iaabb header = {{header_x, 2}, {header_x + HOLM_MENU_ROW_END, 23}};
    // A tap beside the open menu closes it as Esc does: a touch screen has no key for it. (A
    // mouse click there does nothing.)
    if (in.click && tarngl_input_touch() && pointer->open &&
        !_holm_menu_hit(menu, pointer, slide, in.cursor, header)) {
        pointer->open = false;
    }
    if (in.click && tarngl_iaabb_intersects(in.cursor, tab)) {
        pointer->open = true;
    }
    if (in.click && tarngl_iaabb_intersects(in.cursor, header)) {
        pointer->open = false;
    }

    bool was_open = pointer->open;
    if (tarngl_input_pressed(TARNGL_INPUT_START) || tarngl_input_pressed(TARNGL_INPUT_ESC)) {
        pointer->open = !pointer->open;
    }
    if (tarngl_input_pressed(TARNGL_INPUT_A) && !pointer->open) {
        pointer->open = true;
    }
    if (tarngl_input_pressed(TARNGL_INPUT_B) && pointer->open && pointer->depth == 1) {
        pointer->open = false;
    }

    if (pointer->open) {
        pointer->opened_once = true;
        // The key that opened the menu must not also act on the selected item.
        if (!was_open) {
            return false;
        }
        pointer->openness = tarngl_fclamp(pointer->openness + 0.05, 0.0, 1.0);
    } else {
        pointer->openness = tarngl_fclamp(pointer->openness - 0.05, 0.0, 1.0);
    }
    pointer->phase = tarngl_fwrap(pointer->phase + _HOLM_MENU_PHASE_STEP, 0.0, 1.0);
    if (!pointer->open) {
        return false;
    }

    // Moving the mouse hands the selection to hovering; the keys can bring it back.
    if (!still && !pointer->dragging) {
        if (pointer->selected != -1) {
            pointer->saved_selected = pointer->selected;
        }
        pointer->selected = -1;
    }

    int64_t back = 0;
    bool changed = false;
    holm_menu_row row = holm_menu_row_zero;
    while (_holm_menu_next_row(menu, pointer, slide, &row)) {
        int64_t x = row.x, y = row.y;
        tarngl_iaabb box = {{x - 10, y - 1}, {x + HOLM_MENU_ROW_END, y + HOLM_MENU_ROW_HEIGHT}};
        if (!pointer->dragging && !still && tarngl_iaabb_intersects(in.cursor, box)) {
            pointer->selected = row.item;
        }
        if (pointer->selected == row.item) {
            const holm_menu_item *item = &menu->items[row.item];
            if (_holm_menu_act(item, pointer, &in, row.column, x, y, &back)) {
                changed = true;
            }
        }
    }

    int64_t step;
    bool down = tarngl_input_pressed(TARNGL_INPUT_DOWN);
    bool up = tarngl_input_pressed(TARNGL_INPUT_UP);
    if (pointer->selected == -1 && (down || up)) {
        pointer->selected = pointer->saved_selected;
        step = back;
    } else {
        step = (int64_t)down - (int64_t)up + back;
    }
    for (int64_t k = pointer->selected + step; k >= 0 && k < menu->num_items; k += step) {
        if (_holm_menu_column(pointer, menu->items[k].parent) >= 0) {
            pointer->selected = k;
            break;
        }
        if (step == 0) {
            break;
        }
    }

    pointer->last_mouse = in.mouse;
    return changed;
}
