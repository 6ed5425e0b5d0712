// The temporary-directory helper the tests share.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "temp_dir.h"

namespace {

TEST(TempDir, IsMadeFreshAndRemovedWithItsFiles) {
    std::string path;
    {
        TempDir dir;
        path = dir.path;
        ASSERT_TRUE(std::filesystem::is_directory(path));
        TempDir other;
        EXPECT_NE(other.path, path);
        std::filesystem::create_directory(dir.sub("inner"));
        FILE *f = fopen(dir.sub("inner/file").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A death test's child forks off the test program and ends through exit(), which runs the
// destructors of statics: a directory made once per process must outlive it.
TEST(TempDirDeathTest, AChildThatExitsLeavesTheParentsDirectoryAlone) {
    static TempDir dir; // made before the fork, as a shared scratch directory is
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast"); // a plain fork, so the child shares the static
    EXPECT_EXIT(exit(0), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path));
}

} // namespace
