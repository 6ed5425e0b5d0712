// The island's code inside the 3D models the program writes. The .gltf and the .obj are text and
// are searched as such (island_code_file.cpp); here the binary ones: the .glb's JSON chunk, the
// binary STL's header (or, for a code longer than it, the facets' attribute bytes) and the 3MF's
// model part inside its zip package.
#include <zlib.h>

#include <cstring>
#include <string>

#include "island_code_model.h"

static uint32_t _holm_le16(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

static uint32_t _holm_le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint64_t _holm_le64(const uint8_t *p) {
    return (uint64_t)_holm_le32(p) | (uint64_t)_holm_le32(p + 4) << 32;
}

// A binary STL is exactly its 84 bytes of header and count and 50 bytes a facet.
static bool _holm_is_binary_stl(const uint8_t *d, size_t size) {
    if (size < 84) return false;
    uint64_t facets = _holm_le32(d + 80);
    return (uint64_t)size == 84 + 50 * facets;
}

static bool _holm_stl_code(const uint8_t *d, size_t size, holm_island_code_finder find,
                           char *code_text, size_t code_size) {
    if (find(d, 80, code_text)) return true;
    // The attribute bytes from the first facet on, up to the first zero.
    std::string text;
    size_t facets = (size - 84) / 50;
    for (size_t t = 0; t < facets && text.size() < code_size; t++) {
        const uint8_t *a = d + 84 + 50 * t + 48;
        if (a[0] == 0) break;
        text += (char)a[0];
        if (a[1] == 0) break;
        text += (char)a[1];
    }
    return find((const uint8_t *)text.data(), text.size(), code_text);
}

// The JSON chunk, which comes first in a .glb.
static bool _holm_glb_code(const uint8_t *d, size_t size, holm_island_code_finder find,
                           char *code_text) {
    if (size < 20 || _holm_le32(d + 16) != 0x4E4F534A) return false; // "JSON"
    size_t length = _holm_le32(d + 12);
    if (length > size - 20) return false;
    return find(d + 20, length, code_text);
}

// The 3MF's model part ("3D/3dmodel.model"), found through the zip's central directory and
// inflated up to a limit that a hostile package cannot push the program past.
static bool _holm_3mf_code(const uint8_t *d, size_t size, holm_island_code_finder find,
                           char *code_text) {
    static const char part[] = "3D/3dmodel.model";
    enum : size_t { END = 22, LIMIT = 64u << 20 };
    if (size < END) return false;
    size_t end = size - END;
    size_t lowest = size > END + 0xffff ? size - END - 0xffff : 0;
    while (std::memcmp(d + end, "PK\x05\x06", 4) != 0) {
        if (end == lowest) return false;
        end--;
    }
    uint64_t entries = _holm_le16(d + end + 10);
    uint64_t at = _holm_le32(d + end + 16);
    // lib3MF writes zip64 records (their fields say 0xffffffff and the real values are
    // elsewhere).
    if (at == 0xffffffffu && end >= 20 && std::memcmp(d + end - 20, "PK\x06\x07", 4) == 0) {
        uint64_t record = _holm_le64(d + end - 20 + 8);
        if (record > size || size - record < 56 || std::memcmp(d + record, "PK\x06\x06", 4) != 0)
            return false;
        entries = _holm_le64(d + record + 32);
        at = _holm_le64(d + record + 48);
    }
    for (uint64_t e = 0; e < entries; e++) {
        if (at > size || size - at < 46 || std::memcmp(d + at, "PK\x01\x02", 4) != 0) return false;
        uint32_t method = _holm_le16(d + at + 10);
        uint64_t packed = _holm_le32(d + at + 20), unpacked = _holm_le32(d + at + 24);
        size_t name = _holm_le16(d + at + 28), extra = _holm_le16(d + at + 30),
               comment = _holm_le16(d + at + 32);
        uint64_t local = _holm_le32(d + at + 42);
        if (size - at - 46 < (uint64_t)name + extra) return false;
        // The zip64 extra field holds, in this order, each of the three that says 0xffffffff.
        for (size_t x = 0; x + 4 <= extra;) {
            const uint8_t *f = d + at + 46 + name + x;
            size_t id = _holm_le16(f), length = _holm_le16(f + 2);
            if (x + 4 + length > extra) break;
            if (id == 1) {
                size_t k = 4;
                for (uint64_t *v : {&unpacked, &packed, &local})
                    if (*v == 0xffffffffu && k + 8 <= 4 + length) {
                        *v = _holm_le64(f + k);
                        k += 8;
                    }
            }
            x += 4 + length;
        }
        bool wanted = name == sizeof(part) - 1 && std::memcmp(d + at + 46, part, name) == 0;
        at += 46 + name + extra + comment;
        if (!wanted) continue;
        if (local > size || size - local < 30 || std::memcmp(d + local, "PK\x03\x04", 4) != 0)
            return false;
        uint64_t data = local + 30 + _holm_le16(d + local + 26) + _holm_le16(d + local + 28);
        if (data > size || size - data < packed) return false;
        if (method == 0) return find(d + data, packed, code_text);
        if (method != 8) return false;
        std::string out(unpacked < LIMIT ? unpacked : LIMIT, '\0');
        z_stream z = {};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        z.next_in = (Bytef *)(d + data);
        z.avail_in = (uInt)(packed < LIMIT ? packed : LIMIT);
        z.next_out = (Bytef *)out.data();
        z.avail_out = (uInt)out.size();
        int result = inflate(&z, Z_FINISH);
        size_t made = out.size() - z.avail_out;
        inflateEnd(&z);
        if (result != Z_STREAM_END && result != Z_BUF_ERROR && result != Z_OK) return false;
        return find((const uint8_t *)out.data(), made, code_text);
    }
    return false;
}

bool holm_model_is_glb(const uint8_t *data, size_t size) {
    return size >= 12 && std::memcmp(data, "glTF", 4) == 0;
}

bool holm_model_glb_code(const uint8_t *data, size_t size, holm_island_code_finder find,
                         char *code_text, size_t) {
    return _holm_glb_code(data, size, find, code_text);
}

bool holm_model_is_zip(const uint8_t *data, size_t size) {
    return size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
}

bool holm_model_3mf_code(const uint8_t *data, size_t size, holm_island_code_finder find,
                         char *code_text, size_t) {
    return _holm_3mf_code(data, size, find, code_text);
}

bool holm_model_is_stl(const uint8_t *data, size_t size) {
    return _holm_is_binary_stl(data, size);
}

bool holm_model_stl_code(const uint8_t *data, size_t size, holm_island_code_finder find,
                         char *code_text, size_t code_size) {
    return _holm_stl_code(data, size, find, code_text, code_size);
}
