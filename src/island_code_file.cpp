// Reading an island code back from the files the program writes: one reader a container, in
// the order a file is tried, each format's named by its row of the table of formats.
#include "island_code_file.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "island_code.h"
#include "island_code_model.h"
#include "tarngl/file.h"

static bool _holm_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Copies text (size bytes) to code_text, without the blanks around it; false when it is too
// long or holds a 0 byte, which no code does.
static bool _holm_take_text(const uint8_t *text, size_t size, char *code_text) {
    while (size > 0 && _holm_blank((char)text[0])) {
        text++;
        size--;
    }
    while (size > 0 && _holm_blank((char)text[size - 1]))
        size--;
    if (size == 0 || size >= (size_t)HOLM_ISLAND_CODE_MAX) return false;
    if (std::memchr(text, 0, size)) return false;
    std::memcpy(code_text, text, size);
    code_text[size] = '\0';
    return true;
}

// A field a container's own structure marks as holding the code: taken when it decodes.
// Trailing 0 bytes are padding some muxers add to their strings.
static bool _holm_take_field(const uint8_t *text, size_t size, char *code_text) {
    while (size > 0 && text[size - 1] == 0)
        size--;
    char candidate[HOLM_ISLAND_CODE_MAX];
    holm_island_decoded decoded;
    if (!_holm_take_text(text, size, candidate) ||
        holm_island_code_decode(candidate, std::strlen(candidate), &decoded) != HOLM_CODE_OK)
        return false;
    std::memcpy(code_text, candidate, sizeof(candidate));
    return true;
}

static const uint8_t *_holm_find(const uint8_t *from, const uint8_t *end, const char *what) {
    size_t n = std::strlen(what);
    if (from >= end) return nullptr;
    return (const uint8_t *)memmem(from, (size_t)(end - from), what, n);
}

// The first comment extension of a GIF, walking the blocks up to the trailer.
static bool _holm_gif_comment(const uint8_t *d, size_t size, char *code_text) {
    size_t at = 13;
    if (size < at) return false;
    if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
    // Sub-blocks from at: calls take(data, n) for each, returns false when they run off the end.
    auto skip_sub_blocks = [&](bool collect, uint8_t *buffer, size_t *length) {
        for (;;) {
            if (at >= size) return false;
            size_t n = d[at++];
            if (n == 0) return true;
            if (at + n > size) return false;
            if (collect) {
                if (*length + n < (size_t)HOLM_ISLAND_CODE_MAX)
                    std::memcpy(buffer + *length, d + at, n);
                *length += n;
            }
            at += n;
        }
    };
    while (at < size) {
        uint8_t block = d[at++];
        if (block == 0x3B) return false; // trailer
        if (block == 0x21) {
            if (at >= size) return false;
            uint8_t label = d[at++];
            uint8_t buffer[HOLM_ISLAND_CODE_MAX];
            size_t length = 0;
            if (!skip_sub_blocks(label == 0xFE, buffer, &length)) return false;
            if (label == 0xFE)
                return length < (size_t)HOLM_ISLAND_CODE_MAX &&
                       _holm_take_text(buffer, length, code_text);
        } else if (block == 0x2C) {
            if (at + 9 > size) return false;
            uint8_t flags = d[at + 8];
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            at += 1; // LZW minimum code size
            if (!skip_sub_blocks(false, nullptr, nullptr)) return false;
        } else {
            return false;
        }
    }
    return false;
}

static uint32_t _holm_be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// The "Comment" tEXt chunk of a PNG.
static bool _holm_png_comment(const uint8_t *d, size_t size, char *code_text) {
    static const char key[] = "Comment";
    size_t at = 8;
    while (at + 12 <= size) {
        size_t length = _holm_be32(d + at);
        const uint8_t *type = d + at + 4;
        const uint8_t *data = d + at + 8;
        if (length > size - at - 12) return false;
        if (std::memcmp(type, "IEND", 4) == 0) return false;
        if (std::memcmp(type, "tEXt", 4) == 0 && length > sizeof(key) &&
            std::memcmp(data, key, sizeof(key)) == 0)
            return _holm_take_text(data + sizeof(key), length - sizeof(key), code_text);
        at += length + 12;
    }
    return false;
}

static uint32_t _holm_le32(const uint8_t *p) {
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// WebP: the text of the first rdf:li of the dc:description in the "XMP " chunk.
static bool _holm_webp_code(const uint8_t *d, size_t size, char *code_text) {
    for (size_t at = 12; at + 8 <= size;) {
        size_t length = _holm_le32(d + at + 4);
        if (length > size - at - 8) return false;
        const uint8_t *data = d + at + 8, *end = data + length;
        if (std::memcmp(d + at, "XMP ", 4) == 0) {
            const uint8_t *p = _holm_find(data, end, "<dc:description");
            p = p ? _holm_find(p, end, "<rdf:li") : nullptr;
            p = p ? _holm_find(p, end, ">") : nullptr;
            const uint8_t *close = p ? _holm_find(p, end, "<") : nullptr;
            return close && _holm_take_field(p + 1, (size_t)(close - p - 1), code_text);
        }
        at += 8 + length + (length & 1);
    }
    return false;
}

// MP4: moov/udta/meta/ilst/(c)cmt/data, the iTunes-style tag FFmpeg writes for "comment".
static bool _holm_mp4_code(const uint8_t *d, size_t size, char *code_text) {
    // 0251 is the copyright sign that starts the tag's name (in octal: "\xa9c" would be one
    // hex escape).
    static const char *const path[] = {"moov", "udta", "meta", "ilst", "\251cmt", "data"};
    size_t at = 0, end = size;
    for (size_t depth = 0; depth < sizeof(path) / sizeof(path[0]);) {
        if (at + 8 > end) return false;
        uint64_t box = _holm_be32(d + at);
        size_t header = 8;
        if (box == 1) { // a 64-bit size follows the type
            if (at + 16 > end) return false;
            box = (uint64_t)_holm_be32(d + at + 8) << 32 | _holm_be32(d + at + 12);
            header = 16;
        } else if (box == 0) { // to the end of its parent
            box = end - at;
        }
        if (box < header || box > end - at) return false;
        if (std::memcmp(d + at + 4, path[depth], 4) != 0) {
            at += (size_t)box;
            continue;
        }
        end = at + (size_t)box;
        at += header;
        if (depth == 2) at += 4; // meta is a full box: version and flags
        if (depth == 5) {        // data: a type and a locale before the text
            at += 8;
            return at <= end && _holm_take_field(d + at, end - at, code_text);
        }
        depth++;
    }
    return false;
}

// An EBML number from d[*at]: its length from the first byte's leading zeros; keep_marker for
// element IDs, which are written with it. Sizes of all ones mean "unknown".
static bool _holm_ebml_number(const uint8_t *d, size_t size, size_t *at, bool keep_marker,
                              uint64_t *value, bool *unknown) {
    if (*at >= size || d[*at] == 0) return false;
    uint8_t first = d[*at];
    int length = 1;
    while (!(first & (0x80 >> (length - 1))))
        length++;
    if (*at + (size_t)length > size) return false;
    uint64_t v = keep_marker ? first : first & (0xFFu >> length);
    bool ones = v == (0xFFu >> length);
    for (int i = 1; i < length; i++) {
        v = v << 8 | d[*at + (size_t)i];
        ones = ones && d[*at + (size_t)i] == 0xFF;
    }
    *at += (size_t)length;
    *value = v;
    if (unknown) *unknown = ones;
    return true;
}

// WebM: the TagString of the SimpleTag named "COMMENT" in the Segment's Tags.
static bool _holm_webm_code(const uint8_t *d, size_t size, char *code_text) {
    enum : uint64_t {
        SEGMENT = 0x18538067,
        TAGS = 0x1254C367,
        TAG = 0x7373,
        SIMPLE_TAG = 0x67C8,
        TAG_NAME = 0x45A3,
        TAG_STRING = 0x4487,
    };
    // The elements entered on the way down; everything else is stepped over by its size.
    auto entered = [](uint64_t id) {
        return id == SEGMENT || id == TAGS || id == TAG || id == SIMPLE_TAG;
    };
    size_t ends[8] = {size};
    int depth = 0;
    size_t at = 0;
    const uint8_t *name = nullptr, *string = nullptr;
    size_t name_size = 0, string_size = 0;
    while (depth >= 0) {
        if (at >= ends[depth]) {
            if (depth == 4 && name && string && name_size == 7 &&
                strncasecmp((const char *)name, "COMMENT", 7) == 0 &&
                _holm_take_field(string, string_size, code_text))
                return true;
            if (depth == 4) name = string = nullptr;
            depth--;
            continue;
        }
        uint64_t id, length;
        bool unknown;
        if (!_holm_ebml_number(d, ends[depth], &at, true, &id, nullptr) ||
            !_holm_ebml_number(d, ends[depth], &at, false, &length, &unknown))
            return false;
        if (unknown) {
            // Only a live Segment's size is unknown; an unknown Cluster cannot be stepped over.
            if (id != SEGMENT) return false;
            length = ends[depth] - at;
        }
        if (length > ends[depth] - at) return false;
        if (entered(id) && depth < 4) {
            ends[++depth] = at + (size_t)length;
            continue;
        }
        if (depth == 4 && id == TAG_NAME) name = d + at, name_size = (size_t)length;
        if (depth == 4 && id == TAG_STRING) string = d + at, string_size = (size_t)length;
        at += (size_t)length;
    }
    return false;
}

// The atlas's JSON: the string value of the "island" key.
static bool _holm_json_code(const uint8_t *d, size_t size, char *code_text) {
    const uint8_t *end = d + size;
    for (const uint8_t *p = _holm_find(d, end, "\"island\""); p;
         p = _holm_find(p + 1, end, "\"island\"")) {
        const uint8_t *q = p + 8;
        while (q < end && _holm_blank((char)*q))
            q++;
        if (q >= end || *q != ':') continue;
        q++;
        while (q < end && _holm_blank((char)*q))
            q++;
        if (q >= end || *q != '"') continue;
        const uint8_t *close = (const uint8_t *)std::memchr(q + 1, '"', (size_t)(end - q - 1));
        return close && _holm_take_field(q + 1, (size_t)(close - q - 1), code_text);
    }
    return false;
}

// ---- The readers, in the order a file is tried ---------------------------------------------

static bool _holm_is_gif(const uint8_t *d, size_t size) {
    return size >= 6 && (std::memcmp(d, "GIF87a", 6) == 0 || std::memcmp(d, "GIF89a", 6) == 0);
}

static bool _holm_is_png(const uint8_t *d, size_t size) {
    return size >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0;
}

static bool _holm_is_webp(const uint8_t *d, size_t size) {
    return size >= 12 && std::memcmp(d + 8, "WEBP", 4) == 0;
}

static bool _holm_is_mp4(const uint8_t *d, size_t size) {
    return size >= 8 && std::memcmp(d + 4, "ftyp", 4) == 0;
}

static bool _holm_is_webm(const uint8_t *d, size_t size) {
    return size >= 4 && std::memcmp(d, "\x1a\x45\xdf\xa3", 4) == 0;
}

static bool _holm_glb(const uint8_t *d, size_t size, char *code_text) {
    return holm_model_glb_code(d, size, holm_island_code_find, code_text, HOLM_ISLAND_CODE_MAX);
}

static bool _holm_3mf(const uint8_t *d, size_t size, char *code_text) {
    return holm_model_3mf_code(d, size, holm_island_code_find, code_text, HOLM_ISLAND_CODE_MAX);
}

static bool _holm_stl(const uint8_t *d, size_t size, char *code_text) {
    return holm_model_stl_code(d, size, holm_island_code_find, code_text, HOLM_ISLAND_CODE_MAX);
}

// A text that is a code (or a damaged one, which its decoding then names), else a text that
// holds one among other words, as the sheet's atlas, the .gltf and the .obj do.
static bool _holm_text_code(const uint8_t *d, size_t size, char *code_text) {
    holm_island_decoded decoded;
    if (_holm_take_text(d, size, code_text) &&
        holm_island_code_decode(code_text, std::strlen(code_text), &decoded) !=
            HOLM_CODE_NOT_A_CODE)
        return true;
    if (_holm_json_code(d, size, code_text) || holm_island_code_find(d, size, code_text))
        return true;
    return _holm_take_text(d, size, code_text); // its decoding says what it is
}

struct _holm_reader {
    holm_code_reader key;
    // Another program's muxer may lay the file out otherwise: then the text search.
    bool search_after;
    const char *kind; // how the list of what a file may be names it
    const char *without_code;
    bool (*is)(const uint8_t *d, size_t size); // null: anything (text)
    bool (*read)(const uint8_t *d, size_t size, char *code_text);
};

static constexpr _holm_reader _holm_readers[HOLM_READER_COUNT] = {
    {HOLM_READER_GIF, false, "GIF", "a GIF without an island code", _holm_is_gif,
     _holm_gif_comment},
    {HOLM_READER_PNG, false, "PNG", "a PNG without an island code", _holm_is_png,
     _holm_png_comment},
    {HOLM_READER_WEBP, true, "WebP", "a WebP without an island code", _holm_is_webp,
     _holm_webp_code},
    {HOLM_READER_MP4, true, "MP4", "an MP4 without an island code", _holm_is_mp4, _holm_mp4_code},
    {HOLM_READER_WEBM, true, "WebM", "a WebM without an island code", _holm_is_webm,
     _holm_webm_code},
    {HOLM_READER_GLB, false, "3D model", "a glTF model without an island code", holm_model_is_glb,
     _holm_glb},
    {HOLM_READER_3MF, false, "3D model", "a zip file (3MF) without an island code",
     holm_model_is_zip, _holm_3mf},
    {HOLM_READER_STL, false, "3D model", "an STL model without an island code", holm_model_is_stl,
     _holm_stl},
    {HOLM_READER_TEXT, false, "text file", nullptr, nullptr, _holm_text_code},
};

constexpr bool _holm_readers_in_key_order() {
    for (int32_t i = 0; i < HOLM_READER_COUNT; i++)
        if (_holm_readers[i].key != i) return false;
    return true;
}
static_assert(_holm_readers_in_key_order(), "a reader out of its place");

// "not a GIF, PNG, WebP, MP4, WebM, 3D model or text file with an island code": every kind of
// file the readers know, once each, in their order.
static std::string _holm_no_code_reason() {
    std::string list, last;
    for (const _holm_reader &r : _holm_readers) {
        if (r.kind == last) continue;
        if (!last.empty()) list += list.empty() ? last : ", " + last;
        last = r.kind;
    }
    return "not a " + list + " or " + last + " with an island code";
}

holm_code_reader holm_island_code_reader_of(const uint8_t *data, size_t size) {
    for (const _holm_reader &r : _holm_readers)
        if (r.is && r.is(data, size)) return r.key;
    return HOLM_READER_TEXT;
}

bool holm_island_code_from_bytes(const uint8_t *data, size_t size, char *code_text,
                                 const char **reason) {
    static const std::string no_code = _holm_no_code_reason(); // once, any thread
    const _holm_reader &r = _holm_readers[holm_island_code_reader_of(data, size)];
    if (r.read(data, size, code_text) ||
        (r.search_after && holm_island_code_find(data, size, code_text)))
        return true;
    *reason = r.without_code ? r.without_code : no_code.c_str();
    return false;
}

bool holm_island_code_from_file(const char *path, char *code_text, char *error, size_t size) {
    // A FIFO or a device is refused without being waited on.
    int fd = tarngl_file_open_regular(path, error, size);
    FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            close(fd);
            if (error && size > 0) snprintf(error, size, "cannot open the file");
        }
        return false;
    }
    // The program's GIFs are a few megabytes at most; the comment is near the start.
    enum : size_t { LIMIT = 64u << 20 };
    size_t capacity = 1u << 16, length = 0;
    uint8_t *data = (uint8_t *)std::malloc(capacity);
    bool read_error = false;
    while (data) {
        length += std::fread(data + length, 1, capacity - length, file);
        if (length < capacity) {
            read_error = std::ferror(file) != 0;
            break;
        }
        if (capacity >= LIMIT) break;
        uint8_t *bigger = (uint8_t *)std::realloc(data, capacity * 2);
        if (!bigger) break;
        data = bigger;
        capacity *= 2;
    }
    std::fclose(file);
    if (!data || read_error) {
        std::free(data);
        if (error && size > 0) snprintf(error, size, "cannot read the file");
        return false;
    }
    const char *reason = "";
    bool found = holm_island_code_from_bytes(data, length, code_text, &reason);
    std::free(data);
    if (!found && error && size > 0) snprintf(error, size, "%s", reason);
    return found;
}
