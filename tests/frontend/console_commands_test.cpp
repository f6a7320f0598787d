// The console's commands and chat: what each line does, what it answers,
// and which lines are refused and stay in the input.
#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "frontend/camera_keys.h"
#include "frontend/console.h"
#include "frontend/engine_sound.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/overlay.h"
#include "net/reliable.h"
#include "net/upload.h"
#include "net/wire.h"
#include "physics/bike_instance.h"
#include "physics/bike_setup_options.h"
#include "physics/rider_slots.h"
#include "race/demo_files.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_step.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/sample_race.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace {

// The message lines posted since the ring was cleared, without line ends.
std::vector<std::string> replies() {
    std::vector<std::string> out;
    // Reading starts at index 0, so the list is right only after the ring was cleared and before
    // it wraps. Tests therefore clear it just before the line they check.
    for (int i = 0; i < message_head; i++) {
        std::string line = message_ring[i];
        if (!line.empty() && line.back() == '\n') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// A bike in the viewed slot, of the given engine class (the commands read
// nothing else of it).
BikeInstance* viewed_bike_of_class(const char* engine_class) {
    // Static, because riders[0] goes on pointing at it after the return. It is one object for all
    // calls, so a second call changes the class of the same bike.
    static BikeInstance bike;
    bike.definition.class_name = engine_class;
    riders[0] = &bike;
    rider_kinds[0] = SLOT_LOCAL;
    viewed_slot = 0;
    return &bike;
}

// gtest runs SetUp once per test, but the table tests here also call it by hand before each case.
// It must therefore cope with being run again in the middle of a test, on state that earlier cases
// have changed.
struct ConsoleCommands : ::testing::Test {
    FixtureRoots roots;
    // /namedemo has to see demo_writer set, and any address that isn't null does for that. This
    // one belongs to the fixture, so TearDown clears demo_writer before the fixture goes away.
    Stream* const recording = reinterpret_cast<Stream*>(&roots);   // never used as a stream
    void SetUp() override {
        roots = make_fixture_roots(DV_TEST_TMP_DIR "roots/");
        reset_option_records();
        reset_console();
        clear_message_ring();
        game_time = 100.0;
        race_tick = 0;
        grow_array_clear(&camera_keys);
        // The toggles flip what they find, so an expected "ON" holds only when the flag starts at
        // 0.
        keycam_mode = 0;
        telemetry_enabled = 0;
        force_track_reload = 0;
        for (int& bucket : frame_time_histogram) bucket = 0;
        riders[0] = nullptr;
        viewed_slot = 0;
        default_camera = TrackCamera{};
        demo_writer = nullptr;
        // Empty until a test names a demo; the /namedemo cases put their old name in after this
        // has run.
        demo_name[0] = 0;
        time_trial_mode = 0;
        // -1 is the offline state, in which chat and /sendfile answer "Not connected to server".
        // Tests that go online set another value and put -1 back.
        net_socket = -1;
        // Without a folder /savetrackinfo is taken but neither writes nor answers, which the
        // command table relies on.
        track_folder = nullptr;
    }
    void TearDown() override {
        riders[0] = nullptr;
        demo_writer = nullptr;
        grow_array_free(&camera_keys);
    }
};

struct CommandCase {
    const char* line;
    // What run_console_line returns: 1 when a command took the line, 0 when it was refused. A
    // known command with a bad argument still counts as taken, so "/fov wide" gives 1 and a usage
    // line.
    int taken;
    // The complete answer in order, so an empty list demands silence rather than skipping the
    // check.
    std::vector<std::string> replies;
    std::function<void()> before;      // NULL: nothing
    std::function<bool()> effect;      // NULL: nothing to check
};

// Each row runs alone from the fixture's defaults and is checked three ways: the return value, the
// exact answer and the state left behind. Refused rows also check that the state did not change,
// where there is state to check.
TEST_F(ConsoleCommands, EveryCommandDoesWhatItSaysAndAnswers) {
    // The rows fix the limits: /fov 500 ends at 170, /mapscale 20 at 8 and /mapscale 0.01 at
    // 0.125. Arguments that are no number differ by command: /fov answers with its usage and
    // stands at 110, while /mapscale nan gives 1, /bboptx 8 and /messagelines many 5.
    const CommandCase cases[] = {
        // Exact names: nothing may follow.
        {"/togglefps", 1, {"FPS display ON"}, nullptr, [] { return show_fps == 1; }},
        {"/togglefps now", 0, {}, nullptr, [] { return show_fps == 0; }},
        {"/togglespy", 1, {"Spy mode ON"}, nullptr, [] { return spy_mode == 1; }},
        {"/togglegraph", 1, {"Suspension graph ON"}, nullptr, [] { return telemetry_enabled == 1; }},
        {"/toggletime", 1, {"Time display ON"}, nullptr, [] { return show_race_time == 1; }},
        {"/toggleping", 1, {"Ping display OFF"}, nullptr, [] { return show_ping == 0; }},
        {"/togglekeycam", 1, {"Keycam mode ON"}, nullptr, [] { return keycam_mode == 1; }},
        {"\\togglefps", 1, {"FPS display ON"}, nullptr, [] { return show_fps == 1; }},
        {"/forcereload", 1, {"Track will be reloaded on next restart"}, nullptr, [] { return force_track_reload; }},
        {"/renderstats", 1, {}, [] { render_stats.ground_polygons = 7, render_stats.shader_changes = 3; },
         [] { return show_render_stats == 1 && render_stats.ground_polygons == 0 && render_stats.shader_changes == 0; }},
        // Prefix names: the argument follows at once, numbers skip blanks.
        {"/bbopt12", 1, {"Billboard optimization window is now 12"}, nullptr, [] { return billboard_lookahead == 12; }},
        {"/bbopt 12", 1, {"Billboard optimization window is now 12"}, nullptr, [] { return billboard_lookahead == 12; }},
        {"/bboptx", 1, {"Billboard optimization window is now 8"}, nullptr, [] { return billboard_lookahead == 8; }},
        {"/fov 90", 1, {"fov set"}, nullptr, [] { return fov_option.value == 90; }},
        {"/fov 500", 1, {"fov set"}, nullptr, [] { return fov_option.value == 170; }},
        {"/fov wide", 1, {"Usage: fov <degrees>"}, nullptr, [] { return fov_option.value == 110; }},
        {"/fov inf", 1, {"Usage: fov <degrees>"}, nullptr, [] { return fov_option.value == 110; }},
        {"/fpshist", 1, {"128=1 64=2 32=3 16=4 8=5 4=6 2=7 1=8 "},
         [] { for (int i = 0; i < FRAME_TIME_BUCKETS; i++) frame_time_histogram[i] = i + 1; },
         [] { for (int b : frame_time_histogram) if (b) return false; return true; }},
        // Word names: blanks before, a blank or the end after.
        {"/ mapscale 20", 1, {"Map scale set to 8.000000"}, nullptr, [] { return hud_map_scale == 8; }},
        {"/mapscale 0.01", 1, {"Map scale set to 0.125000"}, nullptr, [] { return hud_map_scale == 0.125f; }},
        {"/mapscale nan", 1, {"Map scale set to 1.000000"}, nullptr, [] { return hud_map_scale == 1; }},
        {"/mapscale0.5", 0, {}, nullptr, [] { return hud_map_scale == 1; }},
        {"/messagelines 12", 1, {"Maximum showing messages is now 12"}, nullptr, [] { return message_line_limit == 12; }},
        {"/messagelines many", 1, {"Maximum showing messages is now 5"}, nullptr, [] { return message_line_limit == 5; }},
        {"/demobackups\t3", 1, {"Now keeping 3 demo backups"}, nullptr, [] { return demo_backup_count == 3; }},
        // Nothing matches: refused, no answer.
        {"/", 0, {}, nullptr, nullptr},
        {"/jump", 0, {}, nullptr, nullptr},
        {"/ togglefps", 0, {}, nullptr, [] { return show_fps == 0; }},
        // The camera and the pipe need a viewed bike.
        {"/camangle 90 -10", 0, {}, nullptr, [] { return default_camera.yaw == 0; }},
        {"/pipe 6", 0, {}, nullptr, nullptr},
        {"/camangle 90 -10", 1, {"Camera aimed"},
         [] { viewed_bike_of_class("450f"), default_camera.yaw_rate = 1, default_camera.pitch_rate = 2; },
         [] {
             // The command takes degrees and the camera holds radians: 90 becomes pi / 2 =
             // 1.5707963, and -10 becomes -0.17453292, hence the plus sign in the second test. The
             // rates were set to 1 and 2 beforehand and must be back at 0, or the camera would
             // turn away from its aim.
             return fabsf(default_camera.yaw - 1.5707963f) < 1e-6f && fabsf(default_camera.pitch + 0.17453292f) < 1e-6f &&
                    default_camera.yaw_rate == 0 && default_camera.pitch_rate == 0;
         }},
        {"/camangle 90", 1, {"Usage: camangle <yaw> <pitch>"}, [] { viewed_bike_of_class("450f"); },
         [] { return default_camera.yaw == 0; }},
        {"/camangle 90 nan", 1, {"Usage: camangle <yaw> <pitch>"}, [] { viewed_bike_of_class("450f"); },
         [] { return default_camera.yaw == 0; }},
        // Keyframes.
        {"/addkey", 1, {"Keyframe added"}, nullptr, [] { return camera_keys.count == 1; }},
        {"\\deletekey", 1, {"Keyframe deleted"}, [] { add_camera_keyframe(); }, [] { return camera_keys.count == 0; }},
        {"/rmkey", 1, {"Keyframe deleted"}, [] { add_camera_keyframe(); }, [] { return camera_keys.count == 0; }},
        {"/deletekey", 1, {"Keyframe deleted"}, nullptr, [] { return camera_keys.count == 0; }},
        {"/clearkeys", 1, {"Keyframes cleared"}, [] { add_camera_keyframe(), add_camera_keyframe(); },
         [] { return camera_keys.count == 0; }},
        // No track loaded: nothing written, nothing said.
        {"/savetrackinfo", 1, {}, nullptr, nullptr},
        {"/savetrackinfo now", 0, {}, nullptr, nullptr},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Without a fresh start the rows would depend on their order: the second row that toggles
        // the FPS display would find it on and answer "OFF".
        SetUp();
        if (c.before) c.before();
        // Cleared after the preparation, so that anything it posted, such as by adding keyframes,
        // is not taken for the command's answer.
        clear_message_ring();
        EXPECT_EQ(run_console_line(c.line), c.taken);
        EXPECT_EQ(replies(), c.replies);
        if (c.effect) {
            EXPECT_TRUE(c.effect());
        }
    }
}

// Checks the parsing alone, without a bike or a sound. The defaults follow the "f" in the class
// name: with it the spread is 0.918 and the gain -0.85, without it 0.3 and -0.75. Numbers then
// replace length, spread, gain, first tap and last tap in that order, and those not given keep
// their default.
TEST_F(ConsoleCommands, PipeStartsFromTheClassDefaultsAndTakesNumbersFromTheLeft) {
    struct Case {
        const char* engine_class;
        // What follows the command's name on the line, with its leading blank; empty when nothing
        // was typed.
        const char* text;
        // The expected result of read_pipe_shape. 0 means the shape must not be used, so its
        // fields are not compared in that case.
        int read;
        PipeShape shape;
    };
    const Case cases[] = {
        {"450f", " 6", 1, {6, 0.918f, -0.85f, 0, 15}},
        {"250f", "", 1, {5, 0.918f, -0.85f, 0, 15}},
        {"125", " 6", 1, {6, 0.3f, -0.75f, 0, 15}},
        {"450", " 6", 1, {6, 0.3f, -0.75f, 0, 15}},       // no "f": a two-stroke
        {"50", " 2 1 0.5 3 12", 1, {2, 1, 0.5f, 3, 12}},
        {"450f", " 2 1 0.5 3", 1, {2, 1, 0.5f, 3, 15}},
        {"450f", " 2 x 0.5", 1, {2, 0.918f, -0.85f, 0, 15}},  // reading ends at the first non-number
        {"450f", " 2 inf", 0, {}},                            // not finite: the taps are left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine_class) + ":" + c.text);
        PipeShape shape;
        ASSERT_EQ(read_pipe_shape(c.engine_class, c.text, &shape), c.read);
        if (!c.read) continue;
        EXPECT_EQ(shape.length, c.shape.length);
        EXPECT_EQ(shape.spread, c.shape.spread);
        EXPECT_EQ(shape.gain, c.shape.gain);
        EXPECT_EQ(shape.first_tap, c.shape.first_tap);
        EXPECT_EQ(shape.last_tap, c.shape.last_tap);
    }
}

// Follows /pipe from the typed line to the taps of the viewed rider's sound. For "/pipe 6" on a
// 450f, tap 0 gets 88200 x 6 / 1140.63 = 463.9, cut to 463, and tap 15 gets 88200 x (6 - 0.918) /
// 1140.63 = 392.9, cut to 392.
TEST_F(ConsoleCommands, PipeRefitsTheViewedRidersTapsFromItsClassDefaults) {
    struct Case {
        const char* engine_class;
        const char* line;
        const char* reply;      // NULL: none, the taps left
        int first_delay, last_delay;
        // The gain of one tap: the shape's gain is shared equally, so sixteen taps get a sixteenth
        // each.
        float gain;
    };
    const Case cases[] = {
        // 2 x 44100 x length / 1140.63 samples; tap 15 the length less the spread.
        {"450f", "/pipe 6", "Pipe updated", 463, 392, -0.85f / 16},
        {"125", "/pipe 6", "Pipe updated", 463, 440, -0.75f / 16},
        {"250f", "/pipe", "Pipe updated", 386, 315, -0.85f / 16},
        {"450f", "/pipe 6 nan", nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.engine_class) + " " + c.line);
        SetUp();
        viewed_bike_of_class(c.engine_class);
        // Sound 0 belongs to slot 0, where viewed_bike_of_class puts the bike and which it makes
        // the viewed one.
        EngineSoundTemplate& t = engine_sounds[0].sound_template;
        // SetUp doesn't touch the sounds. With the taps at zero, the zeros expected for "/pipe 6
        // nan" show that the refused line wrote nothing.
        t = EngineSoundTemplate{};
        // Even the line with nan is taken: it changes nothing and answers nothing, but doesn't
        // stay in the input.
        EXPECT_EQ(run_console_line(c.line), 1);
        EXPECT_EQ(replies(), c.reply ? std::vector<std::string>{c.reply} : std::vector<std::string>{});
        EXPECT_EQ(t.taps[0].delay, c.first_delay);
        EXPECT_EQ(t.taps[15].delay, c.last_delay);
        for (const PipeTap& tap : t.taps) EXPECT_FLOAT_EQ(tap.gain, c.gain);
    }
    // A single tap takes the whole gain.
    viewed_bike_of_class("450f");
    // First and last tap are both 3, so nothing is shared and the spread of 1 shortens nothing:
    // 88200 x 2 / 1140.63 = 154.6, cut to 154.
    EXPECT_EQ(run_console_line("/pipe 2 1 0.5 3 3"), 1);
    EXPECT_EQ(engine_sounds[0].sound_template.taps[3].delay, 154);
    EXPECT_EQ(engine_sounds[0].sound_template.taps[3].gain, 0.5f);
}

// The name is the first word after the command, and .dvdemo is added unless it is there already. A
// time trial counts as not recording even with a writer open. Whatever is refused must leave the
// old name alone.
TEST_F(ConsoleCommands, NamedemoNamesOnlyARecordingAndOnlyWithASafeName) {
    struct Case {
        const char* line;
        // Named like the fixture's pointer but a plain flag; the loop below uses the one to choose
        // the other.
        bool recording, time_trial;
        const char* reply;
        const char* name;   // demo_name afterwards
    };
    const Case cases[] = {
        {"/namedemo race one", true, false, "Demo name updated", "race.dvdemo"},
        {"/namedemo   moto2.dvdemo", true, false, "Demo name updated", "moto2.dvdemo"},
        {"/namedemo race", false, false, "Not currently recording a demo", "old.dvdemo"},
        {"/namedemo race", true, true, "Not currently recording a demo", "old.dvdemo"},
        {"/namedemo ../race", true, false, "Warning: refused file name", "old.dvdemo"},
        {"/namedemo /etc/race", true, false, "Warning: refused file name", "old.dvdemo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        // Set after SetUp, which empties the name, so that a refused line can be told from one
        // that cleared it.
        strcpy(demo_name, "old.dvdemo");
        demo_writer = c.recording ? recording : nullptr;
        time_trial_mode = c.time_trial;
        EXPECT_EQ(run_console_line(c.line), 1);
        ASSERT_EQ(replies().size(), 1u);
        // Compares the beginning only, since a warning may go on after these words.
        EXPECT_EQ(replies()[0].rfind(c.reply, 0), 0u) << replies()[0];
        EXPECT_STREQ(demo_name, c.name);
    }
    // Recording is on and the last case left time trials off, so the next line gets as far as the
    // length check.
    demo_writer = recording;
    // With the 7 characters of .dvdemo the name would come to 1024, without its closing zero. The
    // input line takes 119 characters, so a name this long has to be handed to run_console_line
    // directly.
    std::string long_line = "/namedemo " + std::string(1017, 'a');
    clear_message_ring();
    run_console_line(long_line.c_str());
    EXPECT_EQ(replies(), std::vector<std::string>{"Name too long"});
    EXPECT_STREQ(demo_name, "old.dvdemo");
}

// The expected lists are built from describe_index_entry, the index's own description of each
// entry, so the test doesn't depend on how a line is laid out. It does demand the same order as
// the index.
TEST_F(ConsoleCommands, ListfilesShowsTheIndexEntriesHoldingThePatternInAnyCase) {
    for (const char* name : {"tracks/Red.PNG", "tracks/blue.png", "notes.txt", "png/readme", "two words.dat"})
        ASSERT_TRUE(write_fixture_file(roots.game + name, "x"));
    std::vector<std::string> all;
    char line[1024];
    // describe_index_entry returns 0 past the last entry, which ends the loop.
    for (int i = 0; describe_index_entry(i, line, sizeof line); i++) all.push_back(line);
    // With an empty index each expected list would be empty too, and the comparisons below would
    // prove nothing.
    ASSERT_EQ(all.size(), 5u);
    struct Case {
        const char* line;
        const char* pattern;   // the entries listed hold it, in any case
    };
    // Blanks before the pattern are dropped but one inside it belongs to it, so the third line
    // looks for "s w". No pattern at all lists everything.
    for (const Case& c : {Case{"/listfiles PNG", "png"}, Case{"/listfiles", ""}, Case{"/ listfiles  s w", "s w"},
                          Case{"/listfiles .txt", ".txt"}}) {
        SCOPED_TRACE(c.line);
        clear_message_ring();
        EXPECT_EQ(run_console_line(c.line), 1);
        std::vector<std::string> expected;
        for (const std::string& entry : all)
            if (strcasestr(entry.c_str(), c.pattern)) expected.push_back(entry);
        EXPECT_EQ(replies(), expected);
    }
    // The name must be followed by a blank or the end of the line; otherwise it is no command and
    // is refused.
    EXPECT_EQ(run_console_line("/listfilesPNG"), 0);
}

// Compares whole files instead of single options: write the changed options, reset, read them back
// and write again. The two files must be equal byte for byte, which covers whatever the setup file
// holds without naming it here.
TEST_F(ConsoleCommands, ReadsetupAfterWritesetupGivesEveryOptionBack) {
    // Away from the defaults, so that a key the files lose shows.
    stability_option.value = 35;
    fov_option.value = 95;
    // This option keeps its value as text, so 42 is stored as two digits and a closing zero.
    number_option.buffer[0] = '4', number_option.buffer[1] = '2', number_option.buffer[2] = 0;
    bike_option.selected = 3;
    clear_message_ring();
    EXPECT_EQ(run_console_line("/writesetup mine"), 1);
    EXPECT_EQ(replies(), std::vector<std::string>{"Setup written"});
    const std::string written = read_fixture_file(roots.user + "setups/mine");
    ASSERT_FALSE(written.empty());

    reset_option_records();
    run_console_line("/writesetup defaults");
    // If the defaults gave the same file, the comparison after reading would pass even when
    // /readsetup did nothing.
    ASSERT_NE(read_fixture_file(roots.user + "setups/defaults"), written);
    clear_message_ring();
    EXPECT_EQ(run_console_line("/readsetup mine"), 1);
    EXPECT_EQ(replies(), std::vector<std::string>{"Setup updated"});
    run_console_line("/writesetup again");
    EXPECT_EQ(read_fixture_file(roots.user + "setups/again"), written);

    // Refused or missing names.
    clear_message_ring();
    EXPECT_EQ(run_console_line("/writesetup ../escaped"), 1);
    // Setups go into setups/, so "../escaped" would land here, one folder up. The .tmp name is
    // checked as well, so that a refused write leaves no half-made file either.
    EXPECT_FALSE(fixture_exists(roots.user + "escaped"));
    EXPECT_FALSE(fixture_exists(roots.user + "escaped.tmp"));
    ASSERT_EQ(replies().size(), 1u);
    EXPECT_EQ(replies()[0].rfind("Warning: refused file name", 0), 0u) << replies()[0];
    clear_message_ring();
    EXPECT_EQ(run_console_line("/readsetup nothing-here"), 1);
    EXPECT_EQ(replies(), std::vector<std::string>{"Error reading setup"});
}

// A line is taken only when more than two seconds have passed since the last one taken. Refused
// lines don't restart the wait: 2.0 is refused, yet 2.5 is taken because it counts from 0. Offline
// chat does restart it, so 4.5, exactly two seconds after 2.5, is still too early and 4.6 is not.
TEST_F(ConsoleCommands, ChatIsRefusedWithinTwoSecondsAndOfflineIsAnswered) {
    struct Step {
        double time;
        const char* line;
        int taken;
        const char* reply;
    };
    const Step steps[] = {
        {1.0, "hello", 0, "No one likes a spammer"},      // the window starts at 0
        {2.0, "hello", 0, "No one likes a spammer"},      // not later than 0 + 2
        {2.5, "hello", 1, "Not connected to server"},
        {4.5, "again", 0, "No one likes a spammer"},
        {4.6, "", 1, "Not connected to server"},          // an empty line is chat too
    };
    game_time = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        game_time = s.time;
        clear_message_ring();
        EXPECT_EQ(run_console_line(s.line), s.taken);
        EXPECT_EQ(replies(), std::vector<std::string>{s.reply});
    }
    // The time of the last line taken, which here was the empty one.
    EXPECT_EQ(last_chat_time, 4.6);
}

// Chat of the full line length must reach the queue uncut, as one message, and is not echoed in
// the sender's own log.
TEST_F(ConsoleCommands, OnlineChatGoesWholeIntoTheReliableQueueAndShowsNothing) {
    net_socket = 1000;   // never sent on: the queue is only filled
    game_time = 10;
    const std::string line(CONSOLE_LINE_LENGTH, 'c');
    clear_message_ring();
    EXPECT_EQ(run_console_line(line.c_str()), 1);
    EXPECT_EQ(replies(), std::vector<std::string>{});
    // Stops the test here if nothing was queued, since the lines below read the first node.
    ASSERT_EQ(reliable_queue_count(), 1);
    const ReliableNode* n = reliable_queue;
    // The last byte of the head tells what kind of message follows.
    EXPECT_EQ(n->packet[RELIABLE_HEAD_BYTES - 1], INNER_TEXT);
    // The length counts the head, so the text is what remains after it. Its size equals the line's
    // exactly, so no closing zero is counted.
    EXPECT_EQ(std::string((const char*)n->packet + RELIABLE_HEAD_BYTES, n->length - RELIABLE_HEAD_BYTES), line);
    // The spam window holds online too.
    game_time = 11;
    EXPECT_EQ(run_console_line("again"), 0);
    EXPECT_EQ(reliable_queue_count(), 1);
    // The queue is global and nothing here sends it, so it is emptied for the tests that follow.
    reset_reliable_channel();
    net_socket = -1;
}

TEST_F(ConsoleCommands, SendfileHandsItsLineToTheUpload) {
    // /sendfile looks in outgoing/ under the user folder, so the line gives the bare file name.
    ASSERT_TRUE(write_fixture_file(roots.user + "outgoing/lap.txt", "fast"));
    struct Case {
        const char* line;
        bool online;
        std::vector<std::string> replies;
        // Starting an upload queues one message; a line that fails for any of the reasons below
        // must queue none.
        int queued;     // reliable messages afterwards
    };
    const Case cases[] = {
        {"/sendfile lap.txt", false, {"Not connected to server"}, 0},
        {"/sendfile lap.txt", true, {"Sending file"}, 1},
        {"/ sendfile   lap.txt", true, {"Sending file"}, 1},
        {"/sendfile ../lap.txt", true, {"Filename may only contain alphanumeric characters, '_' or '.'"}, 0},
        {"/sendfile none.txt", true, {"Can't open file"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        net_socket = c.online ? 1000 : -1;   // never sent on: the queue is only filled
        clear_message_ring();
        EXPECT_EQ(run_console_line(c.line), 1);
        EXPECT_EQ(replies(), c.replies);
        EXPECT_EQ(reliable_queue_count(), c.queued);
        // SetUp isn't run between these cases, so the upload and its queued message are dropped by
        // hand. Otherwise the next case would find them and its count would be off.
        drop_file_upload();
        reset_reliable_channel();
    }
    net_socket = -1;
    EXPECT_EQ(run_console_line("/sendfilelap.txt"), 0);
}

// Builds on the sample race, because /savetrackinfo needs a track that can really be loaded, and
// adds the list its long name is taken from.
struct TrackInfo : SampleRaceTest {
    std::string user = DV_TEST_TMP_DIR "user/Dirtvale/";
    void SetUp() override {
        SampleRaceTest::SetUp();
        // Both arrays are static because track_display_names points at them long after SetUp has
        // returned. The list ends with a null pointer.
        static char name[] = "Sample Track";
        static char* names[] = {name, nullptr};
        track_display_names = names;
        clear_message_ring();
    }
    void TearDown() override {
        // The test loads a track into globals, so it is freed here, and the name list is taken
        // away with it.
        free_track();
        track_display_names = nullptr;
    }
};

TEST_F(TrackInfo, SavetrackinfoWritesTheLoadedTracksSixLines) {
    // load_track takes the folder from this global, so it has to be set first. It also becomes
    // dir= and the name of the file written.
    track_folder = "sample";
    ASSERT_EQ(load_track(), 1);
    // Loading may post messages of its own, and the answer is compared whole.
    clear_message_ring();
    EXPECT_EQ(run_console_line("/savetrackinfo"), 1);
    EXPECT_EQ(replies(), std::vector<std::string>{"Track info saved to sample.trackinfo"});
    std::string hash;
    for (uint8_t byte : track_digest) {
        char hex[3];
        // Two lower-case hex digits per byte with leading zeros, so byte 10 gives "0a"; the third
        // character of hex is for the closing zero.
        snprintf(hex, sizeof hex, "%02x", byte);
        hash += hex;
    }
    char expected[512];
    snprintf(expected, sizeof expected,
             "dir=sample\nlongname=Sample Track\nfirstlap=%d\nnormallap=%d\ngatecount=%d\nhash=%s\n", first_lap_length, normal_lap_length, start_gate_count, hash.c_str());
    EXPECT_EQ(read_fixture_file(user + "sample.trackinfo"), expected);
    // The expected text is built from the same globals the command reads, so values never filled
    // in would match as well. This check and the next show that loading really set them.
    EXPECT_GT(first_lap_length, 0);
    EXPECT_NE(hash, std::string(40, '0'));

    // A file that can't take its place is not reported as saved.
    remove_fixture_tree(user + "sample.trackinfo");
    // A folder with something in it now has the file's name, so the finished file can't be moved
    // there.
    make_fixture_folders(user + "sample.trackinfo/inside");
    clear_message_ring();
    // Called directly, because its result tells whether the file was written.
    EXPECT_EQ(save_track_info(), 0);
    // A message about the failure is allowed, as long as none claims that the file was saved.
    for (const std::string& line : replies()) EXPECT_EQ(line.find("saved"), std::string::npos) << line;
}

}  // namespace
