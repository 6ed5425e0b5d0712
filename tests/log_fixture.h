#pragma once
// The engine's log lines in tests: capturing them, and panics as death tests.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// The panic line goes to standard output; death tests match standard error. Earlier output
// is flushed first, so the statement's own lines come first.
#define EXPECT_PANIC(statement, regex)                                                             \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            fflush(stdout);                                                                        \
            dup2(STDERR_FILENO, STDOUT_FILENO);                                                    \
            statement;                                                                             \
        },                                                                                         \
        ::testing::ExitedWithCode(1), regex)

// Everything logged while fn runs.
inline std::string logged(const std::function<void()> &fn) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    fn();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// Collects the log lines written while it lives.
struct LogCapture {
    LogCapture() {
        fflush(stdout);
        ::testing::internal::CaptureStdout();
    }
    std::string text() {
        std::string out = ::testing::internal::GetCapturedStdout();
        fputs(out.c_str(), stdout); // keep them in the test's own output too
        return out;
    }
};
