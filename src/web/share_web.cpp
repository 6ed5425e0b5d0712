// The page: the browser's clipboard (written from Ctrl+C, read from its paste event, since a
// page may only read the clipboard when the user pastes), the address, which carries the
// island after '#', the browser's random source for the start seed, and the requests of the
// page's own buttons (its script in shell.html calls the exported holm_web_ functions below).
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "island_fields.h"
#include "share.h"
#include "ui.h"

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

// The page hears when the island can be edited and what undo and redo can do, by events on the
// window ('vastrey-ready', 'vastrey-history' with {undo, redo}).
EM_JS(void, _holm_web_ready, (), {
    window.dispatchEvent(new CustomEvent('vastrey-ready'));
});
EM_JS(void, _holm_web_history_ends, (int undo, int redo), {
    var ends = {undo: !!undo, redo: !!redo};
    var was = Module.vastreyHistory;
    if (was && was.undo === ends.undo && was.redo === ends.redo) return;
    Module.vastreyHistory = ends;
    window.dispatchEvent(new CustomEvent('vastrey-history', {detail: ends}));
});
// clang-format on

static unsigned _holm_web_requests;

// The page's editor: the menu it edits, its control in use and a value waiting for an update.
static const holm_menu *_holm_web_menu;
static int64_t _holm_web_edit_item = -1;
static bool _holm_web_edit_held;
static bool _holm_web_edit_set;
static int64_t _holm_web_edit_value_item; // the value's: focus may have moved on since
static double _holm_web_edit_value;
static bool _holm_web_still;

// The island's fields as JSON, for the page's editor to build its controls from: the groups
// (id, parent, name) and each field that is edited by hand (its name, the menu's label, group,
// kind, range, step, a shape's names) with the menu item bound to it, which the page edits.
// Made once; the names are the table's own, plain ASCII.
static char *_holm_web_fields_json(const holm_menu *menu) {
    static const char *const kinds[] = {"plain", "wrap", "shape", "color"};
    size_t size = 1024 + (holm_island_fields.size() + holm_island_field_groups.size()) * 256;
    char *json = (char *)malloc(size);
    if (!json) return nullptr;
    size_t at = 0;
    auto put = [&](const char *format, auto... args) {
        if (at < size) at += (size_t)snprintf(json + at, size - at, format, args...);
    };
    put("%s", "{\"groups\":[");
    bool first = true;
    for (const holm_island_field_group &group : holm_island_field_groups) {
        put("%s{\"id\":%d,\"parent\":%d,\"name\":\"%s\"}", first ? "" : ",", (int)group.id,
            (int)group.parent, group.name);
        first = false;
    }
    put("%s", "],\"fields\":[");
    first = true;
    for (const holm_island_field &field : holm_island_fields) {
        if (field.group == HOLM_FIELD_NO_GROUP) continue;
        int64_t item = -1;
        for (int64_t i = 0; i < menu->num_items && item < 0; i++)
            if (menu->items[i].parent == field.group &&
                strcmp(menu->items[i].name, field.label) == 0)
                item = i;
        if (item < 0) continue; // not in the menu: nothing to edit it through
        const char *kind = field.kind >= 0 && field.kind < 4 ? kinds[field.kind] : "plain";
        put("%s{\"item\":%lld,\"name\":\"%s\",\"label\":\"%s\",\"group\":%d,\"kind\":\"%s\","
            "\"min\":%.17g,\"max\":%.17g,\"step\":%.17g",
            first ? "" : ",", (long long)item, field.name, field.label, (int)field.group, kind,
            field.min, field.max, field.step);
        first = false;
        if (field.kind == HOLM_FIELD_SHAPE) {
            put("%s", ",\"names\":[");
            for (int64_t k = 0; k < field.count; k++)
                put("%s\"%s\"", k ? "," : "", field.names[k]);
            put("%s", "]");
        }
        put("%s", "}");
    }
    put("%s", "]}");
    if (at >= size) {
        free(json);
        return nullptr;
    }
    return json;
}

extern "C" {
EMSCRIPTEN_KEEPALIVE void holm_web_randomize() {
    _holm_web_requests |= HOLM_SHARE_RANDOMIZE;
}

// The description of the editor's fields (null before the program has set up its menu).
EMSCRIPTEN_KEEPALIVE const char *holm_web_fields() {
    static char *json;
    if (!json && _holm_web_menu) json = _holm_web_fields_json(_holm_web_menu);
    return json;
}

// The value of a menu item on screen: a slider's, or a list's choice; 0 for anything else.
EMSCRIPTEN_KEEPALIVE double holm_web_value(int item) {
    const holm_menu *menu = _holm_web_menu;
    if (!menu || item < 0 || item >= menu->num_items) return 0;
    const holm_menu_item *it = &menu->items[item];
    if (it->kind == HOLM_MENU_SLIDER) return *it->value;
    if (it->kind == HOLM_MENU_LIST) return (double)*it->selection;
    return 0;
}

// The editor's control in use (-1: none), whether a drag on it goes on, and, when set, its new
// value; the next update takes them.
EMSCRIPTEN_KEEPALIVE void holm_web_edit(int item, int held, int set, double value) {
    _holm_web_edit_item = item;
    _holm_web_edit_held = held != 0;
    if (set) {
        _holm_web_edit_set = true;
        _holm_web_edit_value_item = item;
        _holm_web_edit_value = value;
    }
}

EMSCRIPTEN_KEEPALIVE void holm_web_camera_still(int still) {
    _holm_web_still = still != 0;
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

void holm_share_editor(const holm_menu *menu) {
    _holm_web_menu = menu;
    _holm_web_ready();
}

bool holm_share_edited(int64_t *item, bool *held, double *value) {
    *item = _holm_web_edit_item;
    *held = _holm_web_edit_held;
    if (!_holm_web_edit_set) return false;
    _holm_web_edit_set = false;
    *item = _holm_web_edit_value_item;
    *value = _holm_web_edit_value;
    return true;
}

void holm_share_history_ends(bool can_undo, bool can_redo) {
    _holm_web_history_ends(can_undo, can_redo);
}

bool holm_share_camera_still() {
    return _holm_web_still;
}
