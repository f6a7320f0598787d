// A robot with nothing to ride waits at the gate; its place on its active
// line is the first point ahead plus the progress from the point behind.
#include <gtest/gtest.h>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "track/line_store.h"
#include "race/robot_driver.h"
#include "race/line_files.h"
#include "race/timing.h"
#include "engine/game_clock.h"
#include "engine/random.h"
#include "track/timing_gates.h"
#include "physics/rider_slots.h"
#include <math.h>
#include <stdlib.h>

namespace {

struct Robot : ::testing::Test {
    BikeInstance* bike = nullptr;
    void SetUp() override {
        init_physics_world();
        bike = create_bike("450sxf(2016)", 0, "20", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override { free_bike(bike); }
    // Points at these distances ahead of the frame (forward is -z).
    void line(std::initializer_list<float> ahead) {
        grow_array_clear(&bike->active_line);
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        for (float d : ahead) {
            LinePoint pt{(float)p[0], (float)p[1], (float)p[2] - d, 30, 0};
            grow_array_append(&bike->active_line, &pt);
        }
    }
};

}  // namespace

TEST_F(Robot, LinePosition) {
    line({-10, -5, 5, 10});
    struct Case {
        int index;
        float position;
    } cases[] = {
        {4, 2.5f},      // between the points at -5 and +5
        {3, 2.5f},
        {2, 2.0f},      // searched from point 1: the point after the one behind is unknown
        {0, 0.0f},
        {99, 2.5f},     // a horizon past the end is bounded
    };
    for (const Case& c : cases) {
        bike->robot_state.point_index = c.index;
        EXPECT_FLOAT_EQ(line_position(bike), c.position) << c.index;
    }
    line({1, 5, 9});    // every point ahead
    bike->robot_state.point_index = 3;
    EXPECT_FLOAT_EQ(line_position(bike), 0.0f);
}

TEST_F(Robot, WaitsWithNothingAhead) {
    bike->throttle = 1;
    drive_robot(bike);      // not a robot: untouched
    EXPECT_EQ(bike->throttle, 1);
    set_autopilot_personality(bike, "dorn");
    drive_robot(bike);
    EXPECT_EQ(bike->throttle, 0);
    EXPECT_EQ(bike->front_brake, 1);
    EXPECT_EQ(bike->rear_brake, 1);
    EXPECT_EQ(bike->sit_dab, 1);
    EXPECT_TRUE(get_auto_shift(bike));
    EXPECT_TRUE(get_front_antilock(bike) && get_rear_antilock(bike));
}

namespace {

// A race clock with the flagger at 5 s and the drop at 14 s, and a store of
// one first-lap and one normal-lap segment.
struct RobotRace : Robot {
    void SetUp() override {
        Robot::SetUp();
        seed_random(7);
        flagger_start_tick = 5 * 128;
        race_start_tick = 14 * 128;
        race_tick = 0;
        first_lap_segments = 1;
        normal_lap_segments = 1;
        make_line_store(2);
        set_autopilot_personality(bike, "dorn");
    }
    void TearDown() override {
        free_line_store();
        first_lap_segments = normal_lap_segments = 0;
        flagger_start_tick = race_start_tick = race_tick = 0;
        Robot::TearDown();
    }
    // A straight line of n points from `ahead` ft in front of the frame on,
    // 4 ft apart, at `speed`.
    void store_line(int g, int i, int id, int n, float ahead, float speed) {
        LineSlot* s = line_segment(g) + i;
        free(s->points);
        s->points = (LinePoint*)malloc(sizeof(LinePoint) * n);
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        for (int k = 0; k < n; k++) s->points[k] = LinePoint{(float)p[0], (float)p[1], (float)p[2] - ahead - 4 * k, speed, 0};
        s->count = n;
        s->id = id;
    }
    const LinePoint& point(int i) { return ((const LinePoint*)bike->active_line.data)[i]; }
};

}  // namespace

TEST_F(RobotRace, StartTimeline) {
    store_line(0, 0, 11, 200, 5, 30);
    float blip = 0, quiet_until = 0, launch = 0;
    for (race_tick = 0; race_tick < 17 * 128; race_tick++) {
        drive_robot(bike);
        const float now = race_tick / 128.0f;
        if (now < 5) {
            blip = bike->throttle > blip ? bike->throttle : blip;
            EXPECT_EQ(bike->clutch, 0);
            EXPECT_EQ(bike->front_brake, 1);
        } else if (now < 14) {
            EXPECT_EQ(bike->clutch, 0) << now;
            EXPECT_EQ(bike->sit_dab, 1) << now;
            if (bike->throttle == 0) quiet_until = now;
            EXPECT_EQ(bike->gear, 1);
        } else if (launch == 0 && bike->clutch > 0) {
            launch = now;
        }
        if (launch > 0 && now >= launch && now < launch + 0.25f) {
            EXPECT_NEAR(bike->clutch, 4 * (now - launch + 1.0f / 128), 0.05f) << now;
            EXPECT_NEAR(bike->sit_dab, 1 - bike->clutch, 1e-6f);
            EXPECT_EQ(bike->throttle, 1);
            EXPECT_EQ(bike->front_brake, 0);
        }
    }
    EXPECT_EQ(blip, 1);                     // throttle blips before the flagger
    EXPECT_GE(quiet_until, 5.12f);          // holds quietly after the flagger ...
    EXPECT_LE(quiet_until, 5.51f);          // ... then revs until the launch
    EXPECT_GE(launch, 14.2f);
    EXPECT_LE(launch, 14.41f);
    EXPECT_EQ(bike->robot_state.next_pick_segment, 1);
}

TEST_F(RobotRace, PellReactsWithinATenth) {
    set_autopilot_personality(bike, "pell");
    store_line(0, 0, 11, 200, 5, 30);
    float launch = 0;
    for (race_tick = 0; race_tick < 15 * 128 && launch == 0; race_tick++) {
        drive_robot(bike);
        if (race_tick >= race_start_tick && bike->clutch > 0) launch = race_tick / 128.0f;
    }
    EXPECT_GE(launch, 14.0f);
    EXPECT_LE(launch, 14.11f);
}

TEST_F(RobotRace, FirstSpliceLeadsInFromTheBike) {
    store_line(0, 0, 11, 20, 20, 30);
    race_tick = 100;
    drive_robot(bike);
    const RobotState& st = bike->robot_state;
    ASSERT_EQ(bike->active_line.count, 25);            // the first point five times, then the line
    EXPECT_EQ(st.driven_line_ids[0], 11);
    EXPECT_EQ(st.next_pick_segment, 1);
    EXPECT_EQ(st.last_progress_tick, 3840);
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    // The lead-in runs from the bike to the line's first point, straight ahead.
    for (int i = 1; i < 5; i++) {
        EXPECT_LT(point(i).z, p[2] + 1) << i;
        EXPECT_GT(point(i).z, point(5).z) << i;
        EXPECT_NEAR(point(i).x, p[0], 1e-3) << i;
        EXPECT_LE(point(i).speed, 30);
    }
    EXPECT_EQ(point(5).z, line_segment(0)[0].points[0].z);
    // The horizon: the first point more than 10 ft from point 0.
    int expected = 1;
    while (hypotf(point(expected).z - point(0).z, point(expected).y - point(0).y) <= 10) expected++;
    EXPECT_EQ(st.point_index, expected);
}

TEST_F(RobotRace, AirborneSeamIsNotBlended) {
    store_line(0, 0, 11, 20, 20, -30);
    drive_robot(bike);
    ASSERT_EQ(bike->active_line.count, 25);
    for (int i = 0; i < 5; i++) EXPECT_EQ(point(i).z, point(5).z) << i;
}

TEST_F(RobotRace, NothingScoringTakesSlotZeroAndAnEmptyOneRepeats) {
    store_line(0, 5, 11, 20, 300, 30);      // far away, and resting: scores 0
    for (race_tick = 200; race_tick < 202; race_tick++) {
        line_segment(0)[5].last_picked = race_tick;
        drive_robot(bike);
        EXPECT_EQ(bike->active_line.count, 0);
        EXPECT_EQ(bike->robot_state.next_pick_segment, 0);
        EXPECT_EQ(bike->front_brake, 1);
    }
    // Slot 0 filled: with every score 0 again it is taken.
    store_line(0, 0, 12, 20, 400, 30);
    line_segment(0)[0].last_picked = line_segment(0)[5].last_picked = race_tick;
    drive_robot(bike);
    EXPECT_EQ(bike->active_line.count, 25);
    EXPECT_EQ(bike->robot_state.driven_line_ids[0], 12);
}

// Kelvor rides its near plan (type 2, which trusts a line after one clean
// run) unless it leads the race by more than 10 s, then the far one (type
// 1, five runs needed).  Segment 1 holds a proven line and a quicker one
// ridden once; both continue into themselves and each other.
TEST_F(RobotRace, KelvorSwitchesPlanOnlyWhileLeadingByTenSeconds) {
    set_autopilot_personality(bike, "kelvor");
    store_line(1, 0, 21, 20, 5, 30);
    store_line(1, 1, 22, 20, 5, 30);
    LineSlot* slots = line_segment(1);
    slots[0].completions = 5, slots[0].sum1 = 5 * 1000;
    slots[1].completions = 1, slots[1].sum1 = 500;
    BikeInstance* second = (BikeInstance*)calloc(1, sizeof(BikeInstance));
    grow_array_init(&second->gate_ticks, sizeof(int));
    second->rider_id = 1;
    riders[0] = bike;
    riders[1] = second;
    const int crossed = 128 * 60;
    grow_array_append(&bike->gate_ticks, &crossed);
    struct Case {
        bool leading;
        float lead;         // s at the second rider's last gate
        int id;
    } cases[] = {{false, 20, 22}, {true, 0, 22}, {true, 5, 22}, {true, 10, 22}, {true, 10.5f, 21}, {true, 30, 21}};
    for (const Case& c : cases) {
        grow_array_clear(&second->gate_ticks);
        const int behind = crossed + (int)(c.lead * 128);
        grow_array_append(&second->gate_ticks, &behind);
        second->gates_passed = 1;
        standings_count = 2;
        standings[c.leading ? 0 : 1] = StandingsEntry{0, 1, crossed};
        standings[c.leading ? 1 : 0] = StandingsEntry{1, 1, behind};
        grow_array_clear(&bike->active_line);
        bike->robot_state.point_index = 0;
        bike->robot_state.next_pick_segment = 1;
        slots[0].last_picked = slots[1].last_picked = 0;
        race_tick = 128 * 100;
        drive_robot(bike);
        EXPECT_EQ(bike->robot_state.driven_line_ids[1], c.id) << c.leading << " " << c.lead;
    }
    standings_count = 0;
    riders[0] = riders[1] = nullptr;
    grow_array_free(&second->gate_ticks);
    free(second);
}

namespace {

// A robot that stopped making progress, the horizon 40 ft ahead on a line
// of 50 points.
struct Recovery : Robot {
    void SetUp() override {
        Robot::SetUp();
        set_autopilot_personality(bike, "dorn");
        race_start_tick = 0;
        race_tick = 128 * 200;
        line({});
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        for (int k = 0; k < 50; k++) {
            LinePoint pt{(float)p[0], (float)p[1], (float)p[2] - 40 - 4 * k, 30, 0};
            grow_array_append(&bike->active_line, &pt);
        }
        bike->robot_state.point_index = 10;
        bike->robot_state.recovery_count = 3;
        bike->rear_contact.depth = 0.05f;
    }
    void TearDown() override {
        race_tick = race_start_tick = 0;
        Robot::TearDown();
    }
    void stalled_for(double seconds) {
        bike->robot_state.last_progress_tick = race_tick - (int)(seconds * 128);
        dBodySetForce(bike->bodies[BODY_FRAME], 0, 0, 0);
        dBodySetForce(bike->bodies[BODY_FRONT_WHEEL], 0, 0, 0);
        drive_robot(bike);
    }
};

}  // namespace

// Within 19 s the robot rides back slowly by itself; after that it is
// dragged by the front wheel toward its horizon at 5 ft/s with half its
// weight lifted; after 40 s its horizon jumps to race_tick mod n.
TEST_F(Recovery, RidesThenIsDraggedThenGetsANewHorizon) {
    stalled_for(18.9);
    EXPECT_EQ(dBodyGetForce(bike->bodies[BODY_FRAME])[1], 0);
    EXPECT_EQ(bike->throttle, 1);           // at rest, below its 15 ft/s
    EXPECT_EQ(bike->sit_dab, 1);            // and slow: a foot down
    stalled_for(19.1);
    const dReal* lift = dBodyGetForce(bike->bodies[BODY_FRAME]);
    EXPECT_NEAR(lift[1], 16 * bike->total_mass, 1e-3);
    const dReal* pull = dBodyGetForce(bike->bodies[BODY_FRONT_WHEEL]);
    EXPECT_LT(pull[2], -100);               // toward the horizon, straight ahead
    EXPECT_NEAR(pull[0], 0, 1);
    EXPECT_EQ(bike->throttle, 0);
    EXPECT_EQ(bike->clutch, 0);
    EXPECT_EQ(bike->front_brake, 0);
    EXPECT_EQ(bike->sit_dab, 1);
    EXPECT_EQ(bike->robot_state.point_index, 10);
    stalled_for(40.1);
    EXPECT_EQ(bike->robot_state.point_index, race_tick % 50);
    EXPECT_EQ(bike->robot_state.last_progress_tick, race_tick);
    EXPECT_EQ(bike->robot_state.recovery_count, 3);
    EXPECT_EQ(dBodyGetForce(bike->bodies[BODY_FRAME])[1], 0);     // riding again, not dragged
}

// A knocked-out robot gets no throttle and no foot down wherever the driver
// would give them: at the gate, with nothing ahead, riding back slowly and
// dragged.
TEST_F(Recovery, KnockedOutGetsNoThrottleOrFoot) {
    struct Case {
        const char* what;
        double stalled;
        bool empty_line, at_gate;
    } cases[] = {
        {"slow recovery", 5, false, false},
        {"dragged", 25, false, false},
        {"nothing ahead", 5, true, false},
        {"at the gate", 0, false, true},
    };
    for (const Case& c : cases) {
        for (int out = 0; out <= 1; out++) {
            bike->knockout_timer = out ? 200 : 0;
            if (c.empty_line) bike->robot_state.point_index = bike->active_line.count;
            if (c.at_gate) {
                race_start_tick = race_tick + 128 * 4;
                flagger_start_tick = race_tick - 128;
                bike->robot_state.start_timer = (float)(race_start_tick * tick_dt + 1);
            }
            stalled_for(c.stalled);
            EXPECT_EQ(bike->sit_dab, out ? 0 : 1) << c.what << " knocked out " << out;
            if (out) {
                EXPECT_EQ(bike->throttle, 0) << c.what;
            }
            bike->robot_state.point_index = 10;
            race_start_tick = flagger_start_tick = 0;
            bike->robot_state.start_timer = 0;
        }
    }
}
