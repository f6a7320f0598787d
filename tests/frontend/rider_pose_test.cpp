// The drawn rider's pose: two-bone limbs that keep their bone lengths and
// stay finite on degenerate input, hands on the grips and feet on their
// targets on a real bike in several states, an aimed head that looks along
// the motion, and the lean-back that moves only a copy of the rider body.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "frontend/rider_pose.h"
#include "physics/bike_instance.h"
#include "physics/rider_pose.h"
#include "tests/support/ride_harness.h"

namespace {

float distance(const float a[3], const float b[3]) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// n counts floats, not vectors: the joints of a skeleton are RIDER_BONES * 3 of them.
bool all_finite(const float* v, int n) {
    for (int i = 0; i < n; i++)
        if (!isfinite(v[i])) return false;
    return true;
}

// Three unit axes, at right angles, right-handed.
void expect_frame(const float x[3], const float y[3], const float z[3]) {
    EXPECT_NEAR(dot(x, x), 1, 1e-4f);
    EXPECT_NEAR(dot(y, y), 1, 1e-4f);
    EXPECT_NEAR(dot(z, z), 1, 1e-4f);
    EXPECT_NEAR(dot(x, y), 0, 1e-4f);
    EXPECT_NEAR(dot(y, z), 0, 1e-4f);
    EXPECT_NEAR(dot(x, z), 0, 1e-4f);
    // c is x cross y. A mirrored frame passes the six checks above but gives -1 here, so only this
    // one tells the handedness.
    const float c[3] = {x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]};
    EXPECT_GT(dot(c, z), 0.999f);
}

TEST(TwoBoneIk, BonesKeepTheirLengthsAndBendTowardThePole) {
    struct Case {
        const char* what;
        float target[3];
        float pole[3];
    };
    // The root is away from the origin, so a joint worked out relative to the root and never moved
    // back to it fails the distance checks.
    const float root[3] = {1, 2, 3};
    // The bones of 1.2 and 0.8 can meet at distances from 0.4 to 2.0, and the solver stops at 0.95
    // of the sum, 1.9. The targets lie 1.4, 1.41 and 1.88 from the root, so each must be met
    // exactly.
    const Case cases[] = {
        {"in reach, pole ahead", {1, 0.6f, 3}, {1, 1, 0}},
        {"in reach, pole to the side", {2, 1, 3}, {4, 2, 3}},
        {"just inside the limit", {1, 2 - 1.88f, 3}, {1, 1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float middle[3];
        two_bone_ik(middle, root, 1.2f, c.target, 0.8f, c.pole);
        EXPECT_NEAR(distance(middle, root), 1.2f, 1e-4f);
        EXPECT_NEAR(distance(middle, c.target), 0.8f, 1e-4f);
        // The joint lies on the pole's side of the limb.
        float u[3], p[3], m[3];
        // The parts along the limb are taken out of both the pole and the joint, which leaves
        // their sideways offsets; a positive product puts them less than 90 degrees apart. In the
        // first case u is (0, -1, 0) and the pole's offset (0, 0, -3), so the joint must have z
        // below 3.
        for (int i = 0; i < 3; i++) u[i] = c.target[i] - root[i];
        const float lu = sqrtf(dot(u, u));
        for (float& v : u) v /= lu;
        for (int i = 0; i < 3; i++) p[i] = c.pole[i] - root[i], m[i] = middle[i] - root[i];
        const float pu = dot(p, u), mu = dot(m, u);
        for (int i = 0; i < 3; i++) p[i] -= pu * u[i], m[i] -= mu * u[i];
        EXPECT_GT(dot(p, m), 0);
    }
}

TEST(TwoBoneIk, ATargetOutOfReachIsMetAtTheReachLimit) {
    const float root[3] = {0, 0, 0}, target[3] = {0, -10, 0}, pole[3] = {0, 0, -1};
    float middle[3];
    two_bone_ik(middle, root, 1.5f, target, 1.0f, pole);
    // The target is 10 away, but the limb ends at 0.95 * (1.5 + 1.0) = 2.375 in its direction.
    // Short of the full 2.5 the limb still has a bend, so the pole keeps its say in where the
    // joint goes.
    const float limit[3] = {0, -0.95f * 2.5f, 0};
    EXPECT_NEAR(distance(middle, root), 1.5f, 1e-4f);
    EXPECT_NEAR(distance(middle, limit), 1.0f, 1e-4f);
    EXPECT_LT(middle[2], 0);   // bent toward the pole
}

TEST(TwoBoneIk, DegenerateLimbsGiveFiniteJoints) {
    struct Case {
        const char* what;
        float target[3];
        float pole[3];
        float length1, length2;
    };
    // Each case takes away something the solution divides by or needs: the limb's direction, the
    // pole's sideways offset, a possible triangle (0.1 is less than 1.5 - 0.5) or a bone length.
    const Case cases[] = {
        {"target at the root", {0, 0, 0}, {0, 0, -1}, 1, 1},
        {"target at the root and the pole", {0, 0, 0}, {0, 0, 0}, 1, 1},
        {"nearer than the length difference", {0, -0.1f, 0}, {0, 0, -1}, 1.5f, 0.5f},
        {"pole on the limb's line", {0, -1, 0}, {0, -3, 0}, 1, 1},
        {"no lengths", {0, -1, 0}, {0, 0, -1}, 0, 0},
        {"one length", {0, -1, 0}, {0, 0, -1}, 1, 0},
    };
    const float root[3] = {0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float middle[3];
        two_bone_ik(middle, root, c.length1, c.target, c.length2, c.pole);
        ASSERT_TRUE(all_finite(middle, 3));
        // Only an upper bound on the first bone is asked, since some of these triangles can't
        // exist and no joint could then keep both lengths.
        EXPECT_LE(distance(middle, root), c.length1 + 1e-4f);
    }
}

// A real bike in the states the drawing meets: riding, leaned, dabbing,
// knocked out, upside down.
class PosedRider : public ::testing::Test {
protected:
    // The world and its flat ground are set up once for the suite, while SetUp and TearDown make
    // and free a bike for each test.
    static void SetUpTestSuite() {
        ride_open_world();
        ride_flat_ground();
    }
    void SetUp() override { bike = ride_new_bike("yz250f(2016)", 256, 256); }
    void TearDown() override { free_bike(bike); }
    // Puts the bike into one state, with roll about z and pitch about x in radians. One bike goes
    // through a whole list of states, so the reset comes first; otherwise a turn would build on
    // what the previous state left.
    void place(float roll, float pitch, float speed, float dab, int knockout) {
        reset_ride_state(bike);
        if (roll != 0) rotate_bike(bike, 0, 0, 1, roll);
        if (pitch != 0) rotate_bike(bike, 1, 0, 0, pitch);
        translate_bike(bike, 256, 2, 256);
        // Forward is -z, hence the minus sign. Every body gets the same velocity, so the bike
        // moves as a whole.
        for (dBodyID b : bike->bodies) dBodySetLinearVel(b, 0, 0, -speed);
        bike->crash_pose_blend = dab;
        bike->knockout_timer = knockout;
        // Foot positions are written only for a knocked-out rider: 1.5 to each side of x = 256 and
        // 0.2 above zero height.
        if (knockout) {
            // The loose feet a little off the bike.
            const float left[3] = {254.5f, 0.2f, 256}, right[3] = {257.5f, 0.2f, 256.5f};
            memcpy(bike->left_foot.position, left, sizeof left);
            memcpy(bike->right_foot.position, right, sizeof right);
        }
    }
    BikeInstance* bike = nullptr;
};

// Each state goes through place, rider_drawing_frame and pose_rider_skeleton, and the skeleton is
// then compared with points worked out separately from the bike's definition.
TEST_F(PosedRider, HandsReachTheGripsAndFeetTheirTargetsWithUprightBones) {
    struct State {
        const char* what;
        float roll, pitch, speed, dab;
        int knockout;
    };
    // A negative pitch lowers the nose: -0.8 turns the forward direction (0, 0, -1) to about (0,
    // -0.72, -0.70).
    const State states[] = {
        {"riding", 0, 0, 20, 0, 0},      {"leaned over", 0.6f, 0, 30, 0, 0}, {"dabbing", 0.3f, 0, 2, 1, 0},
        {"knocked out", 0, 0, 0, 0, 200}, {"nose down", 0, -0.8f, 10, 0, 0}, {"upside down", 3.14159f, 0, 0, 0, 0},
    };
    const BikeDefinition& d = bike->definition;
    for (const State& s : states) {
        SCOPED_TRACE(s.what);
        place(s.roll, s.pitch, s.speed, s.dab, s.knockout);
        // The shoulders and hips below must use this same frame, because the drawn upper body may
        // be pitched back from the simulated one.
        const RiderFrame rider = rider_drawing_frame(bike);
        RiderSkeleton k;
        memset(&k, 0xff, sizeof k);   // NaN everywhere: every entry must be written
        pose_rider_skeleton(bike, rider, &k);
        ASSERT_TRUE(all_finite(k.joints, RIDER_BONES * 3));
        ASSERT_TRUE(all_finite(k.bones, RIDER_BONES * 9));
        for (int b = 0; b < RIDER_BONES; b++) {
            SCOPED_TRACE(b);
            // A bone's nine floats hold its x, y and z axes one after the other. A RiderFrame's
            // rotation is laid out the other way, with the axes in its columns, so the two can't
            // be swapped without transposing.
            expect_frame(k.bones + 9 * b, k.bones + 9 * b + 3, k.bones + 9 * b + 6);
        }
        // The grips turn with the steering, so they are placed by the upper fork's frame and not
        // by the rider's.
        const RiderFrame bars = body_frame(bike->bodies[BODY_FORK_UPPER]);
        float feet[2][3];
        // Row 0 is the left foot and row 1 the right, the same order as side in the loop below.
        rider_pose_targets(bike, feet[0], nullptr, feet[1], nullptr);
        for (int side = 0; side < 2; side++) {
            SCOPED_TRACE(side ? "right" : "left");
            float shoulder[3], grip[3], hip[3];
            frame_point(rider, side ? d.right_shoulder : d.left_shoulder, shoulder);
            frame_point(bars, side ? d.right_grip : d.left_grip, grip);
            frame_point(rider, side ? d.right_hip : d.left_hip, hip);
            // Joints come in left and right pairs of three floats: elbows 0 and 1, shoulders 2 and
            // 3, knees 4 and 5, hips 6 and 7. The right knee thus starts at float 3 * (4 + 1) =
            // 15.
            const float* elbow = k.joints + 3 * side;
            const float* knee = k.joints + 3 * (4 + side);
            EXPECT_NEAR(distance(k.joints + 3 * (2 + side), shoulder), 0, 1e-4f);
            EXPECT_NEAR(distance(k.joints + 3 * (6 + side), hip), 0, 1e-4f);
            // The upper arm and thigh keep their lengths even when the target is out of reach, so
            // these two checks have no condition.
            EXPECT_NEAR(distance(shoulder, elbow), d.upper_arm_length, 1e-3f);
            EXPECT_NEAR(distance(hip, knee), d.thigh_length, 1e-3f);
            // The far end of each limb where the target is, when in reach.
            if (distance(shoulder, grip) < 0.95f * (d.upper_arm_length + d.forearm_length)) {
                // Past 0.95 of the arm's length the forearm ends short of the grip, and this
                // distance would rightly be longer than the bone.
                EXPECT_NEAR(distance(elbow, grip), d.forearm_length, 1e-3f);
            }
            if (distance(hip, feet[side]) < 0.95f * (d.thigh_length + d.shin_length)) {
                EXPECT_NEAR(distance(knee, feet[side]), d.shin_length, 1e-3f);
            }
            // The forearm's x axis runs along it, toward the right.
            float along[3];
            // The difference is reversed on the left arm, where the axis runs from the grip to the
            // elbow. Bones 0 and 1 are the left and right forearms.
            for (int i = 0; i < 3; i++) along[i] = side ? grip[i] - elbow[i] : elbow[i] - grip[i];
            EXPECT_GT(dot(along, k.bones + 9 * side), 0);
        }
    }
}

TEST_F(PosedRider, KneesBendForwardWhileRiding) {
    place(0, 0, 20, 0, 0);
    const RiderFrame rider = rider_drawing_frame(bike);
    RiderSkeleton k;
    pose_rider_skeleton(bike, rider, &k);
    // The body's +z points backward.
    const float back[3] = {rider.rotation[2], rider.rotation[5], rider.rotation[8]};
    for (int side = 0; side < 2; side++) {
        float thigh[3];
        // From the hip to the knee: on the left side that is joint 4 minus joint 6.
        for (int i = 0; i < 3; i++) thigh[i] = k.joints[3 * (4 + side) + i] - k.joints[3 * (6 + side) + i];
        EXPECT_LT(dot(thigh, back), 0) << side;   // the knee ahead of the hip
    }
}

TEST_F(PosedRider, TheHeadLooksAlongTheMotionAndStaysFinite) {
    struct State {
        const char* what;
        float roll, pitch;
        float velocity[3];
    };
    // A standing or vertically falling rider has no horizontal direction to look along, and with
    // the nose straight down the body's own forward is vertical too. These states ask only for a
    // finite, right-angled frame at the head point.
    const State states[] = {
        {"forward fast", 0, 0, {0, 0, -40}},
        {"turning left", 0, 0, {-20, 0, -20}},
        {"standing", 0, 0, {0, 0, 0}},
        {"backing up", 0, 0, {0, 0, 10}},
        {"nose straight down, falling", 0, -1.5707963f, {0, -30, 0}},
        {"falling straight down, level", 0, 0, {0, -30, 0}},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.what);
        place(s.roll, s.pitch, 0, 0, 0);
        // Only the rider's body gets the velocity, and it must come after place, which sets the
        // velocity of every body.
        dBodySetLinearVel(bike->bodies[BODY_RIDER], s.velocity[0], s.velocity[1], s.velocity[2]);
        const RiderFrame rider = rider_drawing_frame(bike);
        float position[3], r[9];
        aim_rider_head(bike, rider, position, r);
        ASSERT_TRUE(all_finite(position, 3));
        ASSERT_TRUE(all_finite(r, 9));
        // The axes are the columns of r, as in a RiderFrame.
        const float x[3] = {r[0], r[3], r[6]}, y[3] = {r[1], r[4], r[7]}, z[3] = {r[2], r[5], r[8]};
        expect_frame(x, y, z);
        float head[3];
        frame_point(rider, bike->definition.head_point, head);
        EXPECT_LT(distance(position, head), 1e-4f);
        const float horizontal = sqrtf(s.velocity[0] * s.velocity[0] + s.velocity[2] * s.velocity[2]);
        if (s.velocity[2] < 0 && horizontal > 0) {
            // The face (-z) turns toward the way the rider goes.
            const float look[3] = {-z[0], 0, -z[2]};
            // Dividing by both lengths gives the cosine between look and motion, so 0.9 allows
            // about 26 degrees. In the left turn a head facing straight ahead would reach only
            // 0.71 and fail.
            EXPECT_GT(dot(look, s.velocity) / horizontal / sqrtf(dot(look, look)), 0.9f);
        }
    }
}

TEST_F(PosedRider, LeaningBackMovesOnlyACopyAndKeepsTheHip) {
    place(0, 0, 0, 0, 0);
    // Taken before the grip is moved, as the reference for the drawn frames below.
    const RiderFrame own = body_frame(bike->bodies[BODY_RIDER]);
    const RiderFrame bars = body_frame(bike->bodies[BODY_FORK_UPPER]);
    BikeDefinition& d = bike->definition;
    // The left grip put at a distance from the shoulder line, ahead of it.
    float shoulder[3], local[3];
    // With x = 0 this is the point midway across the body at shoulder height.
    const float sh[3] = {0, d.left_shoulder[1], d.left_shoulder[2]};
    frame_point(own, sh, shoulder);
    for (int j = 0; j < 3; j++) {
        local[j] = 0;
        // Summing down column j applies the transposed rotation, which is its inverse, and so
        // brings the world point into the bars' own coordinates, where left_grip is given.
        for (int i = 0; i < 3; i++) local[j] += bars.rotation[3 * i + j] * (shoulder[i] - bars.position[i]);
    }
    // Forward is -z, so subtracting gap puts the grip that far ahead of the shoulder line. The
    // grip's x stays as it was.
    auto grip_ahead = [&](float gap) {
        d.left_grip[1] = local[1];
        d.left_grip[2] = local[2] - gap;
    };

    grip_ahead(1.3f);   // far: the body's own transform
    RiderFrame drawn = rider_drawing_frame(bike);
    // Equal byte for byte: at 1.3 the amount k = 1.25 - 1.3 is negative, so no lean may be
    // applied, not even a rounding error's worth.
    EXPECT_EQ(memcmp(&own, &drawn, sizeof own), 0);

    grip_ahead(0.4f);   // near: the upper body pitches back
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_RIDER]);
    const dReal* q = dBodyGetQuaternion(bike->bodies[BODY_RIDER]);
    // ODE returns pointers to the body's own values, so these must be copied now; reading p and q
    // again afterwards shows whether drawing changed them.
    const dReal before[7] = {p[0], p[1], p[2], q[0], q[1], q[2], q[3]};
    drawn = rider_drawing_frame(bike);
    RiderSkeleton k;
    pose_rider_skeleton(bike, drawn, &k);
    const dReal after[7] = {p[0], p[1], p[2], q[0], q[1], q[2], q[3]};
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);   // the simulated body is untouched

    const float x0[3] = {own.rotation[0], own.rotation[3], own.rotation[6]};
    const float z0[3] = {own.rotation[2], own.rotation[5], own.rotation[8]};
    const float x[3] = {drawn.rotation[0], drawn.rotation[3], drawn.rotation[6]};
    const float y[3] = {drawn.rotation[1], drawn.rotation[4], drawn.rotation[7]};
    const float z[3] = {drawn.rotation[2], drawn.rotation[5], drawn.rotation[8]};
    expect_frame(x, y, z);
    EXPECT_NEAR(dot(x, x0), 1, 1e-5f);   // the same x axis
    // Y + 0.375 k Z with k = 1.25 - 0.4.
    EXPECT_NEAR(dot(y, z0), sinf(atanf(0.375f * 0.85f)), 1e-3f);
    float hip_own[3], hip_drawn[3];
    frame_point(own, d.left_hip, hip_own);
    frame_point(drawn, d.left_hip, hip_drawn);
    // A turn about the body's origin alone would carry the hip along, so the drawn position must
    // shift to make up for it and keep the rider on the seat.
    EXPECT_LT(distance(hip_own, hip_drawn), 1e-4f);
}

}  // namespace
