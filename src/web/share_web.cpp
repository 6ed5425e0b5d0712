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

// The paste event's text waits in Module until the next update takes it into buffer.
EM_JS(int, _holm_web_take_paste, (char *buffer, int size), {
    if (!Module.vastreyListening) {
        Module.vastreyListening = true;
        window.addEventListener('paste', function(event) {
            Module.vastreyPaste = event.clipboardData ? event.clipboardData.getData('text') : "";
            event.preventDefault();
        });
    }
    if (Module.vastreyPaste === undefined) return 0;
    stringToUTF8(Module.vastreyPaste, buffer, size);
    Module.vastreyPaste = undefined;
    return 1;
});

// At most about four address changes a second; the last code is kept and shown once the time
// has come, as this is called on every update.
EM_JS(void, _holm_web_follow, (const char *code), {
    var text = UTF8ToString(code);
    Module.vastreyCode = text;
    var now = performance.now();
    if (text === Module.vastreyShown || now - (Module.vastreyShownAt || -1e9) < 250) return;
    history.replaceState(history.state, "", '#' + text);
    Module.vastreyShown = text;
    Module.vastreyShownAt = now;
});

EM_JS(int, _holm_web_hash, (char *buffer, int size), {
    var hash = location.hash.replace(/^#/, "");
    try { hash = decodeURIComponent(hash); } catch (e) {}
    if (!hash) return 0;
    stringToUTF8(hash, buffer, size);
    return 1;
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
    return _holm_web_take_paste(text, (int)size) != 0;
}

bool holm_share_follows() {
    return true;
}

void holm_share_follow(const char *code) {
    _holm_web_follow(code);
}

bool holm_share_start_text(char *text, size_t size) {
    return _holm_web_hash(text, (int)size) != 0;
}

void holm_share_say(const char *text) {
    _holm_web_say(text);
}
