// Steering as a rider feels it: counter-steer, lean and turn, the
// stability aids and arcade steering; and the steering model's small laws.
#include <gtest/gtest.h>
#include <math.h>

#include "physics/bike_controls.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/steering.h"
#include "tests/support/ride_harness.h"

namespace {

const ControlInputs IDLE = {0, 0, 0, 0, 0, 0, 0, 0, 0};

// A bike rolling straight at about `speed` ft/s in third gear.
BikeInstance* rolling_bike(float speed) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 500, 0.0f);
    set_stop_wheelies(bike, 3);
    ride_ticks(bike, IDLE, 64);
    for (int g = 0; g < 2; g++) {
        shift_gear(bike, 1);
        shift_gear(bike, 0);
    }
    ControlInputs in = IDLE;
    in.throttle = 1.0f;
    in.lean = 1.0f;
    for (int t = 0; t < 128 * 20 && ride_forward_speed(bike) < speed; t++) ride_tick(bike, &in);
    return bike;
}

struct TurnTrace {
    float first_bar_angle;   // steering angle shortly after the input
    float lean;              // after 1.5 s
    float heading_change;    // after 3 s
    float speed;
};

TurnTrace turn(BikeInstance* bike, float steer, float throttle) {
    TurnTrace r;
    float h0 = ride_heading(bike);
    ControlInputs in = IDLE;
    in.steer = steer;
    in.throttle = throttle;
    float bar = 0.0f;
    for (int t = 0; t < 128 * 3; t++) {
        ride_tick(bike, &in);
        float a = (float)dJointGetHingeAngle(bike->joints[JOINT_STEERING]);
        if (t < 32 && fabsf(a) > fabsf(bar)) bar = a;
        if (t == 192) r.lean = bike_lean_angle(bike->bodies[BODY_FRAME]);
    }
    r.first_bar_angle = bar;
    r.heading_change = ride_heading(bike) - h0;
    r.speed = ride_forward_speed(bike);
    return r;
}

TEST(Steering, InputCounterSteersLeansAndTurnsToThatSide) {
    for (float steer : {0.15f, -0.15f}) {
        SCOPED_TRACE(steer);
        BikeInstance* bike = rolling_bike(40.0f);
        TurnTrace r = turn(bike, steer, 0.35f);
        // Steering right (steer > 0) first turns the bars left (positive
        // angle), leans the bike right (negative lean) and turns it right
        // (heading falls).
        float side = steer > 0 ? 1.0f : -1.0f;
        EXPECT_GT(r.first_bar_angle * side, 0.0f);
        EXPECT_LT(r.lean * side, -0.2f);
        EXPECT_LT(r.heading_change * side, -0.4f);
        EXPECT_GT(r.speed, 10.0f);
        free_bike(bike);
    }
}

TEST(Steering, AidsChangeHowTheBikeLeansAndTurns) {
    // Lean-controlled steering holds the lean the input asks for.
    {
        BikeInstance* bike = rolling_bike(40.0f);
        set_direct_steering(bike, 0.0f);
        float s = ride_speed(bike);
        float target = lean_target_span(bike, s * s) * -0.05f;
        TurnTrace r = turn(bike, 0.05f, 0.35f);
        EXPECT_NEAR(r.lean, target, 0.1f);
        EXPECT_LT(r.heading_change, -0.2f);
        free_bike(bike);
    }
    // Arcade physics leans the bike straight to the angle of the input.
    {
        BikeInstance* bike = rolling_bike(40.0f);
        set_arcade_physics(bike, 1);
        TurnTrace r = turn(bike, 0.5f, 0.35f);
        EXPECT_NEAR(r.lean, -M_PI / 4 * 0.5, 0.05);
        EXPECT_LT(r.heading_change, -0.3f);
        free_bike(bike);
    }
    // Leveling and roll damping bring a leaned bike back up; without them
    // it keeps falling.
    for (int aids : {1, 0}) {
        BikeInstance* bike = rolling_bike(40.0f);
        if (!aids) {
            set_leveling(bike, 0);
            set_roll_damping(bike, 0);
        }
        const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
        for (int k = 0; k < BIKE_BODIES; k++) {
            const dReal* w = dBodyGetAngularVel(bike->bodies[k]);
            dBodySetAngularVel(bike->bodies[k], w[0] + 0.3 * R[2], w[1] + 0.3 * R[6], w[2] + 0.3 * R[10]);
        }
        turn(bike, 0.0f, 0.35f);
        float lean = fabsf(bike_lean_angle(bike->bodies[BODY_FRAME]));
        if (aids)
            EXPECT_LT(lean, 0.05f);
        else
            EXPECT_GT(lean, 0.5f);
        free_bike(bike);
    }
}

TEST(Steering, LockNarrowsWithSpeedAndWidensOnSlipperyGround) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    const float quarter = 0.7853982f;
    struct Case {
        const char* what;
        float full, restricted, angle, ws, mu, lock;
    };
    const float deg5 = 0.0872665f;
    const Case cases[] = {
        {"walking pace: full lock", 10, 50, deg5, 0.5f, 1, quarter},
        {"at the full-lock speed", 10, 50, deg5, 10, 1, quarter},
        {"at the restricted speed", 10, 50, deg5, 50, 1, deg5},
        {"beyond it", 10, 50, deg5, 90, 1, deg5},
        {"slippery ground widens the lock", 10, 50, deg5, 90, 0.5f, 2 * deg5},
        {"ice: capped at a quarter turn", 10, 50, 0.5f, 90, 0.1f, quarter},
        // Equal speeds: the restricted one is moved to 11 ft/s.
        {"equal speeds", 10, 10, deg5, 10.5f, 1, deg5 + (quarter - deg5) * ((1 / 10.5f - 1 / 11.f) / (0.1f - 1 / 11.f))},
        {"zero restricted lock", 10, 50, 0, 90, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_full_lock_speed(bike, c.full);
        set_restricted_lock_speed(bike, c.restricted);
        set_restricted_lock_angle(bike, c.angle);
        EXPECT_NEAR(steering_lock(bike, c.ws, c.mu), c.lock, 1e-5f);
    }
    free_bike(bike);
}

TEST(Steering, LeanTargetSpanGrowsWithSpeed) {
    ride_open_world();
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    set_roll_limit_angle(bike, 0.5f);
    set_max_dab_speed(bike, 30.0f);
    struct Case {
        float speed, span;
    };
    const Case cases[] = {
        {0, 0},
        {15, 0.5f * (1 - powf(1 - 225.f / 900.f, 4))},
        {10, 0.5f * (1 - powf(1 - 100.f / 900.f, 4))},
        {20, 0.5f + (400.f - 225.f) / (900.f - 225.f) * (6.2831855f - 0.5f)},
        {30, 6.2831855f},
        {40, 6.2831855f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        EXPECT_NEAR(lean_target_span(bike, c.speed * c.speed), c.span, 1e-4f);
    }
    // A dab speed below 15 ft/s still gives a finite, full span above it.
    set_max_dab_speed(bike, 10.0f);
    EXPECT_NEAR(lean_target_span(bike, 14.0f * 14.0f), 6.2831855f, 1e-6f);
    EXPECT_TRUE(isfinite(lean_target_span(bike, 9.0f * 9.0f)));
    free_bike(bike);
}

}  // namespace
