// Laps, lap times, standings, the finishing lap of a timed race, when a race
// is over, the cut-track penalty and the results file, on bare records.
#include <gtest/gtest.h>
#include <math.h>
#include <regex>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "race/history.h"
#include "race/online_state.h"
#include "race/timing.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/race_records.h"
#include "track/track_loader.h"

namespace {

struct Timing : ::testing::Test {
    void TearDown() override { clear_test_race(); }
};

// Ticks of a rider who crosses n positions every `step` ticks from `first`.
std::vector<int> steady(int n, int first, int step) {
    std::vector<int> t;
    for (int i = 0; i < n; i++) t.push_back(first + i * step);
    return t;
}

}  // namespace

TEST_F(Timing, LapsFromPositions) {
    set_test_course(3, 4);
    BikeInstance* r = add_test_rider(0, {});
    struct Case {
        int passed, laps;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {6, 1}, {7, 2}, {11, 3}};
    for (const Case& c : cases) {
        r->gates_passed = c.passed;
        EXPECT_EQ(laps_completed(r), c.laps) << c.passed;
    }
    // A track with a first lap only, or none at all, never divides by the lap.
    set_test_course(3, 0);
    r->gates_passed = 9;
    EXPECT_EQ(laps_completed(r), 1);
    clear_test_race();
    EXPECT_EQ(laps_from_passed(9), 0);
    EXPECT_EQ(position_gate(4, nullptr), -1);
}

TEST_F(Timing, LapTimes) {
    set_test_course(2, 2);
    race_start_tick = 1000;
    BikeInstance* r = add_test_rider(0, {1500, 2280, 2500, 3560, 4000, -1});
    EXPECT_FLOAT_EQ(lap_time(r, 1), 10.0f);     // drop to position 1
    EXPECT_FLOAT_EQ(lap_time(r, 2), 10.0f);     // position 1 to 3
    EXPECT_FLOAT_EQ(lap_time(r, -1), 0.0f);     // lap 3 closes on a missed crossing
    EXPECT_FLOAT_EQ(lap_time(r, 3), 0.0f);
    EXPECT_FLOAT_EQ(lap_time(r, 4), 0.0f);
    EXPECT_FLOAT_EQ(lap_time(r, 0), 0.0f);
    r->gates_passed = 4;
    EXPECT_FLOAT_EQ(lap_time(r, -1), 10.0f);
}

TEST_F(Timing, GateRecordEdits) {
    set_test_course(2, 2);
    BikeInstance* r = add_test_rider(0, {10, 20});
    set_gate_time(r, 5, 99);
    EXPECT_EQ(r->gate_ticks.count, 6);
    EXPECT_EQ(gate_time_at(r, 4), -1);
    EXPECT_EQ(gate_time_at(r, 5), 99);
    EXPECT_EQ(r->gates_passed, 2);
    set_gate_time(r, 70000, 1);     // the server can send anything
    set_gate_time(r, -1, 1);
    EXPECT_EQ(r->gate_ticks.count, 6);
    r->finished = 1;
    r->run_state = 2;
    truncate_gates(r, 1);
    EXPECT_EQ(r->finished, 0);
    EXPECT_EQ(r->run_state, 0);
    EXPECT_EQ(r->gates_passed, 1);
    EXPECT_EQ(r->gate_ticks.count, 1);
}

TEST_F(Timing, StandingsOrder) {
    set_test_course(2, 2);
    add_test_rider(3, {100, 200});
    add_test_rider(1, {100, 210});
    add_test_rider(2, {100, 200});
    add_test_rider(0, {100});
    update_standings();
    ASSERT_EQ(standings_count, 4);
    int order[] = {2, 3, 1, 0};
    for (int i = 0; i < 4; i++) EXPECT_EQ(standings[i].slot, order[i]) << i;
    EXPECT_EQ(standings[3].last_gate_tick, 100);
    EXPECT_EQ(results_final, 0);    // robots must finish
}

TEST_F(Timing, FinishingLapOfTimedRace) {
    // Ten minutes and one extra lap; the leader closes lap 6 at 9:50 and
    // lap 7 at 11:10, so the race ends with lap 8.
    set_test_course(1, 1, 1);
    race_time_limit = 600 * 128;
    finish_lap = halfway_lap = LAP_OPEN;
    std::vector<int> laps = {60 * 128, 150 * 128, 240 * 128, 330 * 128, 420 * 128, 590 * 128};
    BikeInstance* leader = add_test_rider(0, laps);
    race_tick = 630 * 128;
    update_standings();
    EXPECT_EQ(finish_lap, LAP_OPEN);
    EXPECT_EQ(halfway_lap, 7);      // decided at 5:00 from the leader's laps (6 here)
    laps.push_back(670 * 128);
    set_gate_time(leader, 6, 670 * 128);
    leader->gates_passed = 7;
    race_tick = 671 * 128;
    update_standings();
    EXPECT_EQ(finish_lap, 8);
    update_standings();
    EXPECT_EQ(finish_lap, 8);
}

TEST_F(Timing, WhenTheRaceIsDone) {
    // Offline: a robot that never finishes blocks; a demo rider whose data
    // ended more than 10 s ago does not.
    set_test_course(1, 1);
    BikeInstance* robot = add_test_rider(0, {100});
    add_test_rider(1, {100}, SLOT_HISTORY);
    race_tick = 5000;
    update_standings();
    EXPECT_EQ(results_final, 0);
    robot->finished = 1;
    uint8_t record[SNAPSHOT_BYTES] = {0};
    add_state_to_history(1, record, 5000 - 1280);
    update_standings();
    EXPECT_EQ(results_final, 0);    // exactly 10 s old still rides
    race_tick++;
    update_standings();
    EXPECT_EQ(results_final, 1);

    // Online: the local player blocks; a network rider blocks until his
    // state is a second old.
    set_test_course(1, 1);
    net_socket = 3;
    client_slot = 0;
    race_entry_slot = 0;
    riders[0]->finished = 0;
    rider_kinds[0] = SLOT_LOCAL;
    riders[0]->finished = 1;
    race_tick = 5000;
    last_update_tick[1] = 5000 - 127;
    update_standings();
    EXPECT_EQ(results_final, 0);
    last_update_tick[1] = 5000 - 128;
    update_standings();
    EXPECT_EQ(results_final, 1);
    net_socket = -1;
}

TEST_F(Timing, CutTrackPenaltyAgainstTheField) {
    // Seven riders; slot 6 misses positions 4 and 5 of the first lap.  His
    // allowance is the field's mean from 3 to 6 plus one second.
    set_test_course(8, 8, 1);
    for (int r = 0; r < 6; r++) add_test_rider(r, steady(8, 1000 + 10 * r, 1000))->finished = 1;
    std::vector<int> cut = steady(8, 1000, 1000);
    cut[4] = cut[5] = -1;
    cut[6] = cut[3] + 1500;
    cut[7] = cut[6] + 1000;
    add_test_rider(6, cut)->finished = 1;
    update_standings();
    ASSERT_EQ(results_final, 1);
    const int field = 3000;     // every other rider: 3000 ticks from 3 to 6
    for (int e = 0; e < 7; e++) {
        if (final_standings[e].slot != 6) continue;
        EXPECT_EQ(final_standings[e].last_gate_tick, cut[7] + field + 128 - 1500);
    }
}

TEST_F(Timing, CutTrackPenaltyNobodyRodeAndLapsTaken) {
    // Alone, so the missed stretch gets a minute plus a second; 5308 ticks
    // taken over it leave 2500 of penalty, 2.5 best laps of 1000: two laps go.
    set_test_course(2, 2, 5);
    std::vector<int> t = {100, -1, 5408};
    for (int i = 3; i < 10; i++) t.push_back(5408 + (i - 2) * 500);
    BikeInstance* r = add_test_rider(0, t);
    int passed = r->gates_passed;
    update_standings();
    EXPECT_EQ(best_lap_number(r), 3);
    EXPECT_EQ(cut_track_penalty(r, &passed), 500);
    EXPECT_EQ(passed, 6);
    EXPECT_EQ(average_split_time(0, 2), 7680);
}

TEST_F(Timing, OffCourse) {
    // The leader took 10 s from position 1 to 2: the allowance is 15 s + 10 s.
    set_test_course(4, 4);
    add_test_rider(0, {100, 1000, 2280, 3000});
    BikeInstance* r = add_test_rider(1, {200, 1000});
    update_standings();
    struct Case {
        int crossing;       // his crossing of position 2, -1 none yet
        int now;
        int off;
    } cases[] = {{4200, 0, 1}, {4199, 0, 0}, {-1, 4199, 0}, {-1, 4200, 1}};
    for (const Case& c : cases) {
        truncate_gates(r, 2);
        if (c.crossing >= 0) {
            set_gate_time(r, 2, c.crossing);
            r->gates_passed = 3;
        }
        race_tick = c.now;
        EXPECT_EQ(is_off_course(r, 2), c.off) << c.crossing << " " << c.now;
    }
    // Nobody ahead has passed position 3: not off course.
    EXPECT_EQ(is_off_course(r, 4), 0);
}

TEST_F(Timing, ResultsFile) {
    FixtureRoots roots = make_fixture_roots(DV_TEST_TMP_DIR "results/");
    set_test_course(2, 3, 2);
    race_start_tick = 1792;
    track_folder = "bramblecut";
    add_test_rider(0, {3000, 5000, 6000, 7000, 8000}, SLOT_LOCAL, "999", "yz250f(2016)")->finished = 1;
    // Slot 1 skipped position 2: 28 ticks short of the 2000 + 128 allowed.
    add_test_rider(1, {3100, 5100, -1, 7200, 8250}, SLOT_ROBOT, "42", "kx125")->finished = 1;
    add_test_rider(2, {3100}, SLOT_ROBOT, "55", "kx125")->finished = 1;    // flagged off after a lap
    update_standings();
    ASSERT_EQ(results_final, 1);
    std::string text = read_fixture_file(roots.user + "results.txt");
    text = std::regex_replace(text, std::regex("Date=[0-9]+"), "Date=*");
    EXPECT_EQ(text,
              "Time=0.00|Laps=2|Track=bramblecut|Date=*\r\n"
              " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"
              " 999 | yz250f(2016) |    2 |   0:48.500 |    2 |   0:23.437\r\n"
              "  42 |        kx125 |    2 |   0:50.671 |    2 |   0:24.609\r\n"
              "  55 |        kx125 |    0 |   0:10.218 |    0 |   0:00.000\r\n"
              "\r\n5\r\n"
              "   9.438   25.062\r\n"
              "  32.875   40.688   48.500\r\n"
              "\r\n5\r\n"
              "  10.219   25.844\r\n"
              "      -1   42.250   50.453\r\n"
              "\r\n1\r\n"
              "  10.219\r\n");
    track_folder = nullptr;
}
