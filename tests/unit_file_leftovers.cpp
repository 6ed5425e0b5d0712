// What a killed writer leaves behind where there is no /proc: a file with no name (and so
// nothing) where the process may name it by linkat's AT_EMPTY_PATH, else a hidden file with
// the writer's id that the next write into its folder removes.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "tarngl/file.h"
#include "temp_dir.h"

namespace {

enum class End { killed, committed };

// In a child without /proc (its own mount namespace, a tmpfs over /proc) and, unless with_cap,
// without CAP_DAC_READ_SEARCH: opens path, writes, then is killed or commits. Returns the
// child's id, or -1 where this machine cannot hide /proc (the reason in *why).
pid_t write_without_proc(const std::string &path, bool with_cap, End end, std::string *why) {
    if (geteuid() != 0) {
        *why = "hiding /proc needs root (a mount namespace of its own)";
        return -1;
    }
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        char step = 0;
        if (unshare(CLONE_NEWNS) != 0) step = 1;
        if (!step && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) step = 2;
        if (!step && mount("none", "/proc", "tmpfs", 0, nullptr) != 0) step = 3;
        if (!step && !with_cap) {
            __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
            syscall(SYS_capget, &header, data);
            data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK(CAP_DAC_READ_SEARCH);
            if (syscall(SYS_capset, &header, data) != 0) step = 4;
        }
        if (write(ready[1], &step, 1) != 1 || step) _exit(1);
        tarngl_file_out out = tarngl_file_out_zero;
        if (!tarngl_file_out_open(&out, path.c_str()) || !tarngl_file_out_write(&out, "new", 3))
            _exit(2);
        if (end == End::killed) kill(getpid(), SIGKILL);
        _exit(tarngl_file_out_commit(&out) ? 0 : 3);
    }
    close(ready[1]);
    char step = 9;
    bool told = read(ready[0], &step, 1) == 1;
    close(ready[0]);
    if (!told || step) {
        waitpid(child, nullptr, 0);
        *why = "this machine cannot hide /proc in a mount namespace (step " +
               std::to_string((int)step) + ")";
        return -1;
    }
    return child;
}

int status_of(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(FileLeftovers, WithoutProcAKilledWriterLeavesNothingItCouldPrevent) {
    TempDir dir;
    FILE *f = fopen(dir.sub("a.gif").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("old", f);
    fclose(f);
    std::string why;

    // With CAP_DAC_READ_SEARCH the new file has no name until its commit, which names it.
    pid_t child = write_without_proc(dir.sub("a.gif"), true, End::committed, &why);
    if (child < 0) GTEST_SKIP() << why;
    int status = status_of(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(file_text(dir.sub("a.gif")), "new");
    child = write_without_proc(dir.sub("a.gif"), true, End::killed, &why);
    ASSERT_GT(child, 0) << why;
    status = status_of(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"a.gif"});

    // Without it the new file is named from the start, with its writer's id; once the writer is
    // gone the next write into the folder removes it.
    child = write_without_proc(dir.sub("a.gif"), false, End::killed, &why);
    ASSERT_GT(child, 0) << why;
    status = status_of(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::vector<std::string> left = dir_names(dir.path);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].rfind(".a.gif.tarngl-" + std::to_string(child) + ".", 0), 0u) << left[0];
    EXPECT_EQ(file_text(dir.sub("a.gif")), "new");
    tarngl_file_out out = tarngl_file_out_zero;
    ASSERT_TRUE(tarngl_file_out_open(&out, dir.sub("b.gif").c_str())) << out.error;
    tarngl_file_out_abandon(&out);
    EXPECT_EQ(dir_names(dir.path), std::vector<std::string>{"a.gif"});
}

} // namespace
