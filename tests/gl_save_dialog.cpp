// The GTK save dialog driven by a simulated user (xdotool) on the test's own X display.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtk/gtk.h>

#include "recording.h"
#include "save_dialog.h"
#include "support/files.h"
#include "temp_dir.h"

namespace {

const char *const kTitle = "'^Save island$'";

// What the chooser shows, for the simulated user to wait on instead of pausing: "1 NAME" while
// its window has the keyboard, "0 NAME" while it does not (a question on top), NAME being its
// name field's text. Rewritten by the dialog's own loop whenever it changes.
std::string chooser_state_file;

gboolean write_chooser_state(gpointer last_written) {
    std::string &last = *static_cast<std::string *>(last_written);
    std::string now = "none";
    GList *windows = gtk_window_list_toplevels();
    for (GList *w = windows; w; w = w->next) {
        if (!GTK_IS_FILE_CHOOSER(w->data)) continue;
        gchar *name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(w->data));
        now = std::string(gtk_window_is_active(GTK_WINDOW(w->data)) ? "1 " : "0 ") +
              (name ? name : "");
        g_free(name);
    }
    g_list_free(windows);
    if (now != last) {
        // Whole or not at all: the shell reads it at any moment.
        std::string tmp = chooser_state_file + ".new";
        FILE *f = fopen(tmp.c_str(), "w");
        if (f) {
            fputs(now.c_str(), f);
            fclose(f);
            if (rename(tmp.c_str(), chooser_state_file.c_str()) == 0) last = now;
        }
    }
    return G_SOURCE_CONTINUE;
}

std::string shell_quoted(const std::string &text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Shell steps that wait until the chooser state matches the shell pattern.
std::string until_chooser(const std::string &pattern) {
    return "until case \"$(cat " + shell_quoted(chooser_state_file) + " 2>/dev/null)\" in " +
           pattern + ") true ;; *) false ;; esac; do sleep 0.02; done";
}

// Starts a simulated user in the background: waits for the dialog, gives it the focus (through
// the window manager when there is one), waits until it has the keyboard and its suggestion in
// the name field, then runs the given xdotool steps.
void drive(const std::string &steps) {
    std::string find = std::string("xdotool search --sync --onlyvisible --name ") + kTitle;
    std::string script = "( " + find + " windowactivate --sync >/dev/null 2>&1 || " + find +
                         " windowfocus --sync; " + until_chooser("'1 '?*") + "; " + steps +
                         " ) >/dev/null 2>&1 &";
    ASSERT_EQ(system(script.c_str()), 0);
}

std::string type_path(const std::string &path) {
    // The name field holds the suggestion: select all of it, then type over it, and press
    // Return once the field shows the whole path (where a file's name starts with it, followed
    // by the rest of that name, which the field proposes selected). A key the field missed
    // shows as another text: after a while the path is typed again.
    std::string shows = "case \"$(cat " + shell_quoted(chooser_state_file) + " 2>/dev/null)\" in " +
                        shell_quoted("1 " + path) + "*) break 2 ;; esac";
    return "for try in 1 2 3; do xdotool key ctrl+a; xdotool type --delay 1 " + shell_quoted(path) +
           "; for wait in $(seq 500); do " + shows + "; sleep 0.02; done; done; xdotool key Return";
}

// Shell steps that wait until this process shows the given number of windows: the chooser
// alone, or with its question about replacing a file on top. The name field's completion popup
// is no window of that kind: it bypasses the window manager (override-redirect).
std::string until_windows(int n) {
    std::string count = "$(for w in $(xdotool search --onlyvisible --pid " +
                        std::to_string(getpid()) +
                        " 2>/dev/null); do xwininfo -id $w | grep -c 'Override Redirect State: "
                        "no'; done | grep -c 1)";
    std::string test = n > 1 ? " -ge " : " -le ";
    return "until [ \"" + count + "\"" + test + std::to_string(n) + " ]; do sleep 0.1; done";
}
// The question, and then the chooser again alone once it has the keyboard back.
std::string question_shown() {
    return until_windows(2);
}
std::string question_gone() {
    return until_windows(1) + "; " + until_chooser("'1 '*");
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

void write_file(const std::string &path, const char *text) {
    FILE *f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
}

// The dialog as the menu's "save gif" shows it.
class SaveDialog : public ::testing::Test {
  protected:
    TempDir tmp;
    std::string dir = tmp.path;
    char *chosen = nullptr;
    const holm_export_format *format = nullptr;
    int32_t scale = 0;

    TempDir state_dir; // away from the folder the dialog shows
    std::string last_state;
    guint watch = 0;

    void SetUp() override {
        // A dialog nobody answers would hang the run; generous, for a sanitizer build on a
        // busy machine.
        alarm(300);
        chooser_state_file = state_dir.sub("chooser");
        watch = g_timeout_add(20, write_chooser_state, &last_state);
    }
    void TearDown() override {
        alarm(0);
        g_source_remove(watch);
        free(chosen);
    }
    holm_dialog_result run() {
        // Nothing left of the dialog before this one for the simulated user to go by.
        unlink(chooser_state_file.c_str());
        last_state.clear();
        free(chosen);
        chosen = nullptr;
        format = nullptr;
        scale = 0;
        return holm_recording_ask_path(&chosen, &format, &scale);
    }
};

TEST_F(SaveDialog, TypedPathIsReturnedAndTheWindowGoes) {
    struct Case {
        const char *typed;    // what the user types after the folder
        const char *returned; // what the dialog answers
        const char *format;   // and the format it is written in
        int32_t scale;        // at the size the GIF filter starts with, 1 x (video: even)
    } cases[] = {
        {"turntable.gif", "turntable.gif", "GIF", 1},
        {"no_extension", "no_extension.gif", "GIF", 1}, // without an extension it gets .gif
        {"still.png", "still.png", "PNG still", 1},     // a typed extension picks the format
        {"turn.MP4", "turn.MP4", "MP4 video", 2},
        {"turn.webm", "turn.webm", "WebM video", 2},
        {"turn.webp", "turn.webp", "Animated WebP", 1},
        {"turn.txt", "turn.txt", "GIF", 1},       // an unknown one leaves the filter's
        {"v1.2/turn", "v1.2/turn.gif", "GIF", 1}, // a dot in the folder is no extension
        {".hidden", ".hidden.gif", "GIF", 1},     // nor is a leading dot
    };
    ASSERT_EQ(mkdir((dir + "/v1.2").c_str(), 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        drive(type_path(dir + "/" + c.typed));
        ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
        ASSERT_NE(chosen, nullptr);
        std::string path = dir + "/" + c.returned;
        EXPECT_EQ(std::string(chosen), path);
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(format->name, c.format);
        EXPECT_EQ(scale, c.scale);
        EXPECT_FALSE(exists(path)); // the dialog only names the file
        EXPECT_FALSE(dialog_visible());
    }
}

// The suggestion is a name not taken yet: island.gif, then island-2.gif, island-3.gif.
TEST_F(SaveDialog, SuggestsAFreeName) {
    std::string home = getenv("HOME");
    setenv("HOME", dir.c_str(), 1);
    for (const char *expected : {"island.gif", "island-2.gif", "island-3.gif"}) {
        drive("xdotool key Return");
        ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
        EXPECT_EQ(std::string(chosen), dir + "/" + expected);
        write_file(chosen, "taken");
    }
    setenv("HOME", home.c_str(), 1);
}

// Return at once takes the suggestion: island.gif in ~/Pictures, or in the home directory when
// there is no ~/Pictures.
TEST_F(SaveDialog, SuggestsIslandGifInPicturesOrHome) {
    std::string home = getenv("HOME");
    setenv("HOME", dir.c_str(), 1);
    drive("xdotool key Return");
    ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
    EXPECT_EQ(std::string(chosen), dir + "/island.gif");

    ASSERT_EQ(mkdir((dir + "/Pictures").c_str(), 0755), 0);
    drive("xdotool key Return");
    ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
    EXPECT_EQ(std::string(chosen), dir + "/Pictures/island.gif");
    setenv("HOME", home.c_str(), 1);
}

TEST_F(SaveDialog, EscapeCancels) {
    drive("xdotool key Escape");
    EXPECT_EQ(run(), HOLM_DIALOG_CANCEL);
    EXPECT_EQ(chosen, nullptr);
    EXPECT_FALSE(dialog_visible());
}

// An existing file is only taken after the user agrees to replace it: Return on the question
// replaces, Escape goes back to the chooser.
// The same holds when the existing file is only named once .gif is added to what was typed.
TEST_F(SaveDialog, ExistingFileAsksBeforeReplacing) {
    std::string path = dir + "/old.gif";
    write_file(path, "keep");
    for (const char *typed : {"old.gif", "old"}) {
        SCOPED_TRACE(typed);
        std::string answer =
            type_path(dir + "/" + typed) + "; " + question_shown() + "; xdotool key ";
        drive(answer + "Escape; " + question_gone() + "; xdotool key Escape");
        EXPECT_EQ(run(), HOLM_DIALOG_CANCEL);
        EXPECT_EQ(chosen, nullptr);

        drive(answer + "Return");
        ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(std::string(chosen), path);
        EXPECT_FALSE(dialog_visible());
        EXPECT_EQ(file_text(path), "keep"); // only named, not yet written
    }
}

// Declining to replace the file the added .gif names goes back to the chooser, where saving
// again asks again.
TEST_F(SaveDialog, DecliningGoesBackToTheChooser) {
    std::string path = dir + "/old.gif";
    write_file(path, "keep");
    drive(type_path(dir + "/old") + "; " + question_shown() + "; xdotool key Escape; " +
          question_gone() + "; xdotool key Return; " + question_shown() + "; xdotool key Return");
    ASSERT_EQ(run(), HOLM_DIALOG_OKAY) << holm_dialog_get_error();
    EXPECT_EQ(std::string(chosen), path);
}

volatile sig_atomic_t close_requested = 0;
void request_close(int) {
    close_requested = 1;
}
bool is_close_requested() {
    return close_requested != 0;
}

// A program asked to close does not wait for the user: the dialog, and a question it shows,
// are answered Cancel. The simulated user asks by a signal to this process.
TEST_F(SaveDialog, CloseRequestCancelsTheDialogAndItsQuestion) {
    write_file(dir + "/old.gif", "keep");
    signal(SIGUSR1, request_close);
    holm_save_dialog_cancel_when(is_close_requested);
    std::string ask = "kill -USR1 " + std::to_string(getpid());
    struct Case {
        const char *what;
        std::string steps;
    } cases[] = {
        {"the chooser", ask},
        {"the question about replacing old.gif",
         type_path(dir + "/old") + "; " + question_shown() + "; " + ask},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        close_requested = 0;
        drive(c.steps);
        EXPECT_EQ(run(), HOLM_DIALOG_CANCEL);
        EXPECT_TRUE(close_requested);
        EXPECT_EQ(chosen, nullptr);
        EXPECT_FALSE(dialog_visible());
    }
    EXPECT_EQ(file_text(dir + "/old.gif"), "keep");
    holm_save_dialog_cancel_when(nullptr);
    signal(SIGUSR1, SIG_DFL);
}

// Without a display GTK cannot start: an error with a readable text, logged once by the dialog,
// not a crash. Run in a fresh process, before GTK was ever set up there.
TEST(SaveDialogNoDisplay, ReportsAnError) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            fflush(stdout);
            dup2(2, 1); // the log line too, ahead of the result
            char *path = (char *)"untouched";
            const holm_export_format *format = nullptr;
            int32_t scale = 0;
            holm_dialog_result r = holm_recording_ask_path(&path, &format, &scale);
            fflush(stdout);
            const char *error = holm_dialog_get_error();
            fprintf(stderr, "result %d path %s error [%s]\n", r, path ? path : "null", error);
            exit(r == HOLM_DIALOG_ERROR && !path && strlen(error) > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "src/desktop/save_dialog.cpp:[0-9]+  Dialog Error: GTK could not be initial[^\n]*\n"
        "result 0 path null error \\[GTK could not be initial");
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No accessibility bus and no settings daemon on the test display.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    // GTK keeps its recent files under the home directory it sees first: one of our own.
    TempDir home;
    setenv("HOME", home.path.c_str(), 1);
    return RUN_ALL_TESTS();
}
