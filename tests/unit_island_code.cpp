// Island codes: exact round trips, the seed form, refusals with their reasons, and the codes
// inside files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "island_code.h"
#include "island_code_file.h"
#include "island_fields.h"
#include "temp_dir.h"
#include "tarngl/math.h"
#include "tarngl/random.h"
#include "testing.h"

namespace {

holm_island_code_error decode(const std::string &text, holm_island_decoded *out) {
    return holm_island_code_decode(text.data(), text.size(), out);
}

// The island a code gives, failing the test when it is refused.
holm_island round_trip(const holm_island &island) {
    holm_island_code code = holm_island_code_encode(&island);
    holm_island_decoded out = holm_island_decoded_zero;
    holm_island_code_error error = holm_island_code_decode(code.text, strlen(code.text), &out);
    EXPECT_EQ(error, HOLM_CODE_OK) << code.text << ": " << holm_island_code_reason(error);
    EXPECT_FALSE(out.is_seed);
    return out.island;
}

bool url_safe(const char *text) {
    for (const char *c = text; *c; c++)
        if (!isalnum((unsigned char)*c) && *c != '-' && *c != '_') return false;
    return true;
}

holm_island random_island(int64_t seed) {
    tarngl_random_seed s = tarngl_random_seed_init(seed);
    return holm_island_random(&s);
}

TEST(IslandCode, RandomIslandsRoundTripBitForBit) {
    size_t longest = 0;
    for (int64_t seed = -500; seed < 1500; seed++) {
        holm_island island = random_island(seed * 7919);
        holm_island back = round_trip(island);
        ASSERT_TRUE(holm_island_code_same(&island, &back)) << "seed " << seed * 7919;
        ASSERT_EQ(std::memcmp(&island, &back, sizeof(island)), 0); // flags false on both
        holm_island_code code = holm_island_code_encode(&island);
        ASSERT_TRUE(url_safe(code.text)) << code.text;
        ASSERT_EQ(std::string(code.text, 4), "vy1i");
        longest = std::max(longest, strlen(code.text));
    }
    EXPECT_LT(longest, 400u);
}

TEST(IslandCode, EditedIslandsRoundTripBitForBit) {
    holm_island base = random_island(42);
    std::vector<holm_island> cases;
    // Every slider at its ends and in between, angles wrapped, a negative zero.
    for (double t : {0.0, 1.0, 0.5, 1e-300, 0.999999999999, -0.0}) {
        holm_island i = base;
        for (holm_float_color &c : i.colors)
            c = {t, t, t};
        i.sky_colors[1] = {t, 1.0 - t, t};
        i.sky_colors[0] = i.colors[0];
        i.sky_colors[2] = i.colors[2];
        i.moon_size = t;
        i.moon_height = 1.0 - t;
        i.moon_angle = tarngl_fwrap(t + 0.75, 0.0, 1.0);
        for (holm_blob &b : i.blobs) {
            b.type = (int64_t)(t * 4);
            b.angle = tarngl_fwrap(t * 9.0, 0.0, TARNGL_TAU);
            b.dist = -0.9 + 1.8 * t;
            b.height = 0.5 * t;
            b.radius = t;
        }
        cases.push_back(i);
    }
    holm_island extremes = base;
    extremes.blobs[0].angle = TARNGL_TAU;
    extremes.blobs[1].angle = 0.0;
    extremes.blobs[2].dist = -0.9;
    extremes.blobs[3].dist = 0.9;
    extremes.blobs[4].height = 0.5;
    cases.push_back(extremes);
    // Mid-blend islands, and one whose sky ends are not the ground's (kept as well).
    holm_island other = random_island(43);
    for (double t = 0; t <= 1.0; t += 1.0 / 24)
        cases.push_back(holm_island_lerp(&base, &other, t));
    holm_island own_sky = base;
    own_sky.sky_colors[0] = {0.1, 0.2, 0.3};
    own_sky.sky_colors[2] = {1.0, 0.0, 0.5};
    cases.push_back(own_sky);

    for (size_t k = 0; k < cases.size(); k++) {
        holm_island back = round_trip(cases[k]);
        EXPECT_TRUE(holm_island_code_same(&cases[k], &back)) << "case " << k;
    }
    // The stored sky ends cost length; the usual island does without.
    EXPECT_GT(strlen(holm_island_code_encode(&own_sky).text),
              strlen(holm_island_code_encode(&base).text));
}

// Where a wrapping slider can leave its value: the end a drag stops at, that end wrapped when
// the drag is let go, and key steps (1 and 4 steps an update) across either end.
TEST(IslandCode, WrappingFieldsAtTheirEndsComeBackBitForBit) {
    holm_island base = random_island(21);
    for (const holm_island_field &f : holm_island_fields) {
        if (f.kind != HOLM_FIELD_WRAP) continue;
        const struct {
            const char *what;
            double value;
        } ends[] = {
            {"dragged to the right end", f.max},
            {"let go there", tarngl_fwrap(f.max, f.min, f.max)},
            {"dragged to the left end", f.min},
            {"a step up across the right end",
             tarngl_fwrap(f.max - 0.5 * f.step + f.step, f.min, f.max)},
            {"a step down across the left end", tarngl_fwrap(f.min - f.step, f.min, f.max)},
            {"a fast step down across the left end",
             tarngl_fwrap(f.min - 4 * f.step, f.min, f.max)},
            {"a step up from the wrapped end",
             tarngl_fwrap(tarngl_fwrap(f.max, f.min, f.max) + f.step, f.min, f.max)},
            {"a step down from the wrapped end",
             tarngl_fwrap(tarngl_fwrap(f.max, f.min, f.max) - f.step, f.min, f.max)},
            {"just below the right end", std::nextafter(f.max, 0.0)},
            {"the lowest a wrap gives", holm_island_field_lowest(&f)},
        };
        for (const auto &e : ends) {
            holm_island island = base;
            _holm_island_field_set(&island, &f, e.value);
            holm_island back = round_trip(island);
            EXPECT_TRUE(holm_island_code_same(&island, &back)) << f.name << " " << e.what;
        }
    }
}

// Each field is checked on both sides: what the program makes comes back, a little more is
// refused. (A field without its check, or a check a little wider, lets the outer values in.)
TEST(IslandCode, EveryFieldIsHeldToWhatTheProgramMakes) {
    holm_island base = random_island(23);
    for (const holm_island_field &f : holm_island_fields) {
        if (f.kind == HOLM_FIELD_SHAPE) continue; // three bits, checked on their own
        SCOPED_TRACE(f.name);
        double lowest = holm_island_field_lowest(&f);
        for (double v : {lowest, f.max, std::nextafter(f.max, 2.0 * f.max + 1.0),
                         std::nextafter(lowest, lowest - 1.0)}) {
            holm_island island = base;
            _holm_island_field_set(&island, &f, v);
            holm_island back = round_trip(island);
            EXPECT_TRUE(holm_island_code_same(&island, &back)) << v;
        }
        for (double v : {lowest - 1e-8, f.max + 1e-8}) {
            holm_island island = base;
            _holm_island_field_set(&island, &f, v);
            holm_island_code code = holm_island_code_encode(&island);
            holm_island_decoded out = holm_island_decoded_zero;
            EXPECT_EQ(holm_island_code_decode(code.text, strlen(code.text), &out),
                      HOLM_CODE_OUT_OF_RANGE)
                << v;
        }
    }
    // The bump angle's lowest, and what lies just under it, written out.
    holm_island island = base;
    island.blobs[3].angle = -1.7484514636123549e-07;
    holm_island back = round_trip(island);
    EXPECT_TRUE(holm_island_code_same(&island, &back));
    island.blobs[3].angle = -1.9e-07;
    holm_island_decoded out = holm_island_decoded_zero;
    holm_island_code code = holm_island_code_encode(&island);
    EXPECT_EQ(holm_island_code_decode(code.text, strlen(code.text), &out), HOLM_CODE_OUT_OF_RANGE);
}

// A blend between islands at the ends of every range, at each of the program's 25 steps.
TEST(IslandCode, BlendsBetweenTheEndsComeBackBitForBit) {
    holm_island high = random_island(31), low = high;
    for (const holm_island_field &f : holm_island_fields) {
        if (f.kind == HOLM_FIELD_SHAPE) continue;
        _holm_island_field_set(&high, &f, f.max);
        _holm_island_field_set(&low, &f, holm_island_field_lowest(&f));
    }
    holm_island other = random_island(32);
    const holm_island *pairs[][2] = {
        {&high, &low}, {&low, &high}, {&high, &other}, {&other, &low}, {&high, &high}};
    for (const auto &pair : pairs) {
        double t = 0.0;
        while (t < 1.0) {
            t = std::fmin(1.0, t + 0.041666666666666664);
            holm_island blended = holm_island_lerp(pair[0], pair[1], t);
            holm_island back = round_trip(blended);
            ASSERT_TRUE(holm_island_code_same(&blended, &back)) << t;
        }
    }
}

TEST(IslandCode, RequestFlagsAreNotKept) {
    holm_island island = random_island(5);
    island.randomize = island.save_gif = island.quit = true;
    holm_island back = round_trip(island);
    EXPECT_FALSE(back.randomize || back.save_gif || back.quit);
    EXPECT_TRUE(holm_island_code_same(&island, &back));
}

TEST(IslandCode, SeedFormRoundTrips) {
    const int64_t seeds[] = {0, 7, -1, 1, 123456789, INT64_MAX, INT64_MIN, -987654321012345};
    for (int64_t seed : seeds) {
        holm_island_code code = holm_island_code_encode_seed(seed);
        EXPECT_TRUE(url_safe(code.text));
        holm_island_decoded out = holm_island_decoded_zero;
        ASSERT_EQ(decode(code.text, &out), HOLM_CODE_OK) << code.text;
        EXPECT_TRUE(out.is_seed);
        EXPECT_EQ(out.seed, seed);
    }
    EXPECT_EQ(strlen(holm_island_code_encode_seed(7).text), 11u);
}

TEST(IslandCode, BlanksAroundACodeAreIgnored) {
    holm_island_code code = holm_island_code_encode_seed(99);
    holm_island_decoded out = holm_island_decoded_zero;
    EXPECT_EQ(decode(std::string(" \t") + code.text + "\r\n", &out), HOLM_CODE_OK);
    EXPECT_EQ(out.seed, 99);
}

// Builds a code of the given form around payload bytes, with a correct check, by changing a
// real code's body: the decoder's value checks are reached only past the CRC.
std::string forge(char form, const std::vector<uint8_t> &payload) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    uint32_t c = 0xFFFFFFFFu;
    auto feed = [&](uint8_t byte) {
        c ^= byte;
        for (int k = 0; k < 8; k++)
            c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    };
    feed((uint8_t)form);
    for (uint8_t b : payload)
        feed(b);
    c ^= 0xFFFFFFFFu;
    std::vector<uint8_t> bytes = payload;
    for (int k = 0; k < 4; k++)
        bytes.push_back((uint8_t)(c >> (24 - 8 * k)));
    std::string text = std::string("vy1") + form;
    uint32_t acc = 0;
    int bits = 0;
    for (uint8_t b : bytes) {
        acc = acc << 8 | b;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text += alphabet[acc >> bits & 63];
        }
    }
    if (bits) text += alphabet[acc << (6 - bits) & 63];
    return text;
}

// The payload of a real code (its bytes before the check).
std::vector<uint8_t> payload_of(const char *code) {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int bits = 0;
    for (const char *p = code + 4; *p; p++) {
        const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        acc = acc << 6 | (uint32_t)(strchr(alphabet, *p) - alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back((uint8_t)(acc >> bits));
        }
    }
    bytes.resize(bytes.size() - 4);
    return bytes;
}

std::string code_of(const holm_island &island) {
    return holm_island_code_encode(&island).text;
}

TEST(IslandCode, ForgedCodesOfValidIslandsDecode) {
    // The helpers above agree with the encoder, so the refusals below test the decoder alone.
    holm_island island = random_island(3);
    std::string code = code_of(island);
    EXPECT_EQ(forge('i', payload_of(code.c_str())), code);
}

TEST(IslandCode, RefusalsNameTheirReasonAndLeaveTheResultAlone) {
    holm_island good = random_island(11);
    std::string code = code_of(good);
    std::string seed_code = holm_island_code_encode_seed(12345).text;
    auto with = [&](auto edit) {
        holm_island i = good;
        edit(i);
        return code_of(i);
    };
    std::string flipped = code;
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
    std::vector<uint8_t> long_payload = payload_of(code.c_str());
    long_payload.push_back(0x55);
    std::vector<uint8_t> short_payload = payload_of(code.c_str());
    short_payload.resize(short_payload.size() - 10);
    std::vector<uint8_t> bad_shape = payload_of(code.c_str());
    bad_shape[0] = (uint8_t)((bad_shape[0] & 0x80) | (6 << 4) | (bad_shape[0] & 0x0F));
    std::vector<uint8_t> seed_too_long = payload_of(seed_code.c_str());
    seed_too_long.push_back(0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    struct Case {
        const char *what;
        std::string text;
        holm_island_code_error error;
    };
    const Case cases[] = {
        {"empty", "", HOLM_CODE_EMPTY},
        {"blanks", " \n", HOLM_CODE_EMPTY},
        {"other text", "hello", HOLM_CODE_NOT_A_CODE},
        {"a number", "12345", HOLM_CODE_NOT_A_CODE},
        {"newer version", "vy2" + code.substr(3), HOLM_CODE_VERSION},
        {"two-digit version", "vy10" + code.substr(3), HOLM_CODE_VERSION},
        {"unknown form", "vy1x" + code.substr(4), HOLM_CODE_FORM},
        {"prefix only", "vy1", HOLM_CODE_LENGTH},
        {"character", code.substr(0, 30) + "!" + code.substr(31), HOLM_CODE_CHARACTER},
        {"plus of base64", code.substr(0, 30) + "+" + code.substr(31), HOLM_CODE_CHARACTER},
        {"space inside", code.substr(0, 30) + " " + code.substr(30), HOLM_CODE_CHARACTER},
        {"trailing text", code + "!!", HOLM_CODE_CHARACTER},
        {"mistyped", flipped, HOLM_CODE_CHECK},
        {"form swapped", "vy1s" + code.substr(4), HOLM_CODE_CHECK},
        {"cut by four", code.substr(0, code.size() - 4), HOLM_CODE_CHECK},
        {"cut short", code.substr(0, 40), HOLM_CODE_CHECK},
        {"cut to one character", code.substr(0, 5), HOLM_CODE_LENGTH},
        {"impossible length", code.substr(0, 4 + 41), HOLM_CODE_LENGTH},
        {"appended characters", code + "AAAA", HOLM_CODE_CHECK},
        {"fields end early", forge('i', short_payload), HOLM_CODE_TRUNCATED},
        {"trailing data", forge('i', long_payload), HOLM_CODE_TRAILING},
        {"seed with trailing data", forge('s', seed_too_long), HOLM_CODE_TRAILING},
        {"seed beyond 64 bits",
         forge('s', {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
         HOLM_CODE_OUT_OF_RANGE},
        {"seed cut", forge('s', {0x80}), HOLM_CODE_TRUNCATED},
        {"shape 6", forge('i', bad_shape), HOLM_CODE_SHAPE},
        {"shape 7 (encoded from 9)", with([](holm_island &i) { i.blobs[2].type = 9; }),
         HOLM_CODE_SHAPE},
        {"NaN colour", with([&](holm_island &i) { i.colors[1].g = nan; }), HOLM_CODE_NOT_FINITE},
        {"infinite height", with([&](holm_island &i) { i.blobs[0].height = inf; }),
         HOLM_CODE_NOT_FINITE},
        {"NaN sky end", with([&](holm_island &i) { i.sky_colors[2].b = nan; }),
         HOLM_CODE_NOT_FINITE},
        {"NaN beside a value out of range", with([&](holm_island &i) {
             i.blobs[0].height = 0.9;
             i.moon_angle = nan;
         }),
         HOLM_CODE_NOT_FINITE},
        {"colour above 1", with([](holm_island &i) { i.colors[0].r = 1.5; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"sky below 0", with([](holm_island &i) { i.sky_colors[1].b = -0.01; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"moon size above 1", with([](holm_island &i) { i.moon_size = 2.0; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"moon angle below 0", with([](holm_island &i) { i.moon_angle = -0.5; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"bump height above 0.5", with([](holm_island &i) { i.blobs[3].height = 0.51; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"bump radius above 1", with([](holm_island &i) { i.blobs[4].radius = 1.01; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"dist beyond 0.9", with([](holm_island &i) { i.blobs[1].dist = -0.95; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"angle beyond a turn", with([](holm_island &i) { i.blobs[1].angle = 7.0; }),
         HOLM_CODE_OUT_OF_RANGE},
        {"huge value", with([](holm_island &i) { i.blobs[1].radius = 1e300; }),
         HOLM_CODE_OUT_OF_RANGE},
    };
    holm_island_decoded untouched = holm_island_decoded_zero;
    untouched.seed = 77;
    untouched.island = random_island(77);
    for (const Case &c : cases) {
        holm_island_decoded out = untouched;
        holm_island_code_error error = decode(c.text, &out);
        EXPECT_EQ(error, c.error) << c.what << ": " << c.text << " -> "
                                  << holm_island_code_reason(error);
        EXPECT_EQ(std::memcmp(&out, &untouched, sizeof(out)), 0) << c.what;
        EXPECT_NE(std::string(holm_island_code_reason(error)), "") << c.what;
    }
    // The table's codes are distinct reasons, each a few words.
    EXPECT_STRNE(holm_island_code_reason(HOLM_CODE_CHECK),
                 holm_island_code_reason(HOLM_CODE_LENGTH));
}

TEST(IslandCode, EverySingleCharacterChangeIsRefused) {
    std::string code = code_of(random_island(8));
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (size_t at = 4; at < code.size(); at++) {
        for (int k = 0; k < 64; k += 7) {
            std::string typo = code;
            if (typo[at] == alphabet[k]) continue;
            typo[at] = alphabet[k];
            holm_island_decoded out = holm_island_decoded_zero;
            ASSERT_NE(decode(typo, &out), HOLM_CODE_OK) << typo;
        }
    }
}

TEST(IslandCode, SameComparesEveryKeptField) {
    holm_island a = random_island(1);
    holm_island b = a;
    EXPECT_TRUE(holm_island_code_same(&a, &b));
    b.quit = true; // not kept
    EXPECT_TRUE(holm_island_code_same(&a, &b));
    double *fields[] = {&b.colors[2].b, &b.sky_colors[1].r, &b.sky_colors[0].g,
                        &b.moon_angle,  &b.blobs[4].radius, &b.blobs[0].angle};
    for (double *f : fields) {
        double kept = *f;
        *f = std::nextafter(kept, 2.0);
        EXPECT_FALSE(holm_island_code_same(&a, &b));
        *f = kept;
    }
    b.blobs[3].type = (b.blobs[3].type + 1) % 5;
    EXPECT_FALSE(holm_island_code_same(&a, &b));
}

// ---- Codes in files ------------------------------------------------------------------------

std::vector<uint8_t> bytes_of(const std::string &s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

// A small GIF: header, a 2-entry colour table, the loop extension, a comment, one image.
std::vector<uint8_t> gif_with_comment(const std::string &comment, bool with_comment) {
    std::vector<uint8_t> d = bytes_of("GIF89a");
    d.insert(d.end(), {2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    d.insert(d.end(), {0x21, 0xFF, 11});
    for (char c : std::string("NETSCAPE2.0"))
        d.push_back((uint8_t)c);
    d.insert(d.end(), {3, 1, 0, 0, 0});
    d.insert(d.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 2, 0x4C, 0x01, 0});
    if (with_comment) {
        d.insert(d.end(), {0x21, 0xFE});
        // In sub-blocks of at most 255 bytes, as encoders write long comments.
        for (size_t at = 0; at < comment.size(); at += 255) {
            size_t n = std::min<size_t>(255, comment.size() - at);
            d.push_back((uint8_t)n);
            d.insert(d.end(), comment.begin() + (long)at, comment.begin() + (long)(at + n));
        }
        d.push_back(0);
    }
    d.push_back(0x3B);
    return d;
}

std::vector<uint8_t> png_with_text(const std::string &key, const std::string &text) {
    std::vector<uint8_t> d = bytes_of(std::string("\x89PNG\r\n\x1a\n", 8));
    auto chunk = [&](const char *type, const std::string &data) {
        uint32_t n = (uint32_t)data.size();
        d.insert(d.end(), {(uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n});
        d.insert(d.end(), type, type + 4);
        d.insert(d.end(), data.begin(), data.end());
        d.insert(d.end(), {0, 0, 0, 0}); // the chunk CRC is not read
    };
    chunk("IHDR", std::string(13, '\1'));
    chunk("tEXt", key + std::string(1, '\0') + text);
    chunk("IEND", "");
    return d;
}

// A WebM's head as FFmpeg lays it out: the EBML header, then a Segment whose Tags hold the
// code as the COMMENT SimpleTag's string, with two-byte sizes (whose low byte may read as a code
// character) and another SimpleTag right after (its ID starts with 'g').
std::vector<uint8_t> webm_with_comment(const std::string &code) {
    auto element = [](std::initializer_list<uint8_t> id, const std::string &payload) {
        std::string e(id.begin(), id.end());
        e += (char)(0x40 | payload.size() >> 8);
        e += (char)(payload.size() & 0xFF);
        return e + payload;
    };
    std::string simple = element({0x45, 0xA3}, "COMMENT") + element({0x44, 0x87}, code);
    std::string other = element({0x45, 0xA3}, "ENCODER") + element({0x44, 0x87}, "Lavf");
    std::string tag =
        element({0x63, 0xC0}, "") + element({0x67, 0xC8}, simple) + element({0x67, 0xC8}, other);
    std::string segment = element({0x15, 0x49, 0xA9, 0x66}, std::string(20, 'A')) +
                          element({0x12, 0x54, 0xC3, 0x67}, element({0x73, 0x73}, tag)) +
                          element({0x1F, 0x43, 0xB6, 0x75}, std::string(40, '\x81'));
    return bytes_of(element({0x1A, 0x45, 0xDF, 0xA3}, std::string("\x42\x82\x84webm", 7)) +
                    element({0x18, 0x53, 0x80, 0x67}, segment));
}

TEST(IslandCode, CodesAreFoundInFilesOfTheProgramsKinds) {
    std::string code = code_of(random_island(21)); // long enough for two GIF sub-blocks
    ASSERT_GT(code.size(), 255u);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        bool found;
        const char *reason;
    };
    std::vector<uint8_t> cut_gif = gif_with_comment(code, true);
    cut_gif.resize(cut_gif.size() - 100);
    // The metadata of the other formats, around a code, as their muxers lay it out.
    auto around = [](const char *head, size_t head_size, const std::string &text) {
        std::vector<uint8_t> d(head, head + head_size);
        d.insert(d.end(), text.begin(), text.end());
        d.insert(d.end(), {0x00, 0x7F, 'v', 'y', '1'}); // a stray start of a code after it
        return d;
    };
    std::string damaged = code;
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    const std::string xmp = "<rdf:li xml:lang=\"x-default\">" + code + "</rdf:li>";
    const std::string json = "{\"meta\": {\"island\": \"" + code + "\"}}";
    const char webp[] = "RIFF\x10\0\0\0WEBPVP8X",
               mp4[] = "\0\0\0\x20"
                       "ftypisom",
               webm[] = "\x1a\x45\xdf\xa3\x01";
    const Case cases[] = {
        {"GIF comment", gif_with_comment(code, true), true, nullptr},
        {"GIF without comment", gif_with_comment(code, false), false,
         "a GIF without an island code"},
        {"GIF cut in its comment", cut_gif, false, "a GIF without an island code"},
        {"PNG Comment", png_with_text("Comment", code), true, nullptr},
        {"PNG other text", png_with_text("Title", code), false, "a PNG without an island code"},
        {"text file", bytes_of(code + "\n"), true, nullptr},
        {"WebP XMP", around(webp, sizeof(webp) - 1, xmp), true, nullptr},
        {"MP4 comment",
         around(mp4, sizeof(mp4) - 1,
                std::string("\xa9"
                            "cmt\0\0\0\0data\0\0\0\1\0\0\0\0",
                            20) +
                    code),
         true, nullptr},
        {"WebM comment", webm_with_comment(code), true, nullptr},
        {"atlas JSON", bytes_of(json + std::string(600, ' ')), true, nullptr},
        // A code that fails its check is no code, wherever it stands.
        {"WebP with a damaged code", around(webp, sizeof(webp) - 1, damaged), false,
         "a WebP without an island code"},
        {"MP4 without a code", around(mp4, sizeof(mp4) - 1, "moov"), false,
         "an MP4 without an island code"},
        {"WebM with a code inside a longer word", around(webm, sizeof(webm) - 1, "x" + code), false,
         "a WebM without an island code"},
        {"binary file",
         {0x00, 0x01, 0x02, 0xFF},
         false,
         "not a GIF, PNG, WebP, MP4, WebM, 3D model or text file with an island code"},
        {"empty file",
         {},
         false,
         "not a GIF, PNG, WebP, MP4, WebM, 3D model or text file with an island code"},
    };
    for (const Case &c : cases) {
        char text[HOLM_ISLAND_CODE_MAX] = "unchanged";
        const char *reason = nullptr;
        bool found = holm_island_code_from_bytes(c.bytes.data(), c.bytes.size(), text, &reason);
        EXPECT_EQ(found, c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(std::string(text), code) << c.what;
        } else {
            EXPECT_STREQ(reason, c.reason) << c.what;
        }
    }
}

// Only a regular file is read: a FIFO with no writer would hold the open (and the window) for
// good, a device would be read without end.
TEST(IslandCode, WhatIsNoFileIsRefusedWithItsReason) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.sub("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char *reason;
    } cases[] = {
        {"/nonexistent/island.gif", "No such file or directory"},
        {dir.sub("fifo"), "not a regular file (a FIFO)"},
        {dir.path, "not a regular file (a directory)"},
        {"/dev/zero", "not a regular file (a device)"},
    };
    for (const Case &c : cases) {
        char text[HOLM_ISLAND_CODE_MAX];
        char reason[256] = "";
        EXPECT_FALSE(holm_island_code_from_file(c.path.c_str(), text, reason, sizeof(reason)))
            << c.path;
        EXPECT_STREQ(reason, c.reason) << c.path;
    }
}

} // namespace

TEST(IslandCode, ViewFormsCarryTheTiltAndLeaveTheUntouchedViewOut) {
    holm_island island = random_island(77);
    const double pitches[] = {0.0, 1.0, 0.2000000000000001, 0.73125, 1.0 / 3.0};
    for (double pitch : pitches) {
        SCOPED_TRACE(pitch);
        holm_island_code island_code = holm_island_code_encode_view(&island, {pitch});
        holm_island_code seed_code = holm_island_code_encode_seed_view(-42, {pitch});
        EXPECT_EQ(std::string(island_code.text, 4), "vy1j");
        EXPECT_EQ(std::string(seed_code.text, 4), "vy1t");
        EXPECT_TRUE(url_safe(island_code.text) && url_safe(seed_code.text));
        holm_island_decoded out = holm_island_decoded_zero;
        ASSERT_EQ(decode(island_code.text, &out), HOLM_CODE_OK);
        EXPECT_TRUE(out.has_view && !out.is_seed);
        EXPECT_EQ(std::memcmp(&out.view.pitch, &pitch, sizeof(pitch)), 0);
        EXPECT_TRUE(holm_island_code_same(&out.island, &island));
        out = holm_island_decoded_zero;
        ASSERT_EQ(decode(seed_code.text, &out), HOLM_CODE_OK);
        EXPECT_TRUE(out.has_view && out.is_seed);
        EXPECT_EQ(out.seed, -42);
        EXPECT_EQ(out.view.pitch, pitch);
        // A cut view is caught by the check like any other cut.
        std::string cut = seed_code.text;
        cut.pop_back();
        EXPECT_NE(decode(cut, &out), HOLM_CODE_OK);
    }
    // The camera's own tilt: the forms without a view, the codes Ctrl+C copies.
    EXPECT_EQ(std::string(holm_island_code_encode_view(&island, holm_view_zero).text),
              code_of(island));
    EXPECT_EQ(std::string(holm_island_code_encode_seed_view(7, holm_view_zero).text),
              "vy1sDqJzFc0");
    holm_island_decoded out = holm_island_decoded_zero;
    ASSERT_EQ(decode("vy1sDqJzFc0", &out), HOLM_CODE_OK);
    EXPECT_FALSE(out.has_view);
    EXPECT_EQ(out.view.pitch, holm_view_zero.pitch);
}

TEST(IslandCode, ViewsOutsideTheCamerasRangeAreRefused) {
    holm_island island = random_island(78);
    struct Case {
        double pitch;
        holm_island_code_error error;
    } cases[] = {
        {-0.01, HOLM_CODE_OUT_OF_RANGE},
        {1.5, HOLM_CODE_OUT_OF_RANGE},
        {std::numeric_limits<double>::quiet_NaN(), HOLM_CODE_NOT_FINITE},
        {std::numeric_limits<double>::infinity(), HOLM_CODE_NOT_FINITE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pitch);
        holm_island_decoded out = holm_island_decoded_zero;
        EXPECT_EQ(decode(holm_island_code_encode_view(&island, {c.pitch}).text, &out), c.error);
        EXPECT_EQ(decode(holm_island_code_encode_seed_view(9, {c.pitch}).text, &out), c.error);
        EXPECT_FALSE(out.has_view) << "a refused code wrote the result";
    }
    // A seed form with bytes after the seed is still refused; with a view they must be one.
    std::vector<uint8_t> seed_payload = payload_of(holm_island_code_encode_seed(9).text);
    seed_payload.push_back(0);
    holm_island_decoded out = holm_island_decoded_zero;
    EXPECT_EQ(decode(forge('s', seed_payload), &out), HOLM_CODE_TRAILING);
    EXPECT_EQ(decode(forge('t', seed_payload), &out), HOLM_CODE_TRUNCATED);
}
