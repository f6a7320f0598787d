// Where the rider's feet are drawn and simulated: on the pegs, down on the
// ground beside the bike when a foot is put down, and at the loose feet
// while knocked out.
#include <gtest/gtest.h>
#include <math.h>

#include "physics/bike_instance.h"
#include "physics/rider_pose.h"
#include "tests/support/ride_harness.h"

namespace {

struct Pose {
    float left[3], right[3], left_weight, right_weight;
};

Pose pose_of(const BikeInstance* bike) {
    Pose p;
    rider_pose_targets(bike, p.left, &p.left_weight, p.right, &p.right_weight);
    return p;
}

void world_point(dBodyID body, const float p[3], float out[3]) {
    dVector3 w;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
    for (int i = 0; i < 3; i++) out[i] = (float)w[i];
}

void expect_point(const float got[3], const float want[3]) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 1e-4f) << "axis " << i;
}

class RiderPose : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ride_open_world();
        ride_flat_ground();
    }
    void SetUp() override { bike = ride_new_bike("yz250f(2016)", 256, 256); }
    void TearDown() override { free_bike(bike); }
    // The bike leaned by `lean` (> 0 tips its top toward -x), rolling
    // forward (-z) at `speed`, its dab amount `dab`.
    void pose(float lean, float speed, float dab) {
        reset_ride_state(bike);
        if (lean != 0) rotate_bike(bike, 0, 0, 1, lean);
        translate_bike(bike, 256, 2, 256);
        for (dBodyID b : bike->bodies) dBodySetLinearVel(b, 0, 0, -speed);
        bike->crash_pose_blend = dab;
        world_point(bike->bodies[BODY_FRAME], bike->definition.left_peg, left_peg);
        world_point(bike->bodies[BODY_FRAME], bike->definition.right_peg, right_peg);
        world_point(bike->bodies[BODY_RIDER], bike->definition.left_hip, left_hip);
        world_point(bike->bodies[BODY_RIDER], bike->definition.right_hip, right_hip);
    }
    BikeInstance* bike = nullptr;
    float left_peg[3], right_peg[3], left_hip[3], right_hip[3];
};

TEST_F(RiderPose, RidingFeetStayOnThePegs) {
    pose(0.3f, 10, 0);
    Pose p = pose_of(bike);
    expect_point(p.left, left_peg);
    expect_point(p.right, right_peg);
    EXPECT_EQ(p.left_weight, 0.0f);
    EXPECT_EQ(p.right_weight, 0.0f);
}

TEST_F(RiderPose, UprightFullDabPutsBothFeetBesideTheHips) {
    pose(0, 0, 1);
    Pose p = pose_of(bike);
    float half = (right_hip[0] - left_hip[0]) * 0.5f;
    float left[3] = {left_hip[0] - half, 0.125f, left_hip[2]};
    float right[3] = {right_hip[0] + half, 0.125f, right_hip[2]};
    expect_point(p.left, left);
    expect_point(p.right, right);
    EXPECT_EQ(p.left_weight, 1.0f);
    EXPECT_EQ(p.right_weight, 1.0f);
    // Half a dab goes half way from the pegs.
    pose(0, 0, 0.5f);
    p = pose_of(bike);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p.left[i], (left_peg[i] + left[i]) * 0.5f, 1e-4f);
    EXPECT_EQ(p.left_weight, 0.5f);
}

TEST_F(RiderPose, LeaningBikeDabsOnTheLowSideAheadWhenMoving) {
    struct Case {
        const char* what;
        float lean, speed;
        bool left_down, right_down;
        float along;   // ft ahead of the left hip (when it comes down)
    };
    const Case cases[] = {
        {"leaning left, stopped: behind the hip", (float)M_PI / 4, 0, true, false, -0.625f},
        {"leaning left at 15 ft/s: ahead of it", (float)M_PI / 4, 15, true, false, 2.5f},
        {"leaning left at 30 ft/s: no further", (float)M_PI / 4, 30, true, false, 2.5f},
        {"leaning 0.1 left: left only", 0.1f, 0, true, false, NAN},
        {"leaning 0.1 right: right only", -0.1f, 0, false, true, NAN},
        {"leaning slightly: both", 0.05f, 0, true, true, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pose(c.lean, c.speed, 1);
        Pose p = pose_of(bike);
        EXPECT_EQ(p.left_weight, c.left_down ? 1.0f : 0.0f);
        EXPECT_EQ(p.right_weight, c.right_down ? 1.0f : 0.0f);
        if (c.left_down) {
            EXPECT_NEAR(p.left[1], 0.125f, 1e-4f);
        } else {
            expect_point(p.left, left_peg);
        }
        if (c.right_down) {
            EXPECT_NEAR(p.right[1], 0.125f, 1e-4f);
        } else {
            expect_point(p.right, right_peg);
        }
        if (!isnan(c.along)) {
            // Straight below the hip across the bike, ahead or behind along it.
            EXPECT_NEAR(p.left[0], left_hip[0], 1e-4f);
            EXPECT_NEAR(left_hip[2] - p.left[2], c.along, 1e-4f);
        }
    }
}

TEST_F(RiderPose, KnockedOutFeetGoToTheLooseFeet) {
    pose(0, 0, 0);
    bike->left_foot.position[0] = 250, bike->left_foot.position[1] = 0.25f, bike->left_foot.position[2] = 250;
    bike->right_foot.position[0] = 260, bike->right_foot.position[1] = 0.25f, bike->right_foot.position[2] = 262;
    bike->knockout_timer = 128;
    Pose p = pose_of(bike);
    expect_point(p.left, bike->left_foot.position);
    expect_point(p.right, bike->right_foot.position);
    EXPECT_EQ(p.left_weight, 1.0f);
    EXPECT_EQ(p.right_weight, 1.0f);
    // Just knocked out (timer running out): legs spread, lifted and brought
    // forward from the pegs, barely toward the loose feet.
    bike->knockout_timer = 64;
    p = pose_of(bike);
    EXPECT_GT(p.left[1], left_peg[1] + 1.0f);
    EXPECT_LT(p.left[0], left_peg[0]);
    EXPECT_GT(p.right[0], right_peg[0]);
    EXPECT_EQ(p.left_weight, 1.0f);
}

}  // namespace
