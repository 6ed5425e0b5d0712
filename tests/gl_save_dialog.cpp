// The GTK save dialog driven by a simulated user (xdotool) on the test's own X display.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "save_dialog.h"

namespace {

const char *const kTitle = "'^Save File$'";

// Starts a simulated user in the background: waits for the dialog, gives it the focus (through
// the window manager when there is one), then runs the given xdotool steps.
void drive(const std::string &steps) {
    std::string find = std::string("xdotool search --sync --onlyvisible --name ") + kTitle;
    std::string script = "( " + find + " windowactivate --sync >/dev/null 2>&1 || " + find +
                         " windowfocus --sync; sleep 0.5; " + steps + " ) >/dev/null 2>&1 &";
    ASSERT_EQ(system(script.c_str()), 0);
}

std::string type_path(const std::string &path) {
    return "xdotool type --delay 40 '" + path + "'; sleep 0.5; xdotool key Return";
}

bool dialog_visible() {
    std::string cmd =
        std::string("xdotool search --onlyvisible --name ") + kTitle + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class SaveDialog : public ::testing::Test {
  protected:
    std::string dir;
    char *chosen = nullptr;

    void SetUp() override {
        char tmpl[] = "/tmp/gl_save_dialog_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        alarm(90); // a dialog nobody answers would hang the run
    }
    void TearDown() override {
        alarm(0);
        free(chosen);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    holm_dialog_result run() { return holm_save_dialog("Save File", "gif", nullptr, nullptr, &chosen); }
};

TEST_F(SaveDialog, TypedPathIsReturnedAndTheWindowGoes) {
    struct Case {
        const char *name; // what the user types after the folder
    } cases[] = {{"turntable.gif"}, {"no_extension"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name;
        drive(type_path(path));
        ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(std::string(chosen), path); // taken as chosen, nothing appended
        EXPECT_FALSE(exists(path));           // the dialog only names the file
        EXPECT_FALSE(dialog_visible());
        free(chosen);
        chosen = nullptr;
    }
}

TEST_F(SaveDialog, EscapeCancels) {
    drive("xdotool key Escape");
    EXPECT_EQ(run(), HOLM_DIALOG_CANCEL);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_FALSE(dialog_visible());
}

// An existing file is only taken after the user agrees to replace it: Return on the question
// replaces, Escape goes back to the chooser.
TEST_F(SaveDialog, ExistingFileAsksBeforeReplacing) {
    std::string path = dir + "/old.gif";
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("keep", f);
    fclose(f);

    drive(type_path(path) + "; sleep 1.5; xdotool key Escape; sleep 1; xdotool key Escape");
    EXPECT_EQ(run(), HOLM_DIALOG_CANCEL);
    EXPECT_EQ(chosen, nullptr);

    drive(type_path(path) + "; sleep 1.5; xdotool key Return");
    ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(std::string(chosen), path);
    EXPECT_FALSE(dialog_visible());
}

// Without a display GTK cannot start: an error with a readable text, not a crash. Run in a
// fresh process, before GTK was ever set up there.
TEST(SaveDialogNoDisplay, ReportsAnError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            char *path = (char *)"untouched";
            holm_dialog_result r = holm_save_dialog("Save File", "gif", nullptr, nullptr, &path);
            const char *error = holm_dialog_get_error();
            fprintf(stderr, "result %d path %s error [%s]\n", r, path ? path : "null", error);
            exit(r == HOLM_DIALOG_ERROR && !path && strlen(error) > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "result 0 path null error \\[GTK could not be initial");
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No accessibility bus and no settings daemon on the test display.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    return RUN_ALL_TESTS();
}
