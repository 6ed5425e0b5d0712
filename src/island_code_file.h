#pragma once
// Reading an island code back from the files the program writes: the GIF's comment, the PNG's
// "Comment" text, the WebP's XMP description, the MP4's and the WebM's comment tags, the binary
// 3D models' (island_code_model.h) and text that holds a code (the sheet's atlas, the .gltf,
// the .obj, a code on its own). The bytes say which container a file is, not its name; each
// format's row of the table (formats.h) names the reader of its files.
#include <cstddef>
#include <cstdint>

#include "formats.h"

// The code inside the file at path (HOLM_ISLAND_CODE_MAX bytes to code_text); false with the
// reason in error (size bytes) when the file cannot be read or holds no code. Only a regular
// file is read: anything else (a FIFO, a device) is refused at once, without waiting on it.
bool holm_island_code_from_file(const char *path, char *code_text, char *error, size_t size);
// The same for the bytes of a file already read; the reason is a text that lives as long as
// the program.
bool holm_island_code_from_bytes(const uint8_t *data, size_t size, char *code_text,
                                 const char **reason);
// The reader whose container data is, by its signature; HOLM_READER_TEXT for anything else.
holm_code_reader holm_island_code_reader_of(const uint8_t *data, size_t size);
