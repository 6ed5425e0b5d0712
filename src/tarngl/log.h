#pragma once
// One line per event on standard output, tagged with the caller's source path and line,
// and the fatal path every broken precondition takes. A fatal error is also said for a person,
// in one line on standard error: "PROGRAM: what is wrong" (the file, when a file is to blame).
#include <cstdint>

// The attributes go in one leading list: cppcheck misses a [[noreturn]] followed by a trailing
// __attribute__, and then doubts every check that panics.
[[gnu::format(printf, 3, 4)]] void tarngl_logit(const char *file, int32_t line, const char *format,
                                                ...);
[[noreturn, gnu::format(printf, 3, 4)]] void tarngl_panic(const char *file, int32_t line,
                                                          const char *format, ...);
// As tarngl_panic, with its own words for standard error in place of the log's message: the
// file and what is wrong with it, where the panic line names only what failed.
[[noreturn, gnu::format(printf, 4, 5)]] void
tarngl_panic_saying(const char *file, int32_t line, const char *reason, const char *format, ...);

// As tarngl_logit, for a message of any length (an island code is longer than 255, a path may
// be thousands).
void tarngl_logit_long(const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
// While muted, log lines are dropped (for output that must be nothing but an answer); panics
// are still printed.
void tarngl_log_mute(bool muted);
// Log lines, panics included, to standard error instead of standard output (for output that is
// an answer a script reads).
void tarngl_log_to_stderr(bool on);
// The name a fatal error's line on standard error starts with; without one that line is left
// out (tests that panic on purpose).
void tarngl_log_set_program(const char *name);

#define TARNGL_LOG(...) tarngl_logit(__FILE__, __LINE__, __VA_ARGS__)
#define TARNGL_LOG_LONG(...) tarngl_logit_long(__FILE__, __LINE__, __VA_ARGS__)
#define TARNGL_PANIC(...) tarngl_panic(__FILE__, __LINE__, __VA_ARGS__)
#define TARNGL_PANIC_SAYING(reason, ...)                                                           \
    tarngl_panic_saying(__FILE__, __LINE__, reason, __VA_ARGS__)
