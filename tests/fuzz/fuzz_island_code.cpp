// Island codes: the decoder takes any bytes. A refused code leaves the output alone and has a
// reason; an accepted one holds an island (or seed) whose own code decodes to the same again.
// The same bytes also go through the search for a code inside a GIF, PNG or text file.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "island_code.h"
#include "island_code_file.h"

namespace {

[[noreturn]] void fail(const char *what, int value) {
    fprintf(stderr, "%s (%d)\n", what, value);
    abort();
}

void check_decode(const char *text, size_t length) {
    holm_island_decoded out;
    memset(&out, 0xA5, sizeof(out));
    holm_island_decoded untouched;
    memcpy(&untouched, &out, sizeof(out));
    holm_island_code_error error = holm_island_code_decode(text, length, &out);
    const char *reason = holm_island_code_reason(error);
    if (!reason || !reason[0]) fail("no reason for the result", error);
    if (error != HOLM_CODE_OK) {
        if (memcmp(&out, &untouched, sizeof(out)) != 0)
            fail("a refused code wrote the output", error);
        return;
    }
    holm_island_code again = out.is_seed ? holm_island_code_encode_seed_view(out.seed, out.view)
                                         : holm_island_code_encode_view(&out.island, out.view);
    size_t again_length = strnlen(again.text, sizeof(again.text));
    if (again_length == 0 || again_length >= sizeof(again.text)) fail("encoded length", 0);
    holm_island_decoded back = holm_island_decoded_zero;
    error = holm_island_code_decode(again.text, again_length, &back);
    if (error != HOLM_CODE_OK) fail("the code of a decoded island is refused", error);
    if (back.is_seed != out.is_seed) fail("form changed", 0);
    if (memcmp(&back.view, &out.view, sizeof(out.view)) != 0) fail("view changed", 0);
    if (!out.has_view && memcmp(&out.view, &holm_view_zero, sizeof(out.view)) != 0)
        fail("a view without a view form", 0);
    if (out.is_seed) {
        if (back.seed != out.seed) fail("seed changed", 0);
        return;
    }
    if (!holm_island_code_same(&back.island, &out.island)) fail("island changed", 0);
    const holm_island &i = out.island;
    if (i.randomize || i.save_gif || i.quit) fail("a request flag is set", 0);
    for (const holm_blob &b : i.blobs)
        if (b.type < 0 || b.type > 4 || !std::isfinite(b.height) || !std::isfinite(b.radius))
            fail("a bump out of range", (int)b.type);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The decoder is given exactly the input's bytes, with no 0 after them.
    char *text = (char *)malloc(size ? size : 1);
    if (size) memcpy(text, data, size);
    check_decode(text, size);
    free(text);

    char code[HOLM_ISLAND_CODE_MAX];
    const char *reason = nullptr;
    if (holm_island_code_from_bytes(data, size, code, &reason)) {
        size_t length = strnlen(code, sizeof(code));
        if (length == 0 || length >= sizeof(code)) fail("found text length", (int)length);
        check_decode(code, length);
    } else if (!reason || !reason[0]) {
        fail("no reason for a file without a code", 0);
    }
    return 0;
}
