#pragma once
// One line per event on standard output, tagged with the caller's source path and line,
// and the fatal path every broken precondition takes.
#include <cstdint>

// The attributes go in one leading list: cppcheck misses a [[noreturn]] followed by a trailing
// __attribute__, and then doubts every check that panics.
[[gnu::format(printf, 3, 4)]] void tarngl_logit(const char *file, int32_t line, const char *format,
                                                ...);
[[noreturn, gnu::format(printf, 3, 4)]] void tarngl_panic(const char *file, int32_t line,
                                                          const char *format, ...);

#define TARNGL_LOG(...) tarngl_logit(__FILE__, __LINE__, __VA_ARGS__)
#define TARNGL_PANIC(...) tarngl_panic(__FILE__, __LINE__, __VA_ARGS__)
