// The fork and shock laws: damping, springs, the air column, the fade at
// full extension, the rear linkage and the telemetry of a settled bike.
#include <gtest/gtest.h>
#include <math.h>

#include "physics/bike_controls.h"
#include "physics/suspension.h"
#include "tests/support/ride_harness.h"

namespace {

TEST(Suspension, DampingLaw) {
    struct Case {
        const char* what;
        float v, high, slow, expected;   // same settings both ways
    };
    const Case cases[] = {
        {"at rest: nothing", 0.0f, 10, 50, 0.0f},
        {"compressing 1 ft/s, slow -5", -1.0f, 10, -5, 5.0f},
        {"compressing 0.1 ft/s, slow -5: an eighth of the linear term", -0.1f, 10, -5, 0.125f},
        {"compressing slowly, big slow setting: eight times the linear term", -0.1f, 10, 50, 8.0f},
        {"compressing fast: linear plus slow", -10.0f, 10, 5, 105.0f},
        {"rebound pulls back", 1.0f, 10, -5, -5.0f},
        {"rebound fast", 10.0f, 10, 5, -105.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(suspension_damping(c.v, c.high, c.slow, c.high, c.slow), c.expected, 1e-5f);
    }
    // The direction picks its own pair.
    EXPECT_NEAR(suspension_damping(-1.0f, 10, 0, 30, 0), 10.0f, 1e-5f);
    EXPECT_NEAR(suspension_damping(1.0f, 10, 0, 30, 0), -30.0f, 1e-5f);
}

TEST(Suspension, ForkForceAlongItsTravel) {
    ride_open_world();
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    float travel = bike->definition.fork_travel;
    float v0 = travel + bike->fork_oil_level;
    auto unfaded = [&](float x) {
        float y = fminf(fmaxf(-x, 0.0f), travel);
        return bike->fork_spring_rate * (bike->fork_preload - x) +
               82.4616928100586f * (powf(v0 / (v0 - y), 1.4f) - 1.0f);
    };
    EXPECT_EQ(fork_force(bike, 0.0f, 0.0f), 0.0f);             // full extension: no force at all
    EXPECT_EQ(fork_force(bike, 0.0f, -3.0f), 0.0f);
    EXPECT_NEAR(fork_force(bike, -travel / 64, 0.0f), 0.5f * unfaded(-travel / 64), 1e-3f);
    EXPECT_NEAR(fork_force(bike, -0.5f * travel, 0.0f), unfaded(-0.5f * travel), 1e-2f);
    // Past full compression the air term holds at its full-travel value.
    float beyond = fork_force(bike, -1.2f * travel, 0.0f) - bike->fork_spring_rate * (bike->fork_preload + 1.2f * travel);
    float at_end = fork_force(bike, -travel, 0.0f) - bike->fork_spring_rate * (bike->fork_preload + travel);
    EXPECT_NEAR(beyond, at_end, 1e-2f);
    EXPECT_TRUE(isfinite(at_end));
    // Compressing adds damping, rebounding takes it away.
    EXPECT_GT(fork_force(bike, -0.5f * travel, -1.0f), fork_force(bike, -0.5f * travel, 0.0f));
    EXPECT_LT(fork_force(bike, -0.5f * travel, 1.0f), fork_force(bike, -0.5f * travel, 0.0f));
    // The shock is likewise slack when topped out and pushes when compressed.
    float angle = bike->definition.swingarm_travel_angle;
    EXPECT_EQ(shock_force(bike, 0.0f, 0.0f), 0.0f);
    EXPECT_GT(shock_force(bike, -0.3f * angle, 0.0f), 0.0f);
    EXPECT_GT(shock_force(bike, -0.6f * angle, 0.0f), shock_force(bike, -0.3f * angle, 0.0f));
    free_bike(bike);
}

TEST(Suspension, LinkageCurve) {
    ride_open_world();
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    const BikeDefinition& d = bike->definition;
    struct Case {
        float t, travel, slope;
    };
    const Case cases[] = {
        {0.0f, 0.0f, d.linkage_slope_start},
        {d.linkage_split, d.linkage_split_travel, d.linkage_slope_split},
        {1.0f, d.linkage_full_travel, d.linkage_slope_end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        float L, dL;
        linkage_travel(&d, c.t, &L, &dL);
        EXPECT_NEAR(L, c.travel, 1e-5f);
        EXPECT_NEAR(dL, c.slope, 1e-4f);
    }
    // Rising all the way: more swingarm travel, more shock travel.
    float last = -1.0f;
    for (int i = 0; i <= 20; i++) {
        float L;
        linkage_travel(&d, i / 20.0f, &L, nullptr);
        EXPECT_GT(L, last);
        last = L;
    }
    free_bike(bike);
}

TEST(Suspension, TelemetryOfASettledBike) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = ride_new_bike("yz250f(2016)", 256, 256, 0.0f);
    ControlInputs idle = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    ride_ticks(bike, idle, 128 * 4);
    float travel, speed, factor;
    fork_telemetry(bike, &travel, &speed, &factor);
    EXPECT_NEAR(travel, ride_fork_sag(bike), 1e-5f);
    EXPECT_NEAR(speed, 0.0f, 0.01f);
    EXPECT_NEAR(factor, 1.0f, 0.02f);   // slow damping only at rest
    shock_telemetry(bike, &travel, &speed, &factor);
    EXPECT_GT(travel, 0.1f);
    EXPECT_LT(travel, 0.6f);
    EXPECT_NEAR(factor, 1.0f, 0.02f);
    free_bike(bike);
}

}  // namespace
