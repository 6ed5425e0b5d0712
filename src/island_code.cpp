#include "island_code.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "island_fields.h"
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

// ---- Finding a code among other bytes ------------------------------------------------------

static bool _holm_code_character(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The fallback for a file whose structure did not give the code: the first run of code
// characters that starts with "vy1" and decodes. Each run is judged once, whole, and the search
// goes on after it, so the time is linear in the size whatever the bytes are.
bool holm_island_code_find(const uint8_t *data, size_t size, char *code_text) {
    const uint8_t *end = data + size;
    for (const uint8_t *at = data; at + 3 <= end;) {
        const uint8_t *found = (const uint8_t *)memmem(at, (size_t)(end - at), "vy1", 3);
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
