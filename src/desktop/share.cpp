#include "share.h"

#include <cstdio>

#include "keys.h"
#include "tarngl/sys.h"

void holm_share_copy(const char *code) {
    tarngl_set_clipboard(code);
}

bool holm_share_pasted(char *text, size_t size) {
    if (!holm_shortcuts_pressed().paste) return false;
    // Blanks before a code, however many, are not part of it: they must not push it out of text.
    const char *pasted = tarngl_get_clipboard();
    while (*pasted == ' ' || *pasted == '\t' || *pasted == '\r' || *pasted == '\n')
        pasted++;
    snprintf(text, size, "%s", pasted);
    return true;
}

bool holm_share_follows() {
    return false;
}

void holm_share_follow(const char *, int64_t) {}

void holm_share_step(const char *, int64_t) {}

void holm_share_mark(const char *, int64_t) {}

bool holm_share_address_changed(char *, size_t, int64_t *) {
    return false;
}

bool holm_share_start_text(char *, size_t) {
    return false;
}

void holm_share_say(const char *) {}

bool holm_share_start_seed(int64_t *) {
    return false;
}

unsigned holm_share_requests() {
    return 0;
}

void holm_share_editor(const holm_menu *) {}

bool holm_share_edited(int64_t *item, bool *held, double *) {
    *item = -1;
    *held = false;
    return false;
}

void holm_share_history_ends(bool, bool) {}

bool holm_share_camera_still() {
    return false;
}
