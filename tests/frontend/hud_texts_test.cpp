// The HUD's numbers and texts without a window: lap times, the needle and
// the gear cell, the pit board, the lapping bar, the start caption, the lean
// wedge and the map positions, on bare race records.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/game_clock.h"
#include "frontend/hud.h"
#include "frontend/option_records.h"
#include "physics/rider_slots.h"
#include "race/race_step.h"
#include "race/series_files.h"
#include "race/timing.h"
#include "tests/support/race_records.h"
#include "track/terrain.h"
#include "track/track_loader.h"

namespace {

struct HudTexts : ::testing::Test {
    void TearDown() override {
        clear_test_race();
        time_trial_mode = 0;
        last_lap_ticks = best_lap_ticks = 0;
    }
};

PitBoardText board_of(int slot) {
    PitBoardText t;
    pit_board_text(slot, &t);
    return t;
}

}  // namespace

TEST_F(HudTexts, LapTimesNeedleAndGearCells) {
    struct Time {
        double seconds;
        const char* text;
    } times[] = {{65.432, "1:05.4"}, {0, "0:00.0"}, {59.99, "0:59.9"}, {600.05, "10:00.0"}, {8376 * tick_dt, "1:05.4"}};
    for (const Time& t : times) {
        char text[32];
        format_lap_time(text, sizeof text, t.seconds);
        EXPECT_STREQ(text, t.text) << t.seconds;
    }
    struct Needle {
        float rpm, turns;
    } needles[] = {{0, -0.375f}, {3000, -0.234375f}, {8000, 0}, {12000, 0.1875f}, {16000, 0.375f}};
    for (const Needle& n : needles) EXPECT_FLOAT_EQ(needle_turns(n.rpm), n.turns) << n.rpm;
    // Gear g in column g mod 3, row g div 3 from the top.
    const float third = 1.0f / 3;
    struct Cell {
        int gear;
        float u, v;
    } cells[] = {{0, 0, 0}, {2, 2 * third, 0}, {3, 0, third}, {5, 2 * third, third}, {8, 2 * third, 2 * third}};
    for (const Cell& c : cells) {
        float u, v;
        gear_cell(c.gear, &u, &v);
        EXPECT_FLOAT_EQ(u, c.u) << c.gear;
        EXPECT_FLOAT_EQ(v, c.v) << c.gear;
    }
}

TEST_F(HudTexts, PitBoardPlaceGapAndLapTimes) {
    // Two positions in the first lap and two in each lap after: lap 1
    // closes at position 1, lap k at 2k - 1.
    set_test_course(2, 2);
    add_test_rider(0, {100, 1000, 1500}, 2, "7");         // one lap, a gate ahead
    add_test_rider(1, {110, 1064}, 2, "12");              // one lap, 0.5 s behind at position 1
    // Laps of 10 s, 65.4375 s and 70 s.
    add_test_rider(2, {90, 1280, 1400, 9656, 12000, 18616}, 2, "3");
    update_standings();
    ASSERT_EQ(standings_count, 3);
    ASSERT_EQ(standings[0].slot, 2);

    struct Case {
        int slot;
        const char *place, *gap, *last, *best;
    } cases[] = {
        {2, "L4 P1", "+0.8 ", "Last - 1:10.0 ", "Best - 1:05.4"},   // leader: margin to the second
        {0, "L2 P2", "-0.8 ", "", ""},                               // one lap: no Last or Best
        {1, "L2 P3", "-0.5 ", "", ""},
    };
    for (const Case& c : cases) {
        PitBoardText t = board_of(c.slot);
        EXPECT_STREQ(t.place, c.place) << c.slot;
        EXPECT_STREQ(t.gap, c.gap) << c.slot;
        EXPECT_STREQ(t.last, c.last) << c.slot;
        EXPECT_STREQ(t.best, c.best) << c.slot;
    }
    EXPECT_STREQ(board_of(1).number, "12");

    // The leader of a two-rider race sees a positive margin.
    clear_test_race();
    set_test_course(2, 2);
    add_test_rider(0, {100, 1000}, 2, "7");
    add_test_rider(1, {110, 1064}, 2, "12");
    update_standings();
    EXPECT_STREQ(board_of(0).gap, "+0.5 ");
    EXPECT_STREQ(board_of(1).gap, "-0.5 ");

    // A time trial shows the attempt's place and its own last and best laps.
    time_trial_mode = 1;
    last_lap_ticks = 8376;
    best_lap_ticks = 0;
    PitBoardText t = board_of(0);
    EXPECT_STREQ(t.place, "P1");
    EXPECT_STREQ(t.last, "Last - 1:05.4 ");
    EXPECT_STREQ(t.best, "");
    // A slot without a bike has no board.
    EXPECT_STREQ(board_of(40).place, "");
}

TEST_F(HudTexts, TheLappingBarListsRidersALapUpWithinThreeSeconds) {
    struct Case {
        const char* what;
        int lap_length;
        int ahead_behind_on_road;   // ticks from the rider's crossing to the leader's at that point
        int own_age;                // ticks since the rider's own last crossing was c
        const char* text;
    } cases[] = {
        {"2 s back on the road", 2, 256, 0, " 9 (2.0) "},
        {"exactly 3 s", 2, 384, 0, " 9 (3.0) "},
        {"3.1 s is too far", 2, 397, 0, ""},
        {"own crossing too old", 2, 256, 15 * 128 + 1, ""},
        {"no normal lap", 0, 256, 0, ""},
    };
    for (const Case& c : cases) {
        clear_test_race();
        set_test_course(2, c.lap_length);
        // The rider crossed position 3 at c; the leader, a lap up, crosses
        // the same gate (position 5) later.
        const int c3 = 5000;
        int own_last = c3 + c.own_age;
        add_test_rider(0, {100, 1000, 3000, c3}, 2, "7");
        add_test_rider(1, {90, 900, 2500, 3200, 4000, c3 + c.ahead_behind_on_road}, 2, "9");
        update_standings();
        for (int i = 0; i < standings_count; i++)
            if (standings[i].slot == 0) standings[i].last_gate_tick = own_last;
        char text[1024];
        lapping_bar_text(0, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.what;
        // Nobody is ahead of the leader.
        lapping_bar_text(1, text, sizeof text);
        EXPECT_STREQ(text, "") << c.what;
    }
}

TEST_F(HudTexts, StartCaptionLinesAndAlpha) {
    const char* saved_name = track_name;
    track_name = "Sample Valley";
    set_test_course(1, 1, 3);
    struct Case {
        double seconds;
        int limit_seconds, laps;
        int lines;
        const char *first, *second;
        float alpha;
    } cases[] = {
        {0, 0, 3, 2, "Sample Valley", "3 laps", 1},
        {2.5, 0, 3, 2, "Sample Valley", "3 laps", 0.5f},
        {3.0, 0, 3, 0, "", "", 0},
        {1, 600, 0, 2, "Sample Valley", "10 minutes", 1},
        {1, 570, 2, 2, "Sample Valley", "10 minutes + 2 laps", 1},
        {1, 565, 0, 2, "Sample Valley", "9 minutes", 1},
    };
    for (const Case& c : cases) {
        race_tick = int(c.seconds * 128);
        race_time_limit = c.limit_seconds * 128;
        race_extra_laps = c.laps;
        char lines[2][128] = {"", ""};
        float alpha = -1;
        ASSERT_EQ(start_caption(lines, &alpha), c.lines) << c.seconds;
        if (c.lines == 0) continue;
        EXPECT_STREQ(lines[0], c.first);
        EXPECT_STREQ(lines[1], c.second);
        EXPECT_FLOAT_EQ(alpha, c.alpha) << c.seconds;
    }
    // During a points-series event: the event's name alone.
    SeriesEvent events[2] = {};
    events[1].name = "Moto 2";
    PointsSeries series = {};
    series.events = events;
    series.event_count = 2;
    series_list = &series;
    series_count = 1;
    raced_series = 0;
    raced_series_done = 1;
    race_tick = 0;
    char lines[2][128];
    float alpha;
    EXPECT_EQ(start_caption(lines, &alpha), 1);
    EXPECT_STREQ(lines[0], "Moto 2");
    series_list = nullptr;
    series_count = 0;
    raced_series = raced_series_done = -1;
    track_name = saved_name;
}

TEST_F(HudTexts, LeanWedgeAndMapPositions) {
    const float D = float(M_PI / 180);
    struct Case {
        float degrees;
        int warning;
        float from, to;   // degrees
    } cases[] = {
        {40, 1, -50, -90}, {-40, 1, 90, 50}, {20, 0, -70, -90}, {35, 0, -55, -90}, {0, 0, -90, -90},
    };
    for (const Case& c : cases) {
        float from, to;
        EXPECT_EQ(lean_wedge(c.degrees * D, &from, &to), c.warning) << c.degrees;
        EXPECT_NEAR(from / D, c.from, 1e-3) << c.degrees;
        EXPECT_NEAR(to / D, c.to, 1e-3) << c.degrees;
    }
    EXPECT_EQ(gauge_arc_segments(0, float(2 * M_PI)), 63);
    EXPECT_EQ(gauge_arc_segments(float(M_PI / 2), 0), 16);

    Terrain* saved = current_terrain;
    static Terrain terrain;
    current_terrain = &terrain;
    terrain.world_size = 1024;
    float at[2];
    ASSERT_TRUE(map_position(256, 512, at));
    EXPECT_FLOAT_EQ(at[0], 0.25f);
    EXPECT_FLOAT_EQ(at[1], 0.5f);
    terrain.world_size = 0;
    EXPECT_FALSE(map_position(256, 512, at));   // no size, no dots
    current_terrain = nullptr;
    EXPECT_FALSE(map_position(256, 512, at));
    current_terrain = saved;
}
