// The table of formats against the desktop's calls, and the lookups every list of formats is
// made from: by extension (where the sheet gives way to the still), by id, and a typed name
// against the dialog's filter.
#include <gtest/gtest.h>

#include <string>

#include "export.h"
#include "export_model.h"
#include "formats.h"

namespace {

// The name of the format a lookup gave, for readable failures: "none" for null.
std::string id_of(const holm_format *format) {
    return format ? format->id : "none";
}

std::string id_of_recording(const holm_export_format *format) {
    for (const holm_format &f : holm_format_table)
        if (format && holm_format_recording(&f) == format) return f.id;
    return format ? "unknown" : "none";
}

TEST(Formats, TheDesktopHasCallsForEachOfItsRowsInTheTablesOrder) {
    int64_t recordings = 0, models = 0;
    const holm_export_format *const *r = holm_export_formats(&recordings);
    const holm_model_format *const *m = holm_model_formats(&models);
    int64_t next_recording = 0, next_model = 0;
    for (const holm_format &f : holm_format_table) {
        SCOPED_TRACE(f.id);
        bool offered = (f.builds & HOLM_BUILD_DESKTOP) != 0;
        EXPECT_EQ(holm_format_of(f.key), offered ? &f : nullptr);
        if (!offered) continue;
        // Calls of the row's own kind only, in the list of that kind at the row's place.
        const holm_export_format *recording = holm_format_recording(&f);
        const holm_model_format *model = holm_format_model(&f);
        ASSERT_EQ(recording != nullptr, !f.model);
        ASSERT_EQ(model != nullptr, f.model);
        if (model) {
            ASSERT_LT(next_model, models);
            EXPECT_EQ(m[next_model++], model);
            continue;
        }
        ASSERT_LT(next_recording, recordings);
        EXPECT_EQ(r[next_recording++], recording);
    }
    EXPECT_EQ(next_recording, recordings);
    EXPECT_EQ(next_model, models);
    EXPECT_EQ(r[0], &holm_export_gif); // the dialog's first filter and default
    EXPECT_EQ(holm_export_sheet_format(), &holm_export_sheet);
}

TEST(Formats, ThePathsExtensionPicksAFormatAndAPngIsTheStill) {
    const struct {
        const char *path;
        const char *format;
    } cases[] = {
        {"turn.gif", "gif"},   {"/a/b/TURN.WebP", "webp"}, {"v.mp4", "mp4"},
        {"v.webm", "webm"},    {"sheet.png", "png"},       {"SHEET.PNG", "png"},
        {"island.glb", "glb"}, {"island.GLTF", "gltf"},    {"i.obj", "obj"},
        {"i.stl", "stl"},      {"i.3mf", "3mf"},           {"turn", "none"},
        {".gif", "none"},      {"dir.gif/turn", "none"},   {"turn.gif.bak", "none"},
        {"turn.jpg", "none"},  {"turn.", "none"},          {"sheet.json", "none"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const holm_format *format = holm_format_for_path(c.path);
        EXPECT_EQ(id_of(format), c.format);
        // Each kind's own lookup agrees, and never answers for the other kind.
        EXPECT_EQ(id_of_recording(holm_export_format_for(c.path)),
                  format && !format->model ? c.format : "none");
        EXPECT_EQ(holm_model_format_for(c.path) != nullptr, format && format->model);
    }
    EXPECT_EQ(holm_format_for_path(nullptr), nullptr);
}

TEST(Formats, AnIdNamesEachFormatTheSheetIncluded) {
    for (const holm_format &f : holm_format_table)
        EXPECT_EQ(holm_format_with_id(f.id), &f) << f.id;
    for (const char *id : {"PNG", "island.png", "", "jpg"})
        EXPECT_EQ(holm_format_with_id(id), nullptr) << id;
    EXPECT_EQ(holm_format_with_id(nullptr), nullptr);
}

TEST(Formats, ATypedExtensionWinsOverTheFilterUnlessTheFilterSharesIt) {
    const holm_export_format *gif = &holm_export_gif, *png = &holm_export_png,
                             *sheet = &holm_export_sheet, *webp = &holm_export_webp;
    const struct {
        const holm_export_format *chosen;
        const char *typed;
        const holm_export_format *saved;
    } cases[] = {
        {sheet, "island.png", sheet}, {sheet, "island.PNG", sheet}, {sheet, "island.gif", gif},
        {png, "island.png", png},     {gif, "island.png", png},     {gif, "island.webp", webp},
        {webp, "island", webp},       {webp, "island.jpg", webp},   {gif, "island.glb", gif},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.chosen->name) + " filter, " + c.typed);
        EXPECT_EQ(holm_export_format_typed(c.chosen, c.typed), c.saved);
    }
}

TEST(Formats, TheCommandLinesListsOfExtensions) {
    EXPECT_EQ(holm_format_extension_list(false, true), ".gif, .webp, .mp4 or .webm");
    EXPECT_EQ(holm_format_extension_list(false, false), ".gif, .webp, .mp4, .webm or .png");
    EXPECT_EQ(holm_format_extension_list(true, false), ".glb, .gltf, .obj, .stl or .3mf");
    const char *extension_cases[][2] = {
        {"a.gif", ".gif"}, {"/x.y/a", ""}, {".hidden", ""}, {"a.tar.gz", ".gz"}, {"a.", "."}};
    for (const auto &c : extension_cases)
        EXPECT_STREQ(holm_format_path_extension(c[0]), c[1]) << c[0];
}

} // namespace
