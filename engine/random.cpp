// The game's random numbers: MT19937 regenerating one state word per call,
// and a small 15-bit linear congruential generator.
#include "engine/random.h"

namespace {

const int MT_WORDS = 624;
const int MT_SHIFT = 397;
const uint32_t MT_MATRIX = 0x9908b0dfu;

uint32_t mt_state[MT_WORDS];
// Index of the next word to renew; MT_WORDS means wrap to 0.
int mt_index = 0;

uint32_t runtime_seed = 1;

}  // namespace

void seed_random(uint32_t seed) {
    mt_state[0] = seed;
    for (int i = 1; i < MT_WORDS; i++)
        mt_state[i] = 1812433253u * (mt_state[i - 1] ^ (mt_state[i - 1] >> 30)) + uint32_t(i);
    mt_index = MT_WORDS;
}

// Renews word i in place from words i, i + 1 and i + 397, wrapping past the end: for i = 300 the
// far word is 697 - 624 = 73, already renewed in this pass. The shifts after that only temper the
// result, not the state.
uint32_t next_random() {
    if (mt_index >= MT_WORDS) mt_index = 0;
    int i = mt_index;
    int next = i + 1 < MT_WORDS ? i + 1 : 0;
    int far = i + MT_SHIFT < MT_WORDS ? i + MT_SHIFT : i + MT_SHIFT - MT_WORDS;
    uint32_t y = (mt_state[i] & 0x80000000u) | (mt_state[next] & 0x7fffffffu);
    mt_state[i] = mt_state[far] ^ (y >> 1) ^ ((y & 1) ? MT_MATRIX : 0u);
    mt_index = i + 1;
    y = mt_state[i];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

void seed_runtime_random(uint32_t seed) {
    runtime_seed = seed;
}

// Unsigned overflow is the modulus 2^32. From seed 1 the state becomes 2745024, and its bits 16 to
// 30 give 41.
int next_runtime_random() {
    runtime_seed = runtime_seed * 214013u + 2531011u;
    return int((runtime_seed >> 16) & RUNTIME_RANDOM_MAX);
}
