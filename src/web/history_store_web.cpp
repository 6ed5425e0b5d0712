// The page keeps the island's history in the browser's storage (localStorage, one text in the
// desktop file's format), so that a new visit can undo into the islands of earlier ones. The
// address still decides the island a visit opens with.
#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "history_store.h"
#include "tarngl/log.h"

// The stored text into buffer (size bytes with the 0); returns the bytes it needs with the 0,
// or 0 when there is none or storage is off.
EM_JS(int, _holm_history_web_get, (char *buffer, int size), {
    try {
        var text = window.localStorage.getItem('vastrey-history');
        if (text == null) return 0;
        if (buffer) stringToUTF8(text, buffer, size);
        return new TextEncoder().encode(text).length + 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, _holm_history_web_set, (const char *text), {
    try {
        window.localStorage.setItem('vastrey-history', UTF8ToString(text));
        return 1;
    } catch (e) { // private browsing, storage full or switched off
        return 0;
    }
});

static std::vector<holm_history_entry> _holm_history_web_read() {
    std::vector<holm_history_entry> entries;
    int size = _holm_history_web_get(nullptr, 0);
    char *text = size > 0 ? (char *)malloc((size_t)size) : nullptr;
    if (!text) return entries;
    _holm_history_web_get(text, size);
    std::string why;
    if (!holm_history_parse(text, strlen(text), &entries, &why))
        TARNGL_LOG("History in the browser's storage is damaged (%s): %d steps of it kept",
                   why.c_str(), (int)entries.size());
    free(text);
    return entries;
}

std::vector<holm_history_entry> holm_history_store_load() {
    return _holm_history_web_read();
}

bool holm_history_store_add(const char *code) {
    static bool said;
    std::vector<holm_history_entry> entries = _holm_history_web_read();
    entries.push_back({(int64_t)time(nullptr), code});
    bool kept = _holm_history_web_set(holm_history_format(entries).c_str()) != 0;
    if (!kept && !said) TARNGL_LOG("History: the browser keeps no storage for the page");
    said = said || !kept;
    return kept;
}

bool holm_history_store_forget(std::string *why) {
    if (_holm_history_web_set(holm_history_format({}).c_str())) return true;
    *why = "the browser keeps no storage for the page";
    return false;
}

std::string holm_history_store_place() {
    return "the browser's storage";
}
