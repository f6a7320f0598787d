// The rider's feet: a slow rider puts a foot down and is held, backing up
// walks the bike backward in pulses, and a knocked-out rider's feet fall to
// the ground and stay within a leg's reach of the hips.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/rider_feet.h"
#include "physics/rider_pose.h"
#include "tests/support/ride_harness.h"
#include "track/terrain.h"


namespace {

// Nine zeros, one for each field; a test takes this and then sets just the fields it drives.
ControlInputs no_input() { return ControlInputs{0, 0, 0, 0, 0, 0, 0, 0, 0}; }

// Gives each body the same linear velocity and no spin, so the bike moves as one rigid piece and
// its joints start with no relative motion to resist.
void set_bike_velocity(BikeInstance* bike, float vx, float vy, float vz) {
    for (dBodyID b : bike->bodies) {
        dBodySetLinearVel(b, vx, vy, vz);
        dBodySetAngularVel(b, 0, 0, 0);
    }
}

// ODE clears the force and torque accumulators at the end of a world step. The tests below call
// foot_down_phase without stepping, so the forces of one case would add to those of the next if
// they were not zeroed here.
void clear_forces(BikeInstance* bike) {
    for (dBodyID b : bike->bodies) dBodySetForce(b, 0, 0, 0), dBodySetTorque(b, 0, 0, 0);
}

// Height above the terrain right under the foot, not above the world's zero; negative when the
// foot is below the surface.
float foot_height(const RiderFoot& foot) {
    return foot.position[1] - height_grid_sample(current_terrain, foot.position[0], foot.position[2]);
}

// Takes the lower of the two, so a test holds whichever foot the rider puts down.
float lowest_foot(const BikeInstance* bike) {
    return fminf(foot_height(bike->left_foot), foot_height(bike->right_foot));
}

// A bike in its build pose turned about z (lean > 0 tips its top toward
// -x), high above the ground: for the decisions that need no contact.
void pose_leaning(BikeInstance* bike, float lean) {
    // The reset comes first because the turn and the shift are relative to the current pose;
    // without it the leans and the 20 ft lifts would add up over the cases of a table.
    reset_ride_state(bike);
    if (lean != 0) rotate_bike(bike, 0, 0, 1, lean);
    translate_bike(bike, 256, 20, 256);
}

class Feet : public ::testing::Test {
protected:
    // The world and the flat ground are made once and shared by the whole suite; each test gets
    // its own bike in SetUp.
    static void SetUpTestSuite() {
        ride_open_world();
        ride_flat_ground();
    }
    void SetUp() override {
        race_tick = 0;
        race_start_tick = 0;
        bike = ride_new_bike("yz250f(2016)", 256, 256);
    }
    // The contact joints go before the bike whose bodies they may hold. The clocks go back to 0
    // because BackingUpPullsInOneSecondPulses leaves them at the values of its last case.
    void TearDown() override {
        dJointGroupEmpty(contact_group);
        free_bike(bike);
        race_tick = 0;
        race_start_tick = 0;
    }
    BikeInstance* bike = nullptr;
};

TEST_F(Feet, WhenTheRiderPutsAFootDownByHimself) {
    struct Case {
        const char* what;
        bool dab_when_stopped;
        // The clutch is 1 when let out and 0 when pulled, as the pair of cases at 10 ft/s shows:
        // with full throttle and no lean, just the pulled clutch turns the answer from 0 to 1.
        float speed, lean, throttle, clutch, bump_timer;
        int wanted;
    };
    const Case cases[] = {
        {"option off", false, 0, 0, 0, 1, 0, 0},
        {"rolling slowly, throttle shut", true, 3, 0, 0, 1, 0, 1},
        {"rolling slowly on the throttle", true, 3, 0, 1, 1, 0, 1},
        {"riding on the throttle, upright", true, 10, 0, 1, 1, 0, 0},
        {"riding on the throttle, clutch pulled", true, 10, 0, 1, 0, 0, 1},
        {"riding on the throttle, leaning over", true, 10, 0.3f, 1, 1, 0, 1},
        {"fast and upright, throttle shut", true, 20, 0, 0, 1, 0, 0},
        {"fast and leaning, throttle shut", true, 20, 0.4f, 0, 1, 0, 1},
        {"above the dab speed", true, 35, 1.0f, 0, 1, 0, 0},
        {"above it but just hit by a rider", true, 35, 1.0f, 0, 1, -600, 1},
    };
    set_max_dab_speed(bike, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pose_leaning(bike, c.lean);
        set_auto_dab(bike, c.dab_when_stopped);
        bike->throttle = c.throttle;
        bike->clutch = c.clutch;
        bike->bump_timer = c.bump_timer;
        // The speed goes in squared, so the 20 ft/s case passes 400. The last two cases both ride
        // at 35 ft/s, over the limit of 30, and differ in bump_timer alone: -600 turns the answer
        // from 0 to 1.
        EXPECT_EQ(auto_dab_wanted(bike, c.speed * c.speed), c.wanted);
    }
}

TEST_F(Feet, DabWhenStoppedPutsAFootDownAndHoldsTheBike) {
    struct Case {
        const char* what;
        bool dab_when_stopped;
        float throttle;
        bool wheels_down;
        // The expected sit_dab of 0.9 agrees with 1 - 3 / 30, the share of the dab speed that is
        // still unused at 3 ft/s.
        float sit_dab, brakes;
        bool held;
    };
    // At 3 ft/s with a dab speed of 30 ft/s the foot comes down by 0.9.
    const Case cases[] = {
        {"option off: nothing changes", false, 0, true, 0, 0, false},
        {"throttle shut, on the ground: held", true, 0, true, 0.9f, 1, true},
        {"throttle shut, in the air: foot only", true, 0, false, 0.9f, 0, false},
        {"on the throttle: foot only", true, 0.5f, true, 0.9f, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pose_leaning(bike, 0);
        set_max_dab_speed(bike, 30);
        set_auto_dab(bike, c.dab_when_stopped);
        set_bike_velocity(bike, 0, 0, -3);
        clear_forces(bike);
        bike->throttle = c.throttle;
        bike->clutch = 1;
        // The pose hangs about 20 ft up, so no wheel touches anything; a contact depth of 0.05
        // written by hand stands for tyres on the ground.
        bike->front_contact.depth = bike->rear_contact.depth = c.wheels_down ? 0.05f : 0;
        // Called on its own, without a physics step, so the force it adds is still in the frame's
        // accumulator when the test reads it.
        foot_down_phase(bike);
        EXPECT_NEAR(bike->sit_dab, c.sit_dab, 1e-4f);
        EXPECT_EQ(bike->front_brake, c.brakes);
        EXPECT_EQ(bike->rear_brake, c.brakes);
        // The hold pulls against the motion (the bike rolls toward -z).
        const dReal* f = dBodyGetForce(bike->bodies[BODY_FRAME]);
        if (c.held)
            EXPECT_GT(f[2], 100.0);
        else
            EXPECT_EQ(f[2], 0.0);
        // The held case leaves both brakes at 1 while the next case expects 0, so they are let go
        // by hand, together with the dab.
        bike->front_brake = bike->rear_brake = bike->sit_dab = 0;
    }
    // A dab already asked for stays full; none while knocked out.
    bike->sit_dab = 1;
    // The bike still has the state of the last case, which gave 0.9; a sit_dab that starts at 1
    // must not be lowered to that.
    foot_down_phase(bike);
    EXPECT_EQ(bike->sit_dab, 1.0f);
    bike->knockout_timer = 10;
    foot_down_phase(bike);
    EXPECT_EQ(bike->sit_dab, 0.0f);
}

TEST_F(Feet, BackingUpPullsInOneSecondPulses) {
    struct Case {
        const char* what;
        int start_tick, tick;
        float speed;
        float pull;   // lbf along the frame's +z (backward)
    };
    // A pulse lasts 128 ticks, and the pull is 0 at its start and 2000 at its middle, tick 64.
    // Tick 128 * 7 + 64 = 960 is again 64 ticks into a pulse. Before the start, one pulse in four
    // pulls: tick 576 lies in pulse 4, and 4 % 4 = 0, so it pulls; ticks 192 and 448 lie in pulses
    // 1 and 3 and do not.
    const Case cases[] = {
        {"middle of a pulse", 0, 64, 0, 2000},
        {"start of a pulse", 0, 0, 0, 0},
        {"middle of a later pulse", 0, 128 * 7 + 64, 0, 2000},
        {"rolling at 6 ft/s: ignored", 0, 64, 6, 0},
        {"before the start, first of four pulses", 1000, 512 + 64, 0, 2000},
        {"before the start, second of four pulses", 1000, 128 + 64, 0, 0},
        {"before the start, fourth of four pulses", 1000, 384 + 64, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pose_leaning(bike, 0);
        set_bike_velocity(bike, 0, 0, -c.speed);
        clear_forces(bike);
        race_start_tick = c.start_tick;
        race_tick = c.tick;
        bike->back_up = 1;
        bike->sit_dab = 0;
        foot_down_phase(bike);
        const dReal* f = dBodyGetForce(bike->bodies[BODY_FRAME]);
        EXPECT_NEAR(f[2], c.pull, 1.0);
        // The table holds just 0 and 6 ft/s, so the 5 here merely parts the two. Backing up asks
        // for a full dab even at the start of a pulse, when the pull is 0.
        EXPECT_EQ(bike->sit_dab, c.speed < 5 ? 1.0f : 0.0f);
        // No physics step runs in this loop, so joints put into the group by one case would
        // otherwise still be there in the next.
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(Feet, LooseFootIsKeptWithinReachAndAbovePlane) {
    // A body moving up at 2 ft/s stands for the rider's hip.
    dBodyID hip = dBodyCreate(world);
    dBodySetPosition(hip, 0, 0, 0);
    dBodySetLinearVel(hip, 0, 2, 0);
    const float anchor[3] = {0, 0, 0};
    struct Case {
        const char* what;
        float length, pos[3], vel[3], want_pos[3], want_vel[3];
    };
    // In the second case the foot is 3 ft straight above a hip with a reach of 2, so it comes back
    // to y = 2. Its speed along the leg, 5, becomes the hip's 2, while the 1 ft/s across the leg
    // stays. In the last case hip and foot coincide: the direction between them has no length, and
    // dividing by it would give NaN.
    const Case tether[] = {
        {"within reach: untouched", 2, {0, 1, 0}, {1, 5, 0}, {0, 1, 0}, {1, 5, 0}},
        {"beyond reach: pulled in, radial speed of the hip", 2, {0, 3, 0}, {1, 5, 0}, {0, 2, 0}, {1, 2, 0}},
        {"exactly at reach: stays, radial speed of the hip", 2, {0, 2, 0}, {1, 5, 0}, {0, 2, 0}, {1, 2, 0}},
        {"on the hip with no reach: untouched", 0, {0, 0, 0}, {1, 5, 0}, {0, 0, 0}, {1, 5, 0}},
    };
    for (const Case& c : tether) {
        SCOPED_TRACE(c.what);
        // Both functions change position and velocity in place, so each case works on copies.
        float p[3] = {c.pos[0], c.pos[1], c.pos[2]}, v[3] = {c.vel[0], c.vel[1], c.vel[2]};
        tether_foot(hip, anchor, c.length, p, v);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(p[i], c.want_pos[i], 1e-6f);
            EXPECT_NEAR(v[i], c.want_vel[i], 1e-6f);
        }
    }
    const float up[3] = {0, 1, 0};
    // The plane passes through the anchor with its normal pointing up. A foot at y = -0.5 is
    // lifted to 0, and its speed along the normal goes from -4 to the body's 2; the 3 and 1 ft/s
    // along the plane are kept. The length field is not used here.
    const Case plane[] = {
        {"above the plane: untouched", 0, {1, 0.5f, 0}, {3, -4, 0}, {1, 0.5f, 0}, {3, -4, 0}},
        {"below it: onto it, moving with the body across it", 0, {1, -0.5f, 0}, {3, -4, 1}, {1, 0, 0}, {3, 2, 1}},
    };
    for (const Case& c : plane) {
        SCOPED_TRACE(c.what);
        float p[3] = {c.pos[0], c.pos[1], c.pos[2]}, v[3] = {c.vel[0], c.vel[1], c.vel[2]};
        keep_foot_above_plane(hip, anchor, up, p, v);
        for (int i = 0; i < 3; i++) {
            EXPECT_NEAR(p[i], c.want_pos[i], 1e-6f);
            EXPECT_NEAR(v[i], c.want_vel[i], 1e-6f);
        }
    }
    // This body belongs to no bike, so TearDown would leave it in the world the suite shares.
    dBodyDestroy(hip);
}

TEST_F(Feet, OnTheBikeFeetFollowThePoseAndMoveWithTheRider) {
    set_bike_velocity(bike, 0, 0, -3);
    // A small remainder of the blend must end at exactly 0, neither below it nor lingering above.
    bike->crash_pose_blend = 0.01f;
    step_feet(bike);
    EXPECT_EQ(bike->crash_pose_blend, 0.0f);
    float left[3], right[3];
    rider_pose_targets(bike, left, nullptr, right, nullptr);
    // Positions must equal the pose targets to the last bit, while the velocities, which should
    // match the bike's 3 ft/s toward -z, get a little room for rounding.
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(bike->left_foot.position[i], left[i]);
        EXPECT_EQ(bike->right_foot.position[i], right[i]);
        EXPECT_NEAR(bike->left_foot.velocity[i], i == 2 ? -3 : 0, 1e-5f);
        EXPECT_NEAR(bike->right_foot.velocity[i], i == 2 ? -3 : 0, 1e-5f);
    }
}

TEST_F(Feet, KnockedOutFeetFallToTheGroundAndStayWithinReach) {
    const BikeDefinition& def = bike->definition;
    const float leg = def.thigh_length + def.shin_length;
    // Far more than the 258 calls of step_feet in this test, so the rider stays knocked out
    // throughout.
    bike->knockout_timer = 100000;
    dBodyID rider = bike->bodies[BODY_RIDER];
    dVector3 hip;
    dBodyGetRelPointPos(rider, def.left_hip[0], def.left_hip[1], def.left_hip[2], hip);
    // A rider lying low: hips 2 ft above the ground, so the legs reach it.
    translate_bike(bike, 0, 2.0f - (float)hip[1], 0);
    // Read again because the shift moved the hip; its height is now 2. The body is never stepped
    // in this test, so this value holds to the end.
    dBodyGetRelPointPos(rider, def.left_hip[0], def.left_hip[1], def.left_hip[2], hip);

    // A foot below the ground, within reach: put 0.25 ft above it, stopped.
    float x = (float)hip[0] - 1.5f, z = (float)hip[2];
    // The foot is 1.5 across and 2 down from the hip, 2.5 ft away by Pythagoras. Were that beyond
    // the leg, the pull of the tether would mix with the ground contact this part is about.
    ASSERT_LT(sqrtf(1.5f * 1.5f + (float)(hip[1] * hip[1])), leg) << "foot must start within reach";
    bike->left_foot = RiderFoot{{x, -0.5f, z}, {3, -10, 2}};
    step_feet(bike);
    EXPECT_NEAR(bike->left_foot.position[1], 0.25f, 1e-5f);
    for (float v : bike->left_foot.velocity) EXPECT_EQ(v, 0.0f);

    // Feet let go at the hips fall and come to rest on the ground or at the
    // end of the leg, never further than a leg from the hip.
    for (RiderFoot* f : {&bike->left_foot, &bike->right_foot}) *f = RiderFoot{{(float)hip[0], (float)hip[1], (float)hip[2]}, {4, 0, 0}};
    // At 128 ticks a second this gives the feet two seconds to fall and settle.
    for (int t = 0; t < 256; t++) step_feet(bike);
    for (const RiderFoot* f : {&bike->left_foot, &bike->right_foot}) {
        float d[3] = {f->position[0] - (float)hip[0], f->position[1] - (float)hip[1], f->position[2] - (float)hip[2]};
        EXPECT_LE(sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), leg + 0.5f);   // the right hip is a little apart
        // With the hip 2 ft up, each foot must have sunk below 1 ft; hanging at the hip would not
        // pass.
        EXPECT_LT(foot_height(*f), hip[1] - 1.0f);
        EXPECT_GE(foot_height(*f), 0.25f - 1e-4f);
        for (float v : f->velocity) EXPECT_NEAR(v, 0.0f, 1e-3f);
    }

    // A foot that went non-finite starts again at its hip.
    bike->right_foot.position[0] = NAN;
    step_feet(bike);
    for (float p : bike->right_foot.position) EXPECT_TRUE(std::isfinite(p));
}

// End to end: the physics step, the foot-down decision and the pose.
TEST_F(Feet, SlowRidingPutsAFootDownRidingAwayLiftsIt) {
    set_auto_dab(bike, 1);
    ControlInputs in = no_input();
    ride_ticks(bike, in, 128);
    EXPECT_LT(ride_speed(bike), 1.0f);
    // A foot resting at 0.25 passes with some room, while the bike without the option, further
    // down, must keep its feet above 0.6.
    EXPECT_LT(lowest_foot(bike), 0.4f) << "a stopped rider with Dab When Stopped has a foot on the ground";
    EXPECT_GT(bike->crash_pose_blend, 0.9f);

    in.throttle = 0.6f;
    // Gives up after four seconds, so a bike that fails to pull away ends in a failed check and
    // not in an endless loop.
    for (int t = 0; t < 128 * 4 && ride_forward_speed(bike) < 12; t++) ride_tick(bike, &in);
    EXPECT_GT(ride_forward_speed(bike), 10.0f);
    // Half a second more on the throttle lets the feet get back to the pegs before the weights are
    // read.
    ride_ticks(bike, in, 64);
    float lw, rw, l[3], r[3];
    rider_pose_targets(bike, l, &lw, r, &rw);
    EXPECT_EQ(lw, 0.0f) << "riding off on the throttle puts the feet back on the pegs";
    EXPECT_EQ(rw, 0.0f);

    // Without the option the stopped rider keeps his feet up.
    BikeInstance* other = ride_new_bike("yz250f(2016)", 200, 200);
    set_auto_dab(other, 0);
    ride_ticks(other, no_input(), 128);
    EXPECT_GT(lowest_foot(other), 0.6f);
    free_bike(other);
}

TEST_F(Feet, BackingUpMovesTheBikeBackwards) {
    ControlInputs in = no_input();
    ride_ticks(bike, in, 64);
    const dReal* p0 = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    // ODE hands out a pointer to the body's own position, which follows the bike, so the starting
    // point has to be copied.
    double start[3] = {p0[0], p0[1], p0[2]};
    float heading0 = ride_heading(bike);
    in.back_up = 1;
    ride_ticks(bike, in, 128 * 3);
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    // ODE stores the rotation as rows of four, so R[2], R[6] and R[10] are the frame's z axis in
    // the world. The distance below leaves out R[6], the vertical part, and measures along the
    // ground.
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    // Backward is the frame's +z.
    double back = (p[0] - start[0]) * R[2] + (p[2] - start[2]) * R[10];
    EXPECT_GT(back, 2.0) << "three pushes walk the bike back a few feet";
    EXPECT_LT(back, 12.0);
    EXPECT_LT(fabsf(ride_heading(bike) - heading0), 0.1f) << "straight back without steering";
    EXPECT_LT(fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])), 0.3f);

    // Steering while walking back turns the bike.
    in.steer = 1;
    // The heading is taken afresh, so whatever the straight part turned is not counted; back_up is
    // still 1 in the same inputs.
    float heading1 = ride_heading(bike);
    ride_ticks(bike, in, 128 * 3);
    EXPECT_GT(fabsf(ride_heading(bike) - heading1), 0.3f);
}

}  // namespace
