// The main loop's rules that need no window: the online clock factor, the
// Tab view cycle, the digit cameras, the viewed-rider switch and the close
// request; and the start-up's checks of the track list and the window.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "frontend/command_line.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/menus.h"
#include "frontend/spectator_cameras.h"
#include "frontend/startup.h"
#include "physics/rider_slots.h"
#include "platform/events.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "track/lighting_cameras.h"
#include "track/track_settings.h"
#include "tests/support/file_fixtures.h"

namespace {

// Puts the globals these cases change back to their offline values when the test's scope ends,
// even on an early return, so later tests find no socket number or tick left behind.
struct OnlineGlobals {
    ~OnlineGlobals() {
        net_socket = -1;
        connect_host = nullptr;
        server_tick_estimate = 0;
        race_tick = 0;
        race_start_tick = 0;
        race_entry_slot = NO_SLOT;
    }
};

TEST(OnlineClock, FactorFollowsTheServerTick) {
    OnlineGlobals restore;
    struct Case {
        int online;
        int race_tick, start_tick;
        float x;        // seconds the server is ahead
        float factor;
    } cases[] = {
        {0, 500, 0, 2.0f, 1.0f},       // offline: always 1
        {1, 500, 0, -0.5f, 0.75f},     // ahead of the server: slowed, at most to half
        {1, 500, 0, -3.0f, 0.5f},
        {1, 500, 0, 0.0f, 1.0f},
        {1, 500, 0, 2.0f, 1.125f},     // racing: up to 1.125
        {1, 500, 0, 0.0625f, 1.0625f},
        {1, 100, 400, 0.5f, 2.5f},     // before the gates drop: up to 4
        {1, 100, 400, 2.0f, 4.0f},
    };
    // Online, the factors fit 1 plus a multiple of x, then clamped: half of x when it is negative
    // (-0.5 gives 0.75), x itself while racing (0.0625 gives 1.0625) and three times x before the
    // start tick (0.5 gives 2.5).
    for (const Case& c : cases) {
        net_socket = c.online ? 7 : -1;
        race_tick = c.race_tick;
        race_start_tick = c.start_tick;
        // An x of 0 means an estimate one tick past race_tick, hence the + 1. A tick is 1/128 s,
        // so x 0.0625 adds 8 ticks and race tick 500 gives 509; the offsets are whole ticks, so
        // rounding loses nothing.
        server_tick_estimate = c.race_tick + 1 + int(lround(c.x / tick_dt));
        EXPECT_FLOAT_EQ(online_clock_factor(), c.factor) << "x " << c.x << " tick " << c.race_tick;
    }
}

TEST(ViewCycle, TabGoesRiderChaseTvAndThroughTheEditorWhenEnabled) {
    struct Case {
        int editor, from, to;
    } cases[] = {
        {0, VIEW_RIDER, VIEW_CHASE}, {0, VIEW_CHASE, VIEW_TV},     {0, VIEW_TV, VIEW_RIDER},
        {0, VIEW_TITLE, VIEW_TITLE}, {1, VIEW_RIDER, VIEW_EDITOR}, {1, VIEW_EDITOR, VIEW_CHASE},
    };
    for (const Case& c : cases) {
        editor_enabled = c.editor;
        view_mode = c.from;
        cycle_view();
        EXPECT_EQ(view_mode, c.to) << "from " << c.from << " editor " << c.editor;
    }
    editor_enabled = 0;
}

TEST(DigitCameras, ZeroIsTheFreeCameraAndLargeDigitsTheLast) {
    grow_array_init(&track_cameras, sizeof(TrackCamera));
    for (int i = 0; i < 3; i++) grow_array_append(&track_cameras, nullptr);
    int expected[10] = {-1, 0, 1, 2, 2, 2, 2, 2, 2, 2};
    // The index is the smaller of the digit and the camera count, less one: digit 2 gives 1, digit
    // 7 gives 3 - 1 = 2, and 0 gives -1, the free camera.
    for (int digit = 0; digit <= 9; digit++) {
        select_digit_camera(digit);
        EXPECT_EQ(camera_index, expected[digit]) << digit;
    }
    grow_array_clear(&track_cameras);
    // With no cameras the same rule gives 0 - 1 = -1, so the digit selects the free camera instead
    // of indexing an empty array.
    select_digit_camera(4);
    EXPECT_EQ(camera_index, -1);
    grow_array_free(&track_cameras);
}

struct ViewedRiderSwitch : ::testing::Test {
    void SetUp() override {
        // Race order: slots 7, 3, 9.
        int order[] = {7, 3, 9};
        standings_count = 3;
        for (int i = 0; i < 3; i++) standings[i] = StandingsEntry{order[i], 10 - i, 0};
        for (int& kind : rider_kinds) kind = SLOT_ROBOT;
    }
    void TearDown() override {
        standings_count = 0;
        spy_mode = 0;
        viewed_slot = 0;
        // Left at 1, this would block switching offline; cleared, it lets the stepping test pass
        // whatever order the tests run in.
        viewed_rider_local = 0;
        net_socket = -1;
        race_entry_slot = NO_SLOT;
        for (int& kind : rider_kinds) kind = SLOT_HISTORY;
        view_mode = VIEW_RIDER;
    }
    void press(int direction) { switch_viewed_rider(direction); }
};

TEST_F(ViewedRiderSwitch, StepsThroughTheStandingsWithinTheirEnds) {
    struct Case {
        int from, direction, to;
    } cases[] = {
        {3, -1, 7}, {3, +1, 9}, {7, -1, 7}, {9, +1, 9},
        {42, -1, 9},   // not in the standings: one past the last
        {42, +1, 9},
    };
    // The step moves an index into the standings and stops at the ends without wrapping. Slot 3 is
    // at index 1, so -1 reaches slot 7. Slot 42 counts as index 3: -1 gives 2, and +1 gives 4, cut
    // back to 2, so both reach slot 9.
    for (const Case& c : cases) {
        viewed_slot = c.from;
        press(c.direction);
        EXPECT_EQ(viewed_slot, c.to) << c.from << " " << c.direction;
    }
    standings_count = 0;
    viewed_slot = 3;
    press(+1);
    EXPECT_EQ(viewed_slot, 3);
}

TEST_F(ViewedRiderSwitch, TheLocalPlayerSwitchesOnlyUnenteredOnlineOrInSpyMode) {
    struct Case {
        int online, entry_slot, spy, switched;
    } cases[] = {
        {0, NO_SLOT, 0, 0}, {1, 4, 0, 0}, {1, NO_SLOT, 0, 1}, {0, NO_SLOT, 1, 1},
    };
    // While the local player is viewed, a switch needs spy mode, or a connection with no entry
    // slot taken. An entry in slot 4 therefore holds the view even online. A permitted step goes
    // from slot 3 to the next in race order, slot 9.
    for (const Case& c : cases) {
        viewed_rider_local = 1;
        net_socket = c.online ? 7 : -1;
        race_entry_slot = c.entry_slot;
        spy_mode = c.spy;
        viewed_slot = 3;
        press(+1);
        EXPECT_EQ(viewed_slot, c.switched ? 9 : 3) << c.online << " " << c.entry_slot << " " << c.spy;
    }
}

TEST(CloseRequest, QuitsBeforeAnyMenuOrCapture) {
    // Had the close request been passed to the open menu as a key, the screen could have changed;
    // the unchanged console shows that the quit came first.
    menu_screen = MENU_CONSOLE;
    quit_requested = 0;
    dispatch_event(VELK_CODE_CLOSE, 1);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(menu_screen, MENU_CONSOLE);
    quit_requested = 0;
    menu_screen = MENU_MAIN;
}

TEST(WindowRequest, SizesDepthsAndModesOutsideTheirRangesTakeDefaults) {
    struct Case {
        int width, height, want_width, want_height;
    } sizes[] = {
        {800, 600, 800, 600}, {0, 480, 640, 480},       {1024, -5, 640, 480},
        {16384, 16384, 16384, 16384}, {16385, 700, 640, 480}, {1, 1, 1, 1},
    };
    // Width and height are kept or replaced as a pair: each must be from 1 to 16384, and one bad
    // value makes both the default. So 1024 by -5 doesn't become 1024 by 480.
    for (const Case& c : sizes) {
        window_width = c.width;
        window_height = c.height;
        settle_window_request();
        EXPECT_EQ(window_width, c.want_width) << c.width << "x" << c.height;
        EXPECT_EQ(window_height, c.want_height) << c.width << "x" << c.height;
    }
    // 512 would set the full-screen bit of the creation request.
    int depths[][2] = {{16, 16}, {32, 32}, {24, 24}, {255, 255}, {256, 16}, {512, 16}, {0, 16}, {-8, 16}};
    for (auto& d : depths) {
        command_line.depth = d[0];
        settle_window_request();
        EXPECT_EQ(command_line.depth, d[1]) << d[0];
    }
    // Zero is kept here, unlike for depth. The largest value kept in the table is 32; 33 and -1
    // give 16.
    int zdepths[][2] = {{0, 0}, {24, 24}, {32, 32}, {33, 16}, {-1, 16}};
    for (auto& d : zdepths) {
        command_line.zdepth = d[0];
        settle_window_request();
        EXPECT_EQ(command_line.zdepth, d[1]) << d[0];
    }
    // A configured mode the display no longer offers is the desktop's.
    int count = video_mode_option.count;
    // Three modes make 0 to 2 the valid indices, whatever the display offers, so 3 is just past
    // the end and falls back to 0, as -1 does.
    video_mode_option.count = 3;
    int modes[][2] = {{1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (auto& m : modes) {
        video_mode_option.selected = m[0];
        settle_window_request();
        EXPECT_EQ(video_mode_option.selected, m[1]) << m[0];
    }
    video_mode_option.count = count;
    video_mode_option.selected = 0;
    reset_command_line();
    window_width = 640;
    window_height = 480;
}

struct TrackList : ::testing::Test {
    void SetUp() override { roots = make_fixture_roots(DV_TEST_TMP_DIR "tracks/"); }
    void TearDown() override { reset_file_system_for_tests(); }
    void desc(const std::string& folder, const std::string& bytes) {
        ASSERT_TRUE(write_fixture_file(roots.game + folder + "/desc", bytes));
    }
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        for (int i = 0; i < track_count; i++) out.push_back(std::string(track_folders[i]) + "=" + track_display_names[i]);
        return out;
    }
    FixtureRoots roots;
};

TEST_F(TrackList, NamesFromDescSortedIgnoringCaseWithTiesInOrder) {
    desc("mud", "Mudflats\r\nsecond line");
    desc("hill", "mudflats\n");   // equal but for case: keeps its place before "mud"
    desc("empty", "\nname on line two");
    desc("long", std::string(3000, 'z'));
    // "dunes" has no desc: its folder name is shown.
    const char* names[] = {"dunes/terrain.hf", "empty/terrain.hf.gz", "hill/terrain.hf", "hill/tileinfo",
                           "long/terrain.hf", "mud/terrain.hf.gz", "terrain.hf", nullptr};
    // Five folders hold a terrain.hf or terrain.hf.gz. The bare terrain.hf has no folder and
    // hill/tileinfo adds no second entry, so seven names make five tracks.
    ASSERT_EQ(build_track_list(names), 1);
    ASSERT_EQ(track_count, 5);
    // Only the first line of desc counts, without its line ending, and an empty one stays empty
    // instead of giving the folder name. A case-sensitive sort would put Mudflats before dunes, as
    // capitals come first in ASCII. The 3000 letters are cut to 1023.
    std::vector<std::string> want = {"empty=", "dunes=dunes", "hill=mudflats", "mud=Mudflats",
                                     "long=" + std::string(1023, 'z')};
    EXPECT_EQ(shown(), want);
    // The Track choice offers the same names in the same order.
    ASSERT_EQ(track_option.count, 5);
    EXPECT_STREQ(track_option.names[3], "Mudflats");
}

TEST_F(TrackList, DataWithoutTerrainHasNoTracks) {
    // The name must end with terrain.hf or its .gz form, so terrain.hf.bak makes no track and the
    // result is 0.
    const char* names[] = {"demos/a.dvdemo", "sample/terrain.hf.bak", "zzzz.saf", nullptr};
    EXPECT_EQ(build_track_list(names), 0);
}

}  // namespace
