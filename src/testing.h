#pragma once
// The application's test hooks: the island generator's pure steps and its land mesh, and the
// menu table's builders, for tests and benchmarks. The program itself uses the module headers.
#include <cstddef>
#include <cstdint>

#include "island.h"
#include "island_fields.h"
#include "ui.h"

// ---- island ----------------------------------------------------------------------------------

// holm_island_init on another file (the land mesh is data/model/land.vmb).
bool _holm_island_init_from(const char *path);
float _holm_island_height_at_point(const holm_island *island, double x, double z);
float _holm_blob_height(const holm_blob *blob, double x, double z);
// Writes the heights of island into the y of every vertex and returns the sum of the positive
// heights (no upload). holm_island_update_model is this plus the upload of the land model.
// Given the land mesh itself, each distinct (x, z) of it is evaluated once.
float _holm_island_write_heights(const holm_island *island, tarngl_vertex *vertices,
                                 int32_t num_vertices);
// The land mesh as read by holm_island_init.
tarngl_vertex *_holm_island_vertices();
int32_t _holm_island_num_vertices();

// The field written from a double: a double as it is given, a shape truncated into
// 0 .. count - 1 (NaN: 0). The program writes its fields through the menu's bindings, the
// code's reader and the blend, never from a double: only tests build islands field by field.
void _holm_island_field_set(holm_island *island, const holm_island_field *field, double value);

// ---- menu ------------------------------------------------------------------------------------

// Append one item of each kind to a menu table; holm_menu_zero builds the program's with them.
void _holm_menu_add_submenu(holm_menu *menu, int32_t parent, const char *name, int32_t submenu);
void _holm_menu_add_slider(holm_menu *menu, int32_t parent, const char *name, double *value,
                           bool wrap, double min, double max);
void _holm_menu_add_button(holm_menu *menu, int32_t parent, const char *name, bool *flag);
void _holm_menu_add_list(holm_menu *menu, int32_t parent, const char *name, int64_t *selection,
                         int64_t count, const char *const *names);

// ---- recording -------------------------------------------------------------------------------

// The save dialog's suggestion: the first of island.EXT, island-2.EXT, ... not taken in folder.
void _holm_recording_free_name(const char *folder, const char *extension, char *name, size_t size);
