// Drawing of the menu. Kept apart from the item table and the update so that code which only
// drives the menu does not pull in the GL side of the engine.
#include <cstring>

#include "resources.h"
#include "tarngl/sys.h"
#include "ui.h"

static const tarngl_sys_color _white = {255, 255, 255, 255};
static const tarngl_sys_color _translucent = {255, 255, 255, 127};

static void _holm_menu_draw_slider(const holm_menu_item *item, bool selected, int64_t x,
                                   int64_t y) {
    int64_t track = x + HOLM_MENU_CONTROL_X;
    tarngl_sys_draw_hollow_iaabb({{track, y + 2}, {x + HOLM_MENU_ROW_END, y + 9}}, 1, _white);
    // The fill runs up to the outline's last inner column, not onto its right edge.
    double f = (*item->value - item->min) / (item->max - item->min);
    int64_t end = (int64_t)((double)track + (double)(HOLM_MENU_CONTROL_WIDTH - 1) * f);
    tarngl_sys_draw_iaabb({{track, y + 2}, {end, y + 9}}, selected ? _white : _translucent);
}

static void _holm_menu_draw_list(const holm_menu_item *item, bool selected, int64_t x, int64_t y) {
    int64_t index = *item->selection;
    const char *text = item->names[index];
    int64_t tw = (int64_t)strlen(text) * HOLM_FONT.size.x;
    int64_t tx = x + HOLM_MENU_CONTROL_X + (HOLM_MENU_CONTROL_WIDTH - tw) / 2;
    tarngl_sys_draw_text(HOLM_FONT, text, {tx, y});
    if (selected) {
        if (index > 0) {
            tarngl_sys_draw_text(HOLM_FONT, "<", {tx - 9, y});
        }
        if (index < item->count - 1) {
            tarngl_sys_draw_text(HOLM_FONT, ">", {tx + tw + 4, y});
        }
    }
}

void holm_menu_draw(const holm_menu *menu, holm_menu_pointer *pointer, int64_t w, int64_t h) {
    (void)h;
    double slide = _holm_menu_slide(pointer->openness, w);
    int64_t tab_x = _holm_menu_tab_x(slide, w);
    int64_t header_x = _holm_menu_header_x(slide);

    // Until the menu has been opened once, the tab nudges right and back in the last tenth of
    // every phase cycle to show that it is there.
    double v = tarngl_fclamp(pointer->phase - 0.9, 0.0, 0.1) * 10.0 * 2.0;
    if (v > 1.0) {
        v = 2.0 - v;
    }
    double nudge = tarngl_fsmoothstep((float)v, 0.0, 1.0);
    if (!pointer->opened_once) {
        tab_x = (int64_t)((double)tab_x + nudge * 6.0);
    }

    tarngl_sys_draw_sprite(HOLM_ICONS, {0, 0}, {tab_x, 8});
    tarngl_sys_draw_sprite(HOLM_ICONS, {1, 0}, {header_x, 8});
    tarngl_sys_draw_text(HOLM_FONT, "vastrey", {header_x + 16, 8});

    holm_menu_row row = holm_menu_row_zero;
    while (_holm_menu_next_row(menu, pointer, slide, &row)) {
        const holm_menu_item *item = &menu->items[row.item];
        int64_t x = row.x, y = row.y;
        bool selected = pointer->selected == row.item;
        if (selected) {
            tarngl_sys_draw_iaabb({{x - 10, y - 1}, {x - 2, y + HOLM_MENU_ROW_HEIGHT}}, _white);
        } else {
            tarngl_sys_draw_iaabb({{x - 9, y - 1}, {x - 3, y + HOLM_MENU_ROW_HEIGHT}},
                                  _translucent);
        }
        tarngl_sys_draw_text(HOLM_FONT, item->name, {x, y});

        switch (item->kind) {
        case HOLM_MENU_SUBMENU: {
            const char *arrow = _holm_menu_submenu_open(pointer, item->submenu) ? "<" : ">";
            int64_t len = (int64_t)strlen(item->name);
            tarngl_sys_draw_text(HOLM_FONT, arrow, {x + (len + 1) * HOLM_FONT.size.x, y});
            break;
        }
        case HOLM_MENU_SLIDER:
            _holm_menu_draw_slider(item, selected, x, y);
            break;
        case HOLM_MENU_LIST:
            _holm_menu_draw_list(item, selected, x, y);
            break;
        default:
            break;
        }
    }
}
