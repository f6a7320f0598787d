// The command line: every option into its setting, the matcher's rules for
// "--", "name=value" and a missing value, the failures with their texts and
// exit statuses, and the window request kept openable.
#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "frontend/command_line.h"
#include "frontend/gl_state.h"
#include "frontend/option_records.h"
#include "physics/roost.h"
#include "race/race_options.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

namespace {

// A setting's text, "(none)" for NULL.
std::string text(const char* p) { return p ? p : "(none)"; }

// Holds what one parse gave. As the tests below expect it, -1 means the parse ran to its end
// without failure, 0 that --open-home ended it, and 1 that an argument was refused. A notice can
// fill the errors text while the status stays -1.
struct Parsed {
    int status;
    std::string errors;
};

// Builds an argv the way main gets one, with the program name first and a NULL after the last
// argument. The NULL is not counted in the argc passed on.
Parsed parse(std::vector<std::string> args) {
    std::vector<char*> argv;
    // Each call overwrites this vector, so a text setting from one parse has to be checked before
    // the next parse begins.
    static std::vector<std::string> keep;     // the settings point into the arguments
    keep = args;
    keep.insert(keep.begin(), "dirtvale");
    // The pointers are taken only after the insert above, because inserting at the front moves the
    // strings.
    for (std::string& a : keep) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    // The buffer starts uninitialised and is turned into a string below, so parse_command_line has
    // to leave it terminated even when there is nothing to report.
    char errors[512];
    int status = parse_command_line((int)keep.size(), argv.data(), errors, sizeof errors);
    return {status, errors};
}

class CommandLineTest : public ::testing::Test {
protected:
    // Called by the framework once per test and again by the table loops before each row, so it
    // must put back whatever a row may change.
    void SetUp() override {
        reset_command_line();
        reset_option_records();
        fugly_mode = no_vertex_arrays = learn_lines = has_mmx = debug_level = practice_mode = 0;
        editor_enabled = accurate_skip = 0;
        // The value -99 marks a setting as untouched. No row expects an option to produce it, so a
        // row can also prove that an option left a neighbouring setting alone.
        texture_mip_drop = ground_texture_level = roost_frequency = -99;
        erode_factor = terrain_detail = lod_scale = lod_bias = -99;
        track_folder = nullptr;
    }
    void TearDown() override {
        track_folder = nullptr;
        debug_level = 0;
    }
};

TEST_F(CommandLineTest, EveryOptionSetsItsSetting) {
    // The check is a function because it has to read the globals after the parse, not while the
    // table is being built.
    struct Row {
        std::vector<std::string> args;
        std::function<bool()> holds;
    };
    // Out-of-range numbers are clamped: --texture-detail 9 gives 4 and --erode 150 gives 100. The
    // lag is given in milliseconds and kept in seconds, at most 1, so 250 gives 0.25. The line-up
    // rotation wraps modulo 160 instead: -1 gives 159, 321 gives 1, and -2147483648 leaves -128,
    // which becomes 32. An unreadable --width keeps its 640 without an error, and an oversized one
    // saturates at INT_MAX. With --connect, --track is dropped whichever of the two comes first.
    const Row rows[] = {
        {{"--fugly"}, [] { return fugly_mode == 1; }},
        {{"--nosound"}, [] { return command_line.nosound == 1; }},
        {{"--novertexarrays"}, [] { return no_vertex_arrays == 1; }},
        {{"--learn"}, [] { return learn_lines == 1; }},
        {{"--learn", "--nolearn"}, [] { return learn_lines == 0; }},
        {{"--debug"}, [] { return debug_level == 1; }},
        {{"--super-debug"}, [] { return debug_level == 2; }},
        {{"--practice"}, [] { return practice_mode == 1; }},
        {{"--warp"}, [] { return command_line.warp == 1; }},
        {{"--texture-detail", "9"}, [] { return texture_mip_drop == 4 && ground_texture_level == 4; }},
        {{"--texture-detail=-3"}, [] { return texture_mip_drop == 0 && ground_texture_level == 0; }},
        {{"--ground-texture-detail", "2"}, [] { return ground_texture_level == 2 && texture_mip_drop == -99; }},
        {{"--roostfrequency", "5000"}, [] { return roost_frequency == 1000; }},
        {{"--erode=150"}, [] { return erode_factor == 100; }},
        {{"--erode", "150"}, [] { return erode_factor == 100; }},
        {{"--erode", "-5"}, [] { return erode_factor == 0; }},
        {{"--detail", "-7.5"}, [] { return terrain_detail == -7.5f; }},
        {{"--max-detail-distance", "12"}, [] { return terrain_detail == -99; }},
        {{"--lod-scale", "0"}, [] { return lod_scale == 1e-6f; }},
        {{"--lod-scale", "1e9"}, [] { return lod_scale == 1e6f; }},
        {{"--lod-bias", "-3"}, [] { return lod_bias == -3; }},
        {{"--lock-fps", "32"}, [] { return command_line.lock_fps == 32; }},
        {{"--lock-fps", "-1"}, [] { return command_line.lock_fps == 0; }},
        {{"--fake-lag", "2500"}, [] { return fake_lag == 1; }},
        {{"--fake-lag", "250"}, [] { return fake_lag == 0.25f; }},
        {{"--fake-loss", "150"}, [] { return fake_loss == 100; }},
        {{"--record-audio", "a.raw"}, [] { return text(command_line.record_audio) == "a.raw"; }},
        {{"--record-video"}, [] { return command_line.record_video == 1; }},
        {{"--rotate-lineup", "-1"}, [] { return rotate_lineup == 159; }},
        {{"--rotate-lineup", "321"}, [] { return rotate_lineup == 1; }},
        {{"--rotate-lineup", "-2147483648"}, [] { return rotate_lineup == 32; }},
        {{"--rotate-lineup", "5", "--rotate-lineup", "abc"}, [] { return rotate_lineup == 5; }},
        {{"--editor"}, [] { return editor_enabled == 1; }},
        {{"--hidden-pause"}, [] { return command_line.hidden_pause == 1; }},
        {{"--hidden-hud"}, [] { return command_line.hidden_hud == 1; }},
        {{"--width", "800", "--height=600"}, [] { return window_width == 800 && window_height == 600; }},
        {{"--width", "abc"}, [] { return window_width == 640; }},
        {{"--width", "99999999999"}, [] { return window_width == INT_MAX; }},
        {{"--depth", "24", "--zdepth", "24"}, [] { return command_line.depth == 24 && command_line.zdepth == 24; }},
        {{"--depth", "x"}, [] { return command_line.depth == 0; }},
        {{"--draw-fps", "12abc", "--draw-time", "2"}, [] { return show_fps == 12 && show_race_time == 2; }},
        {{"--draw-ping", "0", "--draw-render-stats", "3"}, [] { return show_ping == 0 && show_render_stats == 3; }},
        {{"--draw-fps", "-99999999999"}, [] { return show_fps == INT_MIN; }},
        {{"--accurate-skip"}, [] { return accurate_skip == 1; }},
        {{"--track", "sample"}, [] { return text(track_folder) == "sample"; }},
        {{"--connect", "dirtvale:srv"}, [] { return text(connect_host) == "srv"; }},
        {{"--track", "a", "--connect", "srv"}, [] { return track_folder == nullptr; }},
        {{"--connect=srv", "--track", "a"}, [] { return track_folder == nullptr; }},
        {{"--password", "secret"}, [] { return text(connect_password) == "secret"; }},
        {{"--chase-center", "1,2.5,-3"},
         [] { return chase_center[0] == 1 && chase_center[1] == 2.5f && chase_center[2] == -3; }},
        {{"--glfinish"}, [] { return command_line.glfinish == 1; }},
        {{"--print-orientation"}, [] { return print_orientation == 1; }},
        {{"--erode", "1", "--erode", "2"}, [] { return erode_factor == 2; }},
        // Positional: the demo file; after "--" nothing is an option any more.
        {{"race.dvdemo"}, [] { return text(demo_argument) == "race.dvdemo"; }},
        {{"--", "-x.dvdemo"}, [] { return text(demo_argument) == "-x.dvdemo"; }},
        {{"--", "--nosound"}, [] { return text(demo_argument) == "--nosound" && !command_line.nosound; }},
        {{"--nosound", "--"}, [] { return command_line.nosound && demo_argument == nullptr; }},
        // A text option given last has no value and is ignored.
        {{"--track"}, [] { return track_folder == nullptr; }},
        {{"--password"}, [] { return connect_password == nullptr; }},
    };
    for (const Row& row : rows) {
        // The framework does not run SetUp between rows, so without this call a setting from an
        // earlier row could make a later one pass.
        SetUp();
        std::string what;
        for (const std::string& a : row.args) what += a + " ";
        Parsed p = parse(row.args);
        EXPECT_EQ(p.status, -1) << what << p.errors;
        EXPECT_EQ(p.errors, "") << what;
        // This has to run before the next parse, since the text settings still point into this
        // row's arguments.
        EXPECT_TRUE(row.holds()) << what;
    }
}

TEST_F(CommandLineTest, NoticesAndTheHomeFolderOption) {
    // The retired option still has to consume its value. Left over, the "5" would be a positional
    // argument and end up as the demo file.
    Parsed p = parse({"--bikes", "5", "--nosound"});
    EXPECT_EQ(p.status, -1);
    EXPECT_EQ(p.errors, "--bikes doesn't do anything anymore\n");
    EXPECT_EQ(command_line.nosound, 1);

    // --nommx logs only when there was MMX to ignore; either way none is used.
    has_mmx = 1;
    EXPECT_EQ(parse({"--nommx"}).status, -1);
    EXPECT_EQ(has_mmx, 0);

    // --open-home ends the parse where it is reached: later errors are not.
    SetUp();
    // Past --open-home stand a bad option and two files, each of which would give status 1 if the
    // parse went on.
    p = parse({"--nosound", "--open-home", "-x", "a", "b"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(command_line.open_home, 1);
    EXPECT_EQ(p.errors, "");
    SetUp();
    // With the order turned round, the bad option is met first and the parse fails before it gets
    // to --open-home.
    p = parse({"-x", "--open-home"});
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(command_line.open_home, 0);
}

TEST_F(CommandLineTest, FailuresGiveTheirTextAndStatusOne) {
    // A NULL text stands for "Bad arg for" followed by the row's first argument.
    struct Row {
        std::vector<std::string> args;
        const char* errors;
    };
    // A vector and not an array, because the loop below appends one row per checked option. The
    // value 1e39 is finite as a double but beyond the largest float, about 3.4e38, and is refused
    // like 1e999. A flag takes no value, so --nosound=1 is a bad option as a whole.
    std::vector<Row> rows = {
        {{"-x"}, "bad option '-x'\n"},
        {{"-"}, "bad option '-'\n"},
        {{"--nosound=1"}, "bad option '--nosound=1'\n"},
        {{"a.dvdemo", "b.dvdemo"}, "Too many files!\n"},
        {{"--chase-center", "1,2"}, "Bad arg for --chase-center\n"},
        // Numbers that are not finite don't read.
        {{"--detail", "1e999"}, "Bad arg for --detail\n"},
        {{"--lod-bias", "inf"}, "Bad arg for --lod-bias\n"},
        {{"--lock-fps", "nan"}, "Bad arg for --lock-fps\n"},
        {{"--erode=1e39"}, "Bad arg for --erode\n"},
        {{"--chase-center", "1,2,1e999"}, "Bad arg for --chase-center\n"},
        // A numeric option given last has no value.
        {{"--erode"}, "Bad arg for --erode\n"},
        {{"--width"}, "Bad arg for --width\n"},
        {{"--fake-loss="}, "Bad arg for --fake-loss\n"},
    };
    // These options refuse a value that is no number. The window options are absent because they
    // ignore one, as the --width abc row above shows.
    for (const char* checked : {"--texture-detail", "--ground-texture-detail", "--roostfrequency", "--erode",
                                "--detail", "--max-detail-distance", "--lod-scale", "--lod-bias", "--lock-fps",
                                "--fake-lag", "--fake-loss", "--chase-center"})
        rows.push_back({{checked, "abc"}, nullptr});
    for (const Row& row : rows) {
        SetUp();
        Parsed p = parse(row.args);
        // For {"--detail", "abc"} this gives "Bad arg for --detail" and a newline.
        std::string expected = row.errors ? row.errors : "Bad arg for " + row.args[0] + "\n";
        EXPECT_EQ(p.status, 1) << row.args[0];
        EXPECT_EQ(p.errors, expected) << row.args[0];
    }
}

// Needs no fixture, because the matcher's progress is kept in the cursor that each block sets up
// for itself.
TEST(MatchOption, FlagsValuesAndTheEndOfOptions) {
    char a0[] = "--", a1[] = "--erode", a2[] = "--erode=7", a3[] = "--nosound";
    {
        // A flag never takes "--"; an option with a value consumes it.
        char* argv[] = {a0, a3};
        ArgumentCursor c = {2, argv, 0};
        EXPECT_EQ(match_option(&c, "--", nullptr), 1);   // only as a flag of that very name
        // Starts again from both arguments, so that the match just made has no effect on what
        // follows.
        c = {2, argv, 0};
        EXPECT_EQ(match_option(&c, "--nosound", nullptr), 0);
        EXPECT_EQ(c.remaining, 2);
        const char* v = nullptr;
        // Asking for an option with a value takes the "--" away, marks the options as ended and
        // still reports no match. One argument is left of the two.
        EXPECT_EQ(match_option(&c, "--erode", &v), 0);
        EXPECT_EQ(c.options_ended, 1);
        EXPECT_EQ(c.remaining, 1);
        EXPECT_EQ(match_option(&c, "--nosound", nullptr), 0);   // ended: nothing matches
    }
    {
        char* argv[] = {a2, a1};
        ArgumentCursor c = {2, argv, 0};
        const char* v = nullptr;
        // The value is the text after "=", so one argument is used up and the plain --erode comes
        // next.
        EXPECT_EQ(match_option(&c, "--erode", &v), 1);
        EXPECT_STREQ(v, "7");
        // Still a match, but with a NULL value. That lets a caller tell an option without its
        // value from an option that isn't there.
        EXPECT_EQ(match_option(&c, "--erode", &v), 1);   // the last argument: no value
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(c.remaining, 0);
        // This argv has no NULL at its end, so the matcher must go by the remaining count and not
        // look for a terminator.
        EXPECT_EQ(match_option(&c, "--erode", &v), 0);
    }
    {
        char* argv[] = {a1, a3};
        ArgumentCursor c = {2, argv, 0};
        const char* v = nullptr;
        EXPECT_EQ(match_option(&c, "--ero", &v), 0);     // a prefix is not the name
        EXPECT_EQ(match_option(&c, "--erode", &v), 1);
        // Compares pointers: the value is the argument itself, not a copy. The next argument is
        // taken even though it looks like an option.
        EXPECT_EQ(v, a3);
        EXPECT_EQ(c.remaining, 0);
    }
}

TEST_F(CommandLineTest, AWindowThatCantOpenGivesWayToOneThatCan) {
    struct Row {
        int width, height, depth, zdepth, mode;
        int want_width, want_height, want_depth, want_zdepth, want_mode;
    };
    // Width and height stand or fall together: 16385x600 becomes 640x480, although 600 alone would
    // do. Depth, z-depth and mode are judged one by one. A depth of 255 stays and 256 becomes 16;
    // a z-depth of 32 or 0 stays and 33 or -1 becomes 16; modes 2 and -1 become 0.
    const Row rows[] = {
        {800, 600, 24, 24, 1, 800, 600, 24, 24, 1},
        {0, 480, 16, 16, 0, 640, 480, 16, 16, 0},
        {16384, 16384, 255, 32, 1, 16384, 16384, 255, 32, 1},
        {16385, 600, 256, 33, 2, 640, 480, 16, 16, 0},
        {800, -1, 512, -1, -1, 640, 480, 16, 16, 0},
        {1, 1, 1, 0, 0, 1, 1, 1, 0, 0},
    };
    // Each row assigns all five inputs, so no reset is needed between rows.
    for (const Row& r : rows) {
        window_width = r.width;
        window_height = r.height;
        command_line.depth = r.depth;
        command_line.zdepth = r.zdepth;
        video_mode_option.selected = r.mode;
        settle_window_request();
        EXPECT_EQ(window_width, r.want_width) << r.width << "x" << r.height;
        EXPECT_EQ(window_height, r.want_height) << r.width << "x" << r.height;
        EXPECT_EQ(command_line.depth, r.want_depth) << r.depth;
        EXPECT_EQ(command_line.zdepth, r.want_zdepth) << r.zdepth;
        EXPECT_EQ(video_mode_option.selected, r.want_mode) << r.mode;
    }
}

}  // namespace
