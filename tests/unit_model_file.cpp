// The model file reader: a little-endian signed count, then that many bytes. Counts that the
// file cannot back (negative, larger than the rest) fail as object reads.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "png_fixture.h"
#include "tarngl/sys.h"

namespace {

// Builds model files in memory, writes them to a scratch path and checks what the reader makes of
// them. The header count and the payload size are separate arguments, so a header can promise more
// or less than what follows it. The table pairs each image with a result code, and the loop writes
// it out, reads it back and compares the bytes after the header. The last test asks for a path
// that it does not create.
std::vector<uint8_t> model_bytes(int32_t count, size_t payload, size_t trailing = 0) {
    std::vector<uint8_t> bytes(4);
    // Going through unsigned keeps the shifts well defined for negative counts: -36 becomes
    // 0xFFFFFFDC and is stored as DC FF FF FF.
    uint32_t u = (uint32_t)count;
    for (int i = 0; i < 4; i++)
        bytes[i] = (uint8_t)(u >> (8 * i));
    for (size_t i = 0; i < payload + trailing; i++)
        bytes.push_back((uint8_t)(i * 7 + 3));
    return bytes;
}

struct model_case {
    const char *name;
    std::vector<uint8_t> file;
    tarngl_model_read_result result;
    int32_t num_bytes; // on success
};

TEST(ModelFile, ReadResults) {
    const model_case cases[] = {
        {"count 0", model_bytes(0, 0), TARNGL_MODEL_READ_OK, 0},
        {"count 100, two vertices and a rest", model_bytes(100, 100, 10), TARNGL_MODEL_READ_OK,
         100},
        {"count 258 (byte order)", model_bytes(258, 258), TARNGL_MODEL_READ_OK, 258},
        {"past the growth step", model_bytes(200000, 200000), TARNGL_MODEL_READ_OK, 200000},
        {"truncated data", model_bytes(72, 50), TARNGL_MODEL_READ_OBJECT_FAILED, 0},
        {"one byte short of a large count", model_bytes(200000, 199999),
         TARNGL_MODEL_READ_OBJECT_FAILED, 0},
        {"negative count", model_bytes(-36, 36), TARNGL_MODEL_READ_OBJECT_FAILED, 0},
        {"most negative count", model_bytes(INT_MIN, 8), TARNGL_MODEL_READ_OBJECT_FAILED, 0},
        {"count larger than the file", model_bytes(INT_MAX, 8), TARNGL_MODEL_READ_OBJECT_FAILED, 0},
        {"three bytes", {1, 0, 0}, TARNGL_MODEL_READ_SIZE_FAILED, 0},
        {"empty", {}, TARNGL_MODEL_READ_SIZE_FAILED, 0},
    };
    for (const model_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = scratch_path("model.vmb");
        write_file_bytes(path, c.file);
        void *data = nullptr;
        int32_t num_bytes = -1;
        ASSERT_EQ(tarngl_read_model_file(path.c_str(), &data, &num_bytes), c.result);
        if (c.result != TARNGL_MODEL_READ_OK) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        // A count of 0 must still give a buffer, so null can stand for failure.
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(num_bytes, c.num_bytes);
        // Skips the four header bytes and compares just the counted ones; the ten trailing bytes
        // of the second case are ignored.
        EXPECT_EQ(0, memcmp(data, c.file.data() + 4, c.num_bytes));
        // On success the caller owns the buffer and releases it with free.
        free(data);
    }
}

TEST(ModelFile, MissingFileFailsToOpen) {
    void *data = nullptr;
    int32_t num_bytes = -1;
    EXPECT_EQ(tarngl_read_model_file(scratch_path("absent.vmb").c_str(), &data, &num_bytes),
              TARNGL_MODEL_READ_OPEN_FAILED);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(num_bytes, -1);
}

} // namespace
