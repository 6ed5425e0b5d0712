// The model file reader: a little-endian byte count, then that many bytes of whole 36-byte
// vertices of finite numbers. Whatever the input, the result must be exactly what the file
// says, and nothing outside it may be read.
#include <cmath>
#include <cstring>

#include "fuzz_file.h"
#include "tarngl/sys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz_file file = fuzz_file_open();
    fuzz_file_write(file, data, size);

    void *out = nullptr;
    int32_t num_bytes = -1;
    tarngl_model_read_result r = tarngl_read_model_file(file.path, &out, &num_bytes);

    tarngl_model_read_result want;
    int64_t count = -1;
    if (size < 4) {
        want = TARNGL_MODEL_READ_SIZE_FAILED;
    } else {
        count = (int32_t)((uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
                          (uint32_t)data[3] << 24);
        bool fits = count >= 0 && (uint64_t)count <= size - 4 && count % 36 == 0;
        for (int64_t at = 0; fits && at < count; at += 4) {
            float value;
            memcpy(&value, data + 4 + at, 4);
            fits = std::isfinite(value);
        }
        want = fits ? TARNGL_MODEL_READ_OK : TARNGL_MODEL_READ_OBJECT_FAILED;
    }
    if (r != want) {
        fprintf(stderr, "result %d, expected %d (count %lld, size %zu)\n", (int)r, (int)want,
                (long long)count, size);
        abort();
    }
    if (r == TARNGL_MODEL_READ_OK) {
        if (num_bytes != count || memcmp(out, data + 4, (size_t)count) != 0) {
            fprintf(stderr, "read %d bytes, not the file's %lld\n", num_bytes, (long long)count);
            abort();
        }
        free(out);
    } else if (out != nullptr || num_bytes != -1) {
        fprintf(stderr, "a failed read handed out data\n");
        abort();
    }
    return 0;
}
