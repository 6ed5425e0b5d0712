// The page: the browser's clipboard (written from Ctrl+C, read from its paste event, since a
// page may only read the clipboard when the user pastes) and the address, which carries the
// island after '#'.
#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "share.h"

// clang-format off
EM_JS(void, _holm_web_copy, (const char *code), {
    var text = UTF8ToString(code);
    if (navigator.clipboard && navigator.clipboard.writeText)
        navigator.clipboard.writeText(text).catch(function(e) { console.warn('copy: ' + e); });
});

// The paste event's text waits in Module until the next update takes it.
EM_JS(char *, _holm_web_take_paste, (), {
    if (!Module.vastreyListening) {
        Module.vastreyListening = true;
        window.addEventListener('paste', function(event) {
            Module.vastreyPaste = event.clipboardData ? event.clipboardData.getData('text') : '';
            event.preventDefault();
        });
    }
    if (Module.vastreyPaste === undefined) return 0;
    var text = Module.vastreyPaste;
    Module.vastreyPaste = undefined;
    return stringToNewUTF8(text.length > 4096 ? text.substring(0, 4096) : text);
});

// At most about four address changes a second; the last code is kept and shown once the time
// has come, as this is called on every update.
EM_JS(void, _holm_web_follow, (const char *code), {
    var text = UTF8ToString(code);
    Module.vastreyCode = text;
    var now = performance.now();
    if (text === Module.vastreyShown || now - (Module.vastreyShownAt || -1e9) < 250) return;
    history.replaceState(history.state, '', '#' + text);
    Module.vastreyShown = text;
    Module.vastreyShownAt = now;
});

EM_JS(char *, _holm_web_hash, (), {
    var hash = decodeURIComponent(location.hash.replace(/^#/, ''));
    return hash ? stringToNewUTF8(hash) : 0;
});

EM_JS(void, _holm_web_say, (const char *text), {
    var line = document.getElementById('note');
    if (line) line.textContent = UTF8ToString(text);
    Module.vastreySaid = UTF8ToString(text);
});
// clang-format on

void holm_share_copy(const char *code) {
    _holm_web_copy(code);
}

bool holm_share_pasted(char *text, size_t size) {
    char *pasted = _holm_web_take_paste();
    if (!pasted) return false;
    snprintf(text, size, "%s", pasted);
    free(pasted);
    return true;
}

bool holm_share_follows() {
    return true;
}

void holm_share_follow(const char *code) {
    _holm_web_follow(code);
}

bool holm_share_start_text(char *text, size_t size) {
    char *hash = _holm_web_hash();
    if (!hash) return false;
    snprintf(text, size, "%s", hash);
    free(hash);
    return true;
}

void holm_share_say(const char *text) {
    _holm_web_say(text);
}
