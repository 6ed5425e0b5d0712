// The PNG loader: any file either fails cleanly or gives width x height RGBA pixels, all of
// them readable (ASan checks every byte) and owned by the caller.
#include <cstring>
#include <vector>

#include <zlib.h>

#include "fuzz_file.h"
#include "tarngl/sys.h"

namespace {

// Mends every whole chunk's checksum, so that mutations reach the decoder rather than dying at
// libpng's CRC check.
void mend_crcs(std::vector<uint8_t> &png) {
    size_t at = 8;
    while (at + 12 <= png.size()) {
        uint32_t length = (uint32_t)png[at] << 24 | (uint32_t)png[at + 1] << 16 |
                          (uint32_t)png[at + 2] << 8 | png[at + 3];
        if (length > png.size() - at - 12) break;
        uint32_t crc = (uint32_t)crc32(0, png.data() + at + 4, 4 + length);
        for (int i = 0; i < 4; i++)
            png[at + 8 + length + i] = (uint8_t)(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz_file file = fuzz_file_open();
    std::vector<uint8_t> png(data, data + size);
    // Odd-sized inputs stay as they are, so the checksums are tested too.
    if (size % 2 == 0) mend_crcs(png);
    fuzz_file_write(file, png.data(), png.size());

    int64_t w = -1, h = -1;
    uint8_t *pixels = nullptr;
    bool ok = tarngl_sys_load_png(file.path, &w, &h, &pixels);
    if (!ok) {
        if (pixels) {
            fprintf(stderr, "a failed load handed out pixels\n");
            abort();
        }
        return 0;
    }
    if (w < 1 || h < 1 || !pixels) {
        fprintf(stderr, "loaded %lld x %lld, pixels %p\n", (long long)w, (long long)h,
                (void *)pixels);
        abort();
    }
    // Touch every promised byte; the sum keeps the reads from being optimised away.
    size_t n = (size_t)w * (size_t)h * 4;
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < n; i++)
        sum = sum + pixels[i];
    free(pixels);

    // Absent outputs must be skipped without harm.
    if (!tarngl_sys_load_png(file.path, nullptr, nullptr, nullptr)) {
        fprintf(stderr, "the same file failed without outputs\n");
        abort();
    }
    return 0;
}
