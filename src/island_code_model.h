#pragma once
// The island's code inside the binary 3D models the program writes: a .glb's JSON chunk, a
// binary STL's header or its facets' attribute bytes, a 3MF's model part. This reader knows
// the containers only; the file reader of island_code.cpp hands it the search for a code among
// bytes (holm_island_code_find), so that the code's format stays in one place.
#include <cstddef>
#include <cstdint>

// Puts the first code found among size bytes of data into code_text; false when none.
using holm_island_code_finder = bool (*)(const uint8_t *data, size_t size, char *code_text);

// True with the code in code_text (code_size bytes), or false with *is_model telling whether
// data is one of the models, and then the reason.
bool holm_island_code_from_model(const uint8_t *data, size_t size, holm_island_code_finder find,
                                 char *code_text, size_t code_size, const char **reason,
                                 bool *is_model);
