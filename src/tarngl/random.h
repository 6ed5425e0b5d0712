#pragma once
// TinyMT64 with all three tuning parameters zero. A seed is a value the caller owns;
// every draw advances it in place.
#include <cstdint>

struct tarngl_random_seed {
    uint64_t status[2];
    uint32_t mat1;
    uint32_t mat2;
    uint64_t tmat;
};

tarngl_random_seed tarngl_random_seed_init(int64_t value);
tarngl_random_seed tarngl_random_seed_init_from_seed(tarngl_random_seed *seed);
// The draw modulo n, both taken as unsigned: a number in [0, n) for a positive n; a negative n
// is a modulus of 2^63 or more, which leaves the raw draw (nearly always) as it is. n = 0 is fatal.
int64_t tarngl_random_int(tarngl_random_seed *seed, int64_t n);
double tarngl_random_float(tarngl_random_seed *seed);
// The generator's raw 64-bit output of one draw, which the two above are made from.
uint64_t _tarngl_random_draw(tarngl_random_seed *seed);

void tinymt64_init(tarngl_random_seed *random, uint64_t seed);
void tinymt64_init_by_array(tarngl_random_seed *random, const uint64_t init_key[], int key_length);
