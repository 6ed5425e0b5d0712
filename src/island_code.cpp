#include "island_code.h"

#include <strings.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "island_code_model.h"
#include "island_fields.h"
#include "tarngl/file.h"
#include "tarngl/math.h"

const holm_view holm_view_zero = {0.2};
const holm_island_decoded holm_island_decoded_zero = {false, 0, {}, false, holm_view_zero};

static const char _prefix[] = "vy1";
static constexpr char _alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
enum : size_t {
    _HOLM_PREFIX_LENGTH = 3,
    _HOLM_CHECK_BYTES = 4,
    _HOLM_MAX_BYTES = 384, // more than the longest island form holds
};

// ---- CRC-32 (the polynomial of zlib and PNG) -----------------------------------------------

struct _holm_crc_table {
    uint32_t entries[256];
    constexpr _holm_crc_table() : entries() {
        for (uint32_t n = 0; n < 256; n++) {
            uint32_t c = n;
            for (int k = 0; k < 8; k++)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
    }
};
static constexpr _holm_crc_table _crc_table;

// The check of the form letter followed by the payload, so that a form letter changed by hand
// is caught as well.
static uint32_t _holm_code_crc(char form, const uint8_t *data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    c = _crc_table.entries[(c ^ (uint8_t)form) & 0xFF] ^ (c >> 8);
    for (size_t i = 0; i < size; i++)
        c = _crc_table.entries[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// ---- Bits ----------------------------------------------------------------------------------

struct _holm_bit_writer {
    uint8_t bytes[_HOLM_MAX_BYTES];
    size_t bits;
};

// The low count bits of value (count <= 64), first bit first, a byte's worth at a time.
static void _holm_put_bits(_holm_bit_writer *w, uint64_t value, int count) {
    while (count > 0) {
        int room = 8 - (int)(w->bits & 7);
        int n = count < room ? count : room;
        // n is at most room, which is at most 8; the analyser loses that range.
        // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
        uint32_t part = (uint32_t)(value >> (count - n)) & ((1u << n) - 1);
        w->bytes[w->bits >> 3] |= (uint8_t)(part << (room - n));
        w->bits += (size_t)n;
        count -= n;
    }
}

struct _holm_bit_reader {
    const uint8_t *bytes;
    size_t bits; // available
    size_t at;
    bool short_read;
};

static uint64_t _holm_get_bits(_holm_bit_reader *r, int count) {
    if (r->at + (size_t)count > r->bits) {
        r->short_read = true;
        r->at = r->bits;
        return 0;
    }
    uint64_t value = 0;
    while (count > 0) {
        int left = 8 - (int)(r->at & 7);
        int n = count < left ? count : left;
        // n is at most left, which is at most 8; the analyser loses that range.
        // NOLINTNEXTLINE(clang-analyzer-core.UndefinedBinaryOperatorResult)
        uint32_t part = (uint32_t)(r->bytes[r->at >> 3] >> (left - n)) & ((1u << n) - 1);
        value = (n == 64 ? 0 : value << n) | part;
        r->at += (size_t)n;
        count -= n;
    }
    return value;
}

// A double, exactly. Most values of an island lie between 2^-11 and 8 and many have short
// mantissas (0, 1, 0.5, a slider's end), so: the sign; a 4-bit exponent class (0..13: exponent
// 1025 - class, 14: zero, 15: the raw exponent follows); then, for classes 0..13, the count of
// significant mantissa bits and those bits, else the whole mantissa.
enum : uint64_t {
    _HOLM_TOP_EXPONENT = 1025,
    _HOLM_NEAR_CLASSES = 14,
    _HOLM_CLASS_ZERO = 14,
    _HOLM_CLASS_RAW = 15,
};

static void _holm_put_double(_holm_bit_writer *w, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint64_t exponent = bits >> 52 & 0x7FF;
    uint64_t mantissa = bits & 0xFFFFFFFFFFFFFull;
    _holm_put_bits(w, bits >> 63, 1);
    if (exponent == 0 && mantissa == 0) {
        _holm_put_bits(w, _HOLM_CLASS_ZERO, 4);
    } else if (exponent <= _HOLM_TOP_EXPONENT &&
               exponent > _HOLM_TOP_EXPONENT - _HOLM_NEAR_CLASSES) {
        _holm_put_bits(w, _HOLM_TOP_EXPONENT - exponent, 4);
        int significant = 52;
        while (significant > 0 && !(mantissa >> (52 - significant) & 1))
            significant--;
        _holm_put_bits(w, (uint64_t)significant, 6);
        _holm_put_bits(w, mantissa >> (52 - significant), significant);
    } else {
        _holm_put_bits(w, _HOLM_CLASS_RAW, 4);
        _holm_put_bits(w, exponent, 11);
        _holm_put_bits(w, mantissa, 52);
    }
}

static double _holm_get_double(_holm_bit_reader *r) {
    uint64_t sign = _holm_get_bits(r, 1);
    uint64_t exponent_class = _holm_get_bits(r, 4);
    uint64_t exponent = 0, mantissa = 0;
    if (exponent_class == _HOLM_CLASS_RAW) {
        exponent = _holm_get_bits(r, 11);
        mantissa = _holm_get_bits(r, 52);
    } else if (exponent_class != _HOLM_CLASS_ZERO) {
        exponent = _HOLM_TOP_EXPONENT - exponent_class;
        int significant = (int)_holm_get_bits(r, 6);
        if (significant > 52) { // no such count: treat the code as broken
            r->short_read = true;
            return 0.0;
        }
        mantissa = _holm_get_bits(r, significant) << (52 - significant);
    }
    uint64_t bits = sign << 63 | exponent << 52 | mantissa;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// ---- Text ----------------------------------------------------------------------------------

struct _holm_alphabet_table {
    int8_t index[256]; // -1 outside the alphabet
    constexpr _holm_alphabet_table() : index() {
        for (int c = 0; c < 256; c++)
            index[c] = -1;
        for (int i = 0; i < 64; i++)
            index[(uint8_t)_alphabet[i]] = (int8_t)i;
    }
};
static constexpr _holm_alphabet_table _alphabet_table;

static int _holm_alphabet_index(char c) {
    return _alphabet_table.index[(uint8_t)c];
}

static holm_island_code _holm_finish(char form, _holm_bit_writer *w) {
    size_t size = (w->bits + 7) / 8;
    uint32_t crc = _holm_code_crc(form, w->bytes, size);
    for (int k = 0; k < 4; k++)
        w->bytes[size++] = (uint8_t)(crc >> (24 - 8 * k));
    holm_island_code code = {};
    size_t n = 0;
    for (size_t i = 0; i < _HOLM_PREFIX_LENGTH; i++)
        code.text[n++] = _prefix[i];
    code.text[n++] = form;
    uint32_t acc = 0;
    int acc_bits = 0;
    for (size_t i = 0; i < size; i++) {
        acc = acc << 8 | w->bytes[i];
        acc_bits += 8;
        while (acc_bits >= 6) {
            acc_bits -= 6;
            code.text[n++] = _alphabet[acc >> acc_bits & 63];
        }
    }
    if (acc_bits > 0) code.text[n++] = _alphabet[acc << (6 - acc_bits) & 63];
    code.text[n] = '\0';
    return code;
}

// ---- Encoding ------------------------------------------------------------------------------

static bool _holm_same_double(double a, double b) {
    // The bits, not the values (-0 and 0 differ); Emscripten's C++ library has no bit_cast.
    uint64_t x, y;
    memcpy(&x, &a, sizeof(x));
    memcpy(&y, &b, sizeof(y));
    return x == y;
}

static bool _holm_same_color(const holm_float_color &a, const holm_float_color &b) {
    return _holm_same_double(a.r, b.r) && _holm_same_double(a.g, b.g) &&
           _holm_same_double(a.b, b.b);
}

// The sky ramp's ends are copies of the ground's on every update; stored only when not.
static bool _holm_sky_ends_own(const holm_island *island) {
    return !_holm_same_color(island->sky_colors[0], island->colors[0]) ||
           !_holm_same_color(island->sky_colors[2], island->colors[2]);
}

static void _holm_put_color(_holm_bit_writer *w, const holm_float_color &c) {
    _holm_put_double(w, c.r);
    _holm_put_double(w, c.g);
    _holm_put_double(w, c.b);
}

static bool _holm_view_own(holm_view view) {
    return !_holm_same_double(view.pitch, holm_view_zero.pitch);
}

static void _holm_put_island(_holm_bit_writer *w, const holm_island *island) {
    bool sky_ends = _holm_sky_ends_own(island);
    _holm_put_bits(w, sky_ends, 1);
    // Shapes outside the five cannot be written, and no menu makes them; 7 is refused.
    for (const holm_blob &blob : island->blobs)
        _holm_put_bits(w, (uint64_t)blob.type <= 4 ? (uint64_t)blob.type : 7, 3);
    for (const holm_float_color &c : island->colors)
        _holm_put_color(w, c);
    _holm_put_color(w, island->sky_colors[1]);
    _holm_put_double(w, island->moon_size);
    _holm_put_double(w, island->moon_height);
    _holm_put_double(w, island->moon_angle);
    for (const holm_blob &blob : island->blobs) {
        _holm_put_double(w, blob.angle);
        _holm_put_double(w, blob.dist);
        _holm_put_double(w, blob.height);
        _holm_put_double(w, blob.radius);
    }
    if (sky_ends) {
        _holm_put_color(w, island->sky_colors[0]);
        _holm_put_color(w, island->sky_colors[2]);
    }
}

static void _holm_put_seed(_holm_bit_writer *w, int64_t seed) {
    uint64_t zigzag = (uint64_t)seed << 1 ^ (0 - ((uint64_t)seed >> 63)); // sign to every bit
    do {
        uint64_t low = zigzag & 0x7F;
        zigzag >>= 7;
        _holm_put_bits(w, low | (zigzag ? 0x80 : 0), 8);
    } while (zigzag);
}

holm_island_code holm_island_code_encode(const holm_island *island) {
    return holm_island_code_encode_view(island, holm_view_zero);
}

holm_island_code holm_island_code_encode_seed(int64_t seed) {
    return holm_island_code_encode_seed_view(seed, holm_view_zero);
}

holm_island_code holm_island_code_encode_view(const holm_island *island, holm_view view) {
    _holm_bit_writer w = {};
    _holm_put_island(&w, island);
    if (!_holm_view_own(view)) return _holm_finish('i', &w);
    _holm_put_double(&w, view.pitch);
    return _holm_finish('j', &w);
}

holm_island_code holm_island_code_encode_seed_view(int64_t seed, holm_view view) {
    _holm_bit_writer w = {};
    _holm_put_seed(&w, seed);
    if (!_holm_view_own(view)) return _holm_finish('s', &w);
    _holm_put_double(&w, view.pitch);
    return _holm_finish('t', &w);
}

// ---- Decoding ------------------------------------------------------------------------------

// The view's tilt, held to its range as the island's fields are.
static bool _holm_in_range(double v, double lo, double hi) {
    return v >= lo - HOLM_FIELD_ROUNDING && v <= hi + HOLM_FIELD_ROUNDING;
}

// Every field a code keeps holds what the program itself can give it. (The shapes were read
// as 3 bits and checked already.)
static holm_island_code_error _holm_check_island(const holm_island *island) {
    bool out_of_range = false; // a number that is no number is the reason given first
    for (const holm_island_field &field : holm_island_fields) {
        double value = holm_island_field_get(island, &field);
        if (!std::isfinite(value)) return HOLM_CODE_NOT_FINITE;
        out_of_range = out_of_range || !holm_island_field_accepts(&field, value);
    }
    return out_of_range ? HOLM_CODE_OUT_OF_RANGE : HOLM_CODE_OK;
}

static holm_float_color _holm_get_color(_holm_bit_reader *r) {
    holm_float_color c;
    c.r = _holm_get_double(r);
    c.g = _holm_get_double(r);
    c.b = _holm_get_double(r);
    return c;
}

// What is left after the last field may only be the zero bits that fill the last byte.
static bool _holm_only_padding(const _holm_bit_reader *r) {
    if (r->bits - r->at >= 8) return false;
    for (size_t at = r->at; at < r->bits; at++)
        if (r->bytes[at >> 3] >> (7 - (at & 7)) & 1) return false;
    return true;
}

static holm_island_code_error _holm_check_view(holm_view view) {
    if (!std::isfinite(view.pitch)) return HOLM_CODE_NOT_FINITE;
    if (!_holm_in_range(view.pitch, 0.0, 1.0)) return HOLM_CODE_OUT_OF_RANGE;
    return HOLM_CODE_OK;
}

static holm_island_code_error _holm_decode_island(const uint8_t *data, size_t size,
                                                  holm_island *out, holm_view *view) {
    _holm_bit_reader r = {data, size * 8, 0, false};
    holm_island island = {};
    bool sky_ends = _holm_get_bits(&r, 1) != 0;
    bool bad_shape = false;
    for (holm_blob &blob : island.blobs) {
        blob.type = (int64_t)_holm_get_bits(&r, 3);
        bad_shape = bad_shape || blob.type > 4;
    }
    for (holm_float_color &c : island.colors)
        c = _holm_get_color(&r);
    island.sky_colors[1] = _holm_get_color(&r);
    island.moon_size = _holm_get_double(&r);
    island.moon_height = _holm_get_double(&r);
    island.moon_angle = _holm_get_double(&r);
    for (holm_blob &blob : island.blobs) {
        blob.angle = _holm_get_double(&r);
        blob.dist = _holm_get_double(&r);
        blob.height = _holm_get_double(&r);
        blob.radius = _holm_get_double(&r);
    }
    if (sky_ends) {
        island.sky_colors[0] = _holm_get_color(&r);
        island.sky_colors[2] = _holm_get_color(&r);
    } else {
        island.sky_colors[0] = island.colors[0];
        island.sky_colors[2] = island.colors[2];
    }
    holm_view read_view = holm_view_zero;
    if (view) read_view.pitch = _holm_get_double(&r);
    if (r.short_read) return HOLM_CODE_TRUNCATED;
    if (!_holm_only_padding(&r)) return HOLM_CODE_TRAILING;
    if (bad_shape) return HOLM_CODE_SHAPE;
    holm_island_code_error error = _holm_check_island(&island);
    if (error == HOLM_CODE_OK && view) error = _holm_check_view(read_view);
    if (error != HOLM_CODE_OK) return error;
    *out = island;
    if (view) *view = read_view;
    return HOLM_CODE_OK;
}

// The seed's bytes, and with view the view's bits after them.
static holm_island_code_error _holm_decode_seed(const uint8_t *data, size_t size, int64_t *seed,
                                                holm_view *view) {
    uint64_t zigzag = 0;
    size_t i = 0;
    for (;; i++) {
        if (i >= size) return HOLM_CODE_TRUNCATED;
        if (i == 9 && data[i] > 1) return HOLM_CODE_OUT_OF_RANGE; // beyond 64 bits
        zigzag |= (uint64_t)(data[i] & 0x7F) << (7 * i);
        if (!(data[i] & 0x80)) break;
    }
    if (view) {
        _holm_bit_reader r = {data + i + 1, (size - i - 1) * 8, 0, false};
        holm_view read_view = {_holm_get_double(&r)};
        if (r.short_read) return HOLM_CODE_TRUNCATED;
        if (!_holm_only_padding(&r)) return HOLM_CODE_TRAILING;
        holm_island_code_error error = _holm_check_view(read_view);
        if (error != HOLM_CODE_OK) return error;
        *view = read_view;
    } else if (i + 1 != size) {
        return HOLM_CODE_TRAILING;
    }
    *seed = (int64_t)(zigzag >> 1) ^ -(int64_t)(zigzag & 1);
    return HOLM_CODE_OK;
}

static bool _holm_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

holm_island_code_error holm_island_code_decode(const char *text, size_t length,
                                               holm_island_decoded *out) {
    while (length > 0 && _holm_blank(text[0])) {
        text++;
        length--;
    }
    while (length > 0 && _holm_blank(text[length - 1]))
        length--;
    if (length == 0) return HOLM_CODE_EMPTY;
    if (length < 2 || text[0] != 'v' || text[1] != 'y') return HOLM_CODE_NOT_A_CODE;
    if (length < 3 || text[2] < '0' || text[2] > '9') return HOLM_CODE_NOT_A_CODE;
    if (text[2] != '1' || (length > 3 && text[3] >= '0' && text[3] <= '9'))
        return HOLM_CODE_VERSION;
    if (length < 4) return HOLM_CODE_LENGTH;
    char form = text[3];
    if (form != 'i' && form != 's' && form != 'j' && form != 't') {
        return _holm_alphabet_index(form) < 0 ? HOLM_CODE_CHARACTER : HOLM_CODE_FORM;
    }
    const char *body = text + 4;
    size_t chars = length - 4;
    for (size_t i = 0; i < chars; i++)
        if (_holm_alphabet_index(body[i]) < 0) return HOLM_CODE_CHARACTER;
    size_t size = chars * 6 / 8;
    if (chars % 4 == 1 || size < _HOLM_CHECK_BYTES + 1 || size > _HOLM_MAX_BYTES)
        return HOLM_CODE_LENGTH;

    uint8_t bytes[_HOLM_MAX_BYTES] = {};
    uint32_t acc = 0;
    int acc_bits = 0;
    size_t n = 0;
    for (size_t i = 0; i < chars; i++) {
        acc = acc << 6 | (uint32_t)_holm_alphabet_index(body[i]);
        acc_bits += 6;
        if (acc_bits >= 8) {
            acc_bits -= 8;
            bytes[n++] = (uint8_t)(acc >> acc_bits);
        }
    }
    // The bits left over in the last character are part of no byte and must be zero.
    if (acc & ((1u << acc_bits) - 1)) return HOLM_CODE_CHECK;

    size_t payload = n - _HOLM_CHECK_BYTES;
    uint32_t stored = (uint32_t)bytes[payload] << 24 | (uint32_t)bytes[payload + 1] << 16 |
                      (uint32_t)bytes[payload + 2] << 8 | bytes[payload + 3];
    if (stored != _holm_code_crc(form, bytes, payload)) return HOLM_CODE_CHECK;

    holm_island_decoded decoded = holm_island_decoded_zero;
    decoded.has_view = form == 'j' || form == 't';
    holm_view *view = decoded.has_view ? &decoded.view : nullptr;
    holm_island_code_error error;
    if (form == 's' || form == 't') {
        decoded.is_seed = true;
        error = _holm_decode_seed(bytes, payload, &decoded.seed, view);
    } else {
        error = _holm_decode_island(bytes, payload, &decoded.island, view);
    }
    if (error == HOLM_CODE_OK) *out = decoded;
    return error;
}

const char *holm_island_code_reason(holm_island_code_error error) {
    switch (error) {
    case HOLM_CODE_OK:
        return "a valid island code";
    case HOLM_CODE_EMPTY:
        return "empty island code";
    case HOLM_CODE_NOT_A_CODE:
        return "not an island code (it does not start with \"vy1\")";
    case HOLM_CODE_VERSION:
        return "island code of an unknown format version";
    case HOLM_CODE_FORM:
        return "island code of an unknown form";
    case HOLM_CODE_CHARACTER:
        return "island code with a character outside A-Z, a-z, 0-9, - and _";
    case HOLM_CODE_LENGTH:
        return "island code of an impossible length: cut or padded";
    case HOLM_CODE_CHECK:
        return "island code with a bad check: mistyped or cut";
    case HOLM_CODE_TRUNCATED:
        return "island code whose fields end early";
    case HOLM_CODE_TRAILING:
        return "island code with trailing data after the island";
    case HOLM_CODE_SHAPE:
        return "island code with a bump shape outside the five";
    case HOLM_CODE_NOT_FINITE:
        return "island code with a number that is not finite";
    case HOLM_CODE_OUT_OF_RANGE:
        return "island code with a value outside the menu's range";
    }
    return "island code with an unknown error";
}

bool holm_island_code_same(const holm_island *a, const holm_island *b) {
    for (int k = 0; k < 3; k++)
        if (!_holm_same_color(a->colors[k], b->colors[k]) ||
            !_holm_same_color(a->sky_colors[k], b->sky_colors[k]))
            return false;
    if (!_holm_same_double(a->moon_size, b->moon_size) ||
        !_holm_same_double(a->moon_height, b->moon_height) ||
        !_holm_same_double(a->moon_angle, b->moon_angle))
        return false;
    for (int k = 0; k < 5; k++) {
        const holm_blob &x = a->blobs[k];
        const holm_blob &y = b->blobs[k];
        if (x.type != y.type || !_holm_same_double(x.angle, y.angle) ||
            !_holm_same_double(x.dist, y.dist) || !_holm_same_double(x.height, y.height) ||
            !_holm_same_double(x.radius, y.radius))
            return false;
    }
    return true;
}

// ---- Files ---------------------------------------------------------------------------------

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

static bool _holm_code_character(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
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

static uint32_t _holm_le32(const uint8_t *p) {
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

static const uint8_t *_holm_find(const uint8_t *from, const uint8_t *end, const char *what) {
    size_t n = std::strlen(what);
    if (from >= end) return nullptr;
    return (const uint8_t *)memmem(from, (size_t)(end - from), what, n);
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

// The fallback for a file whose structure did not give the code: the first run of code
// characters that starts with "vy1" and decodes. Each run is judged once, whole, and the search
// goes on after it, so the time is linear in the size whatever the bytes are.
bool holm_island_code_find(const uint8_t *data, size_t size, char *code_text) {
    const uint8_t *end = data + size;
    for (const uint8_t *at = data; at + 3 <= end;) {
        const uint8_t *found = _holm_find(at, end, "vy1");
        if (!found) return false;
        const uint8_t *stop = found;
        while (stop < end && _holm_code_character(*stop))
            stop++;
        at = stop;
        if (found > data && _holm_code_character(found[-1])) continue; // inside a longer run
        size_t run = (size_t)(stop - found);
        holm_island_decoded decoded;
        if (run < (size_t)HOLM_ISLAND_CODE_MAX &&
            holm_island_code_decode((const char *)found, run, &decoded) == HOLM_CODE_OK) {
            std::memcpy(code_text, found, run);
            code_text[run] = '\0';
            return true;
        }
    }
    return false;
}

bool holm_island_code_from_bytes(const uint8_t *data, size_t size, char *code_text,
                                 const char **reason) {
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
        if (_holm_gif_comment(data, size, code_text)) return true;
        *reason = "a GIF without an island code";
        return false;
    }
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) {
        if (_holm_png_comment(data, size, code_text)) return true;
        *reason = "a PNG without an island code";
        return false;
    }
    struct container {
        size_t at;
        const char *magic;
        size_t length;
        bool (*read)(const uint8_t *d, size_t size, char *code_text);
        const char *without_code;
    };
    static const container containers[] = {
        {8, "WEBP", 4, _holm_webp_code, "a WebP without an island code"},
        {4, "ftyp", 4, _holm_mp4_code, "an MP4 without an island code"},
        {0, "\x1a\x45\xdf\xa3", 4, _holm_webm_code, "a WebM without an island code"},
    };
    for (const container &c : containers) {
        if (size < c.at + c.length || std::memcmp(data + c.at, c.magic, c.length) != 0) continue;
        // Another program's muxer may lay the file out otherwise: then the text scan.
        if (c.read(data, size, code_text) || holm_island_code_find(data, size, code_text))
            return true;
        *reason = c.without_code;
        return false;
    }
    // The 3D models (island_code_model.cpp).
    bool is_model = false;
    if (holm_island_code_from_model(data, size, holm_island_code_find, code_text,
                                    (size_t)HOLM_ISLAND_CODE_MAX, reason, &is_model))
        return true;
    if (is_model) return false;
    // A text that is a code (or a damaged one, which its decoding then names), else a text that
    // holds one among other words, as the sheet's atlas, the .gltf and the .obj do.
    holm_island_decoded decoded;
    if (_holm_take_text(data, size, code_text) &&
        holm_island_code_decode(code_text, std::strlen(code_text), &decoded) !=
            HOLM_CODE_NOT_A_CODE)
        return true;
    if (_holm_json_code(data, size, code_text) || holm_island_code_find(data, size, code_text))
        return true;
    if (_holm_take_text(data, size, code_text)) return true; // its decoding says what it is
    *reason = "not a GIF, PNG, WebP, MP4, WebM, 3D model or text file with an island code";
    return false;
}

bool holm_island_code_from_file(const char *path, char *code_text, const char **reason) {
    // A FIFO or a device is refused without being waited on; the reason outlives the call.
    static char refused[TARNGL_FILE_ERROR_MAX];
    int fd = tarngl_file_open_regular(path, refused, sizeof(refused));
    FILE *file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    if (!file) {
        if (fd >= 0) {
            close(fd);
            snprintf(refused, sizeof(refused), "cannot open the file");
        }
        *reason = refused;
        return false;
    }
    // The program's GIFs are a few megabytes at most; the comment is near the start.
    enum : size_t { LIMIT = 64u << 20 };
    size_t capacity = 1u << 16, size = 0;
    uint8_t *data = (uint8_t *)std::malloc(capacity);
    bool read_error = false;
    while (data) {
        size += std::fread(data + size, 1, capacity - size, file);
        if (size < capacity) {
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
        *reason = "cannot read the file";
        return false;
    }
    bool found = holm_island_code_from_bytes(data, size, code_text, reason);
    std::free(data);
    return found;
}
