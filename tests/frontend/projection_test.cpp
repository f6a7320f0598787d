// The view's half extents for window shapes and fields of view.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/gl_state.h"

namespace {

TEST(Projection, HalfExtentsFollowTheWindowShape) {
    // With a 90 degree field, tan(45°) = 1 gives 1 by 0.75 at 4:3. A wider window keeps ey at 0.75
    // and widens ex (0.75 * 16 / 9 = 1.3333); a taller one keeps ex at 1 and raises ey.
    struct Row {
        float width, height, fov, ex, ey;
    } rows[] = {
        {800, 600, 90, 1.0f, 0.75f},
        {1600, 900, 90, 1.3333333f, 0.75f},
        {600, 800, 90, 1.0f, 1.3333333f},
        {1920, 1080, 90, 1.3333333f, 0.75f},
    };
    for (const Row& r : rows) {
        float ex = 0, ey = 0;
        projection_extent(r.width, r.height, r.fov, &ex, &ey);
        EXPECT_NEAR(ex, r.ex, 1e-5) << r.width << "x" << r.height;
        EXPECT_NEAR(ey, r.ey, 1e-5) << r.width << "x" << r.height;
        // The ratio of the extents is the window's.
        EXPECT_NEAR(ex / ey, r.width / r.height, 1e-5);
    }
}

TEST(Projection, FieldOfViewIsKeptWhereTheTangentIsFinite) {
    for (float fov : {179.9f, 180.0f, 360.0f, 0.0f, -5.0f, __builtin_nanf("")}) {
        float ex = 0, ey = 0;
        projection_extent(800, 600, fov, &ex, &ey);
        EXPECT_TRUE(std::isfinite(ex) && ex > 0) << fov;
        EXPECT_TRUE(std::isfinite(ey) && ey > 0) << fov;
    }
    // Unlimited, 200 degrees would give tan(100°) = -5.67 and a mirrored view. Exact equality
    // holds because both fields must end up at the same angle.
    float ex, ey, ex170, ey170;
    projection_extent(800, 600, 200, &ex, &ey);
    projection_extent(800, 600, 170, &ex170, &ey170);
    EXPECT_EQ(ex, ex170);
    EXPECT_EQ(ey, ey170);
}

}  // namespace
