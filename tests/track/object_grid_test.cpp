// The statue grid covers the middle three quarters of the terrain; what
// lies outside lands in the edge buckets.
#include <gtest/gtest.h>
#include <math.h>

#include "track/object_grid.h"

TEST(ObjectGrid, CellsOfCoordinates) {
    struct Case {
        float coordinate;
        int cell;
    } cases[] = {
        {-1e30f, 0}, {0, 0},       {64, 0},     {111.9f, 0}, {112.1f, 1}, {256, 4},
        {447.9f, 7}, {512, 7},     {1e30f, 7},  {NAN, 0},    {INFINITY, 7},
    };
    for (const Case& c : cases) EXPECT_EQ(object_grid_cell(c.coordinate, 512.0f), c.cell) << c.coordinate;
}
