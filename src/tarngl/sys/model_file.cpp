// The model file reader, shared by the model table and the island's land mesh. No GL here.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarngl/file.h"
#include "tarngl/log.h"
#include "tarngl/sys.h"

static char _model_file_reason[TARNGL_FILE_ERROR_MAX];
static char _model_file_error[TARNGL_FILE_ERROR_MAX + 1024];

__attribute__((format(printf, 2, 3))) static tarngl_model_read_result
_tarngl_model_refuse(tarngl_model_read_result result, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(_model_file_reason, sizeof(_model_file_reason), format, args);
    va_end(args);
    return result;
}

// Reads exactly size bytes (the file is regular: a short read is its end or an error).
static bool _tarngl_model_read_all(int fd, uint8_t *into, size_t size) {
    while (size > 0) {
        ssize_t n = read(fd, into, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= (size_t)n;
    }
    return true;
}

static tarngl_model_read_result _tarngl_model_read(int fd, void **data, int32_t *num_bytes,
                                                   int64_t min_vertices) {
    struct stat st = {};
    if (fstat(fd, &st) != 0)
        return _tarngl_model_refuse(TARNGL_MODEL_READ_SIZE_FAILED, "%s", strerror(errno));
    uint8_t head[4];
    if (st.st_size < 4 || !_tarngl_model_read_all(fd, head, 4))
        return _tarngl_model_refuse(TARNGL_MODEL_READ_SIZE_FAILED,
                                    "%lld bytes, too short for the 4-byte count",
                                    (long long)st.st_size);
    int32_t count = (int32_t)((uint32_t)head[0] | (uint32_t)head[1] << 8 | (uint32_t)head[2] << 16 |
                              (uint32_t)head[3] << 24);
    // Every check on the count comes before any allocation: the buffer is never larger than
    // what the file holds.
    long long held = (long long)st.st_size - 4;
    if (count < 0)
        return _tarngl_model_refuse(TARNGL_MODEL_READ_OBJECT_FAILED, "a negative count (%d)",
                                    (int)count);
    if (count > held)
        return _tarngl_model_refuse(TARNGL_MODEL_READ_OBJECT_FAILED,
                                    "its count (%d bytes) is more than it holds (%lld bytes)",
                                    (int)count, held);
    if (count % (int32_t)sizeof(tarngl_vertex) != 0)
        return _tarngl_model_refuse(TARNGL_MODEL_READ_OBJECT_FAILED,
                                    "its count (%d bytes) is not a whole number of %d-byte "
                                    "vertices",
                                    (int)count, (int)sizeof(tarngl_vertex));
    int64_t vertices = count / (int32_t)sizeof(tarngl_vertex);
    if (vertices < min_vertices)
        return _tarngl_model_refuse(TARNGL_MODEL_READ_OBJECT_FAILED,
                                    "%lld vertices, fewer than the %lld it needs",
                                    (long long)vertices, (long long)min_vertices);
    uint8_t *buffer = (uint8_t *)malloc(count ? (size_t)count : 1);
    if (!buffer) return _tarngl_model_refuse(TARNGL_MODEL_READ_OBJECT_FAILED, "out of memory");
    if (!_tarngl_model_read_all(fd, buffer, (size_t)count)) {
        free(buffer);
        return _tarngl_model_refuse(TARNGL_MODEL_READ_OBJECT_FAILED, "it ends early: %s",
                                    errno ? strerror(errno) : "truncated");
    }
    // A NaN or an infinity draws nothing, or a picture without its sky, and gives no error.
    for (int32_t at = 0; at < count; at += 4) {
        float value;
        memcpy(&value, buffer + at, 4);
        if (!std::isfinite(value)) {
            free(buffer);
            return _tarngl_model_refuse(TARNGL_MODEL_READ_OBJECT_FAILED,
                                        "vertex %d holds a number that is not finite",
                                        (int)(at / (int32_t)sizeof(tarngl_vertex)));
        }
    }
    *data = buffer;
    *num_bytes = count;
    return TARNGL_MODEL_READ_OK;
}

tarngl_model_read_result tarngl_read_model_file(const char *path, void **data, int32_t *num_bytes,
                                                int64_t min_vertices) {
    _model_file_reason[0] = '\0';
    int fd = tarngl_file_open_regular(path, _model_file_reason, sizeof(_model_file_reason));
    if (fd < 0) return TARNGL_MODEL_READ_OPEN_FAILED;
    errno = 0;
    tarngl_model_read_result result = _tarngl_model_read(fd, data, num_bytes, min_vertices);
    close(fd);
    return result;
}

const char *tarngl_model_file_reason() {
    return _model_file_reason;
}

const char *tarngl_model_file_error() {
    return _model_file_error;
}

bool tarngl_load_model_file(const char *file, int32_t line, const char *path, void **data,
                            int32_t *num_bytes, int64_t min_vertices) {
    tarngl_model_read_result result = tarngl_read_model_file(path, data, num_bytes, min_vertices);
    if (result == TARNGL_MODEL_READ_OK) {
        _model_file_error[0] = '\0';
        tarngl_logit(file, line, "Loaded data from %s", path);
        return true;
    }
    snprintf(_model_file_error, sizeof(_model_file_error), "%s: %s", path, _model_file_reason);
    switch (result) {
    case TARNGL_MODEL_READ_OPEN_FAILED:
        tarngl_logit(file, line, "Failed to open %s for load. (%s)", path, _model_file_reason);
        return false;
    case TARNGL_MODEL_READ_SIZE_FAILED:
        tarngl_logit(file, line, "Failed to read size from %s: %s", path, _model_file_reason);
        return false;
    case TARNGL_MODEL_READ_OBJECT_FAILED:
    default:
        tarngl_logit(file, line, "Failed to read object from %s: %s", path, _model_file_reason);
        return false;
    }
}
