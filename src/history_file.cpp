#include "history_file.h"

#include <cctype>
#include <cstring>
#include <ctime>

#include "island_code.h"

static const char _holm_history_header[] = "vastrey history 1";

// A code as the program writes them: its prefix and only the characters codes are made of.
static bool _holm_history_code_reads(const char *code, size_t length) {
    if (length < 4 || length >= (size_t)HOLM_ISLAND_CODE_MAX) return false;
    if (strncmp(code, "vy1", 3) != 0) return false;
    for (size_t i = 0; i < length; i++) {
        char c = code[i];
        if (!isalnum((unsigned char)c) && c != '-' && c != '_') return false;
    }
    return true;
}

bool holm_history_parse(const char *text, size_t size, std::vector<holm_history_entry> *entries,
                        std::string *why) {
    entries->clear();
    why->clear();
    if (size == 0) return true;
    size_t pos = 0;
    for (int64_t line = 1; pos < size; line++) {
        const char *start = text + pos;
        const char *end = (const char *)memchr(start, '\n', size - pos);
        if (!end) {
            *why = "line " + std::to_string(line) + " is cut short";
            return false;
        }
        size_t length = (size_t)(end - start);
        pos += length + 1;
        if (line == 1) {
            if (length != strlen(_holm_history_header) ||
                memcmp(start, _holm_history_header, length) != 0) {
                *why = "its first line is not \"vastrey history 1\"";
                return false;
            }
            continue;
        }
        const char *space = (const char *)memchr(start, ' ', length);
        int64_t time = 0;
        // 18 digits cannot overflow; the bound is checked after.
        bool digits = space && space > start && space - start <= 18;
        for (const char *c = start; digits && c < space; c++) {
            digits = isdigit((unsigned char)*c);
            time = time * 10 + (*c - '0');
        }
        if (!digits || time > HOLM_HISTORY_TIME_MAX ||
            !_holm_history_code_reads(space + 1, (size_t)(end - space - 1))) {
            *why = "line " + std::to_string(line) + " is not a time and an island code";
            return false;
        }
        entries->push_back({time, std::string(space + 1, (size_t)(end - space - 1))});
    }
    return true;
}

std::string holm_history_format(const std::vector<holm_history_entry> &entries) {
    std::string out = std::string(_holm_history_header) + "\n";
    size_t from = entries.size() > (size_t)HOLM_HISTORY_KEPT_STEPS
                      ? entries.size() - (size_t)HOLM_HISTORY_KEPT_STEPS
                      : 0;
    for (size_t i = from; i < entries.size(); i++)
        out += std::to_string(entries[i].time) + " " + entries[i].code + "\n";
    return out;
}

std::string holm_history_time_text(int64_t time) {
    time_t t = (time_t)time;
    struct tm utc;
    char text[32] = "";
    if (time < 0 || time > HOLM_HISTORY_TIME_MAX || !gmtime_r(&t, &utc) ||
        strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc) == 0)
        return std::to_string(time);
    return text;
}
