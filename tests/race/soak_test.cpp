// Long rides on the generated sample track, in the race step's order: a
// full starting gate of mixed bikes racing for a minute, and one rider
// riding the course for ten minutes.  Whatever happens on the way (crashes,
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
#include "physics/bike_controls.h"
#include "physics/roost.h"
#include "race/race_step.h"
#include "tests/support/course_follower.h"
#include "tests/support/track_fakes.h"
#include "track/art_services.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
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

bool sample_track_present() {
    std::string path = std::string(DV_TEST_DATA_DIR) + "sample/terrain.hf";
    FILE* f = fopen(path.c_str(), "rb");
    if (f) fclose(f);
    return f != nullptr;
}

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

// A fresh copy of the sample track (the ruts of an earlier ride dug into
// the loaded terrain) and a race start on it.
void load_sample_track() {
    std::string user = std::string(DV_TEST_TMP_DIR) + "user";
    ASSERT_EQ(start_race_on_sample_track(DV_TEST_DATA_DIR, user.c_str()), 1);
    ASSERT_GE(start_gate_count, 20);
    ASSERT_GT(checkpoint_count, 0);
    ASSERT_GT(normal_lap_length, 0);
}

void unload_sample_track() {
    free_track();
    track_folder = nullptr;
}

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

// The forty riders of the gate field racing for the checkpoints with bursts
// of full throttle, braking and noisy steering and lean.
enum { FIELD = GATE_FIELD };

void ride_field(int seconds, RideResult* result) {
    load_sample_track();
    if (::testing::Test::HasFatalFailure()) return;
    erode_factor = 50;   // ruts dug as they go
    EngineMessages messages;

    GateField field;
    line_up_at_the_gates(&field);
    BikeInstance** riders = field.riders;
    CourseRider* course = field.course;
    float(*start)[3] = field.start;
    float* heading = field.heading;
    float* aggression = field.aggression;

    int last_knockout[FIELD] = {}, crashed[FIELD] = {}, touched[FIELD] = {};
    float farthest[FIELD] = {};   // ft from the start along the gates' facing
    float last_bump[FIELD] = {};
    int ticks = seconds * 128;
    for (int t = 0; t < ticks; t++) {
        int tick = race_tick;
        for (int i = 0; i < FIELD; i++) {
            ControlInputs in;
            course_rider_controls(&course[i], riders[i], aggression[i], &in);
            apply_controls(riders[i], in);
        }
        race_step(riders, FIELD);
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
            result->resets += course_rider_reset_if_stuck(&course[i], b, start[i], heading[i], 5 * 128);
        }
        result->ticks = t + 1;
    }

    result->passed_min = 1 << 30;
    for (int i = 0; i < FIELD; i++) {
        result->passed_total += course[i].passed;
        result->passed_min = std::min(result->passed_min, course[i].passed);
        result->passed_max = std::max(result->passed_max, course[i].passed);
        result->crashed_riders += crashed[i];
        result->touched_riders += touched[i];
        result->got_going += farthest[i] >= 100.0f;
    }
    result->digest = field_digest(riders, FIELD);
    result->messages = EngineMessages::count;
    for (int i = 0; i < FIELD; i++) free_bike(riders[i]);
    unload_sample_track();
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
    EXPECT_GE(first.got_going, FIELD / 4);   // 14 of 40 seen after 20 s, 28 after 60 s

    ride_field(FIELD_SECONDS, &second);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(second.ticks, first.ticks);
    EXPECT_EQ(second.digest, first.digest);
    EXPECT_EQ(second.knockouts, first.knockouts);
    EXPECT_EQ(second.contact_ticks, first.contact_ticks);
    EXPECT_EQ(second.passed_total, first.passed_total);
}

// One rider, 250f, from the starting gate along the course over the jumps, whoops and berms for
// minutes on end with random throttle, braking and lean; when he falls the
// knock-out and the realign bring him back, and when he is stuck he resets
// at the last checkpoint, as a player would.
void ride_solo(int seconds, RideResult* result) {
    load_sample_track();
    if (::testing::Test::HasFatalFailure()) return;
    EngineMessages messages;
    float start[3] = {start_gates.position[9][0], 0, start_gates.position[9][2]};
    float heading = start_gates.angle[9];
    BikeInstance* bike = new_race_rider("yz250f(2016)", 0, start[0], start[2], heading);
    set_auto_shift(bike, 1);
    set_auto_dab(bike, 1);
    set_stop_wheelies(bike, 3);
    CourseRider course;
    course_rider_init(&course, 0x2545f491u);
    course.lead_in = SAMPLE_START_STRAIGHT;
    course.lead_in_count = 3;
    const dReal* p0 = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    double last[3] = {p0[0], p0[1], p0[2]};
    int last_knockout = 0;
    for (int t = 0; t < seconds * 128; t++) {
        ControlInputs in;
        course_rider_controls(&course, bike, 0.6f, &in);
        apply_controls(bike, in);
        race_step(&bike, 1);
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
    result->passed_total = result->passed_min = result->passed_max = course.passed;
    result->digest = field_digest(&bike, 1);
    result->messages = EngineMessages::count;
    free_bike(bike);
    unload_sample_track();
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
