// The page's PNG saving, in place of png.cpp: the page writes no PNG of its own (its stills and
// sheets are the export worker's, which links png.cpp), and nothing in it captures a frame to a
// file. Without it the page downloads neither libpng's writer nor zlib's deflate.
#include <cstdio>

#include "tarngl/log.h"
#include "tarngl/sys.h"

bool tarngl_sys_save_png(const char *path, tarngl_ivec, const void *, const char *, char *error,
                         size_t error_size) {
    char message[256];
    snprintf(message, sizeof(message), "no PNG writer in the page for '%s'", path ? path : "");
    if (error && error_size > 0)
        snprintf(error, error_size, "%s", message);
    else
        TARNGL_LOG("%s", message);
    return false;
}
