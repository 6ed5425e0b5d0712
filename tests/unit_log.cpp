#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tarngl/log.h"

namespace {

// Runs fn in a child whose standard output is a pipe (so it is fully buffered, as when the
// program's output goes to a file) and returns what reached the pipe and the wait status; what
// reached standard error (another pipe) goes to err when given.
std::string run_child(void (*fn)(), int *status, std::string *err = nullptr) {
    int fds[2], err_fds[2];
    if (pipe(fds) != 0 || pipe(err_fds) != 0) return "pipe failed";
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        close(err_fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        dup2(err_fds[1], STDERR_FILENO);
        close(fds[1]);
        close(err_fds[1]);
        fn();
        _exit(99); // not reached by a panic
    }
    close(fds[1]);
    close(err_fds[1]);
    auto drain = [](int fd) {
        std::string text;
        char buf[512];
        ssize_t n;
        while ((n = read(fd, buf, sizeof(buf))) > 0)
            text.append(buf, (size_t)n);
        close(fd);
        return text;
    };
    std::string out = drain(fds[0]); // both are small: neither pipe fills while the other waits
    std::string error = drain(err_fds[0]);
    if (err) *err = error;
    waitpid(pid, status, 0);
    return out;
}

} // namespace

TEST(Log, LineLayout) {
    struct {
        const char *file;
        int32_t line;
        const char *message;
        const char *want;
    } cases[] = {
        {"src/main.cpp", 114, "Starting main.", "            src/main.cpp:114  Starting main.\n"},
        {"src/main.cpp", 7, "x", "            src/main.cpp:007  x\n"},
        {"src/tarngl/timer.cpp", 1234, "", "    src/tarngl/timer.cpp:1234  \n"},
        // A path longer than the field is printed whole.
        {"src/tarngl/sys/a_long_module_name.cpp", 42, "hi",
         "src/tarngl/sys/a_long_module_name.cpp:042  hi\n"},
    };
    for (auto c : cases) {
        testing::internal::CaptureStdout();
        tarngl_logit(c.file, c.line, "%s", c.message);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.want);
    }
}

TEST(Log, FormatsArgumentsAndTagsTheCaller) {
    testing::internal::CaptureStdout();
    TARNGL_LOG("fps: %d, %s %.2f", 50, "ok", 0.5);
    int line = __LINE__ - 1;
    char want[128];
    snprintf(want, sizeof(want), "%24s:%03d  fps: 50, ok 0.50\n", "tests/unit_log.cpp", line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
}

TEST(Log, MessageIsCutAt255Characters) {
    std::string message(300, 'a');
    for (size_t i = 0; i < message.size(); i++)
        message[i] = (char)('a' + i % 26);
    testing::internal::CaptureStdout();
    tarngl_logit("f.cpp", 1, "%s", message.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    std::string prefix = std::string(19, ' ') + "f.cpp:001  ";
    EXPECT_EQ(out, prefix + message.substr(0, 255) + "\n");

    // The buffer is shared: a short line after a long one carries nothing over.
    testing::internal::CaptureStdout();
    tarngl_logit("f.cpp", 2, "short");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(19, ' ') + "f.cpp:002  short\n");
}

TEST(Log, PanicPrintsFlushesAndExitsWithStatusOne) {
    int status = 0;
    std::string out = run_child(
        [] {
            tarngl_logit("src/main.cpp", 114, "Starting main.");
            tarngl_panic("src/tarngl/sys.cpp", 9, "no slot %d", 12);
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The earlier, still buffered line arrives too, before the panic line.
    EXPECT_EQ(out, "            src/main.cpp:114  Starting main.\n"
                   "PANIC       src/tarngl/sys.cpp:009  no slot 12\n");
}

TEST(Log, PanicCutsItsMessageToo) {
    int status = 0;
    std::string out = run_child([] { tarngl_panic("p.cpp", 5, "%0300d", 7); }, &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(out, "PANIC " + std::string(19, ' ') + "p.cpp:005  " + std::string(255, '0') + "\n");
}

// A fatal error also says why on standard error, once the program has named itself: the panic's
// message, or the file and what is wrong with it. The log (and its PANIC line) goes to standard
// error where standard output is an answer of its own.
TEST(Log, FatalErrorIsSaidOnStandardErrorToo) {
    const std::string panic_line =
        "PANIC " + std::string(10, ' ') + "src/island.cpp:042  Failed to load land.vmb\n";
    struct Case {
        const char *what;
        void (*fn)();
        std::string out, err;
    } cases[] = {
        {"no program name (a test that panics on purpose)",
         [] { tarngl_panic("src/island.cpp", 42, "Failed to load land.vmb"); }, panic_line, ""},
        {"the panic's message",
         [] {
             tarngl_log_set_program("vastrey");
             tarngl_panic("src/island.cpp", 42, "Failed to load %s", "land.vmb");
         },
         panic_line, "vastrey: Failed to load land.vmb\n"},
        {"the file and what is wrong with it",
         [] {
             tarngl_log_set_program("vastrey");
             TARNGL_PANIC_SAYING("data/model/land.vmb: a negative count (-36)",
                                 "Failed to load land.vmb");
         },
         "PANIC       tests/unit_log.cpp:",
         "vastrey: data/model/land.vmb: a negative count (-36)\n"},
        {"the log on standard error, muted",
         [] {
             tarngl_log_set_program("vastrey");
             tarngl_log_to_stderr(true);
             tarngl_log_mute(true);
             tarngl_logit("src/main.cpp", 1, "dropped");
             tarngl_panic("src/island.cpp", 42, "Failed to load land.vmb");
         },
         "", panic_line + "vastrey: Failed to load land.vmb\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int status = 0;
        std::string err;
        std::string out = run_child(c.fn, &status, &err);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(out.substr(0, c.out.size()), c.out);
        if (c.out.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(err, c.err);
    }
}
