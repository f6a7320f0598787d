// Robots in states no race should give them: lying down, upside down, in
// the air, at rest or far too fast, knocked out, stalled for any length of
// time, on lines of no, one or two points, repeated points, every point in
// the air, zero speeds, lines behind them, horizons off either end, a store
// of such lines to pick from and riders crowding them.  Each state goes
// through drive_robot and one world step on bumpy ground: every control the
// robot writes stays finite and in range, no body goes non-finite and the
// physics engine never aborts.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "race/line_files.h"
#include "race/robot_driver.h"
#include "race/timing.h"
#include "tests/support/ground_fixture.h"
#include "tests/support/ride_terrain.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/timing_gates.h"

namespace {

const int STATES = 100000;
const int BATCHES = 4;          // one test case each
const int CROWD = 3;            // other riders near the robot
const int SEGMENTS = 6;
const float FIELD = 512;

using ground_fixture::Rng;

bool in_range(float v, float lo, float hi) { return isfinite(v) && v >= lo && v <= hi; }

// A point near (x, y, z) of one of the degenerate kinds.
LinePoint random_point(Rng& rng, int kind, float x, float y, float z, int k, const LinePoint* previous) {
    LinePoint p{x + rng.uniform(-80, 80), y + rng.uniform(-10, 10), z + rng.uniform(-80, 80),
                rng.uniform(-80, 120), rng.uniform(-3, 3)};
    switch (kind) {
    case 0:     // the same point over and over
        if (previous) p = *previous;
        break;
    case 1:     // a straight line ahead, every point in the air
        p = LinePoint{x, y, z - 2.0f * k, -rng.uniform(0, 60), 0};
        break;
    case 2:     // behind the bike, at rest
        p = LinePoint{x + rng.uniform(-1, 1), y, z + 3.0f * k, 0, 0};
        break;
    case 3:     // zero-length pieces in pairs
        if (previous && (k & 1)) p = *previous;
        break;
    default:    // anywhere
        break;
    }
    return p;
}

struct RobotFuzz : ::testing::Test {
    BikeInstance* bike = nullptr;
    BikeInstance* crowd[CROWD] = {};
    long bad_controls = 0, bad_bodies = 0;
    const char* first_fault = nullptr;

    void SetUp() override {
        init_physics_world();
        ASSERT_TRUE(ride_terrain::make_bumpy(current_terrain));
        bike = create_bike("450sxf(2016)", 0, "20", nullptr, nullptr, nullptr, nullptr);
        set_autopilot_personality(bike, "dorn");
        riders[0] = bike;
        for (int i = 0; i < CROWD; i++) {
            crowd[i] = create_bike("yz250f(2016)", i + 1, "21", nullptr, nullptr, nullptr, nullptr);
            riders[i + 1] = crowd[i];
        }
        first_lap_segments = 2;
        normal_lap_segments = SEGMENTS - 2;
        make_line_store(SEGMENTS);
        flagger_start_tick = 5 * 128;
        race_start_tick = 14 * 128;
    }
    void TearDown() override {
        free_line_store();
        first_lap_segments = normal_lap_segments = 0;
        flagger_start_tick = race_start_tick = race_tick = 0;
        for (int i = 0; i <= CROWD; i++) {
            free_bike(riders[i]);
            riders[i] = nullptr;
        }
        free_terrain(current_terrain);
    }

    // A bike anywhere over the field (and a little past its edges), at any
    // height from half a foot under the ground to 20 ft up, turned any way,
    // moving and spinning at anything up to 120 ft/s and 20 rad/s.
    void pose(Rng& rng, BikeInstance* b, float x, float z) {
        reset_ride_state(b);
        const float axis[3] = {rng.uniform(-1, 1), rng.uniform(-1, 1), rng.uniform(-1, 1)};
        const float angle = rng.below(3) == 0 ? 0 : rng.uniform(-3.2f, 3.2f);
        rotate_bike(b, axis[0], axis[1], axis[2], angle);
        const float ground = height_grid_sample(current_terrain, x, z);
        const float lift = rng.below(3) == 0 ? rng.uniform(0, 20) : rng.uniform(-0.5f, 1.5f);
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        translate_bike(b, x - (float)p[0], ground + lift + 2 - (float)p[1], z - (float)p[2]);
        const int motion = rng.below(4);
        const float scale = motion == 0 ? 0 : (motion == 1 ? 1 : (motion == 2 ? 20 : 120));
        const double v[3] = {rng.uniform(-1, 1) * scale, rng.uniform(-1, 1) * scale * 0.3f,
                             rng.uniform(-1, 1) * scale};
        const double w[3] = {rng.uniform(-20, 20), rng.uniform(-20, 20), rng.uniform(-20, 20)};
        const bool spin = rng.below(4) == 0;
        for (int i = 0; i < BIKE_BODIES; i++) {
            dBodySetLinearVel(b->bodies[i], v[0], v[1], v[2]);
            dBodySetAngularVel(b->bodies[i], spin ? w[0] : 0, spin ? w[1] : 0, spin ? w[2] : 0);
        }
        b->gear = rng.below(BIKE_GEARS);
        b->engine_speed = rng.below(4) == 0 ? 0 : rng.uniform(0, 1500);
        b->knockout_timer = rng.below(4) == 0 ? rng.below(400) + 1 : 0;
        b->gates_passed = rng.below(3);
        b->front_contact.depth = rng.below(2) ? rng.uniform(0, 0.3f) : 0;
        b->rear_contact.depth = rng.below(2) ? rng.uniform(0, 0.3f) : 0;
        for (int k = 0; k < 3; k++) b->front_contact.contact_velocity[k] = rng.uniform(-30, 30);
        b->front_contact.contact_feedback.f1[1] = rng.uniform(-500, 5000);
        b->rear_contact.contact_feedback.f1[1] = rng.uniform(-500, 5000);
    }

    void random_line(Rng& rng, GrowArray* out, float x, float y, float z) {
        grow_array_clear(out);
        const int sizes[] = {0, 1, 2, 3, 5, 12, 40, 90};
        const int n = sizes[rng.below(8)];
        const int kind = rng.below(6);
        for (int k = 0; k < n; k++) {
            const LinePoint* previous = k > 0 ? (const LinePoint*)out->data + (k - 1) : nullptr;
            const LinePoint p = random_point(rng, kind, x, y, z, k, previous);
            grow_array_append(out, &p);
        }
    }

    // The store's slots: some empty, some lines of the degenerate kinds,
    // with any credit and failures.
    void fill_store(Rng& rng, float x, float y, float z) {
        static GrowArray scratch;
        if (!scratch.element_size) grow_array_init(&scratch, sizeof(LinePoint));
        for (int g = 0; g < SEGMENTS; g++) {
            for (int i = 0; i < 6; i++) {
                LineSlot& s = line_segment(g)[i];
                free(s.points);
                s.points = nullptr;
                s.count = 0;
                if (rng.below(3) == 0) continue;
                random_line(rng, &scratch, x, y, z);
                if (scratch.count == 0) continue;
                s.points = (LinePoint*)malloc(sizeof(LinePoint) * (size_t)scratch.count);
                for (int k = 0; k < scratch.count; k++) s.points[k] = ((const LinePoint*)scratch.data)[k];
                s.count = scratch.count;
                s.id = g * 100 + i + 1;
                s.completions = rng.below(8);
                s.failures = rng.below(8);
                s.sum1 = rng.below(20000) - 100;
                s.last_picked = rng.below(100000) - 50000;
            }
        }
    }

    void check(const char* what, bool sound, long* count) {
        if (sound) return;
        if (!first_fault) first_fault = what;
        (*count)++;
    }

    void run(int batch) {
        Rng rng(1000 + batch);
        for (int n = 0; n < STATES / BATCHES; n++) {
            const float x = rng.uniform(-20, FIELD + 20), z = rng.uniform(-20, FIELD + 20);
            pose(rng, bike, x, z);
            for (int i = 0; i < CROWD; i++)
                if (rng.below(2))
                    pose(rng, crowd[i], x + rng.uniform(-15, 15), z + rng.uniform(-15, 15));
                else
                    pose(rng, crowd[i], -1000.0f - 50 * i, -1000);
            const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
            const float px = (float)p[0], py = (float)p[1], pz = (float)p[2];
            if (rng.below(4)) fill_store(rng, px, py, pz);
            RobotState& st = bike->robot_state;
            const char* personalities[] = {"dorn", "kelvor", "pell", "tester"};
            set_autopilot_personality(bike, personalities[rng.below(4)]);
            random_line(rng, &bike->active_line, px, py, pz);
            const int count = bike->active_line.count;
            st.point_index = rng.below(count + 5) - 2;
            st.next_pick_segment = rng.below(2 * SEGMENTS + 1);
            st.recovery_count = rng.below(4);
            const int clocks[] = {0, 3 * 128, 10 * 128, race_start_tick + 64, race_start_tick + 400,
                                  race_start_tick + 128 * 60, 128 * 3600};
            race_tick = clocks[rng.below(7)] + rng.below(128);
            const int stalls[] = {0, 2, 4, 18, 20, 39, 41, 1000};
            st.last_progress_tick = race_tick - stalls[rng.below(8)] * 128 - rng.below(128);
            st.start_timer = rng.below(3) == 0 ? 0 : rng.uniform(-30, 30);
            st.last_throttle = rng.uniform(0, 1);
            st.grip_limit_tick = race_tick - rng.below(40);

            drive_robot(bike);
            const BikeInstance* b = bike;
            check("throttle", in_range(b->throttle, 0, 1), &bad_controls);
            check("clutch", in_range(b->clutch, 0, 1), &bad_controls);
            check("front brake", in_range(b->front_brake, 0, 1), &bad_controls);
            check("rear brake", in_range(b->rear_brake, 0, 1), &bad_controls);
            check("steering", in_range(b->steer, -1, 1), &bad_controls);
            check("sit/dab", in_range(b->sit_dab, 0, 1), &bad_controls);
            check("gear", b->gear >= 0 && b->gear < BIKE_GEARS, &bad_controls);
            check("stability", isfinite(b->full_lock_speed) && isfinite(b->restricted_lock_speed) &&
                                   in_range(b->restricted_lock_angle, 0, 1),
                  &bad_controls);
            check("horizon", st.point_index >= 0 && st.point_index <= bike->active_line.count, &bad_controls);
            check("throttle memory", in_range(st.last_throttle, 0, 1), &bad_controls);
            check("bodies before the step", bike_state_finite(b), &bad_bodies);

            // The controls become forces, the world steps once.
            for (int i = 0; i <= CROWD; i++) step_bike_physics(riders[i]);
            for (int i = 0; i <= CROWD; i++) collide_bike_with_terrain(riders[i]);
            dWorldStep(world, tick_dt);
            dJointGroupEmpty(contact_group);
            check("bodies after the step", bike_state_finite(b), &bad_bodies);
        }
    }
};

}  // namespace

#define FUZZ_BATCH(k)                                                                          \
    TEST_F(RobotFuzz, DegenerateStatesGiveSoundControls##k) {                                  \
        run(k);                                                                                \
        EXPECT_EQ(bad_controls, 0) << "first fault: " << (first_fault ? first_fault : "none"); \
        EXPECT_EQ(bad_bodies, 0) << "first fault: " << (first_fault ? first_fault : "none");   \
    }
FUZZ_BATCH(0)
FUZZ_BATCH(1)
FUZZ_BATCH(2)
FUZZ_BATCH(3)
