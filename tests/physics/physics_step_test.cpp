// The shared pieces of the physics step: the lean angle, the velocity
// servo, the per-tick timers and ticks, the seat damper, and a bike that is
// not simulated.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/game_clock.h"
#include <vector>

#include "physics/bike_controls.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "tests/support/ride_harness.h"


namespace {

const ControlInputs IDLE = {0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(PhysicsStep, LeanAngleOfABody) {
    ride_open_world();
    dBodyID body = dBodyCreate(world);
    struct Case {
        const char* what;
        float ax, ay, az, angle, lean;
    };
    const float pi = (float)M_PI;
    const Case cases[] = {
        {"upright", 0, 0, 1, 0, 0},
        {"top toward +x (right)", 0, 0, 1, -pi / 6, -pi / 6},
        {"top toward -x (left)", 0, 0, 1, pi / 6, pi / 6},
        {"on its right side", 0, 0, 1, -pi / 2, -pi / 2},
        {"upside down", 0, 0, 1, pi, 0},
        {"heading turned does not matter", 0, 1, 0, 1.0f, 0},
        {"nose straight up", 1, 0, 0, pi / 2, 0},
        {"nose straight down", 1, 0, 0, -pi / 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dMatrix3 R;
        dRFromAxisAndAngle(R, c.ax, c.ay, c.az, c.angle);
        dBodySetRotation(body, R);
        EXPECT_NEAR(bike_lean_angle(body), c.lean, 1e-4f);
    }
    // Leaned and turned at once.
    dMatrix3 lean, turn, both;
    dRFromAxisAndAngle(lean, 0, 0, 1, 0.4);
    dRFromAxisAndAngle(turn, 0, 1, 0, 2.0);
    dMultiply0(both, turn, lean, 3, 3, 3);
    dBodySetRotation(body, both);
    EXPECT_NEAR(bike_lean_angle(body), 0.4f, 1e-4f);
    dBodyDestroy(body);
}

TEST(PhysicsStep, VelocityServoPullsFromAQuarterFootPerSecond) {
    ride_open_world();
    dBodyID body = dBodyCreate(world);
    struct Case {
        float error, pull;   // fraction of the gain
    };
    const Case cases[] = {{0.0f, 0}, {0.25f, 0}, {0.875f, 0.5f}, {1.5f, 1}, {10.0f, 1}};
    const float target[3] = {0, 0, -10};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        dBodySetForce(body, 0, 0, 0);
        dBodySetLinearVel(body, 0, 0, -10 + c.error);
        servo_body_velocity(body, 100.0f, target);
        EXPECT_NEAR(dBodyGetForce(body)[2], -100.0f * c.pull, 1e-3);
    }
    dBodyDestroy(body);
}

TEST(PhysicsStep, TimersTicksAndRunStateOfAStandingBike) {
    ride_open_world();
    ride_flat_ground();
    race_start_tick = 0;
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 256, 0.0f);
    // Bump timer: one tick per step down to 1 and then 0.
    bike->bump_timer = 300;
    ride_tick(bike, &IDLE);
    EXPECT_EQ(bike->bump_timer, 299.0f);
    bike->bump_timer = 0.5f;
    ride_tick(bike, &IDLE);
    EXPECT_EQ(bike->bump_timer, 0.0f);
    bike->bump_timer = -3.0f;
    ride_tick(bike, &IDLE);
    EXPECT_EQ(bike->bump_timer, -2.0f);
    // Run state: a standing bike is spoiled once more than 2 s have passed
    // since the start.
    bike->run_state = 0;
    race_tick = 256;
    step_bike_physics(bike);
    EXPECT_EQ(bike->run_state, 0);
    race_tick = 257;
    step_bike_physics(bike);
    EXPECT_EQ(bike->run_state, 1);
    bike->run_state = 2;
    step_bike_physics(bike);
    EXPECT_EQ(bike->run_state, 2);
    // Not simulated (fade at 0.25): nothing of the step runs.
    bike->physics_fade = 0.25f;
    bike->bump_timer = 10;
    step_bike_physics(bike);
    EXPECT_EQ(bike->bump_timer, 10.0f);
    EXPECT_EQ(bike_physics_active(bike), 0);
    bike->physics_fade = 0.26f;
    EXPECT_EQ(bike_physics_active(bike), 1);
    free_bike(bike);
}

TEST(PhysicsStep, TakeoffAtTheApexLandingAtTheFirstTouch) {
    ride_open_world();
    ride_flat_ground();
    race_tick = 1000;
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 256, 0.0f);
    ride_ticks(bike, IDLE, 256);
    ASSERT_LE(bike->takeoff_tick, bike->landing_tick);   // dropped onto the ground at the start
    // Thrown up at 10 ft/s: the apex comes after about 10/32 s.
    for (int k = 0; k < BIKE_BODIES; k++) {
        const dReal* v = dBodyGetLinearVel(bike->bodies[k]);
        dBodySetLinearVel(bike->bodies[k], v[0], 10.0, v[2]);
    }
    int thrown = race_tick, takeoff = -1, landing = -1;
    for (int t = 0; t < 256 && landing < 0; t++) {
        ride_tick(bike, &IDLE);
        if (takeoff < 0 && bike->takeoff_tick > thrown) {
            takeoff = bike->takeoff_tick;
            EXPECT_EQ(bike->front_contact.depth, 0.0f);
            EXPECT_EQ(bike->rear_contact.depth, 0.0f);
            EXPECT_LT(dBodyGetLinearVel(bike->bodies[BODY_FRAME])[1], 0.0);
        }
        if (bike->landing_tick > thrown) landing = bike->landing_tick;
    }
    ASSERT_GT(takeoff, 0);
    ASSERT_GT(landing, takeoff);
    EXPECT_NEAR((takeoff - thrown) * tick_dt, 10.0 / 32.0, 0.1);
    free_bike(bike);
}

TEST(PhysicsStep, SeatDamperWithAllRiderSettingsAtZero) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 256, 0.0f);
    set_rider_springs(bike, 0, 0);
    set_rider_damping(bike, 0, 0);
    ride_tick(bike, &IDLE);
    double w = bike->definition.rider_mass * 0.21333333333333335;
    EXPECT_NEAR(dJointGetHinge2Param(bike->joints[JOINT_RIDER], dParamSuspensionCFM), 1.0 / (5.0 * w), 1e-9);
    EXPECT_EQ(dJointGetHinge2Param(bike->joints[JOINT_RIDER], dParamSuspensionERP), 0.0);
    set_rider_damping(bike, 0, 1);
    ride_tick(bike, &IDLE);
    EXPECT_NEAR(dJointGetHinge2Param(bike->joints[JOINT_RIDER], dParamSuspensionCFM), 1.0 / (35.0 * w), 1e-9);
    free_bike(bike);
}

}  // namespace

// Two riders far apart on flat ground: setting one down again between ticks
// (a stuck rider's reset) leaves the other's ride exactly as it was, his
// seat springs and steering motors for the next step included, and takes
// the joints the reset one's step made for where he was.
TEST(PhysicsStep, SettingOneRiderDownLeavesTheOthersRide) {
    auto ride = [](bool reset_first) {
        ride_open_world();
        ride_flat_ground();
        BikeInstance* bikes[2] = {ride_new_bike("yz250f(2016)", 100, 256), ride_new_bike("yz250f(2016)", 400, 256)};
        ControlInputs in{};
        in.throttle = 0.4f;
        in.steer = 0.1f;
        std::vector<double> other;
        for (int t = 0; t < 256; t++) {
            for (BikeInstance* b : bikes) apply_controls(b, in);
            step_physics_tick(bikes, 2);
            if (t == 128 && reset_first) {
                int joints = dBodyGetNumJoints(bikes[1]->bodies[BODY_RIDER]);
                EXPECT_GT(joints, 1);   // the rider joint and this step's seat springs
                reset_ride_state(bikes[0]);
                rotate_bike(bikes[0], 0, 1, 0, 1.0f);
                place_bike_on_ground(bikes[0], 120, 200);
                EXPECT_EQ(dBodyGetNumJoints(bikes[1]->bodies[BODY_RIDER]), joints);
                // The one set down keeps only his rider joint: springs made
                // for where he was would pull him back there.
                EXPECT_EQ(dBodyGetNumJoints(bikes[0]->bodies[BODY_RIDER]), 1);
            }
        }
        double state[7 * 13];
        ride_body_state(bikes[1], state);
        for (BikeInstance* b : bikes) free_bike(b);
        return std::vector<double>(state, state + 7 * 13);
    };
    std::vector<double> undisturbed = ride(false);
    EXPECT_EQ(ride(true), undisturbed);
}
