#include "options.h"

#include <getopt.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "export_model.h"
#include "holm_config.h"
#include "island_code_file.h"
#include "tarngl/file.h"

const holm_options holm_options_zero = {
    HOLM_OPTIONS_RUN,         false, 0,     nullptr, nullptr, nullptr, 0, 0, {}, false,
    holm_island_decoded_zero, false, false, nullptr, 0.0};

static constexpr char _usage[] =
    "Usage: vastrey [OPTION]...\n"
    "A low-poly island under a sky and a moon, reshaped from an on-screen menu.\n"
    "Without --record, --sheet, --png or --model it opens the window.\n"
    "\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "      --seed N        make the start island from N (a signed 64-bit whole number)\n"
    "                      instead of the clock; the log names the seed of every start\n"
    "                      and, with --island, it seeds the later \"randomize\" islands\n"
    "      --island CODE   start on the island of an island code (as Ctrl+C copies it)\n"
    "      --island FILE   start on the island inside a file the program wrote (GIF, PNG,\n"
    "                      WebP, MP4, WebM, sprite sheet, 3D model), or a text file that\n"
    "                      holds a code\n"
    "      --print-code    print the start island's code and exit, without a window\n"
    "      --history       print the codes of the kept history (every island shaped in\n"
    "                      the window, across runs), newest first, each after its time\n"
    "      --forget        empty the kept history and exit\n"
    "      --record FILE   write one turn of the camera around the start island to FILE and\n"
    "                      exit, without a window; its extension picks the format: .gif,\n"
    "                      .webp (animated, lossless), .mp4 (H.264) or .webm (VP9)\n"
    "      --sheet FILE.png  write the turn's frames as a sprite sheet FILE.png with its\n"
    "                      atlas FILE.json (32 frames unless --frames says otherwise);\n"
    "                      beyond 4096 pixels a side older phones and some browsers'\n"
    "                      WebGL cannot load it, beyond 8192 most phones\n"
    "      --png FILE      write one still frame of the start island to the PNG FILE and\n"
    "                      exit, without a window\n"
    "      --frames N      with --record or --sheet, N evenly spaced views of the turn\n"
    "                      (1 to 128; default 128, the sheet's 32)\n"
    "      --scale K       with --record, --sheet or --png, make each pixel K x K (1 to 8;\n"
    "                      default 1, for .mp4 and .webm 2)\n"
    "      --model FILE    write the start island itself as a 3D model to FILE and exit,\n"
    "                      without a window: .glb or .gltf (glTF), .obj (with FILE.mtl and\n"
    "                      FILE-palette.png) in metres, Y up; .stl or .3mf, a solid to\n"
    "                      print in millimetres, Z up, on a 3 mm base\n"
    "      --model-size N  with --model, the island's width in the file's unit (default 1 m,\n"
    "                      or 100 mm to print)\n"
    "      --fullscreen    open the window full screen (F11 switches back and forth)\n"
    "\n"
    "In the window (F1 shows these too):\n"
    "  Esc, B                open or close the menu (or click its tab or header)\n"
    "  arrows, WASD, HJKL    push the camera around and tilt it (or drag the scene)\n"
    "  Up, Down              move through the menu (or point at a row)\n"
    "  Enter, Space, Z       act: open a submenu, press a button (or click)\n"
    "  Left, Right           change a slider or a list (or click or drag on it)\n"
    "  X                     step back out of a submenu\n"
    "  Ctrl+C, Ctrl+V        copy the island's code, blend to a copied one\n"
    "  Ctrl+Z                undo the last change of the island\n"
    "  Ctrl+Shift+Z, Ctrl+Y  redo it\n"
    "  F11                   full screen and back\n"
    "  F1                    the card of controls\n"
    "A controller's left stick, A, B and Start do what the arrows, Enter, X and Esc do.\n"
    "Drop a file the program wrote, of any of those formats, on the window to blend to its\n"
    "island.\n"
    "\n"
    "The data files are looked for in $VASTREY_DATA, share/vastrey/data next to the\n"
    "installed program, ./data, the source tree (development builds only), and the\n"
    "install prefix's share/vastrey/data.\n"
    "Exit status: 0 when done, 1 when the program or a file could not be made, 2 for a bad\n"
    "command line.\n";
// The numbers the help gives are the table's.
static_assert(HOLM_EXPORT_MAX_SCALE == 8 && HOLM_EXPORT_MAX_FRAMES == 128 &&
                  holm_format_table[HOLM_FORMAT_SHEET].default_frames == 32 &&
                  holm_format_table[HOLM_FORMAT_MP4].default_scale == 2,
              "--help says other numbers than the table of formats");

// The paragraph of --help that starts at option's line, up to the next option's line.
constexpr std::string_view _holm_usage_paragraph(std::string_view option) {
    std::string_view usage = _usage;
    size_t from = usage.find(option);
    if (from == std::string_view::npos) return {};
    size_t to = usage.find("\n      --", from);
    return usage.substr(from, to == std::string_view::npos ? usage.size() - from : to - from);
}

// Whether text names extension as ".EXT" followed by no other letter of a name.
constexpr bool _holm_usage_names(std::string_view text, std::string_view extension) {
    for (size_t at = text.find(extension); at != std::string_view::npos;
         at = text.find(extension, at + 1)) {
        size_t end = at + extension.size();
        bool whole = end == text.size() || !((text[end] >= 'a' && text[end] <= 'z') ||
                                             (text[end] >= '0' && text[end] <= '9'));
        if (at > 0 && text[at - 1] == '.' && whole) return true;
    }
    return false;
}

// The help's prose names every format of the desktop by its extension: a turn under --record
// (the still and the sheet under their own options), a model under --model. Its notes on each
// (the codec, the unit) are for a person to write; a new row fails here until they are.
constexpr bool _holm_usage_names_the_formats() {
    for (const holm_format &f : holm_format_table) {
        if (!(f.builds & HOLM_BUILD_DESKTOP) || !f.by_extension) continue;
        std::string_view where = f.model      ? _holm_usage_paragraph("--model FILE")
                                 : f.animated ? _holm_usage_paragraph("--record FILE")
                                              : std::string_view(_usage);
        if (!_holm_usage_names(where, f.extension)) return false;
    }
    return true;
}
static_assert(_holm_usage_names_the_formats(), "--help does not name every format of the table");

static const char _version[] = "vastrey " HOLM_VERSION "\n";

enum : int {
    _HOLM_OPT_VERSION = 256,
    _HOLM_OPT_SEED,
    _HOLM_OPT_RECORD,
    _HOLM_OPT_PNG,
    _HOLM_OPT_SCALE,
    _HOLM_OPT_ISLAND,
    _HOLM_OPT_PRINT_CODE,
    _HOLM_OPT_FULLSCREEN,
    _HOLM_OPT_SHEET,
    _HOLM_OPT_FRAMES,
    _HOLM_OPT_MODEL,
    _HOLM_OPT_MODEL_SIZE,
    _HOLM_OPT_HISTORY,
    _HOLM_OPT_FORGET,
};

static const struct option _long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, _HOLM_OPT_VERSION},
    {"seed", required_argument, nullptr, _HOLM_OPT_SEED},
    {"record", required_argument, nullptr, _HOLM_OPT_RECORD},
    {"png", required_argument, nullptr, _HOLM_OPT_PNG},
    {"scale", required_argument, nullptr, _HOLM_OPT_SCALE},
    {"island", required_argument, nullptr, _HOLM_OPT_ISLAND},
    {"print-code", no_argument, nullptr, _HOLM_OPT_PRINT_CODE},
    {"fullscreen", no_argument, nullptr, _HOLM_OPT_FULLSCREEN},
    {"sheet", required_argument, nullptr, _HOLM_OPT_SHEET},
    {"frames", required_argument, nullptr, _HOLM_OPT_FRAMES},
    {"model", required_argument, nullptr, _HOLM_OPT_MODEL},
    {"model-size", required_argument, nullptr, _HOLM_OPT_MODEL_SIZE},
    {"history", no_argument, nullptr, _HOLM_OPT_HISTORY},
    {"forget", no_argument, nullptr, _HOLM_OPT_FORGET},
    {nullptr, 0, nullptr, 0},
};

// Returns a copy so that the parser can fail in a single return statement; _holm_island_option
// drops the copy and relies on the change made through the pointer. A message longer than the
// buffer is cut.
__attribute__((format(printf, 2, 3))) static holm_options _holm_bad(holm_options *options,
                                                                    const char *format, ...) {
    options->action = HOLM_OPTIONS_BAD;
    va_list args;
    va_start(args, format);
    vsnprintf(options->error.text, HOLM_PATH_MAX, format, args);
    va_end(args);
    return *options;
}

// A size as people write one, or as a program prints a double: digits, and maybe a point and
// more digits (18 at most in all). Not strtod: in the page its long-double arithmetic would
// add 14 KB to the first download. Up to 15 digits both parts are exact doubles and the one
// division rounds correctly; past that the value is within a few units of the last place.
static bool _holm_parse_size(const char *text, double *value) {
    int64_t digits = 0, count = 0, scale = 1;
    bool point = false;
    for (const char *c = text; *c; c++) {
        if (*c == '.' && !point && c != text && c[1]) {
            point = true;
            continue;
        }
        if (*c < '0' || *c > '9' || ++count > 18) return false;
        digits = digits * 10 + (*c - '0');
        if (point) scale *= 10;
    }
    if (count == 0) return false;
    *value = (double)digits / (double)scale;
    return true;
}

bool holm_parse_int64(const char *text, int64_t *value) {
    // strtoll alone would take leading blanks, an empty string and trailing junk.
    const char *digits = text + (text[0] == '-' || text[0] == '+');
    // At most one sign was skipped, so "+-5" stops here, and so does an empty string, whose first
    // character is the terminator. *value stays untouched on failure.
    if (!isdigit((unsigned char)digits[0])) return false;
    // strtoll sets errno only when it fails, so an old ERANGE has to be cleared first.
    // 9223372036854775808 returns the largest value, and only errno tells it from that number
    // typed correctly.
    errno = 0;
    char *end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (errno == ERANGE || *end != '\0') return false;
    *value = (int64_t)v;
    return true;
}

// The name of an option as the user wrote it, without any "=value".
static const char *_holm_option_text(const char *arg, char *buffer, size_t size) {
    // Works on a copy because the cut at '=' would otherwise change argv: "--seed=5" becomes
    // "--seed".
    snprintf(buffer, size, "%s", arg);
    char *equals = strchr(buffer, '=');
    if (equals && buffer[0] == '-' && buffer[1] == '-') *equals = '\0';
    return buffer;
}

// True when "--x" is the start of more than one long option's name.
static bool _holm_ambiguous(const char *text) {
    if (strncmp(text, "--", 2) != 0) return false;
    int matches = 0;
    // getopt_long accepts a unique beginning of a name, so only two or more matches are ambiguous:
    // "--s" fits seed and scale, "--se" only seed.
    for (const struct option *o = _long_options; o->name; o++)
        matches += std::string_view(o->name).starts_with(text + 2);
    return matches > 1;
}

// --island: a code, or a file that holds one; a code is tried first, since a file name
// never starts like one by accident in practice and a missing file then reads as a code.
static bool _holm_island_option(holm_options *options, const char *arg) {
    holm_island_code_error error = holm_island_code_decode(arg, strlen(arg), &options->island);
    if (error == HOLM_CODE_OK) return true;
    struct stat st;
    if (error == HOLM_CODE_NOT_A_CODE && stat(arg, &st) == 0) {
        char text[HOLM_ISLAND_CODE_MAX];
        char reason[TARNGL_FILE_ERROR_MAX];
        if (!holm_island_code_from_file(arg, text, reason, sizeof(reason))) {
            _holm_bad(options, "no island in '%s': %s", arg, reason);
            return false;
        }
        error = holm_island_code_decode(text, strlen(text), &options->island);
        if (error == HOLM_CODE_OK) return true;
        _holm_bad(options, "no island in '%s': %s", arg, holm_island_code_reason(error));
        return false;
    }
    _holm_bad(options, "invalid island '%s': %s", arg,
              error == HOLM_CODE_NOT_A_CODE ? "neither an island code nor a file"
                                            : holm_island_code_reason(error));
    return false;
}

static const char *_holm_base_name(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// For a name that is nothing but an extension (".webp", "dir/.obj"), the same under a stem
// ("x.webp"), since the lookups by extension see none in a hidden file's name; "" for any other.
static std::string _holm_stemmed(const char *path) {
    const char *base = _holm_base_name(path);
    std::string stemmed;
    if (base[0] == '.' && !holm_format_path_extension(path)[0]) stemmed.append("x").append(base);
    return stemmed;
}

// A sheet's and a model's files are named from the stem, which such a name lacks.
static holm_options _holm_only_an_extension(holm_options *options, const char *path) {
    return _holm_bad(options, "'%s' is only an extension: name the file, e.g. island%s", path,
                     _holm_base_name(path));
}

// The extension --record goes by, with its dot: the name's; or, for a name that is nothing but
// the extension of a file type the program writes (".webp", "dir/.mp4"), that, since a GIF
// under such a name (a hidden file's, with no extension) is not what anyone asked for; "" for
// none.
static std::string _holm_record_extension(const char *path) {
    const char *extension = holm_format_path_extension(path);
    if (extension[0]) return extension;
    std::string stemmed = _holm_stemmed(path);
    if (!stemmed.empty() && holm_format_for_path(stemmed.c_str())) return stemmed.substr(1);
    return "";
}

// The format --record writes: its extension's, or a GIF for a name without one (as before
// there were other formats); null for an extension of no animated format.
static const holm_export_format *_holm_record_format(const char *path) {
    std::string extension = _holm_record_extension(path);
    if (extension.empty()) return holm_export_format_of(HOLM_FORMAT_GIF);
    const holm_export_format *format = holm_export_format_for(("x" + extension).c_str());
    return format && format->animated ? format : nullptr;
}

holm_options holm_options_parse(int argc, char **argv) {
    holm_options options = holm_options_zero;
    const char *island_arg = nullptr;
    bool has_scale = false;
    opterr = 0; // the messages below name the problem in our own words
    optind = 0; // a full re-scan on every call (GNU getopt)
    for (;;) {
        int index = -1;
        int c = getopt_long(argc, argv, ":h", _long_options, &index);
        if (c == -1) break;
        const char *arg = argv[optind - 1];
        char name[64];
        switch (c) {
        case 'h':
            options.action = HOLM_OPTIONS_HELP;
            break;
        case _HOLM_OPT_VERSION:
            options.action = HOLM_OPTIONS_VERSION;
            break;
        case _HOLM_OPT_SEED:
            if (!holm_parse_int64(optarg, &options.seed))
                return _holm_bad(&options,
                                 "invalid seed '%s': not a whole number from %lld to %lld", optarg,
                                 (long long)INT64_MIN, (long long)INT64_MAX);
            options.has_seed = true;
            break;
        case _HOLM_OPT_RECORD:
        case _HOLM_OPT_PNG:
        case _HOLM_OPT_SHEET:
            if (!optarg[0])
                return _holm_bad(&options, "empty file name for --%s", _long_options[index].name);
            (c == _HOLM_OPT_RECORD ? options.record_path
             : c == _HOLM_OPT_PNG  ? options.png_path
                                   : options.sheet_path) = optarg;
            break;
        case _HOLM_OPT_FRAMES: {
            int64_t frames = 0;
            if (!holm_parse_int64(optarg, &frames) || frames < 1 || frames > HOLM_EXPORT_MAX_FRAMES)
                return _holm_bad(&options, "invalid frames '%s': not a whole number from 1 to %d",
                                 optarg, (int)HOLM_EXPORT_MAX_FRAMES);
            options.frames = (int32_t)frames;
            break;
        }
        case _HOLM_OPT_SCALE: {
            int64_t scale = 0;
            if (!holm_parse_int64(optarg, &scale) || scale < 1 || scale > HOLM_EXPORT_MAX_SCALE)
                return _holm_bad(&options, "invalid scale '%s': not a whole number from 1 to %d",
                                 optarg, HOLM_EXPORT_MAX_SCALE);
            options.scale = (int32_t)scale;
            has_scale = true;
            break;
        }
        case _HOLM_OPT_ISLAND:
            island_arg = optarg;
            break;
        case _HOLM_OPT_MODEL:
            if (!optarg[0]) return _holm_bad(&options, "empty file name for --model");
            options.model_path = optarg;
            break;
        case _HOLM_OPT_MODEL_SIZE: {
            double size = 0.0;
            if (!_holm_parse_size(optarg, &size) || !(size > 0.0) || size > HOLM_MODEL_MAX_SIZE)
                return _holm_bad(&options,
                                 "invalid model size '%s': not a number above 0 and up to %g",
                                 optarg, HOLM_MODEL_MAX_SIZE);
            options.model_size = size;
            break;
        }
        case _HOLM_OPT_PRINT_CODE:
            options.print_code = true;
            break;
        case _HOLM_OPT_FULLSCREEN:
            options.fullscreen = true;
            break;
        case _HOLM_OPT_HISTORY:
            if (options.action == HOLM_OPTIONS_RUN) options.action = HOLM_OPTIONS_HISTORY;
            break;
        case _HOLM_OPT_FORGET:
            if (options.action == HOLM_OPTIONS_RUN) options.action = HOLM_OPTIONS_FORGET;
            break;
        case ':':
            return _holm_bad(&options, "option '%s' needs a value",
                             _holm_option_text(arg, name, sizeof(name)));
        default:
            // An unknown option, an ambiguous abbreviation, or a value given to an option that
            // takes none (--help=x).
            if (strchr(arg, '=') && optopt != 0)
                return _holm_bad(&options, "option '%s' takes no value",
                                 _holm_option_text(arg, name, sizeof(name)));
            if (optopt != 0 && arg[0] == '-' && arg[1] != '-')
                return _holm_bad(&options, "unknown option '-%c'", optopt);
            if (_holm_ambiguous(_holm_option_text(arg, name, sizeof(name))))
                return _holm_bad(&options, "ambiguous option '%s'", name);
            return _holm_bad(&options, "unknown option '%s'",
                             _holm_option_text(arg, name, sizeof(name)));
        }
    }
    if (optind < argc) return _holm_bad(&options, "unexpected argument '%s'", argv[optind]);
    if ((options.action == HOLM_OPTIONS_HISTORY || options.action == HOLM_OPTIONS_FORGET) &&
        argc > 2)
        return _holm_bad(&options, "--history and --forget go alone");
    if (options.action != HOLM_OPTIONS_RUN) return options;

    if (options.record_path && options.png_path)
        return _holm_bad(&options, "--record and --png cannot be used together");
    if (options.sheet_path && (options.record_path || options.png_path))
        return _holm_bad(&options, "--sheet cannot be used with --record or --png");
    if (options.model_path && (options.record_path || options.sheet_path || options.png_path))
        return _holm_bad(&options, "--model cannot be used with --record, --sheet or --png");
    if (options.model_size > 0.0 && !options.model_path)
        return _holm_bad(&options, "--model-size only applies to --model");
    if (options.model_path && !holm_model_format_for(options.model_path)) {
        std::string stemmed = _holm_stemmed(options.model_path);
        if (!stemmed.empty() && holm_model_format_for(stemmed.c_str()))
            return _holm_only_an_extension(&options, options.model_path);
        const char *dot = strrchr(_holm_base_name(options.model_path), '.');
        return _holm_bad(&options, "unknown file type '%s' for --model: use %s", dot ? dot : "",
                         holm_format_extension_list(true, false).c_str());
    }
    const char *out = options.record_path  ? options.record_path
                      : options.sheet_path ? options.sheet_path
                      : options.png_path   ? options.png_path
                                           : options.model_path;
    if (options.print_code && out)
        return _holm_bad(&options,
                         "--print-code cannot be used with --record, --sheet, --png or --model");
    if (options.fullscreen && (out || options.print_code))
        return _holm_bad(&options, "--fullscreen only applies to the window");
    if (has_scale && (!out || options.model_path))
        return _holm_bad(&options, "--scale only applies to --record, --sheet and --png");
    if (options.frames && !options.record_path && !options.sheet_path)
        return _holm_bad(&options, "--frames only applies to --record and --sheet");
    struct stat st;
    // Only a regular file is ever replaced: anything else there (a FIFO would hold the program
    // on its open, a device would take the bytes) is a mistake in the command, said before
    // anything starts.
    if (out && stat(out, &st) == 0 && S_ISDIR(st.st_mode))
        return _holm_bad(&options, "'%s' is a directory, not a file name", out);
    if (out && stat(out, &st) == 0 && !S_ISREG(st.st_mode)) {
        char reason[TARNGL_FILE_ERROR_MAX];
        tarngl_file_target_writable(out, reason, sizeof(reason)); // false: it is not a file
        return _holm_bad(&options, "'%s' is %s", out, reason);
    }
    if (options.record_path && !_holm_record_format(options.record_path)) {
        std::string extension = _holm_record_extension(options.record_path);
        return _holm_bad(&options, "unknown file type '%s' for --record: use %s", extension.c_str(),
                         holm_format_extension_list(false, true).c_str());
    }
    if (options.sheet_path &&
        !holm_format_path_fits(holm_format_of(HOLM_FORMAT_SHEET), options.sheet_path)) {
        std::string stemmed = _holm_stemmed(options.sheet_path);
        if (!stemmed.empty() &&
            holm_format_path_fits(holm_format_of(HOLM_FORMAT_SHEET), stemmed.c_str()))
            return _holm_only_an_extension(&options, options.sheet_path);
        return _holm_bad(&options, "'%s' is no .%s file name for --sheet", options.sheet_path,
                         holm_format_of(HOLM_FORMAT_SHEET)->extension);
    }
    if (options.sheet_path) {
        // The atlas is FILE.json beside FILE.png; a link making them one file would lose one.
        std::string json(options.sheet_path, strlen(options.sheet_path) - 4);
        json += ".json";
        if (tarngl_file_same_target(options.sheet_path, json.c_str()))
            return _holm_bad(&options,
                             "'%s' and '%s' are one file: the sheet and its atlas need two",
                             json.c_str(), options.sheet_path);
    }
    if (island_arg) {
        if (!_holm_island_option(&options, island_arg)) return options;
        options.has_island = true;
    }
    return options;
}

holm_options_render holm_options_render_of(const holm_options *options) {
    holm_options_render render = {nullptr, nullptr, 0, 0};
    if (options->record_path) {
        render.path = options->record_path;
        render.format = _holm_record_format(options->record_path);
    } else if (options->sheet_path) {
        render.path = options->sheet_path;
        render.format = holm_export_sheet_format();
    } else if (options->png_path) {
        render.path = options->png_path;
        render.format = holm_export_format_of(HOLM_FORMAT_PNG);
    }
    if (!render.format) return render;
    render.scale = options->scale ? options->scale : render.format->default_scale;
    render.frames = options->frames ? options->frames : render.format->default_frames;
    return render;
}

const char *holm_options_usage() {
    return _usage;
}

const char *holm_options_version() {
    return _version;
}
