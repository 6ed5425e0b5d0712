// The model file reader, shared by the model table and the island's land mesh. No GL here.
#include <cstdio>
#include <cstdlib>

#include "tarngl/log.h"
#include "tarngl/sys.h"

tarngl_model_read_result tarngl_read_model_file(const char *path, void **data, int32_t *num_bytes) {
    FILE *file = fopen(path, "rb");
    if (!file) return TARNGL_MODEL_READ_OPEN_FAILED;
    uint8_t head[4];
    if (fread(head, 1, 4, file) != 4) {
        fclose(file);
        return TARNGL_MODEL_READ_SIZE_FAILED;
    }
    int32_t count = (int32_t)((uint32_t)head[0] | (uint32_t)head[1] << 8 | (uint32_t)head[2] << 16 |
                              (uint32_t)head[3] << 24);
    if (count < 0) {
        fclose(file);
        return TARNGL_MODEL_READ_OBJECT_FAILED;
    }
    // The buffer grows with what actually arrives, so a count larger than the file never
    // turns into an allocation of that size.
    size_t capacity = count < 65536 ? (size_t)count : 65536;
    uint8_t *buffer = (uint8_t *)malloc(capacity ? capacity : 1);
    if (!buffer) {
        fclose(file);
        return TARNGL_MODEL_READ_OBJECT_FAILED;
    }
    size_t got = 0;
    while (got < (size_t)count) {
        if (got == capacity) {
            size_t grown = capacity * 2 < (size_t)count ? capacity * 2 : (size_t)count;
            uint8_t *bigger = (uint8_t *)realloc(buffer, grown);
            if (!bigger) break;
            buffer = bigger;
            capacity = grown;
        }
        size_t n = fread(buffer + got, 1, capacity - got, file);
        if (n == 0) break;
        got += n;
    }
    fclose(file);
    if (got != (size_t)count) {
        free(buffer);
        return TARNGL_MODEL_READ_OBJECT_FAILED;
    }
    *data = buffer;
    *num_bytes = count;
    return TARNGL_MODEL_READ_OK;
}

bool tarngl_load_model_file(const char *file, int32_t line, const char *path, void **data,
                            int32_t *num_bytes) {
    switch (tarngl_read_model_file(path, data, num_bytes)) {
    case TARNGL_MODEL_READ_OK:
        tarngl_logit(file, line, "Loaded data from %s", path);
        return true;
    case TARNGL_MODEL_READ_OPEN_FAILED:
        tarngl_logit(file, line, "Failed to open %s for load.", path);
        return false;
    case TARNGL_MODEL_READ_SIZE_FAILED:
        tarngl_logit(file, line, "Failed to read size from %s", path);
        return false;
    case TARNGL_MODEL_READ_OBJECT_FAILED:
    default:
        tarngl_logit(file, line, "Failed to read object from %s", path);
        return false;
    }
}
