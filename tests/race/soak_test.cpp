// Long races on the generated sample track through start_race and
// step_race: a full starting gate of forty racing for a minute, and one
// rider riding the course for ten minutes, every rider driven by the test's
// course follower.  Whatever happens on the way (crashes,
// riders running into each other, ruts, roost), the simulation stays
// sound: it never aborts, no body state goes non-finite, no bike sinks
// into the ground, the solver never gives up, and the same controls give
// the same ride bit for bit.
//
// Under AddressSanitizer the simulation runs several times slower, so the
// sanitizer build races the field for a shorter span (see FIELD_SECONDS) to
// keep the test run within a few minutes; the normal build rides in full.
#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "track/track_settings.h"
#include "physics/bike_controls.h"
#include "engine/game_clock.h"
#include "physics/roost.h"
#include "race/race_start.h"
#include "race/race_step.h"
#include "tests/support/course_follower.h"
#include "tests/support/sample_race.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/art_services.h"
#include "track/track_loader.h"

// Under the sanitizers a field of forty runs about two and a half times
// slower than real time (the two one-minute races would take five minutes),
// so that build races half a minute; the lone rider is cheap enough for the
// full ten minutes.
#if defined(__SANITIZE_ADDRESS__)
static const int FIELD_SECONDS = 30;      // 60 in the normal build
#else
static const int FIELD_SECONDS = 60;
#endif
static const int SOLO_SECONDS = 600;

namespace {

// Counts the physics engine's messages ("LCP internal error" and the like:
// a solver that gave up) while in scope.
struct EngineMessages {
    static int count;
    dMessageFunction* previous;
    EngineMessages() : previous(dGetMessageHandler()) {
        count = 0;
        dSetMessageHandler(counted);
    }
    ~EngineMessages() { dSetMessageHandler(previous); }
    static void counted(int, const char*, va_list) { count++; }
};
int EngineMessages::count = 0;

// A race of the kinds on a fresh copy of the sample track (the ruts of an
// earlier race dug into the loaded terrain), every rider left to the test:
// the robots' own driver stays out of it.
void start_test_race(int riders_wanted) {
    open_sample_race(DV_TEST_TMP_DIR "user");
    force_track_reload = 1;
    race_tick = 0;
    std::vector<int> l = line_up(std::vector<int>(riders_wanted, LINEUP_ROBOT));
    start_race(l.data(), 0, 0, 0, 3, 2);
    ASSERT_NE(track_folder, nullptr);
    ASSERT_GE(start_gate_count, 20);
    ASSERT_GT(checkpoint_count, 0);
    ASSERT_GT(normal_lap_length, 0);
    for (int i = 0; i < riders_wanted; i++) {
        ASSERT_NE(riders[i], nullptr);
        riders[i]->robot_state.personality = 0;
    }
    dab_held = 0;
    previous_sit_dab_input = 0;
}

// The sample track's start straight runs on from the gates and bends left
// to join the main straight before the first checkpoint of the first lap.
const float START_STRAIGHT[][2] = {{1000, 490}, {1140, 515}, {1250, 560}};

// What a ride came to.
struct RideResult {
    uint64_t digest = 0;
    int ticks = 0;                 // ticks ridden soundly
    int knockouts = 0;             // crashes: knock-out timers started
    int crashed_riders = 0;        // riders with a crash
    int contact_ticks = 0;         // (rider, tick) pairs with a rider-rider contact
    int touched_riders = 0;        // riders who touched another rider
    int bumps = 0;                 // bump timers started
    int passed_total = 0;          // checkpoints passed, all riders
    int passed_min = 0, passed_max = 0;
    int resets = 0;
    int messages = 0;              // solver complaints
    double travelled = 0;          // ft ridden (solo), over the ground
    int got_going = 0;             // riders who got 100 ft down the start straight
};

// Forty riders, two rows at the twenty starting gates, on the roster's mix
// of bikes from 450s to 125s, racing for the checkpoints with bursts of
// full throttle, braking and noisy steering and lean.
enum { FIELD = 40 };

void ride_field(int seconds, RideResult* result) {
    start_test_race(FIELD);
    if (::testing::Test::HasFatalFailure()) return;
    erode_factor = 50;   // ruts dug as they go
    EngineMessages messages;

    CourseRider course[FIELD];
    float start[FIELD][3], heading[FIELD], aggression[FIELD];
    for (int i = 0; i < FIELD; i++) {
        const dReal* p = dBodyGetPosition(riders[i]->bodies[BODY_FRAME]);
        for (int k = 0; k < 3; k++) start[i][k] = (float)p[k];
        heading[i] = start_gates.angle[i % 20];
        set_auto_shift(riders[i], 1);
        if (i % 3 == 0) set_stop_wheelies(riders[i], 3);
        if (i % 2 == 1) set_auto_dab(riders[i], 1);
        course_rider_init(&course[i], 0x9e3779b9u * (uint32_t)(i + 1));
        course[i].lead_in = START_STRAIGHT;
        course[i].lead_in_count = 3;
        aggression[i] = 0.2f + 0.8f * (float)((i * 7) % 10) / 9.0f;
    }

    int last_knockout[FIELD] = {}, crashed[FIELD] = {}, touched[FIELD] = {};
    float farthest[FIELD] = {};   // ft from the start along the gates' facing
    float last_bump[FIELD] = {};
    bool arms_fell = false;
    // The race from its start: the riders wait at the gates for the drop.
    int ticks = race_start_tick + seconds * 128;
    for (int t = 0; t < ticks; t++) {
        int tick = race_tick;
        for (int i = 0; i < FIELD; i++) {
            ControlInputs in = {0, 0, 1, 1, 0, 0, 0, 0, 0};
            if (race_tick > race_start_tick) course_rider_controls(&course[i], riders[i], aggression[i], &in);
            apply_controls(riders[i], in);
        }
        step_race();
        arms_fell |= race_tick == race_start_tick + 17 && start_gates.arm[19] == 0;
        for (int i = 0; i < FIELD; i++) {
            BikeInstance* b = riders[i];
            ASSERT_TRUE(rider_is_sound(b, 1.5f)) << "rider " << i << " (" << b->definition.name << ") tick " << t;
            if (b->knockout_timer > 0 && last_knockout[i] <= 0) result->knockouts++, crashed[i] = 1;
            last_knockout[i] = b->knockout_timer;
            if (b->last_rider_contact_tick == tick) result->contact_ticks++, touched[i] = 1;
            if (b->bump_timer != 0.0f && last_bump[i] == 0.0f) result->bumps++;
            last_bump[i] = b->bump_timer;
            const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
            float along = -((float)p[0] - start[i][0]) * sinf(heading[i]) - ((float)p[2] - start[i][2]) * cosf(heading[i]);
            farthest[i] = std::max(farthest[i], along);
            if (race_tick > race_start_tick)
                result->resets += course_rider_reset_if_stuck(&course[i], b, start[i], heading[i], 5 * 128);
        }
        result->ticks = t + 1;
    }
    EXPECT_TRUE(arms_fell);

    result->passed_min = 1 << 30;
    for (int i = 0; i < FIELD; i++) {
        result->passed_total += riders[i]->gates_passed;
        result->passed_min = std::min(result->passed_min, riders[i]->gates_passed);
        result->passed_max = std::max(result->passed_max, riders[i]->gates_passed);
        result->crashed_riders += crashed[i];
        result->touched_riders += touched[i];
        result->got_going += farthest[i] >= 100.0f;
    }
    result->digest = field_digest(riders, FIELD);
    result->messages = EngineMessages::count;
    erode_factor = 0;
}

TEST(Soak, FortyRidersRaceAMinuteSoundlyAndTheSameTwice) {
    if (!sample_track_present()) GTEST_SKIP() << "no sample track in the data folder";
    RideResult first, second;
    ride_field(FIELD_SECONDS, &first);
    ASSERT_FALSE(HasFatalFailure());
    printf("field of %d, %d s: %d knock-outs (%d riders), %d contact ticks (%d riders), %d bumps, "
           "checkpoints %d total (%d..%d), %d got going, %d resets, %d solver messages, position digest %016llx\n",
           FIELD, FIELD_SECONDS, first.knockouts, first.crashed_riders, first.contact_ticks, first.touched_riders,
           first.bumps, first.passed_total, first.passed_min, first.passed_max, first.got_going, first.resets, first.messages,
           (unsigned long long)first.digest);
    EXPECT_EQ(first.messages, 0);
    EXPECT_GT(first.knockouts, 0);
    EXPECT_GT(first.touched_riders, 1);
    EXPECT_GE(first.got_going, FIELD / 8);   // 8 of 40 seen 30 s after the drop, 19 after 60 s

    ride_field(FIELD_SECONDS, &second);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(second.ticks, first.ticks);
    EXPECT_EQ(second.digest, first.digest);
    EXPECT_EQ(second.knockouts, first.knockouts);
    EXPECT_EQ(second.contact_ticks, first.contact_ticks);
    EXPECT_EQ(second.passed_total, first.passed_total);
}

// One rider from the starting gate along the course over the jumps, whoops
// and berms for minutes on end with random throttle, braking and lean; when
// he falls the knock-out and the realign bring him back, and when he is
// stuck he resets at the last checkpoint, as a player would.
void ride_solo(int seconds, RideResult* result) {
    start_test_race(1);
    if (::testing::Test::HasFatalFailure()) return;
    EngineMessages messages;
    BikeInstance* bike = riders[0];
    const dReal* p0 = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    float start[3] = {(float)p0[0], (float)p0[1], (float)p0[2]};
    float heading = start_gates.angle[0];
    set_auto_shift(bike, 1);
    set_auto_dab(bike, 1);
    set_stop_wheelies(bike, 3);
    CourseRider course;
    course_rider_init(&course, 0x2545f491u);
    course.lead_in = START_STRAIGHT;
    course.lead_in_count = 3;
    race_tick = race_start_tick;    // straight to the drop
    double last[3] = {p0[0], p0[1], p0[2]};
    int last_knockout = 0;
    for (int t = 0; t < seconds * 128; t++) {
        ControlInputs in;
        course_rider_controls(&course, bike, 0.6f, &in);
        apply_controls(bike, in);
        step_race();
        ASSERT_TRUE(rider_is_sound(bike, 1.5f)) << "tick " << t;
        if (bike->knockout_timer > 0 && last_knockout <= 0) result->knockouts++;
        last_knockout = bike->knockout_timer;
        int reset = course_rider_reset_if_stuck(&course, bike, start, heading, 5 * 128);
        result->resets += reset;
        result->ticks = t + 1;
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        if (!reset) result->travelled += sqrt((p[0] - last[0]) * (p[0] - last[0]) + (p[2] - last[2]) * (p[2] - last[2]));
        for (int q = 0; q < 3; q++) last[q] = p[q];
    }
    result->passed_total = result->passed_min = result->passed_max = bike->gates_passed;
    result->digest = field_digest(riders, 1);
    result->messages = EngineMessages::count;
}

TEST(Soak, TenMinutesRidingTheCourseSoundlyAndTheSameTwice) {
    if (!sample_track_present()) GTEST_SKIP() << "no sample track in the data folder";
    RideResult first, second;
    ride_solo(SOLO_SECONDS, &first);
    ASSERT_FALSE(HasFatalFailure());
    printf("one rider, %d s: %.0f ft ridden, %d checkpoints, %d knock-outs, %d resets, %d solver messages, "
           "position digest %016llx\n",
           SOLO_SECONDS, first.travelled, first.passed_total, first.knockouts, first.resets, first.messages,
           (unsigned long long)first.digest);
    EXPECT_EQ(first.messages, 0);
    EXPECT_GT(first.travelled, 5.0 * SOLO_SECONDS);   // about 15 ft/s on average seen

    ride_solo(SOLO_SECONDS, &second);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(second.ticks, first.ticks);
    EXPECT_EQ(second.digest, first.digest);
    EXPECT_EQ(second.passed_total, first.passed_total);
    EXPECT_EQ(second.travelled, first.travelled);
}

}  // namespace
