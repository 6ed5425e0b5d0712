// Links where a name is chosen or written: followed only where the kernel itself would follow
// them, and counted as taken whatever they point to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "tarngl/file.h"
#include "temp_dir.h"
#include "testing.h"

namespace {

void write_file(const std::string &path, const std::string &text, mode_t mode) {
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

std::string link_of(const std::string &path) {
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof(buffer));
    return n < 0 ? "" : std::string(buffer, (size_t)n);
}

// A link another user planted in a sticky, world-writable directory (/tmp) to a file of ours,
// or to a name of ours that does not exist yet, is not followed where fs.protected_symlinks
// says the kernel would not: following it by hand would replace (or make) a file its owner
// never named.
TEST(FileLinks, APlantedLinkIsRefusedWhereTheKernelWouldRefuseIt) {
    if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protect = 0;
    if (!(setting >> protect) || protect != 1)
        GTEST_SKIP() << "fs.protected_symlinks is not 1 here; it is one setting for the whole "
                        "machine (no namespace has its own), so the test does not change it";
    TempDir dir;
    ASSERT_EQ(mkdir(dir.sub("sticky").c_str(), 0777), 0);
    ASSERT_EQ(chmod(dir.sub("sticky").c_str(), 01777), 0);
    write_file(dir.sub("mine.gif"), "mine", 0600);
    struct Case {
        const char *link, *points_to;
    } cases[] = {{"sticky/island.gif", "mine.gif"}, {"sticky/new.gif", "created.gif"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link);
        std::string link = dir.sub(c.link);
        ASSERT_EQ(symlink(dir.sub(c.points_to).c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0); // nobody's
        char refused[TARNGL_FILE_ERROR_MAX] = "";
        EXPECT_FALSE(tarngl_file_target_writable(link.c_str(), refused, sizeof(refused)));
        EXPECT_STREQ(refused, "Permission denied");
        tarngl_file_out out = tarngl_file_out_zero;
        bool opened = tarngl_file_out_open(&out, link.c_str());
        if (opened) {
            tarngl_file_out_write(&out, "theirs", 6);
            tarngl_file_out_commit(&out);
        }
        EXPECT_FALSE(opened);
        EXPECT_STREQ(out.error, "Permission denied");
        tarngl_file_out_abandon(&out);
        EXPECT_EQ(file_text(dir.sub("mine.gif")), "mine");
        EXPECT_EQ(link_of(link), dir.sub(c.points_to));
    }
    EXPECT_EQ(dir_names(dir.path), (std::vector<std::string>{"mine.gif", "sticky"}));
    EXPECT_EQ(dir_names(dir.sub("sticky")), (std::vector<std::string>{"island.gif", "new.gif"}));
}

// The save dialog suggests a name no entry takes: a link takes its name whatever it points to,
// since a save over a link to nothing would make the file it points to, elsewhere.
TEST(FileLinks, TheSuggestedNameIsOneNoEntryTakes) {
    TempDir dir;
    char name[64];
    _holm_recording_free_name(dir.path.c_str(), "gif", name, sizeof(name));
    EXPECT_STREQ(name, "island.gif");
    write_file(dir.sub("island.gif"), "taken", 0644);
    ASSERT_EQ(symlink("nowhere/gone.gif", dir.sub("island-2.gif").c_str()), 0);
    ASSERT_EQ(symlink("island-3.gif", dir.sub("island-3.gif").c_str()), 0); // a loop
    ASSERT_EQ(mkfifo(dir.sub("island-4.gif").c_str(), 0600), 0);
    _holm_recording_free_name(dir.path.c_str(), "gif", name, sizeof(name));
    EXPECT_STREQ(name, "island-5.gif");
    _holm_recording_free_name(dir.path.c_str(), "webm", name, sizeof(name));
    EXPECT_STREQ(name, "island.webm");
}

} // namespace
