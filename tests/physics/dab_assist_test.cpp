// The dab assist: a slow rider with a foot down is pushed upright, a fallen
// slow bike is lifted and turned toward the course, and the point it turns
// toward comes from the learned racing lines or the next gate.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/dab_assist.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "tests/support/ride_harness.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

namespace {

ControlInputs no_input() { return ControlInputs{0, 0, 0, 0, 0, 0, 0, 0, 0}; }

// A course of three gates around a bike at (256, 256) facing -z: one ahead,
// one behind and one to its right; each lap passes them in order 0, 1, 2.
TimingGate course_gates[3] = {{256, 0, 150, 0, 0, 1, 10, 0}, {256, 0, 356, 0, 0, 1, 10, 0}, {356, 0, 256, 1, 0, 0, 10, 0}};
int course_laps[6] = {0, 1, 2, 0, 1, 2};

void set_course(bool with_gates) {
    free_line_store();
    if (!with_gates) {
        track_checkpoints = nullptr;
        lap_sequence = nullptr;
        checkpoint_count = first_lap_length = normal_lap_length = first_lap_segments = normal_lap_segments = 0;
        return;
    }
    track_checkpoints = course_gates;
    checkpoint_count = 3;
    lap_sequence = course_laps;
    first_lap_length = normal_lap_length = 3;
    first_lap_segments = normal_lap_segments = 3;
    make_line_store(6);
}

// A learned line of n points from (x0, z0) in steps of (dx, dz).
void learn_line(int segment, int slot, int time, int n, float x0, float z0, float dx, float dz) {
    LineSlot* s = &line_store[segment * LINE_SLOTS_PER_SEGMENT + slot];
    clear_line_slot(s);
    s->points = (LinePoint*)malloc(sizeof(LinePoint) * n);
    for (int i = 0; i < n; i++) s->points[i] = LinePoint{x0 + dx * i, 0, z0 + dz * i, 10, 0};
    s->count = n;
    s->time1 = time;
}

void place_frame(BikeInstance* bike, float x, float z) { dBodySetPosition(bike->bodies[BODY_FRAME], x, 2, z); }

// The bike in its build pose leaned by `lean` (> 0 tips its top toward -x)
// and set on the ground at (x, z), at rest.
void lay_bike(BikeInstance* bike, float x, float z, float lean) {
    reset_ride_state(bike);
    if (lean != 0) rotate_bike(bike, 0, 0, 1, lean);
    place_bike_on_ground(bike, x, z);
}

void clear_forces(BikeInstance* bike) {
    for (dBodyID b : bike->bodies) dBodySetForce(b, 0, 0, 0), dBodySetTorque(b, 0, 0, 0);
}

double force_size(dBodyID body) {
    const dReal* f = dBodyGetForce(body);
    return sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
}

// Angle from the bike's heading to the point (rad, 0..pi).
float angle_to(const BikeInstance* bike, float x, float z) {
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    double fx = -R[2], fz = -R[10], dx = x - p[0], dz = z - p[2];
    double c = (fx * dx + fz * dz) / (sqrt(fx * fx + fz * fz) * sqrt(dx * dx + dz * dz));
    return (float)acos(c > 1 ? 1 : c < -1 ? -1 : c);
}

class DabAssist : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ride_open_world();
        ride_flat_ground();
    }
    void SetUp() override {
        race_tick = 0;
        set_course(true);
        bike = ride_new_bike("yz250f(2016)", 256, 256);
    }
    void TearDown() override {
        dJointGroupEmpty(contact_group);
        free_bike(bike);
        set_course(false);
    }
    void expect_point(float x, float z) {
        float out[3] = {-1, -1, -1};
        line_guidance_point(bike, out, 0);
        EXPECT_FLOAT_EQ(out[0], x);
        EXPECT_FLOAT_EQ(out[2], z);
    }
    BikeInstance* bike = nullptr;
};

TEST_F(DabAssist, GuidanceFallsBackToTheNextGate) {
    place_frame(bike, 256, 256);
    bike->gates_passed = 1;
    expect_point(256, 356);   // no lines learned: gate 1
    bike->gates_passed = 4;   // second lap, past its first gate
    expect_point(256, 356);
    course_laps[4] = 1 + LAP_UNCOUNTED;   // an uncounted gate still guides
    expect_point(256, 356);
    course_laps[4] = 1;
    bike->gates_passed = 2;
    learn_line(2, 0, 100, 1, 256, 256, 0, 0);   // one point is no line
    expect_point(356, 256);
    set_course(false);
    float out[3];
    line_guidance_point(bike, out, 0);   // no gates at all: where the bike is
    EXPECT_FLOAT_EQ(out[0], 256);
    EXPECT_FLOAT_EQ(out[2], 256);
}

TEST_F(DabAssist, GuidanceLeadsFourPointsAlongTheBestLine) {
    bike->gates_passed = 1;   // segment 1
    learn_line(1, 0, 500, 10, 300, 260, 0, -1);   // slower line
    learn_line(1, 2, 100, 10, 256, 260, 0, -1);   // best: z = 260, 259, ... 251
    learn_line(1, 5, 100, 10, 200, 260, 0, -1);   // as good, later slot
    place_frame(bike, 256, 256);                  // nearest point 4
    expect_point(256, 252);
    // Near the end of the line the lead runs on into the next segment's
    // line, or stays at the nearest point when it has none.
    place_frame(bike, 256, 253);   // nearest point 7: 7 + 4 is past the end
    expect_point(256, 253);
    learn_line(2, 0, 100, 6, 400, 250, 0, -1);
    expect_point(400, 249);   // its point 1
    // At the last point of the line the next segment's line takes over:
    // its nearest point is 0, so it leads to its point 4.
    place_frame(bike, 256, 250);
    expect_point(400, 246);
}

TEST_F(DabAssist, RobotIsGuidedAlongItsActiveLine) {
    bike->robot_state.personality = 1;
    bike->gates_passed = 2;
    for (int i = 0; i < 5; i++) {
        LinePoint p{10.0f * i, 0, 20.0f * i, 10, 0};
        grow_array_append(&bike->active_line, &p);
    }
    bike->robot_state.point_index = 2;
    expect_point(20, 40);
    bike->robot_state.point_index = 5;   // ran past its line: the next gate
    expect_point(356, 256);
}

TEST_F(DabAssist, WhoGetsHelpAndHow) {
    struct Case {
        const char* what;
        int knocked_out;
        float sit_dab, speed, lean;
        bool gates, realign, arcade;
        int gates_passed;
        bool blend_rises, frame_pushed, wheels_lifted;
    };
    const Case cases[] = {
        {"knocked out: only the crash pose", 50, 1, 3, 0.52f, true, true, false, 1, true, false, false},
        {"no foot down: nothing", 0, 0, 3, 0.52f, true, true, false, 1, false, false, false},
        {"riding upright at 20 ft/s: nothing", 0, 1, 20, 0, true, true, false, 1, false, false, false},
        {"fallen at walking pace, line behind: lifted", 0, 1, 3, 0.52f, true, true, false, 1, true, false, true},
        {"the same without gates: pushed upright", 0, 1, 3, 0.52f, false, true, false, 1, true, true, false},
        {"the same before the first gate", 0, 1, 3, 0.52f, true, true, false, 0, true, true, false},
        {"the same without Realign After Fall", 0, 1, 3, 0.52f, true, false, false, 1, true, true, false},
        {"lying flat: pushed upright", 0, 1, 3, 1.2f, true, true, false, 1, true, true, false},
        {"arcade physics: only the pose", 0, 1, 3, 0.52f, true, true, true, 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_ride_state(bike);
        rotate_bike(bike, 0, 0, 1, c.lean);
        translate_bike(bike, 256, 2, 256);
        for (dBodyID b : bike->bodies) dBodySetLinearVel(b, 0, 0, -c.speed);
        clear_forces(bike);
        set_course(c.gates);
        set_auto_realign(bike, c.realign);
        set_arcade_physics(bike, c.arcade);
        bike->gates_passed = c.gates_passed;
        bike->knockout_timer = c.knocked_out;
        bike->sit_dab = c.sit_dab;
        bike->front_contact.depth = bike->rear_contact.depth = 0.05f;
        bike->crash_pose_blend = 0.5f;
        low_speed_assist(bike);
        EXPECT_EQ(bike->crash_pose_blend > 0.5f, c.blend_rises);
        EXPECT_EQ(force_size(bike->bodies[BODY_FRAME]) > 10, c.frame_pushed);
        double lift = 32.0 * bike->total_mass;
        for (dBodyID wheel : {bike->bodies[BODY_FRONT_WHEEL], bike->bodies[BODY_REAR_WHEEL]}) {
            const dReal* f = dBodyGetForce(wheel);
            EXPECT_NEAR(f[1], c.wheels_lifted ? lift : 0.0, 1e-3);
        }
        dJointGroupEmpty(contact_group);
    }
}

// A bike lying past 45 degrees is only pushed up, not sideways.
TEST_F(DabAssist, LyingBikeIsPushedStraightUp) {
    reset_ride_state(bike);
    rotate_bike(bike, 0, 0, 1, 1.2f);
    translate_bike(bike, 256, 2, 256);
    clear_forces(bike);
    bike->sit_dab = 1;
    bike->front_contact.depth = bike->rear_contact.depth = 0.05f;
    low_speed_assist(bike);
    const dReal* f = dBodyGetForce(bike->bodies[BODY_FRAME]);
    EXPECT_EQ(f[0], 0.0);
    EXPECT_NEAR(f[1], 400.0, 1e-3);
    EXPECT_EQ(f[2], 0.0);
}

// End to end through the physics step.
TEST_F(DabAssist, FallenSlowBikeIsLiftedAndTurnedTowardTheCourse) {
    set_auto_realign(bike, 1);
    lay_bike(bike, 256, 256, 0.6f);
    bike->gates_passed = 1;   // the next gate lies behind the bike
    ASSERT_GT(angle_to(bike, 256, 356), 2.5f);
    ControlInputs in = no_input();
    in.sit_dab = 1;
    ride_ticks(bike, in, 128 * 6);
    EXPECT_LT(fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])), 0.15f) << "back on its wheels";
    EXPECT_LT(angle_to(bike, 256, 356), 0.3f) << "facing the next gate";
    EXPECT_LT(ride_speed(bike), 1.0f);
}

TEST_F(DabAssist, WithoutGatesAFallenBikeIsOnlyPushedUpright) {
    set_course(false);
    lay_bike(bike, 256, 256, 0.6f);
    float heading = ride_heading(bike);
    ControlInputs in = no_input();
    in.sit_dab = 1;
    ride_ticks(bike, in, 128 * 6);
    EXPECT_LT(fabsf(bike_lean_angle(bike->bodies[BODY_FRAME])), 0.15f) << "back on its wheels";
    EXPECT_LT(fabsf(ride_heading(bike) - heading), 0.3f) << "not turned";
}

}  // namespace
