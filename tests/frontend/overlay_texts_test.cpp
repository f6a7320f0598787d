// The overlay's texts without a window: the results rows, penalty lines and
// total race time, and the lines below them (frame rate, clock, ping,
// render statistics, "Dabbing!", the message lines), on bare race records.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "frontend/billboards.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/overlay.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/bike_setup_options.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/timing.h"
#include "tests/support/race_records.h"

namespace {

struct OverlayTexts : ::testing::Test {
    void SetUp() override {
        show_fps = show_race_time = show_render_stats = 0;
        show_ping = 1;
        sticky_dab_option.selected = 0;
        dab_held = 0;
        message_visible = 0;
    }
    void TearDown() override {
        clear_test_race();
        net_socket = -1;
        client_slot = NO_SLOT;
        SetUp();
    }
};

std::vector<std::string> lines() {
    static char text[OVERLAY_MAX_LINES][OVERLAY_LINE_BYTES];
    int n = overlay_text_lines(text, OVERLAY_MAX_LINES);
    return std::vector<std::string>(text, text + n);
}

// One gate a lap; the race is two laps.
void two_lap_course() { set_test_course(1, 1, 2); }

}  // namespace

TEST_F(OverlayTexts, ResultsRowsGapsAndBestLaps) {
    two_lap_course();
    BikeInstance* leader = add_test_rider(0, {1280, 2560}, 2, "7");     // laps of 10 s
    add_test_rider(1, {1300, 2880}, 2, "12");    // 2.5 s behind at the flag
    add_test_rider(2, {1400}, 2, "3");           // still on his last lap
    standings[0] = {0, 2, 2560};
    standings[1] = {1, 2, 2880};
    standings[2] = {2, 1, 1400};
    standings_count = 3;
    ASSERT_TRUE(results_table_shown());
    ResultsRow rows[MAX_RIDERS];
    ASSERT_EQ(results_rows(rows, MAX_RIDERS), 2);    // finished riders only
    struct Row {
        const char *place, *number, *laps, *gap, *best, *best_lap;
    } expected[] = {
        {"1", "  7", "L2", "  0.000", "0:10.000", "(2)"},
        {"2", " 12", "L2", "  2.500", "0:12.343", "(2)"},
    };
    for (int i = 0; i < 2; i++) {
        EXPECT_STREQ(rows[i].place, expected[i].place) << i;
        EXPECT_STREQ(rows[i].number, expected[i].number) << i;
        EXPECT_STREQ(rows[i].laps, expected[i].laps) << i;
        EXPECT_STREQ(rows[i].gap, expected[i].gap) << i;
        EXPECT_STREQ(rows[i].best, expected[i].best) << i;
        EXPECT_STREQ(rows[i].best_lap, expected[i].best_lap) << i;
    }
    char total[OVERLAY_LINE_BYTES];
    total_race_time_text(total, sizeof total);
    EXPECT_STREQ(total, "");    // not before the results are final

    // Final: every entry is listed, from the final standings.
    memcpy(final_standings, standings, sizeof(StandingsEntry) * 3);
    results_final = 1;
    ASSERT_EQ(results_rows(rows, MAX_RIDERS), 3);
    EXPECT_STREQ(rows[2].laps, "L1");
    EXPECT_STREQ(rows[2].best_lap, "(0)");
    race_start_tick = 100;
    total_race_time_text(total, sizeof total);
    EXPECT_STREQ(total, "Total Race Time: 0:19.218");

    // No table until the leader has finished.
    results_final = 0;
    finish_lap = 3;
    leader->finished = 0;
    EXPECT_FALSE(results_table_shown());
    standings_count = 0;
    EXPECT_FALSE(results_table_shown());
}

TEST_F(OverlayTexts, PenaltyLines) {
    two_lap_course();
    add_test_rider(4, {1000, 2000, 3000}, 2, "5");
    struct Case {
        int entry_gates, entry_tick;
        const char* text;   // "" = no line
    } cases[] = {
        {2, 3000 + 544, "  5 penalized 1 lap 4.25 seconds for cutting track"},
        {1, 3000 + 544, "  5 penalized 2 laps 4.25 seconds for cutting track"},
        {3, 3000 + 64, "  5 penalized 0.50 seconds for cutting track"},
        {3, 3000, ""},
    };
    for (const Case& c : cases) {
        StandingsEntry e = {4, c.entry_gates, c.entry_tick};
        char text[OVERLAY_LINE_BYTES];
        EXPECT_EQ(penalty_text(&e, text, sizeof text), c.text[0] != 0) << c.text;
        EXPECT_STREQ(text, c.text);
    }
    StandingsEntry nobody = {9, 3, 5000};
    char text[OVERLAY_LINE_BYTES];
    EXPECT_FALSE(penalty_text(&nobody, text, sizeof text));
}

TEST_F(OverlayTexts, LinesBelowTheTable) {
    set_test_course(1, 1);
    show_fps = 1;
    frame_time_max = 0.016;
    EXPECT_EQ(lines(), std::vector<std::string>{"FPS - 62"});
    EXPECT_EQ(frame_time_max, 0);
    EXPECT_EQ(frame_time_min, 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"FPS - 0"});
    show_fps = 0;

    show_race_time = 1;
    race_start_tick = 100;
    race_tick = 100 + 8376;
    EXPECT_EQ(lines(), std::vector<std::string>{"Time - 1:05.4 "});
    race_tick = 50;
    EXPECT_EQ(lines(), std::vector<std::string>{"Time - 0:00.0 "});
    show_race_time = 0;

    // The ping needs the server: offline it is never shown.
    EXPECT_TRUE(lines().empty());
    net_socket = 7;
    client_slot = 3;
    slot_ping[3] = 16;
    server_tick_estimate = race_tick + 64;
    EXPECT_EQ(lines(), std::vector<std::string>{"Ping - 125ms (500ms offset)"});
    client_slot = NO_SLOT;
    EXPECT_TRUE(lines().empty());
    net_socket = -1;

    // Render statistics keep their maxima until zeroed.
    show_render_stats = 1;
    zero_render_stats();
    billboards_drawn = 5;
    EXPECT_EQ(lines()[2], "Billboards - 5 max=5");
    billboards_drawn = 2;
    std::vector<std::string> stats = lines();
    ASSERT_EQ(stats.size(), 6u);
    EXPECT_EQ(stats[2], "Billboards - 2 max=5");
    EXPECT_EQ(stats[5].rfind("Shader Changes - ", 0), 0u);
    zero_render_stats();
    EXPECT_EQ(lines()[2], "Billboards - 2 max=2");
    billboards_drawn = 0;
    show_render_stats = 0;

    sticky_dab_option.selected = 1;
    EXPECT_TRUE(lines().empty());
    dab_held = 1;
    EXPECT_EQ(lines(), std::vector<std::string>{"Dabbing!"});
    dab_held = 0;

    // Messages: oldest shown first, across the ring's end, never more than
    // the ring holds.
    clear_message_ring();
    strcpy(message_ring[998], "older");
    strcpy(message_ring[999], "old");
    strcpy(message_ring[0], "newest");
    message_head = 1;
    message_visible = 3;
    EXPECT_EQ(lines(), (std::vector<std::string>{"older", "old", "newest"}));
    message_visible = 5000;
    EXPECT_EQ(lines().size(), size_t(MESSAGE_RING_LINES));
    message_visible = -2;
    EXPECT_TRUE(lines().empty());
}
