// The command line: what each option sets, and the one-line complaint for each bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "options.h"

namespace {

// The options point into argv, as they do into main's: the arguments stay for the whole run.
holm_options parse(std::vector<std::string> args) {
    static std::list<std::string> kept;
    std::vector<char *> argv = {(char *)"vastrey"};
    for (std::string &a : args)
        argv.push_back(kept.emplace_back(a).data());
    argv.push_back(nullptr);
    return holm_options_parse((int)argv.size() - 1, argv.data());
}

std::string str(const char *s) {
    return s ? s : "(null)";
}

TEST(Options, GoodCommandLines) {
    struct Case {
        std::vector<std::string> args;
        holm_options_action action;
        bool has_seed;
        int64_t seed;
        std::string path;   // the file a render writes
        std::string format; // and its format, with the scale and frames it gets
        int32_t scale, frames;
    } cases[] = {
        {{}, HOLM_OPTIONS_RUN, false, 0, "(null)", "(none)", 0, 0},
        {{"--help"}, HOLM_OPTIONS_HELP, false, 0, "(null)", "(none)", 0, 0},
        {{"-h"}, HOLM_OPTIONS_HELP, false, 0, "(null)", "(none)", 0, 0},
        {{"--version"}, HOLM_OPTIONS_VERSION, false, 0, "(null)", "(none)", 0, 0},
        {{"--vers"}, HOLM_OPTIONS_VERSION, false, 0, "(null)", "(none)", 0, 0}, // abbreviated
        {{"--seed", "42"}, HOLM_OPTIONS_RUN, true, 42, "(null)", "(none)", 0, 0},
        {{"--seed=-7"}, HOLM_OPTIONS_RUN, true, -7, "(null)", "(none)", 0, 0},
        {{"--seed", "+0"}, HOLM_OPTIONS_RUN, true, 0, "(null)", "(none)", 0, 0},
        {{"--seed", "9223372036854775807"},
         HOLM_OPTIONS_RUN,
         true,
         INT64_MAX,
         "(null)",
         "(none)",
         0,
         0},
        {{"--seed", "-9223372036854775808"},
         HOLM_OPTIONS_RUN,
         true,
         INT64_MIN,
         "(null)",
         "(none)",
         0,
         0},
        {{"--seed", "1", "--seed", "2"}, HOLM_OPTIONS_RUN, true, 2, "(null)", "(none)", 0, 0},
        {{"--record", "a.gif", "--seed", "5"}, HOLM_OPTIONS_RUN, true, 5, "a.gif", "GIF", 1, 128},
        {{"--png", "b.png", "--scale", "8"},
         HOLM_OPTIONS_RUN,
         false,
         0,
         "b.png",
         "PNG still",
         8,
         1},
        // The extension picks the format, in any case; video's default scale is even.
        {{"--record", "v.MP4"}, HOLM_OPTIONS_RUN, false, 0, "v.MP4", "MP4 video", 2, 128},
        {{"--record", "v.webm", "--scale", "3"},
         HOLM_OPTIONS_RUN,
         false,
         0,
         "v.webm",
         "WebM video",
         3,
         128},
        {{"--record", "dir.v/w.webp", "--frames", "7"},
         HOLM_OPTIONS_RUN,
         false,
         0,
         "dir.v/w.webp",
         "Animated WebP",
         1,
         7},
        // A name without an extension is a GIF, as it always was.
        {{"--record", "no extension"}, HOLM_OPTIONS_RUN, false, 0, "no extension", "GIF", 1, 128},
        {{"--record", "v1.2/.turn"}, HOLM_OPTIONS_RUN, false, 0, "v1.2/.turn", "GIF", 1, 128},
        // A name that is only a format's extension is that format, never a GIF under its name.
        {{"--record", ".webp"}, HOLM_OPTIONS_RUN, false, 0, ".webp", "Animated WebP", 1, 128},
        {{"--record", "dir/.mp4"}, HOLM_OPTIONS_RUN, false, 0, "dir/.mp4", "MP4 video", 2, 128},
        {{"--record", ".WebM"}, HOLM_OPTIONS_RUN, false, 0, ".WebM", "WebM video", 2, 128},
        {{"--record", ".gif"}, HOLM_OPTIONS_RUN, false, 0, ".gif", "GIF", 1, 128},
        {{"--sheet", "s.png"}, HOLM_OPTIONS_RUN, false, 0, "s.png", "Sprite sheet", 1, 32},
        {{"--sheet=s.png", "--frames=128", "--scale=2"},
         HOLM_OPTIONS_RUN,
         false,
         0,
         "s.png",
         "Sprite sheet",
         2,
         128},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += a + " ";
        SCOPED_TRACE(line);
        holm_options o = parse(c.args);
        EXPECT_EQ(o.action, c.action) << o.error.text;
        EXPECT_EQ(o.has_seed, c.has_seed);
        if (c.has_seed) {
            EXPECT_EQ(o.seed, c.seed);
        }
        holm_options_render render = holm_options_render_of(&o);
        EXPECT_EQ(str(render.path), c.path);
        EXPECT_EQ(render.format ? render.format->name : "(none)", c.format);
        EXPECT_EQ(render.scale, c.scale);
        EXPECT_EQ(render.frames, c.frames);
    }
}

// Every bad input is refused with a line that names it; nothing else is acted on.
TEST(Options, BadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=3"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--s", "1"}, "ambiguous option '--s'"},
        {{"--help=yes"}, "option '--help' takes no value"},
        {{"--version=2"}, "option '--version' takes no value"},
        {{"island"}, "unexpected argument 'island'"},
        {{"--seed"}, "option '--seed' needs a value"},
        {{"--record"}, "option '--record' needs a value"},
        {{"--png"}, "option '--png' needs a value"},
        {{"--scale"}, "option '--scale' needs a value"},
        {{"--seed", "abc"}, "invalid seed 'abc'"},
        {{"--seed", ""}, "invalid seed ''"},
        {{"--seed", "12abc"}, "invalid seed '12abc'"},
        {{"--seed", " 5"}, "invalid seed ' 5'"},
        {{"--seed", "0x10"}, "invalid seed '0x10'"},
        {{"--seed", "1.5"}, "invalid seed '1.5'"},
        {{"--seed", "-"}, "invalid seed '-'"},
        {{"--seed", "9223372036854775808"}, "invalid seed '9223372036854775808'"},
        {{"--seed", "-9223372036854775809"}, "invalid seed '-9223372036854775809'"},
        {{"--png", "a.png", "--scale", "0"}, "invalid scale '0'"},
        {{"--png", "a.png", "--scale", "9"}, "invalid scale '9'"},
        {{"--png", "a.png", "--scale", "two"}, "invalid scale 'two'"},
        {{"--png", "a.png", "--scale", "-1"}, "invalid scale '-1'"},
        {{"--scale", "2"}, "--scale only applies to --record, --sheet and --png"},
        {{"--frames", "2"}, "--frames only applies to --record and --sheet"},
        {{"--png", "a.png", "--frames", "2"}, "--frames only applies to --record and --sheet"},
        {{"--record", "a.gif", "--frames", "0"}, "invalid frames '0'"},
        {{"--record", "a.gif", "--frames", "129"}, "invalid frames '129'"},
        {{"--record", "a.avi"}, "unknown file type '.avi' for --record"},
        {{"--record", "a.png"}, "unknown file type '.png' for --record"},
        {{"--record", ".png"}, "unknown file type '.png' for --record"},
        {{"--record", "d/.glb"}, "unknown file type '.glb' for --record"},
        {{"--record", "x."}, "unknown file type '.' for --record"},
        {{"--sheet", "s.gif"}, "'s.gif' is no .png file name for --sheet"},
        // A sheet and a model are pairs or several files named from the stem: a name that is
        // only an extension has none to give them.
        {{"--sheet", "d/.PNG"}, "'d/.PNG' is only an extension: name the file, e.g. island.PNG"},
        {{"--model", ".obj"}, "'.obj' is only an extension: name the file, e.g. island.obj"},
        {{"--sheet", "s.png", "--png", "b.png"}, "--sheet cannot be used with --record or --png"},
        {{"--fullscreen", "--record", "a.gif"}, "--fullscreen only applies to the window"},
        {{"--print-code", "--fullscreen"}, "--fullscreen only applies to the window"},
        {{"--fullscreen=1"}, "option '--fullscreen' takes no value"},
        {{"--record", "a.gif", "--png", "b.png"}, "--record and --png cannot be used together"},
        {{"--record", ""}, "empty file name for --record"},
        {{"--png", "/"}, "'/' is a directory"},
        {{"--record", "."}, "'.' is a directory"},
        {{"--png", "/dev/full"}, "'/dev/full' is not a regular file (a device)"},
        {{"--record", "/dev/null"}, "'/dev/null' is not a regular file (a device)"},
        {{"--help", "--bogus"}, "unknown option '--bogus'"},
        {{"--model", "a.ply"}, "unknown file type '.ply' for --model: use .glb, .gltf, .obj"},
        {{"--model", "glb"}, "unknown file type '' for --model"},
        {{"--model", ""}, "empty file name for --model"},
        {{"--model", "a.glb", "--png", "b.png"}, "--model cannot be used with --record"},
        {{"--model", "a.stl", "--scale", "2"}, "--scale only applies to --record"},
        {{"--model", "a.stl", "--print-code"}, "--print-code cannot be used with"},
        {{"--model-size", "2"}, "--model-size only applies to --model"},
        {{"--model", "a.stl", "--model-size", "0"}, "invalid model size '0'"},
        {{"--model", "a.stl", "--model-size", "-5"}, "invalid model size '-5'"},
        {{"--model", "a.stl", "--model-size", "1e9"}, "invalid model size '1e9'"},
        {{"--model", "a.stl", "--model-size", "nan"}, "invalid model size 'nan'"},
        {{"--model", "a.stl", "--model-size", "5mm"}, "invalid model size '5mm'"},
        {{"--model", "a.stl", "--model-size", " 5"}, "invalid model size ' 5'"},
        {{"--model", "a.stl", "--model-size", "5."}, "invalid model size '5.'"},
        {{"--model", "a.stl", "--model-size", ".5"}, "invalid model size '.5'"},
        {{"--model", "a.stl", "--model-size", "1.2.3"}, "invalid model size '1.2.3'"},
        {{"--model", "a.stl", "--model-size", "100000.5"}, "invalid model size '100000.5'"},
        {{"--model", "a.stl", "--model-size", "1234567890123456789"}, "invalid model size"},
        {{"--model", "/tmp/."}, "unknown file type '.' for --model"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += "[" + a + "] ";
        SCOPED_TRACE(line);
        holm_options o = parse(c.args);
        EXPECT_EQ(o.action, HOLM_OPTIONS_BAD);
        std::string error = o.error.text;
        EXPECT_EQ(error.substr(0, c.error.size()), c.error);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(Options, AModelTakesItsFileAndSize) {
    holm_options o = parse({"--seed", "7", "--model", "isle.GLB"});
    EXPECT_EQ(o.action, HOLM_OPTIONS_RUN) << o.error.text;
    EXPECT_STREQ(o.model_path, "isle.GLB");
    EXPECT_EQ(o.model_size, 0.0);
    EXPECT_EQ(holm_options_render_of(&o).format, nullptr); // no frames to draw
    struct Size {
        const char *text;
        double value;
    } sizes[] = {{"42.5", 42.5},
                 {"0.1", 0.1},
                 {"100000", 100000.0},
                 {"007", 7.0},
                 {"0.000000000001", 1e-12},
                 {"1.9043980836868286", 1.9043980836868286}};
    for (const Size &size : sizes) {
        o = parse({"--model", "a.3mf", "--model-size", size.text});
        EXPECT_EQ(o.action, HOLM_OPTIONS_RUN) << o.error.text;
        // As the compiler reads it: 17 digits, as Python prints a double, come back too.
        EXPECT_NEAR(o.model_size, size.value, 4e-16 * size.value) << size.text;
    }
}

TEST(Options, FullscreenIsForTheWindowOnly) {
    EXPECT_FALSE(parse({}).fullscreen);
    holm_options o = parse({"--seed", "3", "--fullscreen"});
    EXPECT_EQ(o.action, HOLM_OPTIONS_RUN) << o.error.text;
    EXPECT_TRUE(o.fullscreen);
}

TEST(Options, VersionAndUsage) {
    EXPECT_STREQ(holm_options_version(), "vastrey 1.0.0\n");
    std::string usage = holm_options_usage();
    for (const char *option : {"--help", "--version", "--seed N", "--record FILE", "--png FILE",
                               "--scale K", "--fullscreen", "Ctrl+Z", "Ctrl+Shift+Z", "F11", "F1 ",
                               "--sheet FILE.png", "--frames N", "--model FILE", "--model-size N"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

} // namespace
