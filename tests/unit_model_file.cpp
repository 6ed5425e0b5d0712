// The model file reader: a little-endian signed count, then that many bytes of whole vertices.
// Counts that the file cannot back (negative, larger than the rest, no whole number of
// vertices) and numbers that are not finite fail as object reads, each with its reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "png_fixture.h"
#include "tarngl/sys.h"

namespace {

// A count, then payload bytes of finite floats (whatever the bytes, no NaN among them), then
// trailing ones.
std::vector<uint8_t> model_bytes(int32_t count, size_t payload, size_t trailing = 0) {
    std::vector<uint8_t> bytes(4);
    uint32_t u = (uint32_t)count;
    for (int i = 0; i < 4; i++)
        bytes[i] = (uint8_t)(u >> (8 * i));
    for (size_t i = 0; i < payload + trailing; i++)
        bytes.push_back(i % 4 == 3 ? (uint8_t)(0x3f + i % 2 * 0x80) : (uint8_t)(i * 7 + 3));
    return bytes;
}

// The same with one float of vertex v replaced.
std::vector<uint8_t> with_float(std::vector<uint8_t> bytes, size_t v, float value) {
    memcpy(bytes.data() + 4 + v * 36 + 20, &value, 4);
    return bytes;
}

struct model_case {
    const char *name;
    std::vector<uint8_t> file;
    int64_t min_vertices;
    tarngl_model_read_result result;
    int32_t num_bytes;  // on success
    const char *reason; // on failure
};

TEST(ModelFile, ReadResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const model_case cases[] = {
        {"count 0", model_bytes(0, 0), 0, TARNGL_MODEL_READ_OK, 0, nullptr},
        {"two vertices and a rest", model_bytes(72, 72, 10), 0, TARNGL_MODEL_READ_OK, 72, nullptr},
        {"count 252 (byte order)", model_bytes(252, 252), 0, TARNGL_MODEL_READ_OK, 252, nullptr},
        {"large", model_bytes(200016, 200016), 3, TARNGL_MODEL_READ_OK, 200016, nullptr},
        {"truncated data", model_bytes(72, 50), 0, TARNGL_MODEL_READ_OBJECT_FAILED, 0,
         "its count (72 bytes) is more than it holds (50 bytes)"},
        {"one byte short of a large count", model_bytes(200016, 200015), 0,
         TARNGL_MODEL_READ_OBJECT_FAILED, 0,
         "its count (200016 bytes) is more than it holds (200015 bytes)"},
        {"negative count", model_bytes(-36, 36), 0, TARNGL_MODEL_READ_OBJECT_FAILED, 0,
         "a negative count (-36)"},
        {"most negative count", model_bytes(INT_MIN, 8), 0, TARNGL_MODEL_READ_OBJECT_FAILED, 0,
         "a negative count (-2147483648)"},
        {"count larger than the file", model_bytes(INT_MAX, 8), 0, TARNGL_MODEL_READ_OBJECT_FAILED,
         0, "its count (2147483647 bytes) is more than it holds (8 bytes)"},
        {"no whole vertex", model_bytes(100, 100, 10), 0, TARNGL_MODEL_READ_OBJECT_FAILED, 0,
         "its count (100 bytes) is not a whole number of 36-byte vertices"},
        {"zero count where a triangle is needed", model_bytes(0, 0, 36), 3,
         TARNGL_MODEL_READ_OBJECT_FAILED, 0, "0 vertices, fewer than the 3 it needs"},
        {"NaN", with_float(model_bytes(108, 108), 2, nan), 0, TARNGL_MODEL_READ_OBJECT_FAILED, 0,
         "vertex 2 holds a number that is not finite"},
        {"infinity", with_float(model_bytes(108, 108), 0, -inf), 0, TARNGL_MODEL_READ_OBJECT_FAILED,
         0, "vertex 0 holds a number that is not finite"},
        {"NaN in the rest after the count", with_float(model_bytes(36, 36, 72), 1, nan), 0,
         TARNGL_MODEL_READ_OK, 36, nullptr},
        {"three bytes",
         {1, 0, 0},
         0,
         TARNGL_MODEL_READ_SIZE_FAILED,
         0,
         "3 bytes, too short for the 4-byte count"},
        {"empty",
         {},
         0,
         TARNGL_MODEL_READ_SIZE_FAILED,
         0,
         "0 bytes, too short for the 4-byte count"},
    };
    for (const model_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = scratch_path("model.vmb");
        write_file_bytes(path, c.file);
        void *data = nullptr;
        int32_t num_bytes = -1;
        ASSERT_EQ(tarngl_read_model_file(path.c_str(), &data, &num_bytes, c.min_vertices),
                  c.result);
        if (c.result != TARNGL_MODEL_READ_OK) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(num_bytes, -1);
            EXPECT_STREQ(tarngl_model_file_reason(), c.reason);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(num_bytes, c.num_bytes);
        EXPECT_EQ(0, memcmp(data, c.file.data() + 4, c.num_bytes));
        free(data);
    }
}

// What is not a regular file is refused at the open, without waiting on a FIFO or reading a
// device without end.
TEST(ModelFile, OnlyARegularFileIsOpened) {
    std::string fifo = scratch_path("fifo.vmb");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {scratch_path("absent.vmb"), "No such file or directory"},
        {fifo, "not a regular file (a FIFO)"},
        {"/dev/zero", "not a regular file (a device)"},
        {"/", "not a regular file (a directory)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        void *data = nullptr;
        int32_t num_bytes = -1;
        EXPECT_EQ(tarngl_read_model_file(c.path.c_str(), &data, &num_bytes),
                  TARNGL_MODEL_READ_OPEN_FAILED);
        EXPECT_STREQ(tarngl_model_file_reason(), c.reason);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(num_bytes, -1);
    }
    unlink(fifo.c_str());
}

} // namespace
