// Which statues low model detail hides, and how camera-facing statues turn
// to the eye: about the vertical only, when seen from beyond their facing
// distance, keeping the last facing when nearer or straight above.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "frontend/statues.h"
#include "track/track_objects.h"

namespace {

TEST(StatueCulling, LowDetailHidesFarStatues) {
    struct Case {
        int detail;
        float distance;
        int culled;
    };
    const Case cases[] = {
        {10, 1999, 0}, {10, 2000, 0}, {10, 2001, 1}, {11, 1e6f, 0}, {100, 1e9f, 0},
        {5, 499, 0},   {5, 501, 1},   {1, 21, 1},    {0, 0, 1},     {0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statue_culled(c.detail, c.distance), c.culled) << c.detail << " at " << c.distance;
}

struct StatueFacing : ::testing::Test {
    void SetUp() override {
        kept_scale = lod_scale, kept_bias = lod_bias;
        lod_scale = 1, lod_bias = 0;
        memset(&s, 0, sizeof s);
        for (int i = 0; i < 3; i++) s.orientation[i][i] = 1;
        s.x = 10, s.y = 2, s.z = 20;
        s.angle_power = 16;   // turns when seen from beyond 16 ft
    }
    void TearDown() override { lod_scale = kept_scale, lod_bias = kept_bias; }
    // The statue's +z axis (its third column).
    void facing(float out[3]) const {
        for (int i = 0; i < 3; i++) out[i] = s.orientation[i][2];
    }
    Statue s;
    float kept_scale, kept_bias;
};

TEST_F(StatueFacing, FarStatuesTurnTheirFrontToTheEye) {
    const float eye[3] = {10 + 30, 50, 20 + 40};
    EXPECT_EQ(face_statue_to_eye(&s, eye), 1);
    float z[3];
    facing(z);
    EXPECT_NEAR(z[0], 0.6f, 1e-5f);
    EXPECT_NEAR(z[1], 0, 1e-6f);
    EXPECT_NEAR(z[2], 0.8f, 1e-5f);
    // Upright, right-handed.
    EXPECT_EQ(s.orientation[1][1], 1);
    const float x[3] = {s.orientation[0][0], s.orientation[1][0], s.orientation[2][0]};
    EXPECT_NEAR(-x[2], z[0], 1e-6f);   // x cross up = z
    EXPECT_NEAR(x[0], z[2], 1e-6f);
}

TEST_F(StatueFacing, NearOrStraightAboveKeepsTheLastFacing) {
    const float far_eye[3] = {10 + 30, 2, 20 + 40};
    face_statue_to_eye(&s, far_eye);
    float before[3][3];
    memcpy(before, s.orientation, sizeof before);
    struct Case {
        const char* what;
        float eye[3];
    };
    const Case cases[] = {
        {"nearer than the facing distance", {10 - 5, 2, 20 + 3}},
        {"straight above, far", {10, 500, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(face_statue_to_eye(&s, c.eye), 0);
        EXPECT_EQ(memcmp(before, s.orientation, sizeof before), 0);
        for (auto& row : s.orientation)
            for (float v : row) EXPECT_TRUE(isfinite(v));
    }
    // A fixed statue never turns.
    s.angle_power = 0;
    const float other[3] = {10 - 300, 2, 20};
    EXPECT_EQ(face_statue_to_eye(&s, other), 0);
    EXPECT_EQ(memcmp(before, s.orientation, sizeof before), 0);
}

TEST_F(StatueFacing, TheLevelOfDetailScaleAndBiasMoveTheTurningDistance) {
    const float eye[3] = {10 + 12, 2, 20};   // 12 ft away
    EXPECT_EQ(face_statue_to_eye(&s, eye), 0);
    lod_scale = 2;   // seen as 24 ft
    EXPECT_EQ(face_statue_to_eye(&s, eye), 1);
    lod_scale = 1, lod_bias = 6;   // turns beyond 10 ft
    const float east[3] = {10, 2, 20 - 12};
    EXPECT_EQ(face_statue_to_eye(&s, east), 1);
}

}  // namespace
