// How a ghost rider fades with its distance from the local rider.
#include <gtest/gtest.h>
#include <math.h>

#include "frontend/bike_drawing.h"

namespace {

TEST(GhostFade, InvisibleWithinHalfTheDistanceSolidBeyondIt) {
    struct Case {
        float distance, fade_distance, alpha;
    };
    const Case cases[] = {
        {0, 10, 0},   {5, 10, 0},    {7.5f, 10, 0.5f}, {10, 10, 1},  {25, 10, 1},
        {0, 0, 1},    {3, 0, 1},     {1, 40, 0},       {30, 40, 0.5f},
        {5, -2, 1},   // a fade distance below 0 fades nothing
    };
    for (const Case& c : cases) {
        const float alpha = ghost_fade_alpha(c.distance, c.fade_distance);
        EXPECT_TRUE(isfinite(alpha));
        EXPECT_NEAR(alpha, c.alpha, 1e-6f) << c.distance << " ft at " << c.fade_distance;
    }
}

}  // namespace
