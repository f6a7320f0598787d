/*
 * Checks two seeded generators by comparing their output with known sequences: the main one
 * against std::mt19937, the 15-bit one against fixed numbers and its own replay. Both keep their
 * state between calls, so a test seeds first and the order of draws matters.
 */
#include "engine/random.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <random>
#include <vector>

TEST(Random, MatchesTheReferenceMersenneTwister) {
    for (uint32_t seed : {0u, 1u, 5489u, 12345u, 0xffffffffu}) {
        std::mt19937 reference(seed);
        seed_random(seed);
        for (int i = 0; i < 2000; i++) {  // well past the 624th and 625th draws
            uint32_t expected = reference();
            uint32_t got = next_random();
            ASSERT_EQ(got, expected) << "seed " << seed << " draw " << i;
        }
    }
    // Reseeding starts the same sequence again, as a restarted race needs.
    seed_random(77);
    uint32_t first = next_random(), second = next_random();
    seed_random(77);
    EXPECT_EQ(next_random(), first);
    EXPECT_EQ(next_random(), second);
}

TEST(Random, GivesZeroBeforeTheFirstSeed) {
    // The threadsafe style runs the statement in a newly started process. A plain fork would
    // inherit whatever seed an earlier test had left.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fprintf(stderr, "%u %u\n", next_random(), next_random());
            exit(0);
        },
        ::testing::ExitedWithCode(0), "^0 0\n");
}

TEST(RuntimeRandom, FifteenBitsAndTheSameSequenceForTheSameSeed) {
    // The classic sequence of this generator seeded with 1.
    seed_runtime_random(1);
    for (int expected : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(next_runtime_random(), expected);

    seed_runtime_random(2026);
    // The bounds start at the opposite ends, so the first draw sets both.
    int low = RUNTIME_RANDOM_MAX, high = 0;
    std::vector<int> first;
    for (int i = 0; i < 200000; i++) {
        int value = next_runtime_random();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RUNTIME_RANDOM_MAX);
        low = std::min(low, value);
        high = std::max(high, value);
        if (i < 100) first.push_back(value);
    }
    EXPECT_LT(low, 16);
    EXPECT_GT(high, RUNTIME_RANDOM_MAX - 16);
    seed_runtime_random(2026);
    for (int value : first) EXPECT_EQ(next_runtime_random(), value);
}
