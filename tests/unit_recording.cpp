// Scaling a captured frame for --scale: every pixel becomes a k x k block, rows kept in order.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "recording.h"

namespace {

TEST(ScalePixels, EachPixelBecomesABlock) {
    const int64_t w = 3, h = 2;
    std::vector<uint8_t> src(w * h * 4);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = (uint8_t)(i * 7 + 1); // every channel of every pixel differs
    for (int32_t k : {1, 2, 3, 8}) {
        SCOPED_TRACE(k);
        std::vector<uint8_t> dst(src.size() * k * k + 4, 0xAB); // one pixel past the end
        holm_scale_pixels(src.data(), w, h, k, dst.data());
        for (int64_t y = 0; y < h * k; y++)
            for (int64_t x = 0; x < w * k; x++)
                for (int c = 0; c < 4; c++)
                    ASSERT_EQ(dst[(y * w * k + x) * 4 + c], src[((y / k) * w + x / k) * 4 + c])
                        << x << "," << y;
        for (size_t i = src.size() * k * k; i < dst.size(); i++)
            EXPECT_EQ(dst[i], 0xAB) << "written past the end";
    }
}

} // namespace
