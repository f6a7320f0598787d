// The race step on the sample track: the faster-first order of the rider
// pass, the start-gate arms, the online standings refresh, the online false
// start and the telemetry rings.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/core_utils.h"
#include "physics/bike_instance.h"
#include "physics/snapshot.h"
#include "race/online_state.h"
#include "race/race_collisions.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/sample_race.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

struct RaceStep : SampleRaceTest {
    void TearDown() override {
        net_socket = -1;
        client_slot = race_entry_slot = NO_SLOT;
        telemetry_enabled = 0;
    }
    static Statue* arm(int g) { return grow_array_item<Statue>(&track_statues, start_gates.statue[g]); }
};

}  // namespace

TEST_F(RaceStep, FasterRiderFirst) {
    start(std::vector<int>(5, LINEUP_ROBOT));
    const float speeds[5] = {3, 9, 1, 9, 5};
    BikeInstance* list[5];
    for (int k = 0; k < 5; k++) {
        dBodySetLinearVel(riders[k]->bodies[BODY_FRAME], 0, 0, -speeds[k]);
        list[k] = riders[k];
    }
    heap_sort(list, 5, sizeof list[0], compare_rider_speed);
    for (int i = 0; i + 1 < 5; i++) {
        const dReal* a = dBodyGetLinearVel(list[i]->bodies[BODY_FRAME]);
        const dReal* b = dBodyGetLinearVel(list[i + 1]->bodies[BODY_FRAME]);
        EXPECT_GE(-a[2], -b[2]) << i;
    }
}

TEST_F(RaceStep, GateArmsFallHoldAndSettle) {
    start({LINEUP_ROBOT});
    ASSERT_GT(start_gate_count, 2);
    race_tick = race_start_tick;    // the drop: arms stay up this tick
    step_race();
    EXPECT_EQ(start_gates.arm[5], 1.0f);
    arm(7)->contact_tick = race_tick;      // a bike presses on arm 7 this tick
    step_race();
    EXPECT_FLOAT_EQ(start_gates.arm[5], 1.0f - 1.0f / 16);
    EXPECT_EQ(start_gates.arm[7], 1.0f);
    for (int t = 0; t < 16; t++) step_race();
    EXPECT_EQ(start_gates.arm[5], 0.0f);
    EXPECT_EQ(start_gates.arm[7], 0.0f);
    // Down: lying flat on the ground.
    EXPECT_NEAR(arm(5)->orientation[1][1], 1.0f, 0.05f);
    // Ten seconds after the drop nothing moves any more.
    start_gates.arm[5] = 0.5f;
    race_tick = race_start_tick + 10 * 128 + 1;
    step_race();
    EXPECT_EQ(start_gates.arm[5], 0.5f);
}

TEST_F(RaceStep, OnlineStandingsEvery512Ticks) {
    start({LINEUP_ROBOT});
    net_socket = 3;
    last_update_tick[0] = 1 << 30;      // a rider still racing: the race never ends
    for (int t : {509, 1021}) {
        race_tick = t;
        standings_count = 0;
        step_race();
        EXPECT_EQ(standings_count, 0) << race_tick;
        step_race();
        EXPECT_EQ(standings_count, 1) << race_tick;
        standings_count = 0;
        step_race();
        EXPECT_EQ(standings_count, 0) << race_tick;
    }
}

TEST_F(RaceStep, OnlineFalseStart) {
    start({LINEUP_HUMAN});
    net_socket = 3;
    client_slot = race_entry_slot = 0;
    BikeInstance* bike = riders[0];
    disable_bike_physics(bike);     // the world step leaves it where it is
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    race_tick = race_start_tick - 100;
    start_position[0] = (float)p[0] - 2.99f;
    start_position[1] = (float)p[1];
    start_position[2] = (float)p[2];
    step_race();
    EXPECT_EQ(false_start_hold, 0);
    start_position[0] = (float)p[0] - 3.0f;     // exactly 9 ft squared
    int t = race_tick;
    step_race();
    EXPECT_EQ(false_start_hold, 15 * 128 + race_start_tick - t);
    step_race();
    EXPECT_EQ(false_start_hold, 15 * 128 + race_start_tick - t - 1);
    EXPECT_EQ(bike->front_brake, 1.0f);
    EXPECT_EQ(bike->throttle, 0.0f);
    // The hold runs out 15 s after the drop.
    while (false_start_hold > 0) step_race();
    EXPECT_NEAR(race_tick, race_start_tick + 15 * 128, 2);
}

TEST_F(RaceStep, TelemetryRingsWrap) {
    start({LINEUP_ROBOT});
    telemetry_enabled = 1;
    viewed_slot = 0;
    telemetry_rings[1][500] = 7;
    telemetry_rings[0][500] = 7;
    telemetry_index = TELEMETRY_SAMPLES;    // cleared before the next sample
    step_race();
    EXPECT_EQ(telemetry_index, 1);
    EXPECT_EQ(telemetry_rings[1][500], 0.0f);
    EXPECT_EQ(telemetry_rings[0][500], 7.0f);
    telemetry_index = TELEMETRY_SAMPLES - 1;
    step_race();
    EXPECT_EQ(telemetry_index, 0);
    viewed_slot = 9;                        // nobody there: the index stays
    step_race();
    EXPECT_EQ(telemetry_index, 0);
    viewed_slot = 0;
}
