#pragma once
// The command line: what to do (run the window, or render a file and exit) and with which seed.
#include <cstdint>

#include "export.h"
#include "island_code.h"
#include "paths.h"

enum holm_options_action {
    HOLM_OPTIONS_RUN = 0,     // the interactive program (or --record / --png)
    HOLM_OPTIONS_HELP = 1,    // usage on standard output, exit 0
    HOLM_OPTIONS_VERSION = 2, // "vastrey <version>", exit 0
    HOLM_OPTIONS_BAD = 3,     // a bad command line: exit 2
    HOLM_OPTIONS_HISTORY = 4, // the kept history's codes on standard output, exit 0
    HOLM_OPTIONS_FORGET = 5,  // empty the kept history, exit 0
};

struct holm_options {
    holm_options_action action;
    bool has_seed;
    int64_t seed;
    const char *record_path; // --record FILE (.gif .webp .mp4 .webm), or null
    const char *png_path;    // --png FILE.png, or null
    const char *sheet_path;  // --sheet FILE.png (and FILE.json), or null
    int32_t scale;           // 1..8; 0: the format's own default
    int32_t frames;          // 1..128; 0: the format's own default
    holm_path error; // with HOLM_OPTIONS_BAD: the problem, one line without the program's name
    bool has_island; // --island CODE or FILE, already decoded into island
    holm_island_decoded island;
    bool print_code;        // --print-code: the start island's code on standard output, then exit
    bool fullscreen;        // --fullscreen: the window starts full screen (F11 gives it back)
    const char *model_path; // --model FILE (.glb .gltf .obj .stl .3mf), or null
    double model_size;      // --model-size: the land mesh's width in the file's unit; 0: default
};
// The file a render writes, its format, scale and frames (the format's defaults where the
// command line gives none); null format when the command line asks for no render.
struct holm_options_render {
    const char *path;
    const holm_export_format *format;
    int32_t scale;
    int32_t frames;
};
holm_options_render holm_options_render_of(const holm_options *options);
extern const holm_options holm_options_zero;

holm_options holm_options_parse(int argc, char **argv);
// The usage text for --help.
const char *holm_options_usage();
// The answer to --version.
const char *holm_options_version();
// A whole signed 64-bit decimal number (an optional sign, digits, nothing else).
bool holm_parse_int64(const char *text, int64_t *value);
