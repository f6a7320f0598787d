// Engine, gearbox, clutch and brakes on a bike riding flat ground.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/drivetrain.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "tests/support/ride_harness.h"

namespace {

// Fields are set by position. The second one is the throttle, the only difference between these
// two, so tests copy one and then set lean or levers by name.
const ControlInputs IDLE = {0, 0, 0, 0, 0, 0, 0, 0, 0};
const ControlInputs FULL_THROTTLE = {0, 1, 0, 0, 0, 0, 0, 0, 0};

// The engine speed (rad/s) where the full-throttle curve first reaches 0
// after its peak.
float zero_torque_speed(const BikeDefinition& d) {
    // The search for the zero crossing starts at the peak, so a zero at the low end of the curve
    // can't be taken for the top-end one.
    int peak = 0;
    for (int i = 1; i < TORQUE_POINTS; i++)
        if (d.full_throttle_torque[i] > d.full_throttle_torque[peak]) peak = i;
    for (int i = peak; i + 1 < TORQUE_POINTS; i++)
        if (d.full_throttle_torque[i + 1] <= 0.0f) {
            // Points lie 500 rpm apart, and the crossing is interpolated between the last positive
            // one and the next. With i = 26, a = 10 and b = -30 it is 500 * (26 + 10 / 40) = 13125
            // rpm, about 1374 rad/s.
            float a = d.full_throttle_torque[i], b = d.full_throttle_torque[i + 1];
            float rpm = 500.0f * (i + a / (a - b));
            return rpm / 9.549296585513721f;
        }
    // The curve never falls to 0 after its peak. The top speed test asserts a positive result
    // before dividing by it.
    return 0.0f;
}

// Straight-line riding: the steering held straight by the bike itself.
BikeInstance* straight_bike(const char* name) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = ride_new_bike(name, 256, 500, 0.0f);
    // One second (128 ticks) without input lets the bike settle on its wheels before a test
    // measures anything. The caller owns the bike and must free it.
    ride_ticks(bike, IDLE, 128);
    return bike;
}

// Gears count from 0 and this only shifts up: a bike already in the gear or above it is left
// alone. The gear must be one the bike has, since the loop ends only when it is reached.
void put_in_gear(BikeInstance* bike, int gear) {
    while (current_gear(bike) < gear) {
        shift_gear(bike, 1);
        shift_gear(bike, 0);
    }
}

// With the throttle held open the engine pulls until its torque reaches 0, so each gear tops out
// where that engine speed, divided by the overall ratio, turns the rear wheel. For 1374 rad/s and
// a ratio of 20 that is 68.7 rad/s at the wheel. The 3% tolerance leaves room for drag and tyre
// slip.
TEST(Drivetrain, FullThrottleTopSpeedPerGearFollowsTheGearing) {
    BikeInstance* bike = straight_bike("yz250f(2016)");
    set_stop_wheelies(bike, 3);
    float zero = zero_torque_speed(bike->definition);
    ASSERT_GT(zero, 0.0f);
    for (int gear = 0; gear < 5; gear++) {
        SCOPED_TRACE(gear);
        // Every gear starts from the same place. Gears are tried in rising order because
        // put_in_gear can't shift down.
        ride_place_bike(bike, 256, 500, 0.0f);
        ride_ticks(bike, IDLE, 64);
        put_in_gear(bike, gear);
        ControlInputs in = FULL_THROTTLE;
        in.lean = 1.0f;   // weight forward against wheelies
        float last = 0.0f;
        int t = 0;
        for (; t < 128 * 60; t += 128) {
            ride_ticks(bike, in, 128);
            float v = ride_forward_speed(bike);
            // Speed is sampled once a second and counts as settled when it changes by less than
            // 0.2%, for example under 0.12 ft/s at 60. The first five seconds are ignored, so a
            // slow launch can't pass for top speed.
            if (t > 128 * 5 && fabsf(v - last) < 0.002f * v) break;
            last = v;
        }
        float N = overall_ratio(bike);
        float wheel = (float)dJointGetHingeAngleRate(bike->joints[JOINT_REAR_AXLE]);
        // The tyre grips the ground at the bottom of its torus.
        float radius = bike->definition.rear_tyre_radius + bike->definition.rear_tyre_section_radius;
        float expected = zero / N * radius;
        EXPECT_NEAR(wheel, zero / N, 0.03f * zero / N);
        EXPECT_NEAR(ride_forward_speed(bike), expected, 0.03f * expected);
    }
    free_bike(bike);
}

TEST(Drivetrain, AutomaticShiftingChangesUpAQuarterSecondApartToTopGear) {
    BikeInstance* bike = straight_bike("yz250f(2016)");
    set_stop_wheelies(bike, 3);
    set_auto_shift(bike, 1);
    ControlInputs in = FULL_THROTTLE;
    in.lean = 1.0f;
    int gear = current_gear(bike), shifts = 0;
    for (int t = 0; t < 128 * 40; t++) {
        // Read before the step, because race_tick may have moved on by the time the gear change is
        // seen.
        int tick = race_tick;   // the tick the step runs at
        ride_tick(bike, &in);
        if (current_gear(bike) != gear) {
            EXPECT_EQ(tick % 32, 0);
            EXPECT_EQ(current_gear(bike), gear + 1);
            gear = current_gear(bike);
            shifts++;
        }
    }
    EXPECT_EQ(gear, 4);   // the fifth of five gears
    // Four single upward shifts ending in gear 4 also prove that the bike started in gear 0.
    EXPECT_EQ(shifts, 4);
    // Rolling out with the throttle shut it changes down again.
    ride_ticks(bike, IDLE, 128 * 20);
    EXPECT_LT(current_gear(bike), 4);
    free_bike(bike);
}

TEST(Drivetrain, PulledClutchLetsTheEngineRevFreeWhileTheBikeStands) {
    BikeInstance* bike = straight_bike("yz250f(2016)");
    ControlInputs in = FULL_THROTTLE;
    in.clutch_lever = 1.0f;
    ride_ticks(bike, in, 128 * 3);
    EXPECT_LT(ride_speed(bike), 0.5f);
    float zero_rpm = zero_torque_speed(bike->definition) * 9.549296585513721f;
    // With the clutch pulled there is no bike to drive, so the engine settles where its own
    // full-throttle torque reaches 0.
    EXPECT_NEAR(engine_rpm(bike), zero_rpm, 0.03f * zero_rpm);
    // Dropping the clutch launches the bike.
    in.clutch_lever = 0.0f;
    set_stop_wheelies(bike, 3);
    ride_ticks(bike, in, 128);
    EXPECT_GT(ride_forward_speed(bike), 15.0f);
    free_bike(bike);
}

// A bike on the ground whose rear wheel turns the gearbox at `rpm`.
void set_rear_wheel_rpm(BikeInstance* bike, float rpm) {
    // Works back from gearbox speed to wheel speed, using the gear engaged now, so the gear must
    // be set first. 13000 rpm is 1361 rad/s, which at a ratio of 20 is 68 rad/s at the wheel.
    float w = rpm / 9.549296585513721f / overall_ratio(bike);
    dBodySetAngularVel(bike->bodies[BODY_REAR_WHEEL], -w, 0, 0);   // rolling forward turns about -x
}

TEST(Drivetrain, ShiftingTruthTable) {
    BikeInstance* bike = straight_bike("yz250f(2016)");
    struct Case {
        const char* what;
        int auto_shift, gear, rpm, tick, slide, topped_out, expected;
    };
    const Case cases[] = {
        {"low rpm changes down", 1, 2, 3000, 64, 0, 0, 1},
        {"high rpm changes up", 1, 2, 13000, 64, 0, 0, 3},
        {"between the limits stays", 1, 2, 10000, 64, 0, 0, 2},
        {"off: no change", 0, 2, 13000, 64, 0, 0, 2},
        {"not a 32nd tick", 1, 2, 13000, 65, 0, 0, 2},
        {"rear tyre sliding", 1, 2, 13000, 64, 1, 0, 2},
        {"rear suspension topped out", 1, 2, 13000, 64, 0, 1, 2},
        {"top gear stays top", 1, 4, 13000, 64, 0, 0, 4},
        {"first gear stays first", 1, 0, 3000, 64, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ride_place_bike(bike, 256, 500, 0.0f);
        ride_ticks(bike, IDLE, 128);
        if (c.topped_out) {
            // Lift the bike so the swingarm hangs at full extension.
            translate_bike(bike, 0, 20, 0);
            ride_ticks(bike, IDLE, 32);
        }
        set_auto_shift(bike, c.auto_shift);
        bike->gear = c.gear;
        // Checks the setup both ways: the swingarm must be deflected past -0.01 rad exactly when
        // the case isn't topped out.
        ASSERT_EQ(dJointGetHingeAngle(bike->joints[JOINT_SWINGARM]) < -0.01, !c.topped_out);
        // Wheel speed, contact and tick are forced after the last ride_ticks, since another
        // physics step could change them before step_auto_shift reads them.
        set_rear_wheel_rpm(bike, (float)c.rpm);
        bike->rear_contact.contact_velocity[0] = c.slide ? 3.0f : 0.0f;
        bike->rear_contact.contact_velocity[1] = bike->rear_contact.contact_velocity[2] = 0.0f;
        if (!c.topped_out) bike->rear_contact.depth = 0.1f;
        race_tick = c.tick;
        step_auto_shift(bike);
        EXPECT_EQ(current_gear(bike), c.expected);
    }
    free_bike(bike);
}

TEST(Drivetrain, BrakeTruthTable) {
    BikeInstance* bike = straight_bike("yz250f(2016)");
    // Different torques front and rear, so a mix-up of the two wheels would show in the results.
    set_front_brake_torque(bike, 200);
    set_rear_brake_torque(bike, 100);
    struct Case {
        const char* what;
        int flags;                         // setup_flags
        float front_depth, front_slide, rear_depth, rear_slide;
        float front, rear;                 // brake torques expected at full levers
    };
    const int ALWAYS = SETUP_ALWAYS;
    const Case cases[] = {
        {"plain brakes", ALWAYS, 0.1f, 0, 0.1f, 0, 200, 100},
        {"sliding without antilock", ALWAYS, 0.1f, 5, 0.1f, 5, 200, 100},
        {"front antilock releases a sliding front", ALWAYS | SETUP_FRONT_ANTILOCK, 0.1f, 5, 0.1f, 5, 0, 100},
        {"front antilock at 2 ft/s still brakes", ALWAYS | SETUP_FRONT_ANTILOCK, 0.1f, 2, 0.1f, 0, 200, 100},
        {"front antilock in the air brakes", ALWAYS | SETUP_FRONT_ANTILOCK, 0, 5, 0.1f, 0, 200, 100},
        {"rear antilock releases a sliding rear", ALWAYS | SETUP_REAR_ANTILOCK, 0.1f, 5, 0.1f, 5, 200, 0},
        {"no stoppies: front alone on the ground", ALWAYS | SETUP_STOP_WHEELIES_BRAKE, 0.1f, 0, 0, 0, 0, 100},
        {"no stoppies: both wheels down brakes", ALWAYS | SETUP_STOP_WHEELIES_BRAKE, 0.1f, 0, 0.1f, 0, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole flag set, so no antilock or stoppie setting carries over from the
        // case before.
        bike->setup_flags = (uint8_t)c.flags;
        bike->front_brake = bike->rear_brake = 1.0f;
        bike->front_contact.depth = c.front_depth;
        bike->rear_contact.depth = c.rear_depth;
        bike->front_contact.contact_velocity[0] = c.front_slide;
        bike->rear_contact.contact_velocity[0] = c.rear_slide;
        bike->front_contact.contact_velocity[1] = bike->front_contact.contact_velocity[2] = 0.0f;
        bike->rear_contact.contact_velocity[1] = bike->rear_contact.contact_velocity[2] = 0.0f;
        step_brakes(bike);
        // The brake is a hinge motor with target speed 0. FMax caps the torque it may use to hold
        // the wheel, so an FMax of 0 releases the brake.
        EXPECT_FLOAT_EQ(dJointGetHingeParam(bike->joints[JOINT_FRONT_AXLE], dParamFMax), c.front);
        EXPECT_FLOAT_EQ(dJointGetHingeParam(bike->joints[JOINT_REAR_AXLE], dParamFMax), c.rear);
        EXPECT_EQ(dJointGetHingeParam(bike->joints[JOINT_FRONT_AXLE], dParamVel), 0.0);
    }
    free_bike(bike);
}

TEST(Drivetrain, StopWheeliesCutsDriveOnlyWithTheFrontUpAndRising) {
    BikeInstance* bike = straight_bike("yz250f(2016)");
    bike->throttle = 1.0f;
    bike->engine_speed = 8000.0f / 9.549296585513721f;
    // The uncut torque at this speed and throttle, which engine_torque must match whenever the
    // drive isn't cut.
    float full = engine_torque_at(&bike->definition, bike->engine_speed, 1.0f);
    ASSERT_GT(full, 0.0f);
    struct Case {
        const char* what;
        int mode;
        float front_depth, rear_depth, pitch_rate;   // about the frame's x axis
        bool cut;
    };
    const Case cases[] = {
        {"wheelie with the cut", 3, 0, 0.1f, 0.5f, true},
        {"holding a wheelie", 3, 0, 0.1f, 0.0f, true},
        {"front falling back", 3, 0, 0.1f, -0.5f, false},
        {"front on the ground", 3, 0.1f, 0.1f, 0.5f, false},
        {"both wheels in the air", 3, 0, 0, 0.5f, false},
        {"Front Only keeps the drive", 2, 0, 0.1f, 0.5f, false},
        {"No keeps the drive", 0, 0, 0.1f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_stop_wheelies(bike, c.mode);
        bike->front_contact.depth = c.front_depth;
        bike->rear_contact.depth = c.rear_depth;
        // A positive rate about x raises the front. A rate of exactly 0 still cuts the drive; only
        // a falling front restores it.
        dBodySetAngularVel(bike->bodies[BODY_FRAME], c.pitch_rate, 0, 0);
        EXPECT_FLOAT_EQ(engine_torque(bike), c.cut ? 0.0f : full);
    }
    // Engine braking is never cut.
    bike->throttle = 0.0f;
    // A shut throttle at 12000 rpm gives negative torque. The wheel contacts and pitch rate repeat
    // the first case that cuts the drive.
    bike->engine_speed = 12000.0f / 9.549296585513721f;
    set_stop_wheelies(bike, 3);
    bike->front_contact.depth = 0.0f;
    bike->rear_contact.depth = 0.1f;
    dBodySetAngularVel(bike->bodies[BODY_FRAME], 0.5f, 0, 0);
    EXPECT_LT(engine_torque(bike), 0.0f);
    free_bike(bike);
}

// Distance (ft) to stop from speed with the given levers, throttle shut and
// clutch pulled.
float stopping_distance(BikeInstance* bike, float speed, float front, float rear) {
    ride_place_bike(bike, 256, 500, 0.0f);
    ride_ticks(bike, IDLE, 64);
    put_in_gear(bike, 3);
    ControlInputs in = FULL_THROTTLE;
    in.lean = 1.0f;
    for (int t = 0; t < 128 * 30 && ride_forward_speed(bike) < speed; t++) ride_tick(bike, &in);
    // The run-up gives up after 30 seconds; this reports a bike that never reached the speed.
    EXPECT_GE(ride_forward_speed(bike), speed);
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    // Copied out because p points at the body's live position, which changes as the bike rides on.
    double x0 = p[0], z0 = p[2];
    in = IDLE;
    in.front_brake = front;
    in.rear_brake = rear;
    // The pulled clutch keeps engine braking out of the result, leaving the brakes to do the
    // stopping.
    in.clutch_lever = 1.0f;
    for (int t = 0; t < 128 * 30 && ride_speed(bike) > 0.5f; t++) ride_tick(bike, &in);
    p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    return (float)sqrt((p[0] - x0) * (p[0] - x0) + (p[2] - z0) * (p[2] - z0));
}

// The limits follow from v * v / (2 * d): stopping from 60 ft/s in 50 ft takes an average of 36
// ft/s², a little over 1 g, and in 120 ft takes 15 ft/s².
TEST(Drivetrain, BrakingFromSpeedStopsInARiderLikeDistance) {
    BikeInstance* bike = straight_bike("yz250f(2016)");
    set_stop_wheelies(bike, 3);
    struct Case {
        const char* what;
        int front_antilock, rear_antilock;
        float front, rear, min_ft, max_ft;
    };
    // From 60 ft/s (41 MPH) on dirt.
    const Case cases[] = {
        {"both brakes", 0, 0, 1, 1, 50, 120},
        {"both brakes, antilock", 1, 1, 1, 1, 50, 130},
        {"front only", 0, 0, 1, 0, 60, 160},
        {"front only, antilock", 1, 0, 1, 0, 60, 170},
        {"rear only", 0, 0, 0, 1, 90, 260},
        {"rear only, antilock", 0, 1, 0, 1, 90, 280},
    };
    // One entry per case, in table order. A new case needs a larger array, and the comparisons at
    // the end rely on the order.
    float distance[6];
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both antilock settings are written in every case because the same bike is reused.
        set_front_antilock(bike, c.front_antilock);
        set_rear_antilock(bike, c.rear_antilock);
        distance[k] = stopping_distance(bike, 60.0f, c.front, c.rear);
        printf("%s: %.1f ft\n", c.what, distance[k]);
        EXPECT_GE(distance[k], c.min_ft);
        EXPECT_LE(distance[k], c.max_ft);
        EXPECT_LT(ride_speed(bike), 0.5f);
        k++;
    }
    // Compares the runs without antilock: both brakes stop shorter than the front alone, and the
    // front shorter than the rear alone.
    EXPECT_LT(distance[0], distance[2]);
    EXPECT_LT(distance[2], distance[4]);
    free_bike(bike);
}

}  // namespace
