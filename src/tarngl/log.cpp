#include "tarngl/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Shared by both calls: a message is cut to its first 255 characters.
static char _buffer[256];
static bool _muted = false;

void tarngl_log_mute(bool muted) {
    _muted = muted;
}

void tarngl_logit(const char *file, int32_t line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(_buffer, sizeof(_buffer), format, args);
    va_end(args);
    if (!_muted) printf("%24s:%03d  %s\n", file, line, _buffer);
}

void tarngl_logit_long(const char *file, int32_t line, const char *format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (!_muted) printf("%24s:%03d  %s\n", file, line, buffer);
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
