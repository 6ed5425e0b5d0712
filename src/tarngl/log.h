#pragma once
// One line per event on standard output, tagged with the caller's source path and line,
// and the fatal path every broken precondition takes.
#include <cstdint>

void tarngl_logit(const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void tarngl_panic(const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

#define TARNGL_LOG(...) tarngl_logit(__FILE__, __LINE__, __VA_ARGS__)
#define TARNGL_PANIC(...) tarngl_panic(__FILE__, __LINE__, __VA_ARGS__)
