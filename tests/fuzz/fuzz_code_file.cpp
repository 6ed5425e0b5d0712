// The island-code readers as a drop or --island reaches them: any bytes, as a file read through
// its path (a memory-backed file), up to 1 MB. The file reader must find what the reader of the
// same bytes finds, or refuse with the same reason; a found code is one that decodes or a text
// the decoder names a reason for. Seeded with a file of every format the program writes (the 3D
// models as small as they can be and still hold a code).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_file.h"
#include "island_code.h"
#include "island_code_file.h"

namespace {

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "%s\n", what);
    abort();
}

} // namespace

// Inputs up to 1 MB unless the command line says otherwise: the program's own files are tens of
// kilobytes, and a hostile one is as large as anyone makes it.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    for (int i = 1; i < *argc; i++)
        if (strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static char max_len[] = "-max_len=1048576";
    char **args = (char **)calloc((size_t)*argc + 2, sizeof(char *));
    if (!args) return 0;
    for (int i = 0; i < *argc; i++)
        args[i] = (*argv)[i];
    args[(*argc)++] = max_len;
    *argv = args;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const fuzz_file file = fuzz_file_open();
    fuzz_file_write(file, data, size);

    char from_file[HOLM_ISLAND_CODE_MAX], from_bytes[HOLM_ISLAND_CODE_MAX];
    memset(from_file, 0x5A, sizeof(from_file));
    memset(from_bytes, 0x5A, sizeof(from_bytes));
    char file_reason[256] = "";
    const char *bytes_reason = nullptr;
    bool found = holm_island_code_from_file(file.path, from_file, file_reason, sizeof(file_reason));
    bool found_in_bytes = holm_island_code_from_bytes(data, size, from_bytes, &bytes_reason);
    if (found != found_in_bytes) fail("the file and its bytes disagree on a code");
    if (!found) {
        if (!bytes_reason || strcmp(file_reason, bytes_reason) != 0)
            fail("the file and its bytes are refused for different reasons");
        return 0;
    }
    size_t length = strnlen(from_file, sizeof(from_file));
    if (length == 0 || length >= sizeof(from_file)) fail("found text of no length or too long");
    if (strcmp(from_file, from_bytes) != 0) fail("the file and its bytes give different texts");
    // What is found lies in the input, byte for byte, but where a format holds it in pieces (a
    // GIF's comment sub-blocks, a binary STL's facet attribute bytes) or packed (a 3MF's
    // deflated model part).
    bool gif = size >= 3 && memcmp(data, "GIF", 3) == 0;
    bool zip = size >= 4 && memcmp(data, "PK\x03\x04", 4) == 0;
    uint32_t facets = 0;
    if (size >= 84) memcpy(&facets, data + 80, 4);
    bool stl = size >= 84 && (uint64_t)size == 84 + 50 * (uint64_t)facets;
    if (!gif && !zip && !stl && !memmem(data, size, from_file, length))
        fail("found text that is not in the file");
    holm_island_decoded decoded;
    holm_island_code_error error = holm_island_code_decode(from_file, length, &decoded);
    const char *reason = holm_island_code_reason(error);
    if (!reason || !reason[0]) fail("no reason for the found text");
    return 0;
}
