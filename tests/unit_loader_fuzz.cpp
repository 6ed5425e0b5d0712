// Corruption runs over the two file loaders: truncations, flipped bytes and absurd sizes
// must end in a clean failure (ASan and UBSan watch for anything worse).
#include <gtest/gtest.h>
#include <zlib.h>

#include <climits>
#include <cstdlib>
#include <random>

#include "png_fixture.h"
#include "tarngl/sys.h"

namespace {

std::vector<uint8_t> sample_png(int color_type) {
    test_png p;
    p.width = 9, p.height = 7, p.color_type = color_type, p.bit_depth = 8;
    int channels = color_type == PNG_COLOR_TYPE_RGBA ? 4 : 1;
    for (uint32_t i = 0; i < p.width * p.height * channels; i++)
        p.rows.push_back((uint8_t)(i * 29 % (color_type == PNG_COLOR_TYPE_PALETTE ? 5 : 256)));
    if (color_type == PNG_COLOR_TYPE_PALETTE) {
        p.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}};
        p.trns = {0, 50, 100};
    }
    std::string path = scratch_path("sample.png");
    if (!write_test_png(path, p)) abort();
    return read_file_bytes(path);
}

// Loads the bytes as a PNG file; if it ever succeeds, every promised byte must be readable.
bool try_png(const std::vector<uint8_t> &bytes) {
    std::string path = scratch_path("fuzz.png");
    write_file_bytes(path, bytes);
    int64_t w = 0, h = 0;
    uint8_t *data = nullptr;
    bool ok = tarngl_sys_load_png(path.c_str(), &w, &h, &data);
    if (ok) {
        std::vector<uint8_t> copy(data, data + w * h * 4); // ASan checks the whole range
        free(data);
    }
    return ok;
}

// Writes a big-endian value into a chunk and mends the chunk's CRC, so libpng judges the
// value itself rather than rejecting the checksum.
void set_be32_fixing_crc(std::vector<uint8_t> &png, size_t chunk, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; i++)
        png[chunk + 8 + offset + i] = (uint8_t)(v >> (24 - 8 * i));
    uint32_t length =
        (uint32_t)png[chunk] << 24 | png[chunk + 1] << 16 | png[chunk + 2] << 8 | png[chunk + 3];
    uint32_t crc = (uint32_t)crc32(0, png.data() + chunk + 4, 4 + length);
    for (int i = 0; i < 4; i++)
        png[chunk + 8 + length + i] = (uint8_t)(crc >> (24 - 8 * i));
}

TEST(LoaderFuzz, BrokenPngsFail) {
    quiet_stderr quiet;
    int runs = 0;
    for (int type : {PNG_COLOR_TYPE_RGBA, PNG_COLOR_TYPE_PALETTE}) {
        SCOPED_TRACE(type);
        const std::vector<uint8_t> good = sample_png(type);
        ASSERT_TRUE(try_png(good));
        for (size_t n = 0; n < good.size(); n++, runs++)
            EXPECT_FALSE(try_png({good.begin(), good.begin() + n})) << "truncated at " << n;
        for (size_t at = 0; at < good.size(); at++)
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                std::vector<uint8_t> bad = good;
                bad[at] ^= mask;
                runs++;
                // Flips in the palette's ancillary tRNS chunk are discarded with a warning
                // and the picture still loads; anywhere else the checksums catch them.
                if (type == PNG_COLOR_TYPE_RGBA)
                    EXPECT_FALSE(try_png(bad)) << "flip " << (int)mask << " at " << at;
                else
                    try_png(bad);
            }
        std::mt19937 rng(1234 + type);
        for (int i = 0; i < 300; i++, runs++) {
            std::vector<uint8_t> bad = good;
            for (int k = 0; k < 4; k++)
                bad[8 + rng() % (bad.size() - 8)] = (uint8_t)rng();
            EXPECT_FALSE(try_png(bad)) << "random corruption " << i;
        }
    }
    // Sizes in the header that libpng must refuse before it allocates anything.
    const std::vector<uint8_t> good = sample_png(PNG_COLOR_TYPE_RGBA);
    const size_t ihdr = 8;
    for (uint32_t v : {0u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 1000001u}) {
        for (size_t field : {0, 4}) {
            std::vector<uint8_t> bad = good;
            set_be32_fixing_crc(bad, ihdr, field, v);
            runs++;
            EXPECT_FALSE(try_png(bad)) << "IHDR field " << field << " = " << v;
        }
    }
    // A header that promises more rows than the data hold.
    std::vector<uint8_t> tall = good;
    set_be32_fixing_crc(tall, ihdr, 4, 4000);
    EXPECT_FALSE(try_png(tall));
    EXPECT_GT(runs, 1000);
}

// Found by the PNG fuzz target: 72 bytes whose header claims 65538 x 65537 grey and alpha
// pixels made libpng allocate every row, 8 GB, before it found that there is no data.
TEST(LoaderFuzz, PicturesBeyondTheSideLimitFailBeforeTheirRowsExist) {
    const std::vector<uint8_t> found = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01, 0x08, 0x04, 0x00, 0x00,
        0x00, 0x5e, 0x2b, 0xb7, 0x01, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xe0, 0x62, 0x38, 0xf1, 0x1f, 0x00, 0x02, 0xbc, 0x01, 0xd2, 0x36, 0xbe,
        0xfe, 0x49, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    quiet_stderr quiet;
    EXPECT_FALSE(try_png(found));

    // Whole, valid pictures one pixel thick: the limit itself loads, one more either way fails.
    auto strip = [](uint32_t w, uint32_t h) {
        test_png p;
        p.width = w, p.height = h, p.color_type = PNG_COLOR_TYPE_GRAY, p.bit_depth = 8;
        p.rows.assign((size_t)w * h, 200);
        std::string path = scratch_path("strip.png");
        EXPECT_TRUE(write_test_png(path, p));
        return read_file_bytes(path);
    };
    EXPECT_TRUE(try_png(strip(TARNGL_PNG_MAX_SIDE, 1)));
    EXPECT_TRUE(try_png(strip(1, TARNGL_PNG_MAX_SIDE)));
    EXPECT_FALSE(try_png(strip(TARNGL_PNG_MAX_SIDE + 1, 1)));
    EXPECT_FALSE(try_png(strip(1, TARNGL_PNG_MAX_SIDE + 1)));
}

TEST(LoaderFuzz, BrokenModelFilesFailOrStayWithinTheFile) {
    std::vector<uint8_t> good(4 + 360 + 5);
    good[0] = 360 & 0xFF, good[1] = 360 >> 8;
    for (size_t i = 4; i < good.size(); i++) // finite floats: no exponent of all ones
        good[i] = i % 4 == 3 ? (uint8_t)0x3f : (uint8_t)(i * 13);
    std::string path = scratch_path("fuzz.vmb");
    auto read = [&](const std::vector<uint8_t> &bytes, int32_t *num_bytes) {
        write_file_bytes(path, bytes);
        void *data = nullptr;
        tarngl_model_read_result r = tarngl_read_model_file(path.c_str(), &data, num_bytes);
        if (r == TARNGL_MODEL_READ_OK) {
            std::vector<uint8_t> copy((uint8_t *)data, (uint8_t *)data + *num_bytes);
            free(data);
        }
        return r;
    };
    for (size_t n = 0; n < 4 + 360; n++) {
        int32_t num_bytes = 0;
        EXPECT_NE(read({good.begin(), good.begin() + n}, &num_bytes), TARNGL_MODEL_READ_OK)
            << "truncated at " << n;
    }
    // Flips in the count: the result may load a shorter object, never one past the file.
    for (size_t at = 0; at < 4; at++)
        for (int bit = 0; bit < 8; bit++) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= (uint8_t)(1 << bit);
            int32_t num_bytes = -1;
            if (read(bad, &num_bytes) == TARNGL_MODEL_READ_OK) {
                EXPECT_GE(num_bytes, 0);
                EXPECT_LE((size_t)num_bytes, good.size() - 4);
            }
        }
    for (int32_t count : {INT_MAX, INT_MAX - 3, 1 << 30, 370, -1, INT_MIN}) {
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < 4; i++)
            bad[i] = (uint8_t)((uint32_t)count >> (8 * i));
        int32_t num_bytes = 0;
        EXPECT_EQ(read(bad, &num_bytes), TARNGL_MODEL_READ_OBJECT_FAILED) << "count " << count;
    }
}

} // namespace
