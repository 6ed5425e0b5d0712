// The command-line parser: the input is a list of arguments separated by NUL bytes. Every
// command line gives one consistent answer, the same one when parsed again, and every number it
// accepts is exactly the one written.
#include <cstring>
#include <string>
#include <vector>

#include "options.h"

namespace {

// A whole signed 64-bit decimal number, worked out without the C library.
bool reference_int64(const char *text, int64_t *value) {
    bool negative = text[0] == '-';
    const char *p = text + (text[0] == '-' || text[0] == '+');
    if (!*p) return false;
    __int128 v = 0;
    for (; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        if (v > (__int128)INT64_MAX + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT64_MAX || v < INT64_MIN) return false;
    *value = (int64_t)v;
    return true;
}

void check_int64(const char *text) {
    int64_t got = 0, want = 0;
    bool ok = holm_parse_int64(text, &got);
    if (ok != reference_int64(text, &want) || (ok && got != want)) {
        fprintf(stderr, "holm_parse_int64(\"%s\") = %d, %lld\n", text, ok, (long long)got);
        abort();
    }
}

struct parsed {
    holm_options options;
    std::vector<std::string> args; // after parsing: getopt may have reordered them
};

parsed parse(const std::vector<std::string> &args) {
    parsed p;
    p.args = args;
    std::vector<char *> argv = {(char *)"vastrey"};
    for (std::string &a : p.args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    p.options = holm_options_parse((int)argv.size() - 1, argv.data());
    // The paths must point into the arguments themselves.
    for (const char *path : {p.options.record_path, p.options.png_path}) {
        bool inside = path == nullptr;
        for (const std::string &a : p.args)
            inside = inside || (path >= a.data() && path <= a.data() + a.size());
        if (!inside) {
            fprintf(stderr, "a path points outside the arguments\n");
            abort();
        }
    }
    return p;
}

std::string str(const char *s) {
    return s ? s : "(null)";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 0; i < size && args.size() < 16; i++) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += (char)data[i];
        }
    }
    if (!current.empty() && args.size() < 16) args.push_back(current);

    for (const std::string &a : args) {
        check_int64(a.c_str());
        const char *equals = strchr(a.c_str(), '=');
        if (equals) check_int64(equals + 1);
    }

    parsed first = parse(args);
    const holm_options &o = first.options;
    bool sane = true;
    switch (o.action) {
    case HOLM_OPTIONS_RUN:
        // Scale and frames 0 stand for the format's own.
        sane = o.scale >= 0 && o.scale <= 8 && o.frames >= 0 && o.frames <= 128 &&
               (!!o.record_path + !!o.png_path + !!o.sheet_path) <= 1 &&
               !((o.print_code || o.fullscreen) && (o.record_path || o.png_path || o.sheet_path)) &&
               (!o.record_path || o.record_path[0]) && (!o.png_path || o.png_path[0]) &&
               (!o.sheet_path || o.sheet_path[0]) && o.error.text[0] == '\0';
        break;
    case HOLM_OPTIONS_HELP:
    case HOLM_OPTIONS_VERSION:
    case HOLM_OPTIONS_HISTORY:
    case HOLM_OPTIONS_FORGET:
        sane = o.error.text[0] == '\0';
        break;
    case HOLM_OPTIONS_BAD:
        sane = o.error.text[0] != '\0' && memchr(o.error.text, '\0', HOLM_PATH_MAX) != nullptr;
        break;
    default:
        sane = false;
    }
    if (!sane) {
        fprintf(stderr,
                "inconsistent result: action %d scale %d frames %d record %s png %s sheet %s "
                "error '%s'\n",
                (int)o.action, o.scale, o.frames, str(o.record_path).c_str(),
                str(o.png_path).c_str(), str(o.sheet_path).c_str(), o.error.text);
        abort();
    }
    if (o.action == HOLM_OPTIONS_RUN && o.has_seed) {
        // The seed is the value of one of the arguments, written out in full.
        bool found = false;
        for (const std::string &a : args) {
            int64_t v = 0;
            const char *equals = strchr(a.c_str(), '=');
            found = found || (reference_int64(a.c_str(), &v) && v == o.seed) ||
                    (equals && reference_int64(equals + 1, &v) && v == o.seed);
        }
        if (!found) {
            fprintf(stderr, "seed %lld is no argument's value\n", (long long)o.seed);
            abort();
        }
    }

    // A second parse, of the arguments as given, must not depend on what the first left behind.
    parsed again = parse(args);
    const holm_options &p = again.options;
    bool same_island =
        p.has_island == o.has_island &&
        (!o.has_island ||
         (p.island.is_seed == o.island.is_seed &&
          (o.island.is_seed ? p.island.seed == o.island.seed
                            : holm_island_code_same(&p.island.island, &o.island.island))));
    if (p.action != o.action || p.has_seed != o.has_seed || p.seed != o.seed || !same_island ||
        p.print_code != o.print_code || p.scale != o.scale || p.frames != o.frames ||
        p.fullscreen != o.fullscreen || str(p.record_path) != str(o.record_path) ||
        str(p.png_path) != str(o.png_path) || str(p.sheet_path) != str(o.sheet_path) ||
        strcmp(p.error.text, o.error.text) != 0) {
        fprintf(stderr, "a second parse answered differently: '%s' / '%s'\n", o.error.text,
                p.error.text);
        abort();
    }
    return 0;
}
