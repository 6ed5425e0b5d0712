#pragma once
// Every kind of file the program writes, in one table: the turns of the camera (export.h) and
// the island itself as a 3D model (export_model.h). A row says what the format is and which
// builds offer it; each build gives the calls of its formats in a file of its own
// (src/desktop/formats.cpp, src/web/export_web.cpp, src/web/export_worker.cpp), and every list
// the user sees (the save dialog's filters, the command line's names, the page's choices) is
// made from the rows. A new format is one row here and one file of calls for each build.
#include <cstddef>
#include <cstdint>
#include <string>

enum holm_format_key : int32_t {
    HOLM_FORMAT_GIF,
    HOLM_FORMAT_WEBP,
    HOLM_FORMAT_MP4,
    HOLM_FORMAT_WEBM,
    HOLM_FORMAT_SHEET,
    HOLM_FORMAT_PNG,
    HOLM_FORMAT_GLB,
    HOLM_FORMAT_GLTF,
    HOLM_FORMAT_OBJ,
    HOLM_FORMAT_STL,
    HOLM_FORMAT_3MF,
    HOLM_FORMAT_COUNT,
};

// The builds: the desktop program, the page, and the page's export worker.
enum : uint32_t {
    HOLM_BUILD_DESKTOP = 1u << 0,
    HOLM_BUILD_PAGE = 1u << 1,
    HOLM_BUILD_WORKER = 1u << 2,
    HOLM_BUILD_DESKTOP_PAGE = HOLM_BUILD_DESKTOP | HOLM_BUILD_PAGE,
    HOLM_BUILD_ALL = HOLM_BUILD_DESKTOP | HOLM_BUILD_PAGE | HOLM_BUILD_WORKER,
};

// The readers that find the island code in a file again (island_code_file.h), one a container,
// in the order a file is tried: the pictures' and the videos', the binary models', then text
// (the sheet's atlas, the .gltf, the .obj, a code on its own).
enum holm_code_reader : int32_t {
    HOLM_READER_GIF,
    HOLM_READER_PNG,
    HOLM_READER_WEBP,
    HOLM_READER_MP4,
    HOLM_READER_WEBM,
    HOLM_READER_GLB,
    HOLM_READER_3MF,
    HOLM_READER_STL,
    HOLM_READER_TEXT,
    HOLM_READER_COUNT,
};

struct holm_format {
    holm_format_key key;
    uint32_t builds;       // HOLM_BUILD_*
    double default_size;   // a model's width in its unit
    const char *id;        // the page's and its worker's word for it: "gif", "sheet", "glb"
    const char *name;      // the save dialog's filter
    const char *page_name; // the page's save form's; null where the page has no such format
    const char *extension; // without the dot
    int32_t default_frames;
    int32_t default_scale;
    holm_code_reader reader; // what finds the island code in the file again
    bool model;              // the island itself, not a turn of the camera
    bool by_extension;       // false: the extension alone means another format
    bool animated;           // false: one picture (the turn's first frame)
};

// The largest scale of a recording: each pixel K x K, K from 1.
constexpr int32_t HOLM_EXPORT_MAX_SCALE = 8;
// The frames of a turn at the most.
enum : int64_t {
    HOLM_EXPORT_MAX_FRAMES = 128,
};

// In the save dialog's order: the recordings, GIF first (the dialog's default), then the models.
// A video's 2x: 4:2:0 keeps one colour for each 2 x 2 block, which then never straddles two
// pixels. The sheet's .png is the still's: it is asked for by name (by_extension false).
// clang-format off
inline constexpr holm_format holm_format_table[HOLM_FORMAT_COUNT] = {
    // key              builds                   size   id       name                    page name                      ext     frames                  scale  reader            model  by ext animated
    {HOLM_FORMAT_GIF,   HOLM_BUILD_DESKTOP_PAGE, 0.0,   "gif",   "GIF",                  "GIF",                         "gif",  HOLM_EXPORT_MAX_FRAMES, 1,     HOLM_READER_GIF,  false, true,  true},
    {HOLM_FORMAT_WEBP,  HOLM_BUILD_ALL,          0.0,   "webp",  "Animated WebP",        "animated WebP",               "webp", HOLM_EXPORT_MAX_FRAMES, 1,     HOLM_READER_WEBP, false, true,  true},
    {HOLM_FORMAT_MP4,   HOLM_BUILD_DESKTOP_PAGE, 0.0,   "mp4",   "MP4 video",            "MP4 video",                   "mp4",  HOLM_EXPORT_MAX_FRAMES, 2,     HOLM_READER_MP4,  false, true,  true},
    {HOLM_FORMAT_WEBM,  HOLM_BUILD_DESKTOP_PAGE, 0.0,   "webm",  "WebM video",           "WebM video",                  "webm", HOLM_EXPORT_MAX_FRAMES, 2,     HOLM_READER_WEBM, false, true,  true},
    {HOLM_FORMAT_SHEET, HOLM_BUILD_ALL,          0.0,   "sheet", "Sprite sheet",         "sprite sheet (PNG and JSON)", "png",  32,                     1,     HOLM_READER_PNG,  false, false, true},
    {HOLM_FORMAT_PNG,   HOLM_BUILD_ALL,          0.0,   "png",   "PNG still",            "PNG still",                   "png",  1,                      1,     HOLM_READER_PNG,  false, true,  false},
    {HOLM_FORMAT_GLB,   HOLM_BUILD_ALL,          1.0,   "glb",   "3D model (glTF)",      "3D model (glTF .glb)",        "glb",  1,                      1,     HOLM_READER_GLB,  true,  true,  false},
    {HOLM_FORMAT_GLTF,  HOLM_BUILD_DESKTOP,      1.0,   "gltf",  "3D model (glTF text)", nullptr,                       "gltf", 1,                      1,     HOLM_READER_TEXT, true,  true,  false},
    {HOLM_FORMAT_OBJ,   HOLM_BUILD_DESKTOP,      1.0,   "obj",   "3D model (OBJ)",       nullptr,                       "obj",  1,                      1,     HOLM_READER_TEXT, true,  true,  false},
    {HOLM_FORMAT_STL,   HOLM_BUILD_DESKTOP,      100.0, "stl",   "3D print (STL)",       nullptr,                       "stl",  1,                      1,     HOLM_READER_STL,  true,  true,  false},
    {HOLM_FORMAT_3MF,   HOLM_BUILD_DESKTOP,      100.0, "3mf",   "3D print (3MF)",       nullptr,                       "3mf",  1,                      1,     HOLM_READER_3MF,  true,  true,  false},
};
// clang-format on

constexpr bool _holm_format_table_in_key_order() {
    for (int32_t i = 0; i < HOLM_FORMAT_COUNT; i++)
        if (holm_format_table[i].key != i) return false;
    return true;
}
static_assert(_holm_format_table_in_key_order(), "a row of holm_format_table out of its place");

constexpr bool _holm_format_page_rows_named() {
    for (const holm_format &f : holm_format_table)
        if ((f.builds & HOLM_BUILD_PAGE) && !f.page_name) return false;
    return true;
}
static_assert(_holm_format_page_rows_named(), "a format of the page without its page_name");

struct holm_export_format;
struct holm_model_format;

// What a build gives its rows of the table: which build it is, and the calls of its recordings
// and of its models (each call knows its row), in any order, the rest of each list null.
struct holm_format_calls {
    uint32_t build; // HOLM_BUILD_*
    const holm_export_format *recordings[HOLM_FORMAT_COUNT];
    const holm_model_format *models[HOLM_FORMAT_COUNT];
};
// Each build's own, in its file of calls.
extern const holm_format_calls holm_format_build_calls;

// The row of a format this build offers; null for one it does not.
const holm_format *holm_format_of(holm_format_key key);
// The format this build offers under id ("gif", "sheet", "glb", ...); null when none.
const holm_format *holm_format_with_id(const char *id);
// The format of path's extension (case ignored) among this build's, never one that shares its
// extension (the sheet: the still); null when there is none.
const holm_format *holm_format_for_path(const char *path);
// Whether path ends in format's extension (case ignored).
bool holm_format_path_fits(const holm_format *format, const char *path);
// path's extension with its dot (".gif"), "" when it has none.
const char *holm_format_path_extension(const char *path);
// The extensions of this build's formats that are models (or recordings, animated ones only
// where animated_only), each with its dot, as a sentence: ".gif, .webp, .mp4 or .webm".
std::string holm_format_extension_list(bool model, bool animated_only);
// A build's calls of one kind of row (its recordings, or its models) by key and in the table's
// order: a call only where its row (key_of) is of that kind and names this build.
template <typename Calls> struct holm_format_index {
    const Calls *by_key[HOLM_FORMAT_COUNT];
    const Calls *in_order[HOLM_FORMAT_COUNT];
    int64_t count;
};

template <typename Calls>
holm_format_index<Calls> holm_format_index_make(const Calls *const (&calls)[HOLM_FORMAT_COUNT],
                                                bool model,
                                                holm_format_key (*key_of)(const Calls *)) {
    holm_format_index<Calls> index = {};
    for (const Calls *c : calls) {
        holm_format_key key = c ? key_of(c) : HOLM_FORMAT_COUNT;
        if (key < 0 || key >= HOLM_FORMAT_COUNT) continue;
        const holm_format &f = holm_format_table[key];
        if (f.model == model && (f.builds & holm_format_build_calls.build)) index.by_key[key] = c;
    }
    for (const holm_format &f : holm_format_table)
        if (index.by_key[f.key]) index.in_order[index.count++] = index.by_key[f.key];
    return index;
}

// The lookups of a build's calls by row are with the calls' own records: holm_format_recording
// in export.h, holm_format_model in export_model.h.
