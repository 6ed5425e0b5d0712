// Where a byte of text sits in the font sheet; no GL, so the layout can be tested alone.
#include "tarngl/sys/layout.h"

int32_t _tarngl_sys_glyph(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '0' && c <= '9') return 26 + (c - '0');
    static const char signs[] = ",.:$!'?-<>";
    for (int32_t i = 0; signs[i]; i++)
        if (c == (unsigned char)signs[i]) return 36 + i;
    if (c == ' ') return -1;
    return -2;
}
