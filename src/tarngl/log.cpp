#include "tarngl/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Shared by both calls: a message is cut to its first 255 characters.
static char _buffer[256];

void tarngl_logit(const char *file, int32_t line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(_buffer, sizeof(_buffer), format, args);
    va_end(args);
    printf("%24s:%03d  %s\n", file, line, _buffer);
}

void tarngl_panic(const char *file, int32_t line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(_buffer, sizeof(_buffer), format, args);
    va_end(args);
    printf("PANIC %24s:%03d  %s\n", file, line, _buffer);
    fflush(stdout);
    // No shutdown of any kind: the state that broke a precondition is not to be trusted.
    _Exit(1);
}
