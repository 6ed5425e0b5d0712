#pragma once
// The text a PNG of the program keeps (its island code), for every writer that drives libpng
// itself: the engine's stills, the sheet's pre-compressed picture, a model's palette.
#include <png.h>

#include <cstring>

// Sets comment as the file's "Comment" text, uncompressed, on info before png_write_info;
// nothing for a null one. libpng copies the text.
inline void tarngl_png_set_comment(png_structp png, png_infop info, const char *comment) {
    if (!comment) return;
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = (png_charp) "Comment";
    text.text = (png_charp)comment;
    text.text_length = strlen(comment);
    png_set_text(png, info, &text, 1);
}
