#include "tarngl/random.h"

#include <cstring>

#include "tarngl/log.h"

static const uint64_t _TINYMT64_MASK = 0x7FFFFFFFFFFFFFFFull;
static const uint64_t _TINYMT64_MUL = 6364136223846793005ull;
static const int _TINYMT64_MIN_LOOP = 8;

// A state of all zeros (ignoring the masked top bit) would never leave zero.
static void _tinymt64_period_certification(tarngl_random_seed *random) {
    if ((random->status[0] & _TINYMT64_MASK) == 0 && random->status[1] == 0) {
        random->status[0] = 'T';
        random->status[1] = 'M';
    }
}

void tinymt64_init(tarngl_random_seed *random, uint64_t seed) {
    random->status[0] = seed ^ ((uint64_t)random->mat1 << 32);
    random->status[1] = random->mat2 ^ random->tmat;
    for (int i = 1; i < _TINYMT64_MIN_LOOP; i++) {
        uint64_t p = random->status[(i - 1) & 1];
        random->status[i & 1] ^= (uint64_t)i + _TINYMT64_MUL * (p ^ (p >> 62));
    }
    _tinymt64_period_certification(random);
}

static uint64_t _tinymt64_ini_func1(uint64_t x) {
    return (x ^ (x >> 59)) * 2173292883993ull;
}
static uint64_t _tinymt64_ini_func2(uint64_t x) {
    return (x ^ (x >> 59)) * 58885565329898161ull;
}

void tinymt64_init_by_array(tarngl_random_seed *random, const uint64_t init_key[], int key_length) {
    const unsigned lag = 1, mid = 1, size = 4;
    uint64_t st[4] = {0, random->mat1, random->mat2, random->tmat};
    unsigned count = key_length + 1 > _TINYMT64_MIN_LOOP ? (unsigned)key_length + 1
                                                         : (unsigned)_TINYMT64_MIN_LOOP;

    uint64_t r = _tinymt64_ini_func1(st[0] ^ st[mid % size] ^ st[(size - 1) % size]);
    st[mid % size] += r;
    r += (unsigned)key_length;
    st[(mid + lag) % size] += r;
    st[0] = r;
    count--;

    unsigned i = 1, j = 0;
    // Mix in the key, then keep stirring until at least the minimum number of rounds.
    for (; j < count; j++) {
        r = _tinymt64_ini_func1(st[i] ^ st[(i + mid) % size] ^ st[(i + size - 1) % size]);
        st[(i + mid) % size] += r;
        r += i;
        if (j < (unsigned)key_length) r += init_key[j];
        st[(i + mid + lag) % size] += r;
        st[i] = r;
        i = (i + 1) % size;
    }
    for (j = 0; j < size; j++) {
        r = _tinymt64_ini_func2(st[i] + st[(i + mid) % size] + st[(i + size - 1) % size]);
        st[(i + mid) % size] ^= r;
        r -= i;
        st[(i + mid + lag) % size] ^= r;
        st[i] = r;
        i = (i + 1) % size;
    }
    random->status[0] = st[0] ^ st[1];
    random->status[1] = st[2] ^ st[3];
    _tinymt64_period_certification(random);
}

// One step of the state transition followed by the tempering.
uint64_t _tarngl_random_draw(tarngl_random_seed *random) {
    uint64_t x = (random->status[0] & _TINYMT64_MASK) ^ random->status[1];
    x ^= x << 12;
    x ^= x >> 32;
    x ^= x << 32;
    x ^= x << 11;
    random->status[0] = random->status[1];
    random->status[1] = x;
    if (x & 1) {
        random->status[0] ^= (uint64_t)random->mat1;
        random->status[1] ^= (uint64_t)random->mat2 << 32;
    }
    uint64_t o = (random->status[0] + random->status[1]) ^ (random->status[0] >> 8);
    if (o & 1) o ^= random->tmat;
    return o;
}

tarngl_random_seed tarngl_random_seed_init(int64_t value) {
    tarngl_random_seed seed = {};
    tinymt64_init(&seed, (uint64_t)value);
    return seed;
}

tarngl_random_seed tarngl_random_seed_init_from_seed(tarngl_random_seed *seed) {
    return tarngl_random_seed_init((int64_t)_tarngl_random_draw(seed));
}

int64_t tarngl_random_int(tarngl_random_seed *seed, int64_t n) {
    // Only zero has no remainder. A negative n is taken as its unsigned pattern, a modulus of
    // 2^63 or more, so the draw comes back (almost always) unchanged; callers may rely on that.
    if (n == 0) TARNGL_PANIC("tarngl_random_int: n is %lld", (long long)n);
    return (int64_t)(_tarngl_random_draw(seed) % (uint64_t)n);
}

double tarngl_random_float(tarngl_random_seed *seed) {
    // Fill the mantissa of a number in [1, 2) with the lowest bit set, so that after
    // subtracting 1 the result is never exactly 0 or 1.
    uint64_t bits = (_tarngl_random_draw(seed) >> 12) | 0x3FF0000000000001ull;
    double d;
    memcpy(&d, &bits, sizeof(d));
    return d - 1.0;
}
