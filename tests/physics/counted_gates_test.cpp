// The racing-line segment of a rider from the gate positions it has passed:
// uncounted gates start no segment, and later laps repeat the normal lap.
#include <gtest/gtest.h>

#include "physics/counted_gates.h"
#include "track/timing_gates.h"

namespace {

TEST(CountedGates, SegmentOfEachGatePosition) {
    // First lap: gates 0, 1 (uncounted), 2; normal lap: 3 (uncounted), 0, 1, 2.
    int laps[] = {0, 1 + LAP_UNCOUNTED, 2, 3 + LAP_UNCOUNTED, 0, 1, 2};
    lap_sequence = laps;
    first_lap_length = 3, normal_lap_length = 4;
    first_lap_segments = 2, normal_lap_segments = 3;
    struct Case { int passed, segment; };
    const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2},     // first lap
                          {4, 2}, {5, 3}, {6, 4}, {7, 5},              // second lap
                          {8, 5}, {9, 6}, {11, 8}, {15, 11}};          // third and fourth
    for (const Case& c : cases) EXPECT_EQ(counted_gates(c.passed), c.segment) << "passed " << c.passed;

    normal_lap_length = normal_lap_segments = 0;   // a course of one lap only
    EXPECT_EQ(counted_gates(10), 2);
    lap_sequence = nullptr;                         // no course
    EXPECT_EQ(counted_gates(3), 0);
    first_lap_length = first_lap_segments = 0;
}

}  // namespace
