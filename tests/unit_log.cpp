#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tarngl/log.h"

namespace {

// Runs fn in a child whose standard output is a pipe (so it is fully buffered, as when the
// program's output goes to a file) and returns what reached the pipe and the wait status.
std::string run_child(void (*fn)(), int *status) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        fn();
        _exit(99); // not reached by a panic
    }
    close(fds[1]);
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0)
        out.append(buf, (size_t)n);
    close(fds[0]);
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
