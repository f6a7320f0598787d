// A bike on the ground as a rider sees it: it settles on its tyres, rides
// over a rough field without the simulation breaking, and repeats itself
// exactly under the same controls.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include "physics/bike_controls.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "race/race_state.h"
#include "tests/support/ride_harness.h"

namespace {

ControlInputs no_input() { return ControlInputs{0, 0, 0, 0, 0, 0, 0, 0, 0}; }

TEST(BikeRide, SettlesOnItsTyresWithTheRiderOnTheSeat) {
    ride_open_world();
    ride_flat_ground();
    for (const char* name : {"crf450(2016)", "yz250f(2016)", "cr125", "rs50yz"}) {
        SCOPED_TRACE(name);
        BikeInstance* bike = ride_new_bike(name, 256, 256);
        ControlInputs in = no_input();
        ride_ticks(bike, in, 128 * 4);
        float weight = bike->total_mass * 32.0f;
        EXPECT_NEAR(ride_tyre_load(bike), weight, 0.02f * weight);
        EXPECT_GT(bike->front_contact.depth, 0.0f);
        EXPECT_GT(bike->rear_contact.depth, 0.0f);
        EXPECT_GE(ride_fork_sag(bike), 0.10f);
        EXPECT_LE(ride_fork_sag(bike), 0.30f);
        EXPECT_LT(ride_rider_offset(bike), 0.5f);
        EXPECT_LT(ride_speed(bike), 0.05f);
        printf("%s load %.1f weight %.1f sag %.3f rider %.3f depth %.3f %.3f\n", name, ride_tyre_load(bike), weight,
               ride_fork_sag(bike), ride_rider_offset(bike), bike->front_contact.depth, bike->rear_contact.depth);
        free_bike(bike);
    }
}

}  // namespace
