#include "tarngl/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

// Shared by both calls: a message is cut to its first 255 characters. One per thread: a
// recording's encoder thread logs too.
static thread_local char _buffer[256];
static bool _muted = false;
static bool _to_stderr = false;
static const char *_program = nullptr;

void tarngl_log_mute(bool muted) {
    _muted = muted;
}

void tarngl_log_to_stderr(bool on) {
    _to_stderr = on;
}

void tarngl_log_set_program(const char *name) {
    _program = name;
}

static FILE *_tarngl_log_out() {
    return _to_stderr ? stderr : stdout;
}

void tarngl_logit(const char *file, int32_t line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(_buffer, sizeof(_buffer), format, args);
    va_end(args);
    if (!_muted) fprintf(_tarngl_log_out(), "%24s:%03d  %s\n", file, line, _buffer);
}

void tarngl_logit_long(const char *file, int32_t line, const char *format, ...) {
    char small[1024];
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int length = vsnprintf(small, sizeof(small), format, args);
    va_end(args);
    char *text = small;
    // Longer than the buffer (a deep path): formatted again on the heap, whole.
    if (length >= (int)sizeof(small)) {
        char *big = (char *)malloc((size_t)length + 1);
        if (big) {
            vsnprintf(big, (size_t)length + 1, format, again);
            text = big;
        }
    }
    va_end(again);
    if (!_muted) fprintf(_tarngl_log_out(), "%24s:%03d  %s\n", file, line, text);
    if (text != small) free(text);
}

[[noreturn]] static void _tarngl_panic_end(const char *file, int32_t line, const char *reason) {
    FILE *out = _tarngl_log_out();
    fprintf(out, "PANIC %24s:%03d  %s\n", file, line, _buffer);
    fflush(out);
    // The log may go to a file or nowhere: whoever started the program learns why it ended.
    if (_program) fprintf(stderr, "%s: %s\n", _program, reason ? reason : _buffer);
    // No shutdown of any kind: the state that broke a precondition is not to be trusted.
    _Exit(1);
}

void tarngl_panic(const char *file, int32_t line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(_buffer, sizeof(_buffer), format, args);
    va_end(args);
    _tarngl_panic_end(file, line, nullptr);
}

void tarngl_panic_saying(const char *file, int32_t line, const char *reason, const char *format,
                         ...) {
    // The reason may live in a buffer a later call overwrites: taken before anything else runs.
    char said[1024];
    snprintf(said, sizeof(said), "%s", reason ? reason : "");
    va_list args;
    va_start(args, format);
    vsnprintf(_buffer, sizeof(_buffer), format, args);
    va_end(args);
    _tarngl_panic_end(file, line, said[0] ? said : nullptr);
}
