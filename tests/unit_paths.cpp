// Where the data files are found (the search order over temporary directories) and where the
// save dialog opens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "paths.h"
#include "temp_dir.h"

namespace {

void make_dirs(const std::string &path) {
    std::string cmd = "mkdir -p '" + path + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
}

void touch(const std::string &path) {
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    fclose(f);
}

const char *const kFiles[] = {"model/land.vmb", "model/skysphere.vmb", "image/font.png",
                              "image/dither.png"};

// A data directory with every file, or all but one of them.
void fill_data(const std::string &dir, const char *missing = nullptr) {
    make_dirs(dir + "/model");
    make_dirs(dir + "/image");
    for (const char *f : kFiles)
        if (!missing || std::string(f) != missing) touch(dir + "/" + f);
}

std::vector<std::string> dirs(const holm_data_places &places) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < places.count; i++)
        out.push_back(places.dirs[i].text);
    return out;
}

TEST(DataPlaces, SearchOrderAndWhatIsLeftOut) {
    holm_data_places places;
    holm_data_places_fill(&places, "/env/data", "/work", "/src/data", "/opt/vastrey/bin/vastrey",
                          "/usr/local/share/vastrey/data");
    EXPECT_EQ(dirs(places), (std::vector<std::string>{
                                "/env/data", "/opt/vastrey/share/vastrey/data", "/work/data",
                                "/src/data", "/usr/local/share/vastrey/data"}));

    // An unset or empty variable, no executable path, no source tree: those places go.
    holm_data_places_fill(&places, "", "/", nullptr, nullptr, "/usr/share/vastrey/data");
    EXPECT_EQ(dirs(places), (std::vector<std::string>{"/data", "/usr/share/vastrey/data"}));
    holm_data_places_fill(&places, nullptr, "/home/u", "", "/vastrey", "/i");
    EXPECT_EQ(dirs(places),
              (std::vector<std::string>{"/share/vastrey/data", "/home/u/data", "/i"}));
}

// Each place wins over every later one, and a place missing any one file does not count.
TEST(DataPlaces, FirstPlaceThatHoldsEveryFile) {
    TempDir t;
    std::string env = t.sub("env"), cwd = t.sub("cwd"), src = t.sub("src/data");
    std::string exe = t.sub("prefix/bin/vastrey"), installed = t.sub("prefix/share/vastrey/data");
    std::string other = t.sub("other/share/vastrey/data");
    struct Case {
        std::vector<std::string> full; // places holding every file
        std::string expected;          // "" for none
    } cases[] = {
        {{env, installed, cwd + "/data", src, other}, env},
        {{installed, cwd + "/data", src, other}, installed},
        {{cwd + "/data", src, other}, cwd + "/data"},
        {{src, other}, src},
        {{other}, other},
        {{}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        TempDir scratch; // each case on fresh directories
        auto moved = [&](const std::string &p) { return scratch.path + p.substr(t.path.size()); };
        for (const std::string &dir : {env, cwd + "/data", src, installed, other}) {
            make_dirs(moved(dir));
            fill_data(moved(dir), "image/dither.png"); // all but one file everywhere ...
        }
        for (const std::string &dir : c.full)
            fill_data(moved(dir)); // ... and every file here
        holm_data_places places;
        holm_data_places_fill(&places, moved(env).c_str(), moved(cwd).c_str(), moved(src).c_str(),
                              moved(exe).c_str(), moved(other).c_str());
        int32_t found = holm_data_places_search(&places);
        if (c.expected.empty()) {
            EXPECT_EQ(found, -1);
        } else {
            ASSERT_GE(found, 0);
            EXPECT_EQ(std::string(places.dirs[found].text), moved(c.expected));
        }
    }
}

TEST(DataPlaces, EveryFileMustBeARegularFile) {
    TempDir t;
    for (const char *missing : kFiles) {
        SCOPED_TRACE(missing);
        std::string dir = t.sub(std::string("without_") + (strrchr(missing, '/') + 1));
        fill_data(dir, missing);
        EXPECT_FALSE(holm_data_dir_holds_files(dir.c_str()));
        make_dirs(dir + "/" + missing); // a directory by that name is no file either
        EXPECT_FALSE(holm_data_dir_holds_files(dir.c_str()));
    }
    fill_data(t.sub("full"));
    EXPECT_TRUE(holm_data_dir_holds_files(t.sub("full").c_str()));
    EXPECT_FALSE(holm_data_dir_holds_files(t.sub("nowhere").c_str()));
}

// $VASTREY_DATA comes first for the running process, and data files are read from there.
TEST(DataPlaces, FindUsesTheEnvironment) {
    TempDir t;
    fill_data(t.path);
    setenv("VASTREY_DATA", t.path.c_str(), 1);
    holm_path message = {};
    bool found = holm_data_find(&message);
    unsetenv("VASTREY_DATA");
    ASSERT_TRUE(found) << message.text;
    EXPECT_EQ(std::string(holm_data_dir()), t.path);
    EXPECT_EQ(std::string(holm_data_path("model/land.vmb").text), t.path + "/model/land.vmb");

    // Without it, a later place (./data or the source tree) is found again.
    ASSERT_TRUE(holm_data_find(&message)) << message.text;
    EXPECT_EQ(std::string(message.text), "");
    EXPECT_NE(std::string(holm_data_dir()), t.path);
    EXPECT_TRUE(holm_data_dir_holds_files(holm_data_dir()));
}

// A $VASTREY_DATA that holds no data is passed over, but said in one line naming it and the
// directory used instead; a full one or an empty value says nothing.
TEST(DataPlaces, UnusableEnvironmentIsSaid) {
    TempDir t;
    fill_data(t.sub("partial"), "model/land.vmb");
    fill_data(t.sub("full"));
    struct Case {
        std::string env;
        bool said;
    } cases[] = {
        {t.sub("nowhere"), true}, {t.sub("partial"), true}, {t.sub("full"), false}, {"", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env);
        setenv("VASTREY_DATA", c.env.c_str(), 1);
        holm_path message = {};
        bool found = holm_data_find(&message);
        unsetenv("VASTREY_DATA");
        ASSERT_TRUE(found) << message.text; // the tests run where ./data is
        std::string line = message.text;
        if (!c.said) {
            EXPECT_EQ(line, "");
            continue;
        }
        EXPECT_NE(std::string(holm_data_dir()), c.env);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_NE(line.find("VASTREY_DATA (" + c.env + ")"), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("using ") + holm_data_dir()), std::string::npos) << line;
    }
}

TEST(PicturesFolder, PicturesWhenItIsAFolderElseHome) {
    TempDir t;
    const char *saved = getenv("HOME");
    std::string home = saved ? saved : "";
    setenv("HOME", t.path.c_str(), 1);
    EXPECT_EQ(std::string(holm_pictures_folder().text), t.path);
    touch(t.sub("Pictures")); // a file of that name does not count
    EXPECT_EQ(std::string(holm_pictures_folder().text), t.path);
    ASSERT_EQ(unlink(t.sub("Pictures").c_str()), 0);
    make_dirs(t.sub("Pictures"));
    EXPECT_EQ(std::string(holm_pictures_folder().text), t.sub("Pictures"));
    setenv("HOME", home.c_str(), 1);
}

} // namespace
