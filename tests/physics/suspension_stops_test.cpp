// The fork's and the shock's travel stops as the bike sets them (stops at
// full compression, Bounce 0): a bike dropped flat onto level ground hard
// enough to bottom its suspension goes past the stop in the tick it gets
// there by no more than that tick's travel (the stop engages once it has
// been reached), is pushed back inside within a tenth of a second, and does
// not bounce off it.
#include <gtest/gtest.h>
#include <math.h>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "tests/support/ride_harness.h"

namespace {

float fork_used(const BikeInstance* b) {
    return (float)(-dJointGetSliderPosition(b->joints[JOINT_FORK]) / b->definition.fork_travel);
}
float shock_used(const BikeInstance* b) {
    return (float)(-dJointGetHingeAngle(b->joints[JOINT_SWINGARM]) / b->definition.swingarm_travel_angle);
}

TEST(SuspensionStops, ABottomedForkAndShockStayAtTheirStops) {
    ride_open_world();
    ride_flat_ground();
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    const ControlInputs idle = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    int bottomed[2] = {0, 0};
    for (float drop : {5.0f, 8.0f, 12.0f}) {
        ride_place_bike(bike, 0, 0, 0);
        ride_ticks(bike, idle, 256);
        translate_bike(bike, 0, drop, 0);
        float (*used[2])(const BikeInstance*) = {fork_used, shock_used};
        float last[2] = {used[0](bike), used[1](bike)};
        int past[2] = {-1, -1};
        float reach[2] = {0, 0};
        for (int t = 0; t < 256; t++) {
            ride_tick(bike, &idle);
            for (int k = 0; k < 2; k++) {
                float u = used[k](bike);
                if (past[k] < 0 && u > 1.0f) {
                    // The stop engages from here: no farther than the
                    // tick's own travel past it.
                    past[k] = t;
                    reach[k] = u;
                    EXPECT_LE(u - 1.0f, u - last[k] + 1e-3f) << drop << " ft, part " << k;
                    bottomed[k]++;
                }
                if (past[k] >= 0 && t > past[k]) {
                    EXPECT_LE(u, reach[k] + 1e-3f) << drop << " ft, part " << k << ", tick " << t;
                    if (t >= past[k] + 13) {
                        EXPECT_LE(u, 1.005f) << drop << " ft, part " << k << ", tick " << t;
                    }
                }
                last[k] = u;
            }
        }
    }
    EXPECT_GT(bottomed[0], 0);   // the fork bottoms from the highest drop
    EXPECT_EQ(bottomed[1], 3);   // the stock shock from every one
    free_bike(bike);
}

}  // namespace
