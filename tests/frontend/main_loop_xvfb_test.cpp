// The main loop in a real window on a fake clock: how many fixed steps a
// frame runs, which step an event lands in, the menu key, races standing
// still under an offline menu and running on under a spectator's, the
// online branches, the recorded sound keeping pace with the steps, and the
// player's Left key reaching the bike.  Skips without a display.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string.h>

#include <string>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "frontend/gl_startup.h"
#include "frontend/command_line.h"
#include "frontend/controls_screen.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/menus.h"
#include "frontend/recording.h"
#include "net/client.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/race_step.h"
#include "track/track_loader.h"
#include "track/track_settings.h"
#include "tests/platform/window_xvfb_support.h"
#include "tests/support/sample_race.h"

namespace {

// The fake clock: the microseconds the test sets.  Only a loop that keeps
// reading it (a sleep waiting for its end) sees it move on, by a
// millisecond a read after 100000 reads, so frames see exactly the time the
// test gave them.
int64_t fake_us = 0;
int fake_reads = 0;
int64_t fake_clock() {
    if (++fake_reads > 100000) fake_us += 1000;
    return fake_us;
}
void advance_clock(int64_t us) {
    fake_us += us;
    fake_reads = 0;
}

const int64_t START_US = 100 * 1000000LL;

struct Environment {
    Environment() {
        setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
        setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "loop.log", 1);
        make_fixture_folders(DV_TEST_TMP_DIR);
    }
} environment;

struct MainLoop : ::testing::Test {
    static void SetUpTestSuite() {
        if (!xvfb::display_available()) return;
        game_window = velk_gl_window_create(xvfb::unique_title("loop").c_str(), 640, 480, 32, 0, 24, 0, 0);
        if (!game_window) return;
        xvfb::keep_gl_driver_loaded();   // for the leak check at exit
        if (!xvfb::begin_frame_soon(game_window)) return;
        start_gl(game_window);
        velk_end_frame(game_window);
        resolve_bindings(game_window);
        current_video_mode = 1;
    }
    static void TearDownTestSuite() {
        end_session();
        release_binding_axes();
        release_window_state();
        if (game_window) velk_gl_window_destroy(game_window);
        game_window = nullptr;
    }
    void SetUp() override {
        if (!game_window) GTEST_SKIP() << "no X display";
        track_folder = nullptr;
        menu_screen = MENU_CLOSED;
        paused = 0;
        lock_fps = 0;
        warp_mode = 0;
        view_mode = VIEW_RIDER;
        viewed_slot = 0;
        end_session();
        for (int& kind : rider_kinds) kind = SLOT_HISTORY;
        int code, pressed;
        while (velk_next_event(game_window, &code, &pressed)) {
        }
        fake_us = START_US;
        velk_set_clock_source(fake_clock);
        enter_main_loop();
    }
    void TearDown() override {
        velk_set_clock_source(nullptr);
        net_socket = -1;
        connect_host = nullptr;
        server_tick_estimate = 0;
        race_entry_slot = NO_SLOT;
        sound_device = nullptr;
    }
    // One frame that took the given wall time; the steps it ran.
    int frame_of(double seconds) {
        double before = step_clock;
        advance_clock(int64_t(lround(seconds * 1e6)));
        EXPECT_EQ(run_frame(), LOOP_CONTINUES);
        return int(lround((step_clock - before) / tick_dt));
    }
    static int key(ControlMapping& m) { return m.binding->key_code; }
    // Queues an event stamped the given seconds before the fake now.
    void queue(int code, int pressed, double seconds_before_now) {
        int64_t at = fake_us - int64_t(seconds_before_now * 1e6);
        velk_queue_event(game_window, uint32_t(code), pressed, int(at / 1000000), int(at % 1000000));
    }
    // A race on the sample track with the kinds in slots 0, 1, ...
    void race(const std::vector<int>& kinds) {
        velk_set_clock_source(nullptr);
        open_sample_race(DV_TEST_TMP_DIR "user");
        race_tick = 0;
        std::vector<int> l = line_up(kinds);
        start_race(l.data(), 0, 0, 0, 1000, 0);
        track_folder = "sample";
        ASSERT_NE(riders[0], nullptr);
        velk_set_clock_source(fake_clock);
        enter_main_loop();
    }
};

TEST_F(MainLoop, FrameTimeGivesTheStepsOfTheFrame) {
    struct Case {
        double frame;
        float lock;
        int warp;
        int steps;
        int bucket;
    } cases[] = {
        {0.3, 0, 0, 16, 6},        // a slow frame is clamped to 0.125 s
        {8 * tick_dt, 0, 0, 8, 4},
        {8 * tick_dt, 32, 0, 4, 4},  // locked: exactly 1/32 s
        {0.5, 32, 0, 4, 7},
        {0.001, 32, 0, 4, 0},
        {0.3, 0, 1, 100, 6},       // warp: 100 steps whatever the time
    };
    // The overlay reads the extremes and clears them each frame it draws.
    show_hud = 0;
    frame_time_min = 1e30;
    frame_time_max = 0;
    for (const Case& c : cases) {
        lock_fps = c.lock;
        warp_mode = c.warp;
        int before[FRAME_TIME_BUCKETS];
        memcpy(before, frame_time_histogram, sizeof before);
        EXPECT_EQ(frame_of(c.frame), c.steps) << c.frame << " lock " << c.lock << " warp " << c.warp;
        EXPECT_EQ(frame_time_histogram[c.bucket], before[c.bucket] + 1) << c.frame;
        // The lead of the last step is owed by the next frame.
        EXPECT_GE(step_clock, step_target);
        EXPECT_LT(step_clock - step_target, tick_dt);
    }
    // The extremes follow the time the frames were given, after the clamp.
    EXPECT_DOUBLE_EQ(frame_time_min, 1.0 / 32);
    EXPECT_DOUBLE_EQ(frame_time_max, 100 * tick_dt);
    show_hud = 1;
    lock_fps = 32;
    for (int i = 0; i < 10; i++) EXPECT_EQ(frame_of(0.05), 4);
    // A frame shorter than a step waits for one: at most 128 frames a second.
    lock_fps = 0;
    warp_mode = 0;
    int64_t start = fake_us;
    EXPECT_GE(frame_of(0.002), 1);
    EXPECT_GE(fake_us - start, int64_t(tick_dt * 1e6));
}

TEST_F(MainLoop, EventsLandInTheStepOfTheirStamps) {
    ControlMapping& throttle = control_mappings[2];
    ASSERT_NE(key(throttle), 0);
    // A frame owing four steps; the throttle pressed in the second step, and
    // a tap of the front brake inside the third.
    step_target = step_clock + 4 * tick_dt;
    double now = loop_time();
    queue(key(throttle), 1, 2.5 * tick_dt);
    queue(key(control_mappings[3]), 1, 1.6 * tick_dt);
    queue(key(control_mappings[3]), 0, 1.4 * tick_dt);
    float throttle_seen[4], brake_seen[4];
    for (int step = 0; step < 4; step++) {
        run_step(now);
        throttle_seen[step] = control_values.throttle;
        brake_seen[step] = control_values.front_brake;
    }
    float want_throttle[4] = {0, 1, 1, 1};
    for (int step = 0; step < 4; step++) {
        EXPECT_EQ(throttle_seen[step], want_throttle[step]) << step;
        EXPECT_EQ(brake_seen[step], 0) << step;   // the tap never reaches the controls
    }
    queue(key(throttle), 0, 0);
    run_step(loop_time());
}

TEST_F(MainLoop, EscOpensAndClosesTheMainMenu) {
    int esc = menu_keys[MENU_KEY_ESC];
    ASSERT_NE(esc, 0);
    struct Case {
        int from, to;
    } cases[] = {{MENU_CLOSED, MENU_MAIN}, {MENU_MAIN, MENU_CLOSED}, {MENU_GRAPHICS_SOUND, MENU_CLOSED}};
    for (const Case& c : cases) {
        menu_screen = c.from;
        menu_row = 3;
        dispatch_event(esc, 1);
        dispatch_event(esc, 0);
        EXPECT_EQ(menu_screen, c.to) << c.from;
        EXPECT_EQ(menu_row, 0);
    }
}

TEST_F(MainLoop, ACaptureTakesTheFirstNamedKeyAndEscCancelsIt) {
    int esc = menu_keys[MENU_KEY_ESC];
    int x = throttle_binding.key_code, c = front_brake_binding.key_code;
    ASSERT_NE(x, 0);
    menu_screen = MENU_CONTROLS;
    menu_row = 5;
    watched_binding = &lean_forward_binding;
    captured_key_name = nullptr;
    game_time = 12.5;
    dispatch_event(x, 1);
    dispatch_event(c, 1);          // only the first key counts
    dispatch_event(x, 0);
    ASSERT_NE(captured_key_name, nullptr);
    EXPECT_STREQ(captured_key_name, velk_key_name(game_window, x));   // the platform's name of the key
    EXPECT_EQ(capture_time, 12.5);
    EXPECT_EQ(control_mappings[2].value, 0.0f);   // the riding controls still follow the key
    dispatch_event(esc, 1);        // cancels the capture; the menu stays open
    EXPECT_EQ(watched_binding, nullptr);
    EXPECT_EQ(menu_screen, MENU_CONTROLS);
    EXPECT_EQ(menu_row, 5);
    dispatch_event(esc, 0);
    // A close request during a capture ends the game, it is never bound.
    watched_binding = &lean_forward_binding;
    captured_key_name = nullptr;
    quit_requested = 0;
    dispatch_event(VELK_CODE_CLOSE, 1);
    EXPECT_EQ(quit_requested, 1);
    EXPECT_EQ(captured_key_name, nullptr);
    quit_requested = 0;
    watched_binding = nullptr;
}

TEST_F(MainLoop, AnOfflineMenuStopsTheRaceASpectatorsDoesNot) {
    struct Case {
        int kind;           // slot 0, the viewed rider
        int menu;
        int runs;
    } cases[] = {
        {LINEUP_HUMAN, MENU_CLOSED, 1},
        {LINEUP_HUMAN, MENU_MAIN, 0},
        {LINEUP_ROBOT, MENU_MAIN, 1},
    };
    for (const Case& c : cases) {
        race({c.kind});
        viewed_slot = 0;
        menu_screen = c.menu;
        int tick = race_tick;
        EXPECT_EQ(frame_of(8 * tick_dt), 8);
        EXPECT_EQ(race_tick - tick, c.runs ? 8 : 0) << "kind " << c.kind << " menu " << c.menu;
    }
}

TEST_F(MainLoop, OnlineTheRaceWaitsForTheServerTickAndCannotPause) {
    race({LINEUP_HUMAN});
    struct Case {
        int online, estimate, paused, ticks, paused_after;
    } cases[] = {
        {0, 0, 0, 8, 0},
        {0, 0, 1, 0, 1},
        {1, 0, 0, 0, 0},     // the server's tick not known yet
        {1, 100000, 1, 8, 0},  // a pause taken before connecting is cleared
    };
    // The client runs in each step: online it reads a real, quiet socket.
    const int udp = open_udp_socket();
    ASSERT_GE(udp, 0);
    ASSERT_TRUE(resolve_server_address(&server_address, "127.0.0.1:9", DEFAULT_SERVER_PORT));
    for (const Case& c : cases) {
        net_socket = c.online ? udp : -1;
        connect_host = c.online ? "127.0.0.1:9" : nullptr;
        server_tick_estimate = c.estimate;
        race_entry_slot = 0;
        paused = c.paused;
        int tick = race_tick;
        // Offline the factor is 1; far behind the server it is 1.125 at most.
        lock_fps = 16;
        int steps = frame_of(8 * tick_dt);
        EXPECT_EQ(race_tick - tick, c.ticks ? steps : 0) << c.online << " " << c.estimate;
        EXPECT_EQ(paused, c.paused_after);
    }
    connect_host = "127.0.0.1:9";
    net_socket = udp;
    paused = 0;
    int pause = pause_binding.key_code;
    ASSERT_NE(pause, 0);
    dispatch_event(pause, 1);
    EXPECT_EQ(paused, 0);
    lock_fps = 0;
    reset_network_client();
}

TEST_F(MainLoop, RecordedSoundTakesOneBlockPerStepWhileThePictureRuns) {
    race({LINEUP_HUMAN});
    std::string file = DV_TEST_TMP_DIR "sound.raw";
    remove(file.c_str());
    sound_device = open_audio_recording(game_window, file.c_str());
    ASSERT_NE(sound_device, nullptr);
    lock_fps = 32;
    struct Case {
        int menu, paused, blocks;
    } cases[] = {
        {MENU_CLOSED, 0, 4},
        {MENU_MAIN, 0, 4},   // the race stands still under the menu; the sound goes on
        {MENU_CLOSED, 1, 0},
    };
    int total = 0;
    for (const Case& c : cases) {
        menu_screen = c.menu;
        paused = c.paused;
        EXPECT_EQ(frame_of(0.05), 4);
        total += c.blocks;
    }
    paused = 0;
    lock_fps = 0;
    velk_sound_close(sound_device);
    sound_device = nullptr;
    EXPECT_EQ(close_audio_recording(), 1);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, total * AUDIO_BLOCK_BYTES);
}

TEST_F(MainLoop, AWarpedRaceThatFinishedStartsAgainOneGateOn) {
    race({LINEUP_ROBOT, LINEUP_HUMAN});
    std::vector<int> l = line_up({LINEUP_ROBOT, LINEUP_HUMAN});
    memcpy(next_lineup, l.data(), sizeof next_lineup);
    warp_mode = 1;
    finish_lap = 0;    // the leader has reached the finish
    EXPECT_EQ(frame_of(tick_dt), 100);
    EXPECT_EQ(next_lineup[0], LINEUP_EMPTY);   // slot 159's kind comes round to slot 0
    EXPECT_EQ(next_lineup[1], LINEUP_ROBOT);
    EXPECT_EQ(next_lineup[2], LINEUP_HUMAN);
    EXPECT_EQ(race_tick, 0);                   // a new race
    EXPECT_EQ(riders[0], nullptr);
    ASSERT_NE(riders[2], nullptr);
    EXPECT_EQ(rider_kinds[2], SLOT_LOCAL);
    // Unfinished, it runs on.
    int tick = race_tick;
    EXPECT_EQ(frame_of(tick_dt), 100);
    EXPECT_EQ(race_tick - tick, 100);
    EXPECT_EQ(next_lineup[2], LINEUP_HUMAN);
    warp_mode = 0;
}

TEST_F(MainLoop, TheLeftKeySteersTheLocalBike) {
    race({LINEUP_HUMAN});
    ASSERT_EQ(rider_kinds[0], SLOT_LOCAL);
    int left = control_mappings[0].binding->key_code;
    ASSERT_NE(left, 0);
    queue(left, 1, 0);
    EXPECT_EQ(frame_of(2 * tick_dt), 2);   // the first step takes the press
    EXPECT_EQ(control_values.steer, 1.0f);
    EXPECT_NE(riders[0]->steer, 0.0f);
    queue(left, 0, 0);
    frame_of(2 * tick_dt);
    EXPECT_EQ(control_values.steer, 0.0f);
}

}  // namespace
