#pragma once
// The island's code inside the binary 3D models the program writes: a .glb's JSON chunk, a
// binary STL's header or its facets' attribute bytes, a 3MF's model part. This reader knows
// the containers only; the file readers (island_code_file.cpp) hand it the search for a code
// among bytes (holm_island_code_find), so that the code's format stays in one place.
#include <cstddef>
#include <cstdint>

// Puts the first code found among size bytes of data into code_text; false when none.
using holm_island_code_finder = bool (*)(const uint8_t *data, size_t size, char *code_text);

// Each binary model: whether data is one (by its signature), and the code inside it into
// code_text (code_size bytes), false when there is none. The reasons given for a model without
// a code are those of the file readers (island_code_file.cpp).
bool holm_model_is_glb(const uint8_t *data, size_t size);
bool holm_model_glb_code(const uint8_t *data, size_t size, holm_island_code_finder find,
                         char *code_text, size_t code_size);
bool holm_model_is_zip(const uint8_t *data, size_t size);
bool holm_model_3mf_code(const uint8_t *data, size_t size, holm_island_code_finder find,
                         char *code_text, size_t code_size);
bool holm_model_is_stl(const uint8_t *data, size_t size);
bool holm_model_stl_code(const uint8_t *data, size_t size, holm_island_code_finder find,
                         char *code_text, size_t code_size);
