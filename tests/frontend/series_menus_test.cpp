// The Points Series screens: the gate line-up of an event from the previous
// event's places, the standings sort, the cells of the standings tables in
// blocks of eight rounds, and Reset Points read back after a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game_clock.h"
#include "engine/engine_settings.h"
#include "frontend/menus.h"
#include "frontend/series_menus.h"
#include "race/race_start.h"
#include "race/series_files.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/menu_fixture.h"
#include "track/track_settings.h"

namespace {

// A series held in memory: N robots numbered 20, 21, .. and E events; the
// events named in `round_ends` end a round (round points 10 for the round
// winner, 9, 8, ..).
struct MemorySeries {
    PointsSeries s{};
    std::vector<SeriesEvent> events;
    MemorySeries(int N, int E, std::vector<int> round_ends = {}) : events(E) {
        s.name = "Test";
        s.entrant_count = N;
        for (int k = 0; k < N; k++) s.robot_numbers[k] = 20 + k;
        for (int e : round_ends)
            for (int r = 0; r < 10; r++) events[e].round_points[r] = 10 - r;
        s.events = events.data();
        s.event_count = E;
    }
    // Event e's places, entrant by entrant (0 = first), and a completed count.
    void places(int e, std::vector<int> p) {
        for (size_t i = 0; i < p.size(); i++) events[e].place[i] = p[i];
    }
};

std::vector<int> gates_of(const int* lineup, int entry) {
    std::vector<int> gates;
    for (int g = 0; g < MAX_RIDERS; g++)
        if (lineup[g] == entry) gates.push_back(g);
    return gates;
}

TEST(SeriesLineup, TheFirstEventSeatsTheFieldInFileOrderWithThePlayerLast) {
    MemorySeries m(3, 2);
    int lineup[MAX_RIDERS];
    ASSERT_EQ(build_series_lineup(&m.s, lineup), 1);
    EXPECT_EQ(lineup[0], LINEUP_ROSTER_NUMBER + 20);
    EXPECT_EQ(lineup[2], LINEUP_ROSTER_NUMBER + 22);
    EXPECT_EQ(lineup[3], 1);
    EXPECT_EQ(lineup[4], 0);
    // A finished series seats nobody.
    m.s.completed_events = 2;
    EXPECT_EQ(build_series_lineup(&m.s, lineup), 0);
    EXPECT_EQ(gates_of(lineup, 0).size(), size_t(MAX_RIDERS));
}

TEST(SeriesLineup, LaterEventsSeatTheWorstFirstInTheGateOrderOfTheFieldSize) {
    struct Case {
        const char* what;
        int robots;
        std::vector<int> gates;   // by finishing place, worst first
    } cases[] = {
        {"14 robots: every second gate from 6", 14, {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34}},
        {"15 robots: from the middle outwards", 15, {10, 9, 11, 8, 12, 7, 13, 6, 14, 5, 15, 4, 16, 3, 17, 2}},
        {"4 robots", 4, {6, 8, 10, 12, 14}},
    };
    for (const Case& c : cases) {
        MemorySeries m(c.robots, 3);
        // Entrant i finished in place i: the player (entrant N) last.
        std::vector<int> p;
        for (int i = 0; i <= c.robots; i++) p.push_back(i);
        m.places(0, p);
        m.s.completed_events = 1;
        int lineup[MAX_RIDERS];
        ASSERT_EQ(build_series_lineup(&m.s, lineup), 1) << c.what;
        EXPECT_EQ(lineup[c.gates[0]], 1) << c.what << ": the last, the player, in the first gate";
        for (int k = 0; k < c.robots; k++)
            EXPECT_EQ(lineup[c.gates[c.robots - k]], LINEUP_ROSTER_NUMBER + 20 + k) << c.what << " robot " << k;
        EXPECT_EQ(gates_of(lineup, 0).size(), size_t(MAX_RIDERS - c.robots - 1)) << c.what;
    }
}

TEST(SeriesLineup, PlacesAboveTheFieldCountAsLastAndTiesKeepFileOrderRobotsFirst) {
    MemorySeries m(4, 2);
    // Robots 0 and 2 never finished (places 100 and 7 are above N = 4), the
    // player took place 4: all three tie for last.
    m.places(0, {100, 1, 7, 0, 4});
    m.s.completed_events = 1;
    int lineup[MAX_RIDERS];
    ASSERT_EQ(build_series_lineup(&m.s, lineup), 1);
    const int want[] = {LINEUP_ROSTER_NUMBER + 20, LINEUP_ROSTER_NUMBER + 22, 1, LINEUP_ROSTER_NUMBER + 21,
                        LINEUP_ROSTER_NUMBER + 23};
    for (int j = 0; j < 5; j++) EXPECT_EQ(lineup[gate_orders_small[j]], want[j]) << j;
}

TEST(SeriesLineup, EntrantsBeyondFortyGatesTakeTheGatesAfterTheOrder) {
    MemorySeries m(41, 2);
    std::vector<int> p;
    for (int i = 0; i <= 41; i++) p.push_back(41 - i);   // the player won, robot 0 was last
    m.places(0, p);
    m.s.completed_events = 1;
    int lineup[MAX_RIDERS];
    ASSERT_EQ(build_series_lineup(&m.s, lineup), 1);
    EXPECT_EQ(lineup[10], LINEUP_ROSTER_NUMBER + 20);   // the worst in the order's first gate
    EXPECT_EQ(lineup[39], LINEUP_ROSTER_NUMBER + 59);   // the 40th seated
    EXPECT_EQ(lineup[40], LINEUP_ROSTER_NUMBER + 60);   // the 41st
    EXPECT_EQ(lineup[41], 1);                           // the winner, the 42nd
    EXPECT_EQ(gates_of(lineup, 0).size(), size_t(MAX_RIDERS - 42));
}

TEST(SeriesStandings, TotalsSortHighestFirstThenByTheBetterLatestRankThenFileOrder) {
    SeriesTotal t[] = {{0, 10, 3}, {1, 30, 5}, {2, 10, 1}, {3, 0, MAX_RIDERS}, {4, 10, 1}, {5, 30, 0}};
    heap_sort(t, 6, sizeof t[0], compare_series_totals);
    const int order[] = {5, 1, 2, 4, 0, 3};
    for (int i = 0; i < 6; i++) EXPECT_EQ(t[i].entrant, order[i]) << i;
}

std::string cell(const PointsSeries* s, int round, int entrant) {
    char text[64];
    series_cell_text(s, round, entrant, text, sizeof text);
    return text;
}

TEST(SeriesStandings, CellsShowRoundPointsWithTheEventPlacesOfTheRound) {
    // Rounds: event 0 alone, events 1-2, events 3-5, events 6-7.
    MemorySeries m(2, 8, {0, 2, 5, 7});
    for (int e = 0; e < 8; e++) {
        int a = (3 - e % 3) % 3, b = 2 - e % 3;   // entrant 1 takes places 3, 2, 1, 3, ..
        m.places(e, {a, b, 3 - a - b});
    }
    m.s.completed_events = 7;
    rank_series_rounds(&m.s);
    int rank0 = m.events[0].round_rank[1], rank1 = m.events[2].round_rank[1], rank2 = m.events[5].round_rank[1];
    struct Case {
        int round, entrant;
        std::string text;
    } cases[] = {
        {0, 1, std::to_string(10 - rank0) + " (" + std::to_string(rank0 + 1) + ")"},
        {1, 1, std::to_string(10 - rank1) + " (2-1)"},       // events 1 and 2
        {2, 1, std::to_string(10 - rank2) + " (3-2-1)"},     // events 3, 4 and 5
        {3, 1, "- (3-)"},                                      // event 6 run, event 7 not
        {4, 1, "-"},                                           // no such round
    };
    for (const Case& c : cases) EXPECT_EQ(cell(&m.s, c.round, c.entrant), c.text) << "round " << c.round;
    m.s.completed_events = 6;
    EXPECT_EQ(cell(&m.s, 3, 1), "-");
    // Three events where the first and the third end a round, two run.
    MemorySeries three(1, 3, {0, 2});
    three.places(1, {1, 0});
    three.s.completed_events = 2;
    EXPECT_EQ(cell(&three.s, 1, 0), "- (2-)");
    EXPECT_EQ(cell(&three.s, 1, 1), "- (1-)");
}

TEST(SeriesStandings, TenRoundsMakeTwoBlocksWithTotalsThroughTheirLastRounds) {
    MemorySeries m(1, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    for (int e = 0; e < 10; e++) m.places(e, {0, 1});   // the robot wins every round
    m.s.completed_events = 10;
    rank_series_rounds(&m.s);
    ASSERT_EQ(series_block_count(&m.s), 2);
    SeriesTotal t[2];
    EXPECT_EQ(series_block_totals(&m.s, 0, t), 8);
    EXPECT_EQ(t[0].entrant, 0);
    EXPECT_EQ(t[0].total, 80);
    EXPECT_EQ(t[1].total, 72);
    EXPECT_EQ(series_block_totals(&m.s, 1, t), 2);
    EXPECT_EQ(t[0].total, 100);
    EXPECT_EQ(t[1].total, 90);
    EXPECT_EQ(t[1].latest_rank, 1);
    // Eight rounds ending at the last event fit one block; a round-less
    // event after them needs a second, empty one; no rounds at all, one.
    MemorySeries eight(1, 8, {0, 1, 2, 3, 4, 5, 6, 7}), nine(1, 9, {0, 1, 2, 3, 4, 5, 6, 7}), none(1, 2);
    EXPECT_EQ(series_block_count(&eight.s), 1);
    EXPECT_EQ(series_block_count(&nine.s), 2);
    EXPECT_EQ(series_block_totals(&nine.s, 1, t), 0);
    EXPECT_EQ(series_block_count(&none.s), 1);
}

TEST(SeriesStandings, ResetPointsSurvivesARestart) {
    const std::string ROOTS = DV_TEST_TMP_DIR "roots/";
    FixtureRoots roots = make_fixture_roots(ROOTS);
    char sample[7] = "sample";
    char* folders[2] = {sample, nullptr};
    track_folders = folders;
    track_count = 1;
    std::string points;
    for (int i = 0; i < 40; i++) points += "5 ";
    std::string event = "m sample 0 2\n" + points + "\n" + points + "\n";
    write_fixture_file(roots.user + "series/r.series", "R\n1 Novice\n20\n3\n" + event + event + event);
    write_fixture_file(roots.user + "series/r.series_standings", "1 2 \n2 1 \n");
    PointsSeries s;
    ASSERT_EQ(read_series_file("series/r.series", &s), 1);
    ASSERT_EQ(s.completed_events, 2);
    reset_series_points(&s);
    EXPECT_EQ(s.completed_events, 0);
    free_series(&s);
    ASSERT_EQ(read_series_file("series/r.series", &s), 1);
    EXPECT_EQ(s.completed_events, 0);
    free_series(&s);
    track_folders = nullptr;
    track_count = 0;
}

// The list and event screens keyed over a list of n series held in memory.
struct SeriesScreens : ::testing::Test {
    std::vector<PointsSeries> list;
    std::vector<std::string> names;
    std::vector<SeriesEvent> events;
    FixtureRoots roots;
    char standings[32] = "@series/keyed_standings";
    void SetUp() override {
        roots = make_fixture_roots(DV_TEST_TMP_DIR "keyed/");
        for (int k = 0; k < MENU_KEY_COUNT; k++) menu_keys[k] = 1000 + k;
        raced_series = raced_series_done = -1;
        series_page.page = 0;
        selected_series = 0;
    }
    void TearDown() override {
        series_list = nullptr;
        series_count = 0;
    }
    void make(int n, int events_each = 2) {
        list.assign(n, PointsSeries{});
        names.resize(n);
        events.assign(n * events_each, SeriesEvent{});
        for (int i = 0; i < n; i++) {
            names[i] = "Series " + std::to_string(i);
            list[i].name = names[i].c_str();
            list[i].standings_name = standings;
            list[i].event_count = events_each;
            list[i].events = &events[i * events_each];
        }
        series_list = list.data();
        series_count = n;
    }
    static void keys(int code, int times = 1) {
        for (int i = 0; i < times; i++) menu_key(code);
    }
    static int key(int which) { return menu_keys[which]; }
};

TEST_F(SeriesScreens, TheListPagesByTwentyAndNeverRestsOnAHiddenRow) {
    make(25);
    menu_screen = MENU_SERIES_LIST;
    menu_row = 0;
    keys(key(MENU_KEY_DOWN));
    EXPECT_EQ(menu_row, 2) << "Prev Page is hidden on the first page";
    keys(key(MENU_KEY_UP));
    EXPECT_EQ(menu_row, 0);
    keys(key(MENU_KEY_DOWN), 25);
    ASSERT_EQ(menu_row, 22);
    keys(key(MENU_KEY_ENTER));                           // Next Page
    EXPECT_EQ(series_page.page, 1);
    EXPECT_STREQ(series_page.entries[4].label, "Series 24");
    EXPECT_EQ(series_page.entries[5].label, nullptr);
    EXPECT_EQ(menu_row, 6) << "off the hidden Next Page onto the last entry";
    keys(key(MENU_KEY_DOWN));
    EXPECT_EQ(menu_row, 6);
    keys(key(MENU_KEY_UP), 5);
    EXPECT_EQ(menu_row, 1);
    keys(key(MENU_KEY_DOWN), 3);
    keys(key(MENU_KEY_ENTER));                           // the third entry of page 1
    EXPECT_EQ(selected_series, 22);
    EXPECT_EQ(menu_screen, MENU_SERIES_EVENT);
    EXPECT_EQ(menu_row, 0);
    keys(key(MENU_KEY_ENTER));
    EXPECT_EQ(menu_screen, MENU_SERIES_LIST);
    menu_row = 1;
    keys(key(MENU_KEY_ENTER));                           // Prev Page
    EXPECT_EQ(series_page.page, 0);
    EXPECT_EQ(menu_row, 0) << "Prev Page hides itself: on up to Back";
    // No series at all: one empty page, the selection stays on Back.
    make(0);
    menu_row = 0;
    keys(key(MENU_KEY_DOWN));
    EXPECT_EQ(menu_row, 0);
    keys(key(MENU_KEY_UP));
    EXPECT_EQ(menu_row, 0);
}

TEST_F(SeriesScreens, EnterNextEventStartsNothingOnAFinishedOrAnEnteredSeries) {
    make(2);
    list[1].completed_events = 2;                       // finished
    menu_screen = MENU_SERIES_EVENT;
    selected_series = 1;
    menu_row = 0;
    int tick = race_tick = 1234;
    keys(key(MENU_KEY_DOWN));
    keys(key(MENU_KEY_ENTER));
    EXPECT_EQ(menu_screen, MENU_CLOSED);
    EXPECT_EQ(raced_series, -1);
    EXPECT_EQ(race_tick, tick) << "the running race goes on";
    menu_screen = MENU_SERIES_EVENT;
    keys(key(MENU_KEY_DOWN));
    keys(key(MENU_KEY_ENTER));                           // Practice Next Event
    EXPECT_EQ(menu_screen, MENU_CLOSED);
    // The series being raced: Enter Next Event does nothing at all.
    raced_series = 0;
    raced_series_done = 0;
    selected_series = 0;
    menu_screen = MENU_SERIES_EVENT;
    menu_row = 1;
    keys(key(MENU_KEY_ENTER));
    EXPECT_EQ(menu_screen, MENU_SERIES_EVENT);
    EXPECT_EQ(race_tick, tick);
    // Reset Points empties the results.
    list[0].completed_events = 1;
    keys(key(MENU_KEY_DOWN), 2);
    keys(key(MENU_KEY_ENTER));
    EXPECT_EQ(list[0].completed_events, 0);
    EXPECT_EQ(menu_screen, MENU_SERIES_EVENT);
}

TEST(SeriesSample, EnterNextEventOfTheSampleCupStartsMotoOneWithItsNineRobotsAndThePlayer) {
    menu_test::MenuFixture menus;
    use_game_data(DV_TEST_DATA_DIR, DV_TEST_TMP_DIR "sample/");
    char sample[7] = "sample";
    char* folders[2] = {sample, nullptr};
    track_folders = folders;
    track_count = 1;
    read_series_list();
    ASSERT_GE(series_count, 1);
    ASSERT_STREQ(series_list[0].name, "Sample Cup");
    raced_series = raced_series_done = -1;
    series_page.page = 0;
    menu_screen = MENU_SERIES_LIST;
    menus.press({menu_test::DOWN, menu_test::ENTER});    // Sample Cup
    ASSERT_EQ(menu_screen, MENU_SERIES_EVENT);
    char text[1024];
    series_headline(&series_list[0], text, sizeof text);
    EXPECT_STREQ(text, "Next Event: Moto 1");
    menus.press({menu_test::DOWN, menu_test::ENTER});    // Enter Next Event
    EXPECT_EQ(menu_screen, MENU_CLOSED);
    ASSERT_EQ(menu_test::race_calls().size(), 1u);
    const menu_test::RaceCall& call = menu_test::race_calls()[0];
    const int numbers[] = {21, 22, 24, 25, 27, 28, 31, 32, 34};
    for (int k = 0; k < 9; k++) EXPECT_EQ(call.lineup[k], LINEUP_ROSTER_NUMBER + numbers[k]) << k;
    EXPECT_EQ(call.lineup[9], 1);
    EXPECT_EQ(call.lineup[10], 0);
    EXPECT_EQ(call.use_demo, 0);
    EXPECT_EQ(call.limit, 0);
    EXPECT_EQ(call.laps, 4);
    EXPECT_EQ(call.skill, 1);
    EXPECT_EQ(raced_series, 0);
    EXPECT_EQ(raced_series_done, 0);
    free_series_list();
    track_folders = nullptr;
    track_count = 0;
}

}  // namespace
