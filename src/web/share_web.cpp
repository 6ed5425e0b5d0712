// The page: the browser's clipboard (written from Ctrl+C, read from its paste event, since a
// page may only read the clipboard when the user pastes), the address, which carries the
// island after '#', the browser's random source for the start seed, and the requests of the
// page's own buttons (its script in shell.html calls the exported holm_web_ functions below).
#include <emscripten.h>

#include <cstdint>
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
// has come, as this is called on every update. The entry's state names the step on screen.
EM_JS(void, _holm_web_follow, (const char *code, double step), {
    var text = UTF8ToString(code);
    Module.vastreyCode = text;
    Module.vastreyStep = step;
    var now = performance.now();
    if (text === Module.vastreyShown && step === Module.vastreyShownStep) return;
    if (now - (Module.vastreyShownAt || -1e9) < 250) return;
    history.replaceState({vastreyStep: step}, "", '#' + text);
    Module.vastreyShown = text;
    Module.vastreyShownStep = step;
    Module.vastreyShownAt = now;
});

// A step of the island's history in an entry of the page's: a new one (push), or the current
// one. What the address was still to follow goes into the entry it belongs to first.
EM_JS(void, _holm_web_entry, (const char *code, double step, int push), {
    var text = UTF8ToString(code);
    if (push && Module.vastreyCode !== undefined &&
        (Module.vastreyCode !== Module.vastreyShown || Module.vastreyStep !== Module.vastreyShownStep))
        history.replaceState({vastreyStep: Module.vastreyStep}, "", '#' + Module.vastreyCode);
    if (push)
        history.pushState({vastreyStep: step}, "", '#' + text);
    else
        history.replaceState({vastreyStep: step}, "", '#' + text);
    Module.vastreyCode = Module.vastreyShown = text;
    Module.vastreyStep = Module.vastreyShownStep = step;
    Module.vastreyShownAt = performance.now();
    if (!Module.vastreyWalking) {
        Module.vastreyWalking = true;
        // Back, Forward and a typed address: the latest waits for the next update. Both events
        // come for one change of the address and carry the same.
        var changed = function() {
            var hash = location.hash.replace(/^#/, "");
            try { hash = decodeURIComponent(hash); } catch (e) {}
            var s = history.state;
            Module.vastreyAddress = {
                hash: hash,
                step: s && typeof s.vastreyStep === 'number' ? s.vastreyStep : -1
            };
        };
        window.addEventListener('popstate', changed);
        window.addEventListener('hashchange', changed);
        // F1 is the program's card of controls, not the browser's help.
        window.addEventListener('keydown', function(e) { if (e.key === 'F1') e.preventDefault(); });
    }
});

EM_JS(int, _holm_web_address_changed, (char *buffer, int size, double *step), {
    var a = Module.vastreyAddress;
    if (!a) return 0;
    Module.vastreyAddress = undefined;
    stringToUTF8(a.hash, buffer, size);
    HEAPF64[step >> 3] = a.step;
    return 1;
});

EM_JS(int, _holm_web_hash, (char *buffer, int size), {
    var hash = location.hash.replace(/^#/, "");
    try { hash = decodeURIComponent(hash); } catch (e) {}
    if (!hash) return 0;
    stringToUTF8(hash, buffer, size);
    return 1;
});

// Two 32-bit halves of the seed, low first, as the heap holds an int64_t.
EM_JS(int, _holm_web_random_seed, (int32_t *halves), {
    if (!self.crypto || !crypto.getRandomValues) return 0;
    var words = crypto.getRandomValues(new Int32Array(2));
    HEAP32[halves >> 2] = words[0];
    HEAP32[(halves >> 2) + 1] = words[1];
    return 1;
});

EM_JS(void, _holm_web_say, (const char *text), {
    var line = document.getElementById('note');
    if (line) line.textContent = UTF8ToString(text);
    Module.vastreySaid = UTF8ToString(text);
});
// clang-format on

static unsigned _holm_web_requests;

extern "C" {
EMSCRIPTEN_KEEPALIVE void holm_web_randomize() {
    _holm_web_requests |= HOLM_SHARE_RANDOMIZE;
}

}

void holm_share_copy(const char *code) {
    _holm_web_copy(code);
}

bool holm_share_pasted(char *text, size_t size) {
    return _holm_web_take_paste(text, (int)size) != 0;
}

bool holm_share_follows() {
    return true;
}

void holm_share_follow(const char *code, int64_t step) {
    _holm_web_follow(code, (double)step);
}

void holm_share_step(const char *code, int64_t step) {
    _holm_web_entry(code, (double)step, 1);
}

void holm_share_mark(const char *code, int64_t step) {
    _holm_web_entry(code, (double)step, 0);
}

bool holm_share_address_changed(char *text, size_t size, int64_t *step) {
    double at = -1;
    if (!_holm_web_address_changed(text, (int)size, &at)) return false;
    *step = (int64_t)at;
    return true;
}

bool holm_share_start_text(char *text, size_t size) {
    return _holm_web_hash(text, (int)size) != 0;
}

void holm_share_say(const char *text) {
    _holm_web_say(text);
}

bool holm_share_start_seed(int64_t *seed) {
    int32_t halves[2] = {0, 0};
    if (!_holm_web_random_seed(halves)) return false;
    *seed = (int64_t)(((uint64_t)(uint32_t)halves[1] << 32) | (uint32_t)halves[0]);
    return true;
}

unsigned holm_share_requests() {
    unsigned requests = _holm_web_requests;
    _holm_web_requests = 0;
    return requests;
}
