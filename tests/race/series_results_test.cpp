// Scoring points-series events: the places an event gets from the final or
// the live order, the standings file written and read back, the round ranks,
// and Moto 1 and 2 of the Sample Cup raced on the sample track.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "race/race_step.h"
#include "race/series_files.h"
#include "race/series_results.h"
#include "race/timing.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/pace_rider.h"
#include "tests/support/race_records.h"
#include "tests/support/sample_race.h"

namespace {

const std::string ROOTS = DV_TEST_TMP_DIR "roots/";

std::string points(const std::string& first) {
    std::string out = first;
    for (int i = (int)std::count(first.begin(), first.end(), ' ') + 1; i < 40; i++) out += " 0";
    return out + "\n";
}

// Robots 7, 8 and 9 and the player (entrant 3); event 1 ends no round,
// event 2 ends one.
const std::string SERIES = "Results\n3 Expert 7 8 9\n2\n"
                           "E1 sample 0 1 " + points("25 22 20 18") + points("0") +
                           "E2 sample 0 1 " + points("25 22 20 18") + points("3 2 1");

enum { PLAYER = 0, ROBOT = 2 };

struct Entry {
    int kind;
    const char* number;
    std::vector<int> ticks;
    bool finished;
};

struct SeriesResults : ::testing::Test {
    FixtureRoots roots;
    char sample[7] = "sample";
    char* folders[2] = {sample, nullptr};
    void SetUp() override {
        roots = make_fixture_roots(ROOTS);
        track_folders = folders;
        track_count = 1;
        write_fixture_file(roots.game + "series/t.series", SERIES);
        read_series_list();
        ASSERT_EQ(series_count, 1);
        set_test_course(2, 2, 1);
    }
    void TearDown() override {
        clear_test_race();
        free_series_list();
        raced_series = raced_series_done = -1;
        track_folders = nullptr;
        track_count = 0;
    }
    std::string standings_file() { return read_fixture_file(roots.user + "series/t.series_standings"); }
    // The riders in slots 0, 1, ... and the order they finish (or stand) in.
    void race(const std::vector<Entry>& order, bool final_results) {
        clear_test_race();
        set_test_course(2, 2, 1);
        for (size_t k = 0; k < order.size(); k++) {
            BikeInstance* b = add_test_rider((int)k, order[k].ticks, order[k].kind, order[k].number);
            b->finished = order[k].finished;
            StandingsEntry e = {(int)k, b->gates_passed, 0};
            // The other table in the opposite order: only the one named
            // may decide the places.
            (final_results ? final_standings : standings)[k] = e;
            (final_results ? standings : final_standings)[order.size() - 1 - k] = e;
        }
        standings_count = (int)order.size();
        results_final = final_results;
    }
    void score() {
        raced_series = 0;
        raced_series_done = series_list[0].completed_events;
        record_series_result();
    }
};

TEST_F(SeriesResults, PlacesComeFromTheOrderOfTheRace) {
    const std::vector<int> clean = {100, 120, 150}, cut = {100, -1, 150};
    const struct {
        const char* what;
        bool final_results;
        std::vector<Entry> order;
        const char* line;       // places of robots 7, 8, 9 and the player
    } cases[] = {
        {"final results", true,
         {{ROBOT, "9", {}, false}, {PLAYER, "5", clean, true}, {ROBOT, "7", {}, false}, {ROBOT, "8", {}, false}},
         "3 4 1 2 \n"},
        {"abandoned before the player finished: robots by the live order", false,
         {{ROBOT, "8", {}, false}, {PLAYER, "5", clean, false}, {ROBOT, "7", {}, false}},
         "2 1 4 4 \n"},
        {"abandoned after the player finished clean", false,
         {{PLAYER, "5", clean, true}, {ROBOT, "9", {}, false}},
         "4 4 2 1 \n"},
        {"abandoned after the player finished with a cut", false,
         {{PLAYER, "5", cut, true}, {ROBOT, "9", {}, false}},
         "4 4 1 4 \n"},
        {"a robot of another number takes no place", true,
         {{ROBOT, "5", {}, false}, {ROBOT, "7", {}, false}, {PLAYER, "6", clean, true}},
         "1 4 4 2 \n"},
        {"the player with a robot's number places only himself", true,
         {{ROBOT, "8", {}, false}, {PLAYER, "7", clean, true}, {ROBOT, "7", {}, false}, {ROBOT, "9", {}, false}},
         "3 1 4 2 \n"},
    };
    for (const auto& c : cases) {
        remove_fixture_tree(roots.user + "series/t.series_standings");
        series_list[0].completed_events = 0;
        race(c.order, c.final_results);
        score();
        EXPECT_EQ(series_list[0].completed_events, 1) << c.what;
        EXPECT_EQ(standings_file(), c.line) << c.what;
        EXPECT_EQ(raced_series, -1);
        EXPECT_EQ(raced_series_done, -1);
    }
}

TEST_F(SeriesResults, AnEventIsRecordedOnceAndReadBackTheSame) {
    race({{PLAYER, "5", {}, false}, {ROBOT, "7", {}, false}, {ROBOT, "8", {}, false}, {ROBOT, "9", {}, false}}, true);
    score();
    ASSERT_EQ(standings_file(), "2 3 4 1 \n");
    // Later calls (the next start, the exit) find nothing to record.
    race({{ROBOT, "7", {}, false}}, true);
    record_series_result();
    EXPECT_EQ(series_list[0].completed_events, 1);
    EXPECT_EQ(standings_file(), "2 3 4 1 \n");

    // The second event ends the round, counting the first one's points
    // too: the player and robot 9 tie on 43, robot 9 placed better in it;
    // robots 7 and 8 tie on 42.  Alone, event 2 would rank 9, 8, 7, player.
    race({{ROBOT, "9", {}, false}, {ROBOT, "8", {}, false}, {ROBOT, "7", {}, false}, {PLAYER, "5", {}, false}}, true);
    score();
    EXPECT_EQ(standings_file(), "2 3 4 1 \n3 2 1 4 \n");
    const int ranks[] = {3, 2, 0, 1};
    for (int i = 0; i < 4; i++) EXPECT_EQ(series_list[0].events[1].round_rank[i], ranks[i]) << "entrant " << i;

    read_series_list();
    ASSERT_EQ(series_count, 1);
    EXPECT_EQ(series_list[0].completed_events, 2);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(series_list[0].events[0].place[i], (i + 1) % 4);
        EXPECT_EQ(series_list[0].events[1].round_rank[i], ranks[i]);
    }

    // Every event done: nothing more is recorded, the file stays.
    raced_series = 0;
    raced_series_done = 2;
    record_series_result();
    EXPECT_EQ(raced_series, -1);
    EXPECT_EQ(raced_series_done, -1);
    EXPECT_EQ(series_list[0].completed_events, 2);
    EXPECT_EQ(standings_file(), "2 3 4 1 \n3 2 1 4 \n");
}

TEST_F(SeriesResults, ResetPointsOrAnUnwritableFileLoseNothingElse) {
    race({{ROBOT, "7", {}, false}}, true);
    // The points were reset while the event was raced: nothing is recorded.
    raced_series = 0;
    raced_series_done = 1;
    record_series_result();
    EXPECT_EQ(series_list[0].completed_events, 0);
    EXPECT_EQ(raced_series, -1);
    EXPECT_FALSE(fixture_exists(roots.user + "series/t.series_standings"));
    // A series index that is no longer in the list.
    raced_series = 5;
    raced_series_done = 0;
    record_series_result();
    EXPECT_EQ(raced_series, -1);

    // The standings file can't be replaced: the result is kept for the run.
    write_fixture_file(roots.user + "series/t.series_standings/keep", "x");
    score();
    EXPECT_EQ(series_list[0].completed_events, 1);
    EXPECT_EQ(series_list[0].events[0].place[0], 0);
    EXPECT_EQ(read_fixture_file(roots.user + "series/t.series_standings/keep"), "x");
}

// The Sample Cup raced as the series screens start its events: the robots
// by roster number, the player (the pace rider) behind them.
struct SampleCup : SampleRaceTest {
    const int MAX_TICKS = 128 * 900;
    int cup = -1;
    void SetUp() override {
        SampleRaceTest::SetUp();
        if (IsSkipped()) return;
        read_series_list();
        for (int i = 0; i < series_count; i++)
            if (!strcmp(series_list[i].name, "Sample Cup")) cup = i;
        ASSERT_GE(cup, 0);
    }
    void TearDown() override {
        free_series_list();
        raced_series = raced_series_done = -1;
    }
    std::string standings_file() {
        return read_fixture_file(DV_TEST_TMP_DIR "user/Dirtvale/series/sample_cup.series_standings");
    }
    // Races the next event, to its results or for `ticks` after the drop;
    // the player's slot.
    int race_next_event(int ticks = -1) {
        PointsSeries& s = series_list[cup];
        const SeriesEvent& e = s.events[s.completed_events];
        std::vector<int> kinds;
        for (int k = 0; k < s.entrant_count; k++) kinds.push_back(LINEUP_ROSTER_NUMBER + s.robot_numbers[k]);
        kinds.push_back(LINEUP_HUMAN);
        std::vector<int> l = line_up(kinds);
        dab_held = 0;
        previous_sit_dab_input = 0;
        int laps = e.laps;
#if defined(__SANITIZE_ADDRESS__)
        laps = 1;   // the same checks on a shorter moto: ten riders run slowly here
#endif
        start_race(l.data(), 0, 0, (int)(e.minutes * 60 / tick_dt), laps, s.robot_skill);
        // Entered once the race has started (the start scores an event
        // left unfinished).
        raced_series = cup;
        raced_series_done = s.completed_events;
        const int player = s.entrant_count;
        BikeInstance* bike = riders[player];
        EXPECT_NE(bike, nullptr);
        if (!bike) return player;
        PaceRider pace;
        EXPECT_TRUE(pace_rider_init(&pace, bike, laps));
        ControlInputs in;
        const int end = ticks < 0 ? race_tick + MAX_TICKS : race_start_tick + ticks;
        while (race_tick < end && !results_final) {
            pace_rider_controls(&pace, bike, &in);
            apply_controls(bike, in);
            step_race();
            pace_rider_reset_if_stuck(&pace, bike);
        }
        if (ticks < 0) {
            EXPECT_EQ(results_final, 1) << "the event did not end in " << MAX_TICKS << " ticks";
        }
        return player;
    }
};

// The numbers in the rows of "@results.txt", in order.
std::vector<std::string> result_numbers() {
    std::string text = read_fixture_file(DV_TEST_TMP_DIR "user/Dirtvale/results.txt");
    std::vector<std::string> out;
    size_t at = text.find("\r\n", text.find("\r\n") + 2) + 2;       // after the two header lines
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos && end > at; at = end + 2) {
        std::string row = text.substr(at, end - at);
        out.push_back(row.substr(row.find_first_not_of(' '), row.find(" |") - row.find_first_not_of(' ')));
    }
    return out;
}

TEST_F(SampleCup, EachMotoGoesIntoTheStandingsInTheOrderOfTheResults) {
    const int player = race_next_event();
    const PointsSeries& s = series_list[cup];
    ASSERT_EQ(s.completed_events, 1);
    EXPECT_EQ(raced_series, -1);
    std::vector<std::string> numbers = result_numbers();
    ASSERT_EQ(numbers.size(), 10u) << "every rider finishes Moto 1";

    // One line of 10 places, each rider's its row in the results.
    std::string line = standings_file();
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    std::vector<int> places;
    for (size_t at = 0, end; (end = line.find(' ', at)) != std::string::npos; at = end + 1)
        places.push_back(std::stoi(line.substr(at, end - at)));
    ASSERT_EQ(places.size(), 10u);
    for (size_t row = 0; row < numbers.size(); row++) {
        int entrant = numbers[row] == bike_number(riders[player]) ? player : -1;
        for (int i = 0; i < s.entrant_count; i++)
            if (numbers[row] == std::to_string(s.robot_numbers[i])) entrant = i;
        ASSERT_GE(entrant, 0) << numbers[row];
        EXPECT_EQ(places[entrant], (int)row + 1) << "No. " << numbers[row];
    }

    // Read again, the series holds the same places.
    std::vector<int> before(s.events[0].place, s.events[0].place + 10);
    read_series_list();
    ASSERT_EQ(series_list[cup].completed_events, 1);
    EXPECT_EQ(std::vector<int>(series_list[cup].events[0].place, series_list[cup].events[0].place + 10), before);

    // Moto 2, left at the exit half a minute after the drop, is scored in
    // the order of the moment and ends round 1: the ten round ranks are
    // 0..9, in the order of the two motos' points together.
    race_next_event(128 * 30);
    std::vector<int> live;
    for (int k = 0; k < standings_count; k++) live.push_back(standings[k].slot);
    end_session();
    const PointsSeries& t = series_list[cup];
    ASSERT_EQ(t.completed_events, 2);
    line = standings_file();
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 2);
    // The robots take places 0, 1, ... in the order of the moment; the
    // player, not finished, the last.
    EXPECT_EQ(t.events[1].place[player], player);
    int next = 0;
    for (int slot : live)
        if (slot != player) {
            EXPECT_EQ(t.events[1].place[slot], next++) << "slot " << slot;
        }
    std::vector<int> rank(t.events[1].round_rank, t.events[1].round_rank + 10);
    std::vector<int> sorted = rank;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 10; i++) EXPECT_EQ(sorted[i], i);
    for (int a = 0; a < 10; a++)
        for (int b = 0; b < 10; b++) {
            const int pa = t.events[0].moto_points[t.events[0].place[a]] + t.events[1].moto_points[t.events[1].place[a]];
            const int pb = t.events[0].moto_points[t.events[0].place[b]] + t.events[1].moto_points[t.events[1].place[b]];
            if (pa > pb) {
                EXPECT_LT(rank[a], rank[b]) << a << " " << b;
            }
        }
}

}  // namespace
