// The view's Snap cell: the smallest power-of-two multiple of the terrain's
// cell not below 2^Strength.
#include <gtest/gtest.h>

#include "editor/editor_view.h"

TEST(EditorViewMaths, TheSnapCellIsThePowerOfTwoMultipleOfTheCellNotBelowTheStrength) {
    struct Case { float cell; double strength; float side; } cases[] = {
        {2, 0, 2}, {2, 1, 2}, {2, 3, 8}, {2, 2.5, 8}, {3, 0, 3}, {3, 2, 6}, {0.5f, -2, 0.5f}, {2, 10, 1024},
    };
    for (const Case& c : cases) EXPECT_EQ(snap_cell_side(c.cell, c.strength), c.side) << c.cell << " " << c.strength;
}
