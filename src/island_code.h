#pragma once
// Island codes: a short text that brings an island back exactly, for the clipboard, the files
// the program writes, the command line and the page's address.
//
// A code is "vy1" (the format and its version), a form letter and base64url text (A-Z a-z 0-9
// - _, no padding) whose last four bytes are a CRC-32 of the form letter and the bytes before
// them:
//   vy1i...  every field of the record but the one-shot requests, bit for bit
//   vy1s...  the start island of a seed (the seed as a zigzag LEB128 number)
//   vy1j...  the island form followed by the view: what else shapes a recording's frames
//   vy1t...  the seed form followed by the view
// A view that is the camera's untouched one is left out (the i and s forms), so the codes of
// untilted recordings are the codes Ctrl+C copies.
// Decoding checks the form, the check and every value, so that a damaged code is refused
// instead of turning into another island.
#include <cstddef>
#include <cstdint>

#include "island.h"

// Longest code the encoder writes (the island form with the sky's ends stored), with its 0.
constexpr int64_t HOLM_ISLAND_CODE_MAX = 512;

struct holm_island_code {
    char text[HOLM_ISLAND_CODE_MAX];
};

enum holm_island_code_error : int32_t {
    HOLM_CODE_OK = 0,
    HOLM_CODE_EMPTY,        // nothing but blanks
    HOLM_CODE_NOT_A_CODE,   // does not start with "vy"
    HOLM_CODE_VERSION,      // "vy" and a version other than 1
    HOLM_CODE_FORM,         // an unknown form letter
    HOLM_CODE_CHARACTER,    // a character outside the alphabet
    HOLM_CODE_LENGTH,       // too short or too long, or a length base64 cannot have
    HOLM_CODE_CHECK,        // the CRC does not match: mistyped or cut
    HOLM_CODE_TRUNCATED,    // the fields end early
    HOLM_CODE_TRAILING,     // data after the last field
    HOLM_CODE_SHAPE,        // a bump shape outside the five
    HOLM_CODE_NOT_FINITE,   // NaN or infinite number
    HOLM_CODE_OUT_OF_RANGE, // a value outside what the menu allows
};

// Beside the island, what shapes the frames of a recording: the camera's tilt (its pitch, 0..1).
struct holm_view {
    double pitch;
};
// The camera's own start view (holm_camera_zero's pitch).
extern const holm_view holm_view_zero;

// What a code holds: an island, or the seed whose start island it is, and maybe a view.
struct holm_island_decoded {
    bool is_seed;
    int64_t seed;       // with is_seed
    holm_island island; // without is_seed; its request flags are false
    bool has_view;      // the code carries a view (the j and t forms)
    holm_view view;     // holm_view_zero without one
};
extern const holm_island_decoded holm_island_decoded_zero;

// The island form of every field of island but the request flags.
holm_island_code holm_island_code_encode(const holm_island *island);
// The seed form: the start island of seed.
holm_island_code holm_island_code_encode_seed(int64_t seed);
// The same with a view (left out when it is holm_view_zero, bit for bit).
holm_island_code holm_island_code_encode_view(const holm_island *island, holm_view view);
holm_island_code holm_island_code_encode_seed_view(int64_t seed, holm_view view);

// Decodes length bytes of text (no 0 needed; blanks and line ends around the code are
// ignored). Fills *out only when the code is accepted; any byte values and lengths are safe.
holm_island_code_error holm_island_code_decode(const char *text, size_t length,
                                               holm_island_decoded *out);
// Why a code was refused, in a few words ("bad check: mistyped or cut", ...).
const char *holm_island_code_reason(holm_island_code_error error);

// Whether two islands hold the same fields a code keeps, bit for bit.
bool holm_island_code_same(const holm_island *a, const holm_island *b);

// The first run of code characters inside data that starts with "vy1" and decodes, wherever it
// stands among other bytes (linear in the size whatever the bytes are). The file readers
// (island_code_file.h) fall back on it.
bool holm_island_code_find(const uint8_t *data, size_t size, char *code_text);
