// The game's random numbers.
//
// next_random is the 32-bit Mersenne Twister (MT19937); a race start seeds it
// with the race tick, so robots and roost particles draw the same sequence in
// every run of the same race.  Before the first seed it returns 0.
//
// next_runtime_random is the small 15-bit generator (0..32767) that stands in
// for the C library's rand where the game asks for one (network loss
// simulation); it starts as if seeded with 1.
#pragma once
#include <cstdint>

void seed_random(uint32_t seed);
uint32_t next_random();

enum { RUNTIME_RANDOM_MAX = 32767 };

void seed_runtime_random(uint32_t seed);
int next_runtime_random();
