#pragma once
// Death tests of the panic path. The panic line goes to standard output and death tests match
// standard error, so the child sends one to the other before it runs the statement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#define EXPECT_PANIC(statement, regex)                                                             \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            fflush(stdout);                                                                        \
            dup2(STDERR_FILENO, STDOUT_FILENO);                                                    \
            statement;                                                                             \
        },                                                                                         \
        ::testing::ExitedWithCode(1), regex)
