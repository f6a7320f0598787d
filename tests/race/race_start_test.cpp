// Starting races on the sample track: who rides where, which robots the
// line-up kinds find, the laps, the same start from the same clock, and a
// start that can't load its track.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "race/online_state.h"
#include "race/race_step.h"
#include "race/timing.h"
#include "tests/support/sample_race.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace {

struct RaceStart : SampleRaceTest {
    static int riders_in_race() {
        int n = 0;
        for (BikeInstance* r : riders) n += r != nullptr;
        return n;
    }
    // The slot must hold a rider, as the pointer is not checked.
    static const dReal* frame(int slot) { return dBodyGetPosition(riders[slot]->bodies[BODY_FRAME]); }
};

}  // namespace

TEST_F(RaceStart, EmptyLineUpGetsOneRobot) {
    viewed_slot = 7;
    start({});
    ASSERT_NE(track_folder, nullptr);
    EXPECT_STREQ(track_folder, "sample");
    EXPECT_EQ(riders_in_race(), 1);
    ASSERT_NE(riders[0], nullptr);
    EXPECT_EQ(rider_kinds[0], SLOT_ROBOT);
    EXPECT_STREQ(remote_riders[0].name, "Roborider");
    EXPECT_EQ(viewed_slot, 0);      // slot 7 has nobody: the leader is watched
    EXPECT_EQ(standings_count, 1);
}

TEST_F(RaceStart, OnlyTheFirstHumanRides) {
    // The place in the list is the slot, so the empty first entry leaves slot 0 free and the first
    // human rides in slot 2.
    start({LINEUP_EMPTY, LINEUP_ROBOT, LINEUP_HUMAN, LINEUP_ROBOT, LINEUP_HUMAN});
    EXPECT_EQ(rider_kinds[2], SLOT_LOCAL);
    // A second human is not replaced by a robot; his slot stays empty.
    EXPECT_EQ(riders[4], nullptr);
    EXPECT_EQ(viewed_slot, 2);
    EXPECT_STREQ(bike_number(riders[2]), "999");
    EXPECT_STREQ(bike_model_name(riders[2]), "450sxf(2016)");
    EXPECT_STREQ(remote_riders[2].name, "Ivo Ruttman");
    EXPECT_EQ(riders_in_race(), 3);
}

TEST_F(RaceStart, RowsBehindTheGates) {
    // One rider more than there are gates, so only slot 20 starts a second row.
    std::vector<int> kinds(21, LINEUP_ROBOT);
    start(kinds);
    ASSERT_EQ(start_gate_count, 20);
    ASSERT_NE(riders[20], nullptr);
    // Rider 20 stands behind gate 0, one row (10 ft) behind rider 0, who is
    // 0.625 ft behind the gate line.
    float a = start_gates.angle[0];
    // Both riders use the angle of gate 0, so the step between their frames is 10 ft along (sin a,
    // cos a), whichever way the gate faces.
    double dx = frame(20)[0] - frame(0)[0], dz = frame(20)[2] - frame(0)[2];
    EXPECT_NEAR(dx, sinf(a) * 10, 1e-3);
    EXPECT_NEAR(dz, cosf(a) * 10, 1e-3);
    // Every bike stands just clear of the ground.
    for (int k = 0; k < 21; k++) {
        EXPECT_EQ(collide_bike_with_terrain(riders[k]), 0) << k;
        // Touching after a drop of a quarter foot shows that the bike was placed close to the
        // ground and not high in the air. It is lifted back afterwards.
        translate_bike(riders[k], 0, -0.25f, 0);
        EXPECT_NE(collide_bike_with_terrain(riders[k]), 0) << k;
        translate_bike(riders[k], 0, 0.25f, 0);
    }
    // The collision tests above leave contact joints in the group, and these would act on the
    // bikes in a later physics step.
    dJointGroupEmpty(contact_group);
}

// The fullest grid, four rows behind the twenty gates, stands clear of
// every statue but the gates themselves: no bike starts on a bale.
TEST_F(RaceStart, EveryRowStandsClearOfTheStatues) {
    // 80 riders behind 20 gates fill four rows.
    start(std::vector<int>(80, LINEUP_ROBOT));
    ASSERT_EQ(riders_in_race(), 80);
    for (int k = 0; k < 80; k++)
        for (int i = first_file_statue; i < track_statues.count; i++) {
            Statue* st = grow_array_item<Statue>(&track_statues, i);
            // A statue without a shape has nothing to collide with.
            if (!st->shape) continue;
            const float at[3] = {st->x, st->y, st->z};
            EXPECT_EQ(collide_bike_with_shape(riders[k], st->shape, 0, at, st->orientation, -1, 0), 0)
                << "rider " << k << " on statue " << i;
        }
}

TEST_F(RaceStart, KindsFindTheirRobots) {
    // Covers each way of asking for a robot: by engine kind, by a number added to the roster base,
    // or any at all. The last two values match no kind.
    start({LINEUP_ROBOT_TWO_STROKE, LINEUP_ROBOT_FOUR_STROKE, LINEUP_ROSTER_NUMBER + 23, LINEUP_ROBOT, 77, -5});
    EXPECT_NE(strstr(bike_model_name(riders[0]), "125"), nullptr);
    EXPECT_NE(strstr(bike_model_name(riders[1]), "250"), nullptr);
    EXPECT_STREQ(bike_number(riders[2]), "23");
    EXPECT_NE(riders[3], nullptr);
    EXPECT_EQ(riders[4], nullptr);      // not a line-up value: empty
    EXPECT_EQ(riders[5], nullptr);
    // No robot twice.
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) EXPECT_STRNE(bike_number(riders[i]), bike_number(riders[j]));
}

TEST_F(RaceStart, EightyRobotsAtMost) {
    std::vector<int> kinds(81, LINEUP_ROBOT);
    start(kinds);
    // The surplus entry is dropped and the start itself still succeeds.
    EXPECT_EQ(riders_in_race(), 80);
    EXPECT_EQ(riders[80], nullptr);
}

TEST_F(RaceStart, LapsOfLapAndTimedRaces) {
    // The second argument is the time limit in ticks, 0 for a race over laps, and the third is the
    // number of laps.
    start({LINEUP_ROBOT}, 0, 3);
    EXPECT_EQ(finish_lap, 3);
    EXPECT_EQ(halfway_lap, 2);
    // 600 x 128 ticks are ten minutes. Which lap will be the last can't be known at the start, so
    // both laps stay open.
    start({LINEUP_ROBOT}, 600 * 128, 1);
    EXPECT_EQ(finish_lap, LAP_OPEN);
    EXPECT_EQ(halfway_lap, LAP_OPEN);
    EXPECT_EQ(race_time_limit, 600 * 128);
    // 1 is an arm that stands up; it reaches 0 when it is down.
    for (int g = 0; g < start_gate_count; g++) EXPECT_EQ(start_gates.arm[g], 1.0f);
    EXPECT_EQ(race_tick, 0);
    EXPECT_EQ(flagger_start_tick, 640);
}

TEST_F(RaceStart, SameClockSameStart) {
    std::vector<int> kinds(12, LINEUP_ROBOT);
    // The clock before the start decides the draw of robots and the tick of the drop.
    race_tick = 4321;
    start(kinds);
    int drop = race_start_tick;
    std::vector<std::string> numbers;
    for (int k = 0; k < 12; k++) numbers.push_back(bike_number(riders[k]));
    // From 1664 up to 1919 ticks, below the 4321 set above: a race counts from its own zero.
    EXPECT_GE(drop, 13 * 128);
    EXPECT_LT(drop, 15 * 128);
    // The first start has reset the clock, so it must be set again to repeat the draw.
    race_tick = 4321;
    start(kinds);
    EXPECT_EQ(race_start_tick, drop);
    for (int k = 0; k < 12; k++) EXPECT_EQ(numbers[k], bike_number(riders[k])) << k;
    race_tick = 99;
    start(kinds);
    int same = 0;
    for (int k = 0; k < 12; k++) same += numbers[k] == bike_number(riders[k]);
    // Some robots may land in the same slot by chance, so only a full match would be wrong.
    EXPECT_LT(same, 12);
}

TEST_F(RaceStart, TrackThatCannotLoad) {
    // Static, because the global list keeps pointing at these after the test has returned. The
    // null ends the list.
    static char missing[] = "missing";
    static char* folders[] = {missing, nullptr};
    track_folders = folders;
    start({LINEUP_ROBOT, LINEUP_HUMAN});
    // The riders are not placed without a track, and no folder is left named as the current one.
    EXPECT_EQ(riders_in_race(), 0);
    EXPECT_EQ(track_folder, nullptr);
}

TEST(RiderDescriptions, StoredAsTheyCome) {
    // The first line holds the bike, body, bike skin, wheels and head, split at bars; number and
    // name follow on lines of their own. In the second case the number is cut to three characters,
    // the sixth field is ignored, and the body stays null while the head is kept. Without further
    // lines the number is empty but the name null, which STREQ tells apart.
    struct Case {
        const char* text;
        const char* bike;
        const char* number;
        const char* name;
        const char* body;
        const char* head;
    } cases[] = {
        {"kx125|@riders/rider_body-ember.png|@bikes/kx125-ink.png|@wheels/wheels-gold.png|@riders/"
         "rider_head-jade.png\n12\nMira\n",
         "kx125", "12", "Mira", "@riders/rider_body-ember.png", "@riders/rider_head-jade.png"},
        {"rm125|../../etc/passwd|x|y|@riders/h.png|extra\n123456\nA very long name indeed", "rm125", "123",
         "A very long name indeed", nullptr, "@riders/h.png"},
        {"yz125", "yz125", "", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Cleared, so that a null found below was not left over from the case before.
        memset(&remote_riders[9], 0, sizeof remote_riders[9]);
        // Parsing takes a writable buffer, so it gets a copy instead of the literal.
        std::string text = c.text;
        parse_rider_description(9, &text[0]);
        const RemoteRider& r = remote_riders[9];
        EXPECT_STREQ(r.bike, c.bike);
        EXPECT_STREQ(r.number, c.number);
        EXPECT_STREQ(r.name, c.name);
        EXPECT_STREQ(r.body_skin, c.body);
        EXPECT_STREQ(r.head_skin, c.head);
    }
    char text[] = "a|b";
    // There is nothing to compare here; the call only has to return without storing anything.
    parse_rider_description(160, text);     // no such slot
}

TEST_F(RaceStart, EndingTheSessionTwice) {
    start({LINEUP_ROBOT, LINEUP_HUMAN});
    end_session();
    EXPECT_EQ(riders[0], nullptr);
    EXPECT_EQ(track_folder, nullptr);
    // Ending the session also destroys the physics world, which is why the second call must cope
    // with having none.
    EXPECT_EQ(world, nullptr);
    end_session();      // nothing left: nothing done
    // Puts a world back for the fixture's clean-up and the tests that follow.
    init_physics_world();
}
