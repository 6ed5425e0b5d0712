// Every file the program writes brings its island back: each format of the table, written with
// a seed code, a long island code and a tilted one, is read back through the file readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "export.h"
#include "island_code.h"
#include "island_code_file.h"
#include "tarngl/random.h"
#include "support/files.h"
#include "temp_dir.h"

namespace {

// The longest codes: an edited island whose sky ends are its own and whose values have full
// mantissas, so that every field is stored in its widest form.
holm_island long_island(int64_t seed) {
    tarngl_random_seed s = tarngl_random_seed_init(seed);
    holm_island island = holm_island_random(&s);
    island.sky_colors[0] = {0.123456789012345, 0.234567890123456, 0.345678901234567};
    island.sky_colors[2] = {0.456789012345678, 0.567890123456789, 0.678901234567891};
    for (holm_blob &b : island.blobs) {
        b.dist = b.dist == 0.0 ? 0.1 : b.dist * (1.0 + 1e-13);
        b.radius *= 1.0 - 1e-13;
    }
    return island;
}

struct Code {
    const char *what;
    std::string text;
};

std::vector<Code> codes() {
    std::vector<Code> out = {
        {"seed", holm_island_code_encode_seed(7).text},
        {"tilted seed", holm_island_code_encode_seed_view(-9, {0.61}).text},
    };
    // Long codes of many islands, so that the bytes a container writes before them (a length)
    // take many values; a few are tilted.
    for (int64_t seed = 1; seed <= 12; seed++) {
        holm_island island = long_island(seed * 131);
        out.push_back({"long", holm_island_code_encode(&island).text});
        tarngl_random_seed s = tarngl_random_seed_init(seed * 977);
        holm_island random = holm_island_random(&s);
        out.push_back({"random", holm_island_code_encode(&random).text});
        if (seed % 4 == 0)
            out.push_back({"tilted long", holm_island_code_encode_view(&island, {0.8731}).text});
    }
    return out;
}

// A small turn: frames of a few colours, so that every encoder has something to do.
bool write_file(const holm_export_format *format, const std::string &path, const Code &code,
                std::string *error_text) {
    const int64_t w = 16, h = 12;
    static const tarngl_sys_color palette[4] = {
        {10, 20, 30, 255}, {200, 100, 50, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}};
    holm_export_info info = holm_export_info_zero;
    info.path = path.c_str();
    info.width = w;
    info.height = h;
    info.scale = 2;
    info.frames = format->animated ? 3 : 1;
    info.delay_cs = 4;
    info.palette = palette;
    info.palette_count = 4;
    info.comment = code.text.c_str();
    char error[512] = "";
    void *state = nullptr;
    if (!format->start(&state, &info, error, sizeof(error))) {
        *error_text = error;
        return false;
    }
    std::vector<uint8_t> rgba((size_t)(w * h * 4));
    for (int64_t f = 0; f < info.frames; f++) {
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const tarngl_sys_color &c = palette[(i / 4 + (size_t)f) % 4];
            rgba[i] = c.r, rgba[i + 1] = c.g, rgba[i + 2] = c.b, rgba[i + 3] = 255;
        }
        if (!format->add_frame(state, rgba.data(), error, sizeof(error))) {
            *error_text = error;
            return false;
        }
    }
    if (!format->finish(state, error, sizeof(error))) {
        *error_text = error;
        return false;
    }
    return true;
}

// The reader that finds the code: the one the format's row names, and the atlas's text reader.
void expect_reader_of(const std::string &path, holm_code_reader reader, const char *format) {
    std::vector<uint8_t> bytes = read_file_bytes(path);
    EXPECT_EQ(holm_island_code_reader_of(bytes.data(), bytes.size()), reader) << format;
}

void expect_code_in(const std::string &path, const Code &code, const char *format) {
    char text[HOLM_ISLAND_CODE_MAX] = "";
    char reason[256] = "";
    ASSERT_TRUE(holm_island_code_from_file(path.c_str(), text, reason, sizeof(reason)))
        << format << ", " << code.what << " " << code.text << ": " << reason;
    EXPECT_EQ(std::string(text), code.text) << format << ", " << code.what;
    holm_island_decoded back = holm_island_decoded_zero;
    EXPECT_EQ(holm_island_code_decode(text, strlen(text), &back), HOLM_CODE_OK);
}

TEST(CodeFormats, EveryFormatGivesBackEveryKindOfCode) {
    TempDir dir;
    int64_t count = 0;
    const holm_export_format *const *formats = holm_export_formats(&count);
    std::vector<const holm_export_format *> all(formats, formats + count);
    all.push_back(holm_export_sheet_format());
    ASSERT_GE(all.size(), 6u); // GIF, WebP, MP4, WebM, the sheet and the still on the desktop
    for (const holm_export_format *format : all) {
        bool sheet = format == holm_export_sheet_format();
        std::string path = dir.sub(std::string(sheet ? "sheet." : "island.") + format->extension);
        for (const Code &code : codes()) {
            std::string error;
            ASSERT_TRUE(write_file(format, path, code, &error)) << format->name << ": " << error;
            expect_code_in(path, code, format->name);
            expect_reader_of(path, holm_format_table[format->key].reader, format->name);
            if (sheet) expect_code_in(dir.sub("sheet.json"), code, "the sheet's atlas");
            if (sheet) expect_reader_of(dir.sub("sheet.json"), HOLM_READER_TEXT, "the atlas");
        }
    }
}

} // namespace
