// The menu's item tree and its update, driven by made-up keyboard and mouse samples.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "island_code.h"
#include "island_fields.h"
#include "log_fixture.h"
#include "tarngl/input.h"
#include "tarngl/math.h"
#include "tarngl/testing.h"
#include "testing.h"
#include "ui.h"

namespace {

constexpr int KEY_A = GLFW_KEY_ENTER;
constexpr int KEY_B = GLFW_KEY_X;
constexpr int KEY_START = GLFW_KEY_B;
constexpr int KEY_ESC = GLFW_KEY_ESCAPE;
constexpr int KEY_UP = GLFW_KEY_UP;
constexpr int KEY_DOWN = GLFW_KEY_DOWN;
constexpr int KEY_LEFT = GLFW_KEY_LEFT;
constexpr int KEY_RIGHT = GLFW_KEY_RIGHT;

using Keys = std::vector<int>;

// ---- The tree ------------------------------------------------------------------------------

// The island's fields are listed in the table's order, each under its group's entry, which
// comes where the group's first field does, and after its own parent's; the three buttons
// around them.
TEST(MenuTree, BuildsEveryItemBoundToTheIsland) {
    holm_island island{};
    auto *menu = new holm_menu;
    holm_menu_zero(menu, &island);
    ASSERT_EQ(menu->num_items, 55);
    const struct {
        int64_t item;
        const char *name;
        bool *flag;
    } buttons[] = {{0, "randomize", &island.randomize},
                   {1, "save gif", &island.save_gif},
                   {54, "quit", &island.quit}};
    for (const auto &b : buttons) {
        SCOPED_TRACE(b.name);
        EXPECT_STREQ(menu->items[b.item].name, b.name);
        EXPECT_EQ(menu->items[b.item].kind, HOLM_MENU_BUTTON);
        EXPECT_EQ(menu->items[b.item].parent, 0);
        EXPECT_EQ(menu->items[b.item].flag, b.flag);
    }

    std::set<int32_t> listed; // the groups whose entry has come
    size_t next = 0;          // the table's next field
    for (int64_t i = 2; i < 54; i++) {
        const holm_menu_item &it = menu->items[i];
        SCOPED_TRACE("item " + std::to_string(i) + " " + it.name);
        if (it.kind == HOLM_MENU_SUBMENU) {
            const holm_island_field_group *group = holm_island_field_group_of(it.submenu);
            ASSERT_NE(group, nullptr);
            EXPECT_STREQ(it.name, group->name);
            EXPECT_EQ(it.parent, group->parent);
            EXPECT_TRUE(group->parent == 0 || listed.count(group->parent)) << "before its parent";
            EXPECT_TRUE(listed.insert(group->id).second) << "listed twice";
            continue;
        }
        while (next < holm_island_fields.size() &&
               holm_island_fields[next].group == HOLM_FIELD_NO_GROUP)
            next++;
        ASSERT_LT(next, holm_island_fields.size());
        const holm_island_field &f = holm_island_fields[next++];
        EXPECT_STREQ(it.name, f.label);
        EXPECT_EQ(it.parent, f.group);
        EXPECT_TRUE(listed.count(f.group)) << "before its group's entry";
        if (f.kind == HOLM_FIELD_SHAPE) {
            EXPECT_EQ(it.kind, HOLM_MENU_LIST);
            EXPECT_EQ(it.selection, holm_island_field_shape(&island, &f));
            EXPECT_EQ(it.count, f.count);
            EXPECT_EQ(it.names, f.names);
        } else {
            EXPECT_EQ(it.kind, HOLM_MENU_SLIDER);
            EXPECT_EQ(it.value, holm_island_field_value(&island, &f));
            EXPECT_EQ(it.min, f.min);
            EXPECT_EQ(it.max, f.max);
            EXPECT_EQ(it.wrap, f.kind == HOLM_FIELD_WRAP);
        }
    }
    for (; next < holm_island_fields.size(); next++)
        EXPECT_EQ(holm_island_fields[next].group, HOLM_FIELD_NO_GROUP)
            << holm_island_fields[next].name << " is not in the menu";
    EXPECT_EQ(listed.size(), holm_island_field_groups.size());

    // Spot checks that do not lean on the table: one item of each place, with its range.
    const struct {
        int64_t item;
        const char *name;
        int32_t parent;
        const void *binding;
        double min, max;
        bool wrap;
    } places[] = {
        {4, "type", 2, &island.blobs[0].type, 0, 0, false},
        {5, "radius", 2, &island.blobs[0].radius, 0, 1, false},
        {6, "height", 2, &island.blobs[0].height, 0, 0.5, false},
        {7, "angle", 2, &island.blobs[0].angle, 0, 6.28318530718, true},
        {8, "dist", 2, &island.blobs[0].dist, -0.9, 0.9, false},
        {32, "dist", 6, &island.blobs[4].dist, -0.9, 0.9, false},
        {35, "red", 8, &island.colors[0].r, 0, 1, false},
        {40, "green", 9, &island.colors[2].g, 0, 1, false},
        {45, "blue", 10, &island.colors[1].b, 0, 1, false},
        {47, "red", 11, &island.sky_colors[1].r, 0, 1, false},
        {51, "size", 12, &island.moon_size, 0, 1, false},
        {52, "height", 12, &island.moon_height, 0, 1, false},
        {53, "angle", 12, &island.moon_angle, 0, 1, true},
    };
    for (const auto &w : places) {
        const holm_menu_item &it = menu->items[w.item];
        SCOPED_TRACE("item " + std::to_string(w.item) + " " + w.name);
        EXPECT_STREQ(it.name, w.name);
        EXPECT_EQ(it.parent, w.parent);
        if (it.kind == HOLM_MENU_LIST) {
            EXPECT_EQ((const void *)it.selection, w.binding);
            EXPECT_EQ(it.count, 5);
            EXPECT_EQ(it.names, blob_type_name_array);
            continue;
        }
        EXPECT_EQ((const void *)it.value, w.binding);
        EXPECT_EQ(it.min, w.min);
        EXPECT_EQ(it.max, w.max);
        EXPECT_EQ(it.wrap, w.wrap);
    }
    std::vector<int64_t> wrapping;
    for (int64_t i = 0; i < menu->num_items; i++)
        if (menu->items[i].kind == HOLM_MENU_SLIDER && menu->items[i].wrap) wrapping.push_back(i);
    EXPECT_EQ(wrapping, (std::vector<int64_t>{7, 13, 19, 25, 31, 53})) << "only the angles wrap";
    const struct {
        int64_t item;
        const char *name;
        int32_t submenu;
    } entries[] = {{2, "bumps", 1},   {3, "bump 1", 2},  {27, "bump 5", 6},
                   {33, "colors", 7}, {34, "bottom", 8}, {38, "middle", 9},
                   {42, "top", 10},   {46, "sky", 11},   {50, "moon", 12}};
    for (const auto &e : entries) {
        EXPECT_STREQ(menu->items[e.item].name, e.name);
        EXPECT_EQ(menu->items[e.item].kind, HOLM_MENU_SUBMENU) << e.name;
        EXPECT_EQ(menu->items[e.item].submenu, e.submenu) << e.name;
    }
    delete menu;
}

TEST(MenuTree, RebuildingEmptiesTheTableFirst) {
    holm_island island{};
    auto *menu = new holm_menu;
    holm_menu_zero(menu, &island);
    holm_menu_zero(menu, &island);
    EXPECT_EQ(menu->num_items, 55);
    delete menu;
}

// The page's editor sets items from outside: a slider within its range as its drag keeps it, a
// list's choice rounded into its names, and nothing else (a submenu, a button, a NaN, an item
// past the table).
TEST(MenuTree, SetFromOutsideKeepsEachItemInItsRange) {
    holm_island island{};
    auto *menu = new holm_menu;
    holm_menu_zero(menu, &island);
    auto find = [&](int32_t parent, const char *name) {
        for (int64_t i = 0; i < menu->num_items; i++)
            if (menu->items[i].parent == parent && strcmp(menu->items[i].name, name) == 0) return i;
        ADD_FAILURE() << name;
        return (int64_t)-1;
    };
    const int64_t height = find(3, "height"), angle = find(3, "angle"), type = find(3, "type");
    const int64_t dist = find(3, "dist");
    struct Case {
        int64_t item;
        double value;
        bool changed;
        double *bound;
        double want;
    } cases[] = {
        {height, 0.31, true, &island.blobs[1].height, 0.31},
        {height, 0.31, false, &island.blobs[1].height, 0.31},
        {height, 0.75, true, &island.blobs[1].height, 0.5},
        {height, -1.0, true, &island.blobs[1].height, 0.0},
        {dist, -2.0, true, &island.blobs[1].dist, -0.9},
        // A wrapping slider's drag stops at its ends too: no wrap from outside.
        {angle, 7.0, true, &island.blobs[1].angle, TARNGL_TAU},
        {height, NAN, false, &island.blobs[1].height, 0.0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(holm_menu_set(menu, c.item, c.value), c.changed) << c.item << " " << c.value;
        EXPECT_EQ(*c.bound, c.want) << c.item << " " << c.value;
    }
    struct ListCase {
        double value;
        bool changed;
        int64_t want;
    } lists[] = {{2.0, true, 2}, {2.4, false, 2}, {2.6, true, 3}, {9.0, true, 4}, {-3.0, true, 0}};
    for (const ListCase &c : lists) {
        EXPECT_EQ(holm_menu_set(menu, type, c.value), c.changed) << c.value;
        EXPECT_EQ(island.blobs[1].type, c.want) << c.value;
    }
    holm_island before = island;
    EXPECT_FALSE(holm_menu_set(menu, 0, 1.0));  // the randomize button
    EXPECT_FALSE(holm_menu_set(menu, 2, 1.0));  // the bumps submenu
    EXPECT_FALSE(holm_menu_set(menu, -1, 0.1)); // outside the table
    EXPECT_FALSE(holm_menu_set(menu, menu->num_items, 0.1));
    EXPECT_FALSE(island.randomize);
    EXPECT_EQ(island.blobs[1].height, before.blobs[1].height);
    EXPECT_EQ(island.blobs[1].type, before.blobs[1].type);
    delete menu;
}

TEST(MenuTree, DefaultCursorShowsOnlyTheRoot) {
    holm_island island{};
    auto *menu = new holm_menu;
    holm_menu_zero(menu, &island);
    holm_menu_pointer p = holm_menu_pointer_zero;
    EXPECT_EQ(p.depth, 1);
    EXPECT_EQ(p.selected, 0);
    EXPECT_FALSE(p.open);
    std::vector<int64_t> visible;
    for (int64_t i = 0; i < menu->num_items; i++) {
        if (_holm_menu_column(&p, menu->items[i].parent) >= 0) {
            visible.push_back(i);
        }
    }
    EXPECT_EQ(visible, (std::vector<int64_t>{0, 1, 2, 33, 50, 54}));
    delete menu;
}

TEST(MenuTree, ColumnIsTheLastMatchingPathEntry) {
    holm_menu_pointer p = holm_menu_pointer_zero;
    p.path[1] = 7;
    p.path[2] = 9;
    p.depth = 3;
    EXPECT_EQ(_holm_menu_column(&p, 0), 0);
    EXPECT_EQ(_holm_menu_column(&p, 7), 1);
    EXPECT_EQ(_holm_menu_column(&p, 9), 2);
    EXPECT_EQ(_holm_menu_column(&p, 8), -1);
    // Entries past depth are stale and do not count.
    p.depth = 2;
    EXPECT_EQ(_holm_menu_column(&p, 9), -1);
}

TEST(MenuTree, NameOfFifteenCharactersFits) {
    auto *menu = new holm_menu;
    menu->num_items = 0;
    bool flag = false;
    _holm_menu_add_button(menu, 0, "abcdefghijklmno", &flag);
    ASSERT_EQ(menu->num_items, 1);
    EXPECT_STREQ(menu->items[0].name, "abcdefghijklmno");
    EXPECT_EQ(menu->items[0].name[15], '\0');
    delete menu;
}

TEST(MenuTreeDeathTest, NameOfSixteenCharactersIsFatal) {
    auto *menu = new holm_menu;
    menu->num_items = 0;
    double v = 0;
    EXPECT_PANIC(_holm_menu_add_slider(menu, 0, "abcdefghijklmnop", &v, false, 0, 1),
                 "PANIC +src/ui.cpp:[0-9]+  Name too long");
    delete menu;
}

TEST(MenuTreeDeathTest, SixtyFifthItemIsFatal) {
    auto *menu = new holm_menu;
    menu->num_items = 0;
    bool flag = false;
    for (int i = 0; i < 64; i++) {
        _holm_menu_add_button(menu, 0, "b", &flag);
    }
    EXPECT_EQ(menu->num_items, 64);
    EXPECT_PANIC(_holm_menu_add_submenu(menu, 0, "one more", 1),
                 "PANIC +src/ui.cpp:[0-9]+  Too many items");
    delete menu;
}

// ---- The update ----------------------------------------------------------------------------

class Menu : public ::testing::Test {
  protected:
    holm_island island{};
    holm_menu *menu = nullptr;
    holm_menu_pointer p = holm_menu_pointer_zero;
    tarngl_ivec mouse = {0, 0}; // framebuffer pixels; (0, 0) touches no box

    void SetUp() override {
        menu = new holm_menu;
        holm_menu_zero(menu, &island);
        input({});
        input({});
    }
    void TearDown() override { delete menu; }

    bool finger = false; // the pointer is a touch screen's

    // One sample of the made-up devices: these keys down, the cursor at `mouse`.
    void input(const Keys &keys, bool left = false) {
        tarngl_input_raw raw{};
        raw.touch = finger;
        for (int k : keys) {
            raw.keys[k] = true;
        }
        raw.mouse_buttons[0] = left;
        raw.mouse_x = (double)mouse.x * 2.0; // window pixels at pixel size 2
        raw.mouse_y = (double)mouse.y * 2.0;
        _tarngl_input_apply_raw(&raw);
    }
    bool update() { return holm_menu_update(menu, &p, 440, 220); }
    // Keys pressed for one update, then let go before the next.
    bool tap(const Keys &keys) {
        input(keys);
        bool changed = update();
        input({});
        return changed;
    }
    // Keys held through n updates; returns whether any of them changed a value.
    bool hold(const Keys &keys, int n) {
        bool changed = false;
        for (int i = 0; i < n; i++) {
            input(keys);
            changed = update() || changed;
        }
        input({});
        return changed;
    }
    bool idle() {
        input({});
        return update();
    }
    bool move(int64_t x, int64_t y) {
        mouse = {x, y};
        return idle();
    }
    // The cursor moves to (x, y) and the left button goes down there, then up.
    bool click(int64_t x, int64_t y) {
        mouse = {x, y};
        input({}, true);
        bool changed = update();
        input({});
        return changed;
    }
    // Opens by key and lets the menu slide fully in, the cursor parked at (0, 0).
    void open_fully() {
        tap({KEY_A});
        for (int i = 0; i < 20; i++) {
            idle();
        }
        ASSERT_TRUE(p.open);
        ASSERT_EQ(p.openness, 1.0);
        ASSERT_EQ(p.selected, 0);
    }
    void taps(const std::vector<Keys> &sequence) {
        for (const Keys &k : sequence) {
            tap(k);
        }
    }
    std::vector<int32_t> path() const { return std::vector<int32_t>(p.path, p.path + p.depth); }
};

TEST_F(Menu, OpeningKeyDoesNothingElse) {
    mouse = {300, 150};
    EXPECT_FALSE(tap({KEY_A}));
    EXPECT_TRUE(p.open);
    EXPECT_TRUE(p.opened_once);
    EXPECT_EQ(p.openness, 0.0);
    EXPECT_EQ(p.phase, 0.0);
    EXPECT_EQ(p.selected, 0);
    EXPECT_EQ(p.last_mouse.x, 0);
    EXPECT_EQ(p.last_mouse.y, 0);
    EXPECT_FALSE(island.randomize);

    // The next update sees the cursor as moved: the selection goes, and is remembered.
    EXPECT_FALSE(idle());
    EXPECT_EQ(p.selected, -1);
    EXPECT_EQ(p.saved_selected, 0);
    EXPECT_DOUBLE_EQ(p.openness, 0.05);
    EXPECT_EQ(p.last_mouse.x, 300);
    EXPECT_EQ(p.last_mouse.y, 150);

    // DOWN brings "randomize" back without moving on; A then asks for a new island.
    EXPECT_FALSE(tap({KEY_DOWN}));
    EXPECT_EQ(p.selected, 0);
    EXPECT_FALSE(island.randomize);
    EXPECT_TRUE(tap({KEY_A}));
    EXPECT_TRUE(island.randomize);
    EXPECT_TRUE(p.open);
}

struct ToggleCase {
    const char *name;
    std::vector<Keys> taps;
    bool open;
};

TEST_F(Menu, OpenAndCloseKeys) {
    const ToggleCase cases[] = {
        {"esc opens", {{KEY_ESC}}, true},
        {"esc closes", {{KEY_ESC}, {KEY_ESC}}, false},
        {"start opens", {{KEY_START}}, true},
        {"start closes", {{KEY_START}, {KEY_START}}, false},
        {"esc and start together toggle once", {{KEY_ESC, KEY_START}}, true},
        {"a opens", {{KEY_A}}, true},
        {"a does not close", {{KEY_A}, {KEY_A}}, true},
        {"b never opens", {{KEY_B}}, false},
        {"b at the root closes", {{KEY_A}, {KEY_B}}, false},
        {"b below the root keeps it open",
         {{KEY_A}, {KEY_DOWN}, {KEY_DOWN}, {KEY_A}, {KEY_B}},
         true},
    };
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.name);
        p = holm_menu_pointer_zero;
        taps(c.taps);
        EXPECT_EQ(p.open, c.open);
    }
}

TEST_F(Menu, SlidesInAndOutOverTwentyUpdates) {
    tap({KEY_A});
    for (int i = 0; i < 19; i++) {
        idle();
    }
    EXPECT_LT(p.openness, 1.0);
    idle();
    EXPECT_EQ(p.openness, 1.0);
    idle();
    EXPECT_EQ(p.openness, 1.0);

    // Closing starts sliding out in the same update.
    tap({KEY_ESC});
    EXPECT_FALSE(p.open);
    EXPECT_DOUBLE_EQ(p.openness, 0.95);
    for (int i = 0; i < 18; i++) {
        idle();
    }
    EXPECT_GT(p.openness, 0.0);
    idle();
    EXPECT_EQ(p.openness, 0.0);
}

TEST_F(Menu, ClosedMenuOnlyAdvancesThePhase) {
    mouse = {40, 30}; // over where the first row would be
    for (int i = 0; i < 10; i++) {
        EXPECT_FALSE(tap({KEY_DOWN}));
    }
    EXPECT_FALSE(p.open);
    EXPECT_EQ(p.selected, 0);
    EXPECT_EQ(p.openness, 0.0);
    EXPECT_NEAR(p.phase, 10.0 / 240.0, 1e-12);
    EXPECT_EQ(p.last_mouse.x, 0); // not updated while closed
    // The phase is a cycle: it wraps back into [0, 1).
    p.phase = 0.999;
    idle();
    EXPECT_NEAR(p.phase, 0.999 + 1.0 / 240.0 - 1.0, 1e-12);
}

struct NavCase {
    const char *name;
    std::vector<Keys> taps;
    int64_t selected;
    std::vector<int32_t> path;
};

TEST_F(Menu, KeyboardNavigation) {
    const Keys D = {KEY_DOWN}, U = {KEY_UP}, A = {KEY_A}, B = {KEY_B};
    const NavCase cases[] = {
        {"down from randomize", {D}, 1, {0}},
        {"down walks the root rows", {D, D, D, D}, 50, {0}},
        {"down stops at quit", {D, D, D, D, D, D, D}, 54, {0}},
        {"up at the top stays", {U}, 0, {0}},
        {"up comes back", {D, D, U}, 1, {0}},
        {"a on bumps opens menu 1", {D, D, A}, 2, {0, 1}},
        {"down enters the bump list", {D, D, A, D}, 3, {0, 1}},
        {"a on bumps again closes it", {D, D, A, A}, 2, {0}},
        {"closed bumps are skipped", {D, D, A, D, D}, 9, {0, 1}},
        {"bump 1 opens", {D, D, A, D, A}, 3, {0, 1, 2}},
        {"bump 1 items follow", {D, D, A, D, A, D, D}, 5, {0, 1, 2}},
        {"b moves from radius to type", {D, D, A, D, A, D, D, B}, 4, {0, 1, 2}},
        {"b moves from type to bump 1", {D, D, A, D, A, D, D, B, B}, 3, {0, 1, 2}},
        {"third b closes bump 1", {D, D, A, D, A, D, D, B, B, B}, 3, {0, 1}},
        {"b in a shallower column closes below", {D, D, A, D, A, U, B}, 2, {0}},
        {"a sibling bump replaces the open one",
         {D, D, A, D, A, D, D, D, D, D, D, A},
         9,
         {0, 1, 3}},
        {"a open bump closes by its own entry", {D, D, A, D, A, A}, 3, {0, 1}},
        {"closing bumps closes the open bump", {D, D, A, D, A, U, A}, 2, {0}},
        {"colors, bottom, red", {D, D, D, A, D, A, D}, 35, {0, 7, 8}},
        {"colors then top", {D, D, D, A, D, D, D, A, D, D}, 44, {0, 7, 10}},
        {"moon", {D, D, D, D, A, D, D, D}, 53, {0, 12}},
        {"down past the moon goes to quit", {D, D, D, D, A, D, D, D, D}, 54, {0, 12}},
    };
    for (const NavCase &c : cases) {
        SCOPED_TRACE(c.name);
        p = holm_menu_pointer_zero;
        mouse = {0, 0};
        open_fully();
        taps(c.taps);
        EXPECT_TRUE(p.open);
        EXPECT_EQ(p.selected, c.selected);
        EXPECT_EQ(path(), c.path);
    }
}

TEST_F(Menu, ButtonsSetTheirFlag) {
    const struct {
        std::vector<Keys> taps;
        bool *flag;
    } cases[] = {
        {{{KEY_A}}, &island.randomize},
        {{{KEY_DOWN}, {KEY_A}}, &island.save_gif},
        {{{KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_DOWN}, {KEY_A}}, &island.quit},
    };
    for (const auto &c : cases) {
        island.randomize = island.save_gif = island.quit = false;
        p = holm_menu_pointer_zero;
        open_fully();
        bool changed = false;
        for (const Keys &k : c.taps) {
            changed = tap(k);
        }
        EXPECT_TRUE(changed);
        EXPECT_TRUE(*c.flag);
        EXPECT_EQ(island.randomize + island.save_gif + island.quit, 1);
    }
}

// With the menu fully open and bump 1 open, the rows are: 0 y 24, 1 y 36, 2 y 48 (column 0,
// text x 32), 3 y 60 (column 1, x 44), 4 "type" y 72, 5 "radius" y 84, 6 "height" y 96,
// 7 "angle" y 108, 8 "dist" y 120 (column 2, x 56).
class MenuBump : public Menu {
  protected:
    static constexpr int64_t X = 56;
    void SetUp() override {
        Menu::SetUp();
        island.blobs[0] = {4, 1.0, 0.0, 0.1, 0.5};
        open_fully();
        taps({{KEY_DOWN}, {KEY_DOWN}, {KEY_A}, {KEY_DOWN}, {KEY_A}});
        ASSERT_EQ(path(), (std::vector<int32_t>{0, 1, 2}));
    }
    void select(int64_t item) {
        while (p.selected < item) {
            tap({KEY_DOWN});
        }
        ASSERT_EQ(p.selected, item);
    }
    static int64_t row_y(int64_t item) { return 24 + 12 * item; } // items 0..8 are all shown
};

TEST_F(MenuBump, HeightStepsWithTheDirectionKeys) {
    select(6);
    double *h = &island.blobs[0].height;
    for (int i = 1; i <= 4; i++) {
        EXPECT_TRUE(hold({KEY_RIGHT}, 1));
        EXPECT_NEAR(*h, 0.1 + 0.0075 * i, 1e-12);
    }
    // A held as well quadruples the step.
    double before = *h;
    EXPECT_TRUE(hold({KEY_RIGHT, KEY_A}, 3));
    EXPECT_NEAR(*h, before + 0.09, 1e-12);
    // ... and it stops at the top.
    hold({KEY_RIGHT, KEY_A}, 30);
    EXPECT_EQ(*h, 0.5);
    EXPECT_FALSE(hold({KEY_RIGHT}, 1));
    EXPECT_EQ(*h, 0.5);
    hold({KEY_LEFT}, 1);
    EXPECT_NEAR(*h, 0.5 - 0.0075, 1e-12);
    // Nothing held, nothing written.
    EXPECT_FALSE(idle());
    EXPECT_EQ(p.selected, 6);
}

TEST_F(MenuBump, ClampedSliderStopsAtItsBottom) {
    select(8); // dist, -0.9 to 0.9
    island.blobs[0].dist = -0.89;
    EXPECT_TRUE(hold({KEY_LEFT}, 1));
    EXPECT_EQ(island.blobs[0].dist, -0.9);
    EXPECT_FALSE(hold({KEY_LEFT}, 5));
    EXPECT_EQ(island.blobs[0].dist, -0.9);
}

TEST_F(MenuBump, AngleWrapsPastItsEnds) {
    select(7);
    double span = (double)(float)6.28318530718; // the wrap's single-precision span
    island.blobs[0].angle = 6.25;
    EXPECT_TRUE(hold({KEY_RIGHT}, 1));
    EXPECT_GT(island.blobs[0].angle, 0.0);
    EXPECT_LT(island.blobs[0].angle, 0.1);
    EXPECT_NEAR(island.blobs[0].angle, 6.25 + 6.28318530718 * 0.015 - span, 1e-12);
    hold({KEY_LEFT}, 1);
    EXPECT_NEAR(island.blobs[0].angle, 6.25, 1e-6);
}

TEST_F(Menu, MoonAngleWrapsBelowZero) {
    open_fully();
    taps({{KEY_DOWN},
          {KEY_DOWN},
          {KEY_DOWN},
          {KEY_DOWN},
          {KEY_A},
          {KEY_DOWN},
          {KEY_DOWN},
          {KEY_DOWN}});
    ASSERT_EQ(p.selected, 53);
    island.moon_angle = 0.005;
    EXPECT_TRUE(hold({KEY_LEFT}, 1));
    EXPECT_NEAR(island.moon_angle, 0.99, 1e-12);
}

// What the code of the island says back, bit for bit; false (with the reason) when refused.
::testing::AssertionResult code_brings_back(const holm_island &island) {
    holm_island_code code = holm_island_code_encode(&island);
    holm_island_decoded out = holm_island_decoded_zero;
    holm_island_code_error error = holm_island_code_decode(code.text, strlen(code.text), &out);
    if (error != HOLM_CODE_OK)
        return ::testing::AssertionFailure() << code.text << ": " << holm_island_code_reason(error);
    if (!holm_island_code_same(&island, &out.island))
        return ::testing::AssertionFailure() << code.text << " gives another island";
    return ::testing::AssertionSuccess();
}

// Every slider dragged past either end of its track and held, let go, and stepped by key
// across the end: whatever the controls leave, the island's code brings back.
TEST_F(Menu, EverySliderPastItsEndsKeepsItsCode) {
    open_fully();
    for (const holm_island_field &f : holm_island_fields) {
        if (f.group == HOLM_FIELD_NO_GROUP || f.kind == HOLM_FIELD_SHAPE) continue;
        SCOPED_TRACE(f.name);
        double *value = holm_island_field_value(&island, &f);
        // The field's submenu and those above it open, as clicks on their entries leave them.
        std::vector<int32_t> chain;
        for (int32_t g = f.group; g != 0; g = holm_island_field_group_of(g)->parent)
            chain.insert(chain.begin(), g);
        p.depth = 1 + (int64_t)chain.size();
        for (size_t k = 0; k < chain.size(); k++)
            p.path[k + 1] = chain[k];
        holm_menu_row row = holm_menu_row_zero;
        while (_holm_menu_next_row(menu, &p, 0.0, &row) && menu->items[row.item].value != value) {}
        ASSERT_EQ(menu->items[row.item].value, value);
        int64_t track_y = row.y + 5, on_track = row.x + HOLM_MENU_CONTROL_X + 10;
        const double wrapped_max =
            f.kind == HOLM_FIELD_WRAP ? tarngl_fwrap(f.max, f.min, f.max) : f.max;

        // Right: pressed on the track, held far past its end, let go there.
        mouse = {on_track, track_y};
        input({}, true);
        update();
        mouse = {row.x + 200, track_y};
        input({}, true);
        update();
        EXPECT_EQ(*value, f.max) << "held past the right end";
        EXPECT_TRUE(code_brings_back(island)) << "held past the right end";
        input({});
        update();
        EXPECT_EQ(*value, wrapped_max) << "let go";
        EXPECT_TRUE(code_brings_back(island)) << "let go past the right end";
        // A key step down and one back up, across the end for a wrapping slider.
        hold({KEY_LEFT}, 1);
        EXPECT_TRUE(code_brings_back(island)) << "a step down from the right end";
        if (f.kind != HOLM_FIELD_WRAP) {
            EXPECT_EQ(*value, f.max - f.step) << "the table's step";
        }
        hold({KEY_RIGHT}, 1);
        EXPECT_TRUE(code_brings_back(island)) << "a step back up";
        hold({KEY_RIGHT, KEY_A}, 1);
        EXPECT_TRUE(code_brings_back(island)) << "a fast step up from the right end";

        // Left: the same past the track's left end.
        mouse = {on_track, track_y};
        input({}, true);
        update();
        mouse = {row.x - 40, track_y};
        input({}, true);
        update();
        EXPECT_EQ(*value, f.min) << "held past the left end";
        input({});
        update();
        EXPECT_EQ(*value, f.min) << "let go";
        EXPECT_TRUE(code_brings_back(island)) << "let go past the left end";
        hold({KEY_LEFT}, 1);
        EXPECT_TRUE(code_brings_back(island)) << "a step down from the left end";
        if (f.kind != HOLM_FIELD_WRAP) {
            EXPECT_EQ(*value, f.min) << "stopped at the left end";
        }
        hold({KEY_RIGHT}, 1);
        EXPECT_TRUE(code_brings_back(island)) << "a step back up";
        hold({KEY_LEFT, KEY_A}, 2);
        EXPECT_TRUE(code_brings_back(island)) << "fast steps down from the left end";
    }
}

TEST_F(MenuBump, ClickOnTheTrack) {
    const struct {
        int64_t mx;
        double height;
    } cases[] = {
        {X + 104, 0.5},              // right end: the maximum
        {X + 48, 0.5 / 57.0},        // left end: one step above the minimum
        {X + 76, 0.5 * 29.0 / 57.0}, // middle
        {X + 42, 0.0},               // cursor box still reaches the track: clamped
        {X + 110, 0.5},              // and on the right, clamped
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mx);
        island.blobs[0].height = 0.25;
        EXPECT_TRUE(click(c.mx, row_y(6) + 5));
        EXPECT_EQ(p.selected, 6);
        EXPECT_NEAR(island.blobs[0].height, c.height, 1e-12);
        idle();
        EXPECT_FALSE(p.dragging);
    }
}

// The value is min + (max - min) * offset / 57, the product taken first: at these offsets
// dividing first would give a different last bit (dist at 19: -0.30000000000000004).
TEST_F(MenuBump, TrackValueMultipliesBeforeItDivides) {
    double *angle = &island.blobs[0].angle, *dist = &island.blobs[0].dist;
    const struct {
        int64_t item;
        double *value;
        int64_t offset; // from the track's left end, x + 48, to the cursor's column + 1
        double want;
    } cases[] = {
        {8, dist, 19, -0.29999999999999993}, {8, dist, 11, -0.5526315789473684},
        {8, dist, 26, -0.07894736842105254}, {7, angle, 3, 0.3306939635357895},
        {7, angle, 17, 1.8739324600361404},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        *c.value = 0.25;
        EXPECT_TRUE(click(X + 47 + c.offset, row_y(c.item) + 5));
        EXPECT_EQ(p.selected, c.item);
        char got[32];
        snprintf(got, sizeof(got), "%.17g", *c.value);
        EXPECT_EQ(*c.value, c.want) << got;
        idle();
    }
}

TEST_F(MenuBump, ClickBesideTheTrackOnlySelects) {
    island.blobs[0].height = 0.25;
    EXPECT_FALSE(click(X + 41, row_y(6) + 5)); // cursor box ends at x + 48: misses the track
    EXPECT_EQ(p.selected, 6);
    EXPECT_EQ(island.blobs[0].height, 0.25);
    EXPECT_FALSE(p.dragging);
}

TEST_F(MenuBump, DragFollowsTheMouseUntilReleased) {
    int64_t y = row_y(6) + 5;
    mouse = {X + 76, y};
    input({}, true);
    EXPECT_TRUE(update());
    EXPECT_TRUE(p.dragging);
    EXPECT_EQ(p.selected, 6);

    // Held down, the cursor wanders over other rows and far off the track.
    const struct {
        int64_t x, y;
        double height;
    } path[] = {
        {X + 104, y, 0.5},
        {X + 60, row_y(8) + 5, 0.5 * 13.0 / 57.0},
        {X - 30, row_y(1) + 5, 0.0},
        {400, 200, 0.5},
    };
    for (const auto &step : path) {
        mouse = {step.x, step.y};
        input({}, true);
        update();
        EXPECT_TRUE(p.dragging);
        EXPECT_EQ(p.selected, 6);
        EXPECT_NEAR(island.blobs[0].height, step.height, 1e-12);
    }
    EXPECT_FALSE(update()); // still held, not moved: no change
    // Released: the drag ends and hovering selects again.
    input({});
    update();
    EXPECT_FALSE(p.dragging);
    EXPECT_EQ(island.blobs[0].height, 0.5);
    move(X, row_y(8) + 5);
    EXPECT_EQ(p.selected, 8);
    EXPECT_EQ(island.blobs[0].height, 0.5);
}

TEST_F(MenuBump, TypeList) {
    select(4);
    int64_t *type = &island.blobs[0].type;
    ASSERT_EQ(*type, 4);
    const struct {
        const char *name;
        Keys keys;
        int64_t from, to;
    } keys[] = {
        {"right at the last choice stays", {KEY_RIGHT}, 4, 4},
        {"left steps down", {KEY_LEFT}, 4, 3},
        {"right steps up", {KEY_RIGHT}, 2, 3},
        {"left at the first choice stays", {KEY_LEFT}, 0, 0},
        {"nothing pressed", {}, 2, 2},
    };
    for (const auto &c : keys) {
        SCOPED_TRACE(c.name);
        *type = c.from;
        EXPECT_TRUE(tap(c.keys)); // a selected list always reports a change
        EXPECT_EQ(*type, c.to);
    }
    const struct {
        int64_t mx;
        int64_t from, to;
    } clicks[] = {
        {X + 75, 4, 3}, {X + 60, 1, 0}, {X + 60, 0, 0}, {X + 76, 1, 2}, {X + 100, 4, 4},
    };
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.mx);
        *type = c.from;
        EXPECT_TRUE(click(c.mx, row_y(4) + 5));
        EXPECT_EQ(p.selected, 4);
        EXPECT_EQ(*type, c.to);
    }
}

TEST_F(Menu, MouseTakesTheSelectionAndDownBringsItBack) {
    open_fully();
    tap({KEY_DOWN});
    ASSERT_EQ(p.selected, 1);
    move(400, 200);
    EXPECT_EQ(p.selected, -1);
    EXPECT_EQ(p.saved_selected, 1);
    move(300, 200); // moving on with nothing selected keeps what was remembered
    EXPECT_EQ(p.saved_selected, 1);
    EXPECT_FALSE(tap({KEY_A})); // with nothing selected no item acts
    EXPECT_FALSE(island.randomize || island.save_gif || island.quit);
    tap({KEY_DOWN});
    EXPECT_EQ(p.selected, 1);
    tap({KEY_DOWN});
    EXPECT_EQ(p.selected, 2);

    move(390, 200);
    tap({KEY_UP});
    EXPECT_EQ(p.selected, 2);
}

TEST_F(Menu, HoverFindsTheRowUnderTheCursor) {
    // Fully open, root only: rows 0, 1, 2, 33, 50, 54 at y 24, 36, ..., 84; text x 32; row
    // boxes (22, y - 1)-(137, y + 12) met by the cursor box (m.x - 6, m.y)-(m.x + 7, m.y + 1).
    const struct {
        int64_t x, y, selected;
    } cases[] = {
        {32, 22, -1}, {32, 23, 0},  {32, 34, 0},   {32, 35, 1},  {16, 30, 0},
        {15, 30, -1}, {142, 30, 0}, {143, 30, -1}, {32, 60, 33}, {32, 72, 50},
        {32, 95, 54}, {32, 96, -1}, {200, 60, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        p = holm_menu_pointer_zero;
        mouse = {0, 0};
        open_fully();
        move(c.x, c.y);
        EXPECT_EQ(p.selected, c.selected);
    }
}

TEST_F(Menu, HoverFollowsIndentAndSlide) {
    open_fully();
    taps({{KEY_DOWN}, {KEY_DOWN}, {KEY_A}});
    // Column 1 text at x 44: its row box starts at 34.
    move(27, 62);
    EXPECT_EQ(p.selected, -1);
    move(28, 62);
    EXPECT_EQ(p.selected, 3);

    // Half slid in: slide = 110, text x = 32 - 110 = -78, row box right edge 27.
    p = holm_menu_pointer_zero;
    p.open = true;
    p.openness = 0.5;
    move(32, 30);
    EXPECT_EQ(p.selected, 0);
    p.openness = 0.5;
    move(33, 30);
    EXPECT_EQ(p.selected, -1);
}

TEST_F(Menu, TabAndHeaderClicks) {
    // Hidden: the tab box is (8, 2)-(113, 28).
    EXPECT_FALSE(click(50, 30));
    EXPECT_FALSE(p.open);
    EXPECT_FALSE(click(50, 27));
    EXPECT_TRUE(p.open);
    EXPECT_DOUBLE_EQ(p.openness, 0.05); // a click opens without skipping the update
    for (int i = 0; i < 19; i++) {
        idle();
    }
    ASSERT_EQ(p.openness, 1.0);
    // Shown: the header box is (8, 2)-(113, 23); the tab has slid away.
    EXPECT_FALSE(click(50, 10));
    EXPECT_FALSE(p.open);
    EXPECT_DOUBLE_EQ(p.openness, 0.95);
}

// A touch screen has no Esc: a tap beside the open menu closes it. A mouse click there, and a
// tap on a row or on the header, keep to what a click does.
TEST_F(Menu, TapBesideTheOpenMenuClosesIt) {
    struct {
        bool finger;
        int64_t x, y;
        bool open_after;
    } cases[] = {
        {true, 300, 150, false},           // the scene
        {true, 50, 200, false},            // under the last row
        {false, 300, 150, true},           // the mouse: nothing
        {true, 50, 24 + 12 * 2 + 4, true}, // "bumps" opens its submenu
        {true, 50, 10, false},             // the header closes as it does for a click
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.finger << " " << c.x << ", " << c.y);
        p = holm_menu_pointer_zero;
        finger = false;
        move(0, 0);
        open_fully();
        finger = c.finger;
        click(c.x, c.y);
        EXPECT_EQ(p.open, c.open_after);
    }
    // Closed, a tap beside the tab does not open it.
    p = holm_menu_pointer_zero;
    finger = true;
    click(300, 150);
    EXPECT_FALSE(p.open);
}

TEST_F(Menu, ClicksOnRows) {
    open_fully();
    EXPECT_TRUE(click(50, 24 + 12 * 1 + 4)); // "save gif"
    EXPECT_TRUE(island.save_gif);
    EXPECT_FALSE(click(50, 24 + 12 * 2 + 4)); // "bumps" opens
    EXPECT_EQ(path(), (std::vector<int32_t>{0, 1}));
    EXPECT_FALSE(click(60, 24 + 12 * 3 + 4)); // "bump 1" opens
    EXPECT_EQ(path(), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_FALSE(click(50, 24 + 12 * 2 + 4)); // "bumps" closes both
    EXPECT_EQ(path(), (std::vector<int32_t>{0}));
    EXPECT_EQ(p.selected, 2);
    // A click with a still cursor acts on the item chosen by keys.
    tap({KEY_UP});
    tap({KEY_UP});
    ASSERT_EQ(p.selected, 0);
    input({}, true);
    EXPECT_TRUE(update());
    EXPECT_TRUE(island.randomize);
}

} // namespace
