// The gate window around a rider's next position, and what a counted gate
// does with the racing lines: learning a human's recording, crediting or
// charging the line a robot drove.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "race/gate_crossing.h"
#include "race/line_files.h"
#include "race/timing.h"
#include "tests/support/race_records.h"
#include "track/timing_gates.h"

namespace {

struct Gates : ::testing::Test {
    BikeInstance* bike = nullptr;
    void SetUp() override {
        init_physics_world();
        set_test_course(3, 3, 3);
        make_line_store(first_lap_segments + normal_lap_segments);
        bike = create_bike("450sxf(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        riders[0] = bike;
        rider_kinds[0] = SLOT_LOCAL;
        race_tick = 1;      // off the recording ticks
    }
    void TearDown() override {
        riders[0] = nullptr;
        free_bike(bike);
        free_line_store();
        clear_test_race();
    }
    // The front wheel at (x, z), the rest of the bike with it.
    void wheel_at(float x, float z) {
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
        translate_bike(bike, x - (float)p[0], 0, z - (float)p[2]);
    }
    // One tick with the wheel just past gate g (0.5 ft along its normal).
    void tick_at_gate(int g, float along = 0.5f) {
        const TimingGate& t = track_checkpoints[g];
        wheel_at(t.x + t.nx * along, t.z + t.nz * along);
        race_tick += 64;
        update_gates_and_lines(bike);
    }
    void record(int segment, int points, float x0) {
        GrowArray* r = &bike->recordings[segment & 1];
        for (int i = 0; i < points; i++) {
            LinePoint p{x0 + i, 1, 100, 30, 0};
            grow_array_append(r, &p);
        }
    }
    int lines_in(int g) {
        int n = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += line_segment(g)[i].count > 0;
        return n;
    }
};

}  // namespace

TEST_F(Gates, ExactCircleAndPlane) {
    struct Case {
        float dx, dz;
        int crossed;
    } cases[] = {{10, 0, 1}, {0, 10, 1}, {0, -10, 1}, {-0.01f, 0, 0}, {7.1f, 7.1f, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        truncate_gates(bike, 0);
        wheel_at(track_checkpoints[0].x + c.dx, track_checkpoints[0].z + c.dz);
        update_gates_and_lines(bike);
        EXPECT_EQ(bike->gates_passed, c.crossed) << c.dx << " " << c.dz;
    }
}

TEST_F(Gates, SkippingAndRidingBack) {
    tick_at_gate(1);                    // gate 0 skipped
    EXPECT_EQ(bike->gates_passed, 2);
    EXPECT_EQ(gate_time_at(bike, 0), -1);
    EXPECT_EQ(gate_time_at(bike, 1), race_tick);
    int skipped_at = race_tick;
    tick_at_gate(0);                    // back through it: offset -2, a miss seen
    EXPECT_EQ(bike->gates_passed, 1);
    EXPECT_EQ(gate_time_at(bike, 0), race_tick);
    EXPECT_EQ(gate_time_at(bike, 1), skipped_at);
    tick_at_gate(1);
    EXPECT_EQ(bike->gates_passed, 2);
    // Gates behind with nothing missed are ignored.
    tick_at_gate(0);
    EXPECT_EQ(bike->gates_passed, 2);
}

TEST_F(Gates, LapClosingGateBlocks) {
    tick_at_gate(0);
    tick_at_gate(1);
    tick_at_gate(3);                    // beyond the lap line (position 2): refused
    EXPECT_EQ(bike->gates_passed, 2);
    tick_at_gate(2);
    EXPECT_EQ(bike->gates_passed, 3);
    EXPECT_EQ(laps_completed(bike), 1);
}

TEST_F(Gates, OneCrossingPerTick) {
    track_checkpoints[1] = track_checkpoints[0];    // two gates in one place
    tick_at_gate(0);
    EXPECT_EQ(bike->gates_passed, 1);
    race_tick++;
    update_gates_and_lines(bike);
    EXPECT_EQ(bike->gates_passed, 2);
}

TEST_F(Gates, FinishAfterTheLastLap) {
    finish_lap = 1;
    for (int g = 0; g < 3; g++) tick_at_gate(g);
    EXPECT_EQ(bike->finished, 1);
    int passed = bike->gates_passed;
    tick_at_gate(3);                    // a finished rider's gates are no longer timed
    EXPECT_EQ(bike->gates_passed, passed);
}

TEST_F(Gates, RecordingEveryThirtyTwoTicks) {
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 0, 0, -10);
    for (race_tick = 0; race_tick < 100; race_tick++) update_gates_and_lines(bike);
    EXPECT_EQ(bike->recordings[0].count, 4);      // ticks 0, 32, 64, 96
    LinePoint* p = (LinePoint*)bike->recordings[0].data;
    EXPECT_FLOAT_EQ(p[0].speed, -10);   // nothing touches: in the air
}

TEST_F(Gates, LearningAtCountedGates) {
    record(0, 5, 0);
    tick_at_gate(0);                // segment 0 ends: nothing learned yet
    EXPECT_EQ(lines_in(0), 0);
    EXPECT_EQ(bike->recordings[0].count, 5);
    record(1, 6, 0);
    tick_at_gate(1);                // learns segment 0's recording
    ASSERT_EQ(lines_in(0), 1);
    const LineSlot& l = line_segment(0)[0];
    EXPECT_EQ(l.count, 5);
    EXPECT_EQ(l.time1, gate_time_at(bike, 0));
    EXPECT_EQ(l.time2, gate_time_at(bike, 1));
    EXPECT_EQ(l.completions, 0);
    EXPECT_EQ(l.id, line_serial);
    EXPECT_EQ(bike->recordings[0].count, 0);

    // The same points again: a duplicate.
    truncate_gates(bike, 1);
    record(0, 5, 0);
    tick_at_gate(1);
    EXPECT_EQ(lines_in(0), 1);
    // A crossing during a spoiled run cancels the recording under way
    // (segment 1's), which the next counted gate would have learned.
    truncate_gates(bike, 1);
    bike->run_state = 1;
    tick_at_gate(1);
    EXPECT_EQ(bike->run_state, 0);
    EXPECT_EQ(bike->recordings[1].count, 6);
    tick_at_gate(2);
    EXPECT_EQ(lines_in(1), 0);
    EXPECT_EQ(bike->recordings[1].count, 0);
    EXPECT_EQ(bike->recording_cancelled, 0);
}

TEST_F(Gates, FullSegmentTakesOnlyFastEnoughLines) {
    tick_at_gate(0);
    LineSlot* slots = line_segment(0);
    int time2 = 2 * 64;             // what the next crossing will give
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        free(slots[i].points);
        slots[i].points = (LinePoint*)malloc(sizeof(LinePoint));
        slots[i].points[0] = LinePoint{0, 0, 10.0f * i, 1, 0};
        slots[i].count = 1;
        slots[i].time2 = time2 - 1;     // expected 5/4 of it: too fast to beat
    }
    record(0, 3, 0);
    tick_at_gate(1);
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) EXPECT_EQ(slots[i].count, 1) << i;
    truncate_gates(bike, 1);
    race_tick = gate_time_at(bike, 0) - 64;     // the same crossing times again
    slots[17].time2 = time2;                     // one line no faster than the candidate
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) slots[i].completions = 0;
    record(0, 3, 0);
    tick_at_gate(1);
    EXPECT_EQ(slots[17].count, 3);
}

TEST_F(Gates, RobotLineCreditedOrCharged) {
    set_autopilot_personality(bike, "dorn");
    LineSlot* slots = line_segment(0);
    slots[0].id = 77;
    slots[0].count = 1;
    slots[0].points = (LinePoint*)calloc(1, sizeof(LinePoint));
    auto line_beside = [&](float off) {
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        grow_array_clear(&bike->active_line);
        for (float dz : {10.0f, -10.0f}) {
            LinePoint pt{(float)p[0] + off, (float)p[1], (float)p[2] + dz, 30, 0};
            grow_array_append(&bike->active_line, &pt);
        }
        bike->robot_state.point_index = 2;
    };
    tick_at_gate(0);
    bike->robot_state.driven_line_ids[0] = 77;    // the line picked for segment 0
    wheel_at(track_checkpoints[1].x + 0.5f, track_checkpoints[1].z);
    line_beside(3.99f);
    race_tick += 64;
    update_gates_and_lines(bike);
    EXPECT_EQ(slots[0].completions, 1);
    EXPECT_EQ(slots[0].sum2, gate_time_at(bike, 1));
    EXPECT_EQ(slots[0].failures, 0);

    // 4.01 ft off the line at the next counted gate: the line of the
    // segment just ended is charged and every driven id forgotten.
    truncate_gates(bike, 1);
    slots = line_segment(1);
    slots[0].id = 78;
    bike->robot_state.driven_line_ids[1] = 78;
    line_beside(4.01f);
    race_tick += 64;
    update_gates_and_lines(bike);
    EXPECT_EQ(slots[0].failures, 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(bike->robot_state.driven_line_ids[i], 0);
    free(line_segment(0)[0].points);
    line_segment(0)[0] = LineSlot{};
}
