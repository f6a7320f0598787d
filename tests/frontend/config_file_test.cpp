// "@config": a first run's file in its write order with the compatibility
// preset, the reader's edge cases one line at a time, a round trip of every
// setting that gives the same bytes twice, the password kept out, and a
// write killed part-way that leaves the old file or the new one whole.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "frontend/bike_setup_keys.h"
#include "frontend/bindings.h"
#include "frontend/choice_lists.h"
#include "frontend/command_line.h"
#include "frontend/config_file.h"
#include "frontend/option_records.h"
#include "physics/bike_definitions.h"
#include "physics/bike_setup_options.h"
#include "race/race_options.h"
#include "tests/support/file_fixtures.h"
#include "track/track_settings.h"

namespace {

// Gives each test its own settings state and a "config" file under the fixture's user folder. The
// helpers compare what is on disk, not what is in memory.
class ConfigFileTest : public ::testing::Test {
protected:
    FixtureRoots roots;
    void SetUp() override {
        roots = make_fixture_roots(DV_TEST_TMP_DIR "config/");
        // One skin of each kind, "blue", for the bike the round trip picks.
        std::string bike_prefix = bike_texture_prefixes[bike_index("yz125")];
        // The prefix is passed as a C string so that the list's elements share one type.
        for (std::string skin : {"rider_body-", "rider_head-", "wheels-", bike_prefix.c_str()})
            ASSERT_TRUE(write_fixture_file(roots.game + "skins/" + skin + "blue.png", "png"));
        fresh();
    }
    // The hook is a global, so clearing it keeps one test's hook out of the next test's writes.
    void TearDown() override { config_write_hook = nullptr; }
    // A first run's settings: the records' defaults, the compatibility
    // preset and the Stability presets, as start-up leaves them.
    static void fresh() {
        // The resets come first because the presets overwrite some record defaults. Roll damping,
        // for one, is 60 in the records and 80 after apply_stability(100).
        reset_option_records();
        reset_command_line();
        apply_stability(100);
        apply_graphics_preset(0);
        for (int kind = 0; kind < SKIN_KINDS; kind++) {
            // A bike's skins go by the prefix of that bike, here the first one; the other kinds
            // have one fixed prefix each.
            const char* prefix = kind == SKIN_BIKE ? bike_texture_prefixes[0] : variant_prefixes[kind];
            build_variant_choice(kind, prefix, skin_options[kind]);
            // Taken after the list is built, because the pointer refers to that list's own items.
            skin_files[kind] = grow_array_items<const char*>(&variant_lists[kind].values);
        }
    }
    // An unknown name gives 0, the same as the first bike, so a caller can't tell the two apart.
    static int bike_index(const char* name) {
        for (int i = 0; i < BIKE_DEFINITION_COUNT; i++)
            if (strcmp(bike_names[i], name) == 0) return i;
        return 0;
    }
    std::string config_path() const { return roots.user + "config"; }
    std::string written() const { return read_fixture_file(config_path()); }
    // A failed ASSERT here leaves only this helper, not the test that called it; the test goes on
    // with the settings unread.
    void read_text(const std::string& text) {
        ASSERT_TRUE(write_fixture_file(config_path(), text));
        read_config();
    }
    // Every line "key=value" of the written file by key.
    std::map<std::string, std::string> written_values() const {
        std::map<std::string, std::string> values;
        std::istringstream in(written());
        std::string line;
        while (std::getline(in, line)) {
            // Splits at the first "=", so a value may hold more of them. On a line without one,
            // find gives npos: the key is then the whole line, and as npos + 1 wraps to 0, so is
            // the value.
            size_t eq = line.find('=');
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return values;
    }
};

// Spells out the whole expected file. It is compared as one string, so the order of the keys and
// the number format count as much as the values.
std::string first_run_config() {
    std::string t =
        "xres=640\nyres=480\ndraw_fps=0\ndraw_time=0\ndraw_ping=1\nspy=0\ntrack=bramblecut\n"
        "record=No\nskill=Novice\nminutes=0.000000\nlaps=5.000000\n";
    // Slots 17 to 22 are robots except for 19, the human, which is why 19 is tested first. That
    // makes one human, five robots and 34 empty slots.
    for (int i = 0; i < 40; i++) {
        const char* kind = i == 19 ? "Human" : (i >= 17 && i <= 22) ? "Robot" : "Empty";
        t += "slot" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "=" + kind + "\n";
    }
    t += "ghost_fade_distance=10.000000\ntime_trial_abort=Yes\n"
         "bike=450sxf(2016)\nname=Ivo Ruttman\nnumber=999\nrider_texture=default\nhead_texture=default\n"
         "bike_texture=default\nwheel_texture=default\nstability=100.000000\nleveling=20.000000\n"
         "roll_damping=80.000000\nroll_limit_angle=35.000000\nroll_limit_factor=32.000000\n"
         "steering_damping=45.000000\nsteering_strength=75.000000\nmax_steering_force=400.000000\n"
         "direct_steering=0.000000\nslow_damping_speed=40.000000\nslow_damping_factor=2.000000\n"
         "land_damping_falloff=0.250000\nland_damping_factor=2.000000\nfull_lock_speed=10.000000\n"
         "restricted_lock_speed=50.000000\nrestricted_lock=5.000000\narcade=Yes\nfront_brake=Antilock\n"
         "rear_brake=Normal\nstop_wheelies=No\nauto_shift=Yes\nauto_dab=Yes\nauto_align=Yes\nsticky_dab=No\n"
         "reverse_steering=Yes\nlean_indicator=Yes\nauto_clutch_rpms=5000.000000\nbrake_torque=250.000000\n"
         "rear_brake_torque=250.000000\nmax_dab_speed=20.000000\nfront_sprocket_adjustment=0.000000\n"
         "rear_sprocket_adjustment=0.000000\nfork_compression_adjustment=50.000000\n"
         "fork_slow_compression_adjustment=50.000000\nfork_rebound_adjustment=50.000000\n"
         "fork_slow_rebound_adjustment=50.000000\nfork_spring_rate_adjustment=50.000000\n"
         "fork_preload_adjustment=50.000000\nfork_oil_level_adjustment=50.000000\n"
         "shock_compression_adjustment=50.000000\nshock_slow_compression_adjustment=50.000000\n"
         "shock_rebound_adjustment=50.000000\nshock_slow_rebound_adjustment=50.000000\n"
         "shock_spring_rate_adjustment=50.000000\nshock_preload_adjustment=50.000000\n"
         "rider_yspring=50.000000\nrider_ydamping=50.000000\nrider_zspring=50.000000\n"
         "rider_zdamping=50.000000\nrider_mass_distribution=0.330000\n"
         "video_mode=Default Fullscreen\nserver_name=localhost\n";
    // Sixteen empty history lines, numbered 00 to 15 with two digits.
    for (int j = 0; j < 16; j++) t += "server_name_hist" + std::string(j < 10 ? "0" : "") + std::to_string(j) + "=\n";
    t += "ground_detail=70.000000\nground_texture_detail=9.000000\nground_texture_dim=64x64\n"
         "ground_mipmaps=Yes\ntexture_compress=No\nrender_texture=Software\nuse_shader=Yes\n"
         "roost_density=1000.000000\nlens_flare=Yes\nreflections=Yes\nhide_rider=No\nrigid_camera=No\n"
         "model_detail=50.000000\nmodel_texture_detail=9.000000\nfov=110.000000\nfirst_person_height=0.000000\n"
         "first_person_angle=0.000000\nthird_person_height=5.000000\nthird_person_distance=10.000000\n"
         "volume=10.000000\ncomp_volume=8.000000\nplayback_mode=Playback Only\n"
         "billboard_optimize_lookahead=8\nmessage_lines=5\ndemo_backups=0\nmap_scale=1.000000\n"
         "throttle_key=(k)x\nfront_brake_key=(k)c\nrear_brake_key=(k)v\nleft_key=(k)left\nright_key=(k)right\n"
         "clutch_key=(k)z\nupshift_key=(k)up\ndownshift_key=(k)down\ndab_key=(k)right ctrl\nback_up_key=(k)b\n"
         "lean_forward_key=(k)n\nlean_backward_key=(k)m\npause_key=(k)pause\nstep_key=(k).\n"
         "rewind_key=(k)\\\nskip_key=(k)/\nprev_key=(k)[\nnext_key=(k)]\nconsole_key=(k)t\nscreenshot_key=(k)s\n";
    return t;
}

TEST_F(ConfigFileTest, AFirstRunWritesThePresetDefaultsInTheirOrder) {
    ASSERT_EQ(write_config(), 1);
    // A new setting, or a changed default or order, has to be carried over into first_run_config()
    // for this to hold.
    EXPECT_EQ(written(), first_run_config());

    // The records' own defaults, before the compatibility preset.
    reset_option_records();
    // Only the records were reset, so the same writer now shows their own defaults: ground detail
    // goes from 70 back to 50.
    ASSERT_EQ(write_config(), 1);
    std::map<std::string, std::string> v = written_values();
    EXPECT_EQ(v["ground_detail"], "50.000000");
    EXPECT_EQ(v["ground_texture_dim"], "128x128");
    EXPECT_EQ(v["texture_compress"], "Yes");
    EXPECT_EQ(v["render_texture"], "Hardware/Direct");
    EXPECT_EQ(v["roost_density"], "250.000000");
    EXPECT_EQ(v["roll_damping"], "60.000000");     // the record's, not the Stability preset's
    EXPECT_EQ(v["direct_steering"], "1.000000");
    EXPECT_EQ(v["restricted_lock"], "7.500000");
}

TEST_F(ConfigFileTest, LinesAreReadOneByOne) {
    // Longer than the 1023 bytes a line may have, whatever is put after it.
    const std::string long_tail(1030, 'x');
    struct Row {
        std::string text;
        std::function<bool()> holds;
    };
    // The length limits are tested on both sides. "track=" takes 6 bytes, so 1017 more make the
    // 1023 allowed, while 1018 lose that line but not the next. A history entry of 127 characters
    // is dropped and one of 126 kept, whereas a server name of 200 is cut to 127. Numbers are
    // clamped, so laps=75 gives 50, and unreadable ones keep the default. Names and choices must
    // match exactly, so "skill=expert" and "xres = 800" do nothing. Of use_fbo and render_texture,
    // the later line wins.
    const Row rows[] = {
        {"laps=75\n", [] { return laps_option.value == 50; }},
        {"laps=abc\n", [] { return laps_option.value == 5; }},
        {"laps=7\r\n", [] { return laps_option.value == 7; }},
        {"laps=1e999\n", [] { return laps_option.value == 5; }},
        {"xres = 800\n", [] { return window_width == 640; }},
        {"xres=800\nyres=abc\n", [] { return window_width == 800 && window_height == 480; }},
        {"xres=99999999999\n", [] { return window_width == INT_MAX; }},
        {"skill=expert\n", [] { return skill_option.selected == 0; }},
        {"skill=Expert\n", [] { return skill_option.selected == 2; }},
        {"use_fbo=Yes\nrender_texture=Software\n", [] { return render_texture_option.selected == 0; }},
        {"render_texture=Software\nuse_fbo=Yes\n", [] { return render_texture_option.selected == 2; }},
        {"use_fbo=No\n", [] { return render_texture_option.selected == 1; }},
        {"server_name_hist03=" + std::string(127, 'h') + "\n", [] { return server_name_history[3][0] == 0; }},
        {"server_name_hist03=" + std::string(126, 'h') + "\n",
         [] { return std::string(server_name_history[3]) == std::string(126, 'h'); }},
        {"server_name=" + std::string(200, 's') + "\n",
         [] { return std::string(server_name_text) == std::string(127, 's'); }},
        {"map_scale=20\n", [] { return hud_map_scale == 8; }},
        {"map_scale=0\n", [] { return hud_map_scale == 0.125f; }},
        {"map_scale=1e999\n", [] { return hud_map_scale == 1; }},
        {"fov=inf\n", [] { return fov_option.value == 110; }},
        {"message_lines=9\n", [] { return message_line_limit == 9; }},
        {"no equals sign\nslot40=Human\nground_texture_distance=3\n", [] { return laps_option.value == 5; }},
        {"slot00=Human\nslot39=Robot (4 stroke)\n",
         [] { return slot_options[0].selected == 1 && slot_options[39].selected == 4; }},
        {"video_mode=Windowed\n", [] { return video_mode_option.selected == 1; }},
        {"video_mode=1920x1080\n", [] { return video_mode_option.selected == 0; }},
        {"track=sample\n", [] { return std::string(config_track_name) == "sample"; }},
        // A line over 1023 bytes is skipped whole: its tail is no second line.
        {long_tail + "laps=7\nminutes=3\n", [] { return laps_option.value == 5 && minutes_option.value == 3; }},
        // (a NUL byte inside does not hide the length)
        {std::string("x\0", 2) + std::string(1022, 'x') + "laps=7\n", [] { return laps_option.value == 5; }},
        {"minutes=3", [] { return minutes_option.value == 3; }},
        {"track=" + std::string(1017, 't') + "\n", [] { return std::string(config_track_name).size() == 1017; }},
        {"track=" + std::string(1018, 't') + "\nlaps=9\n",
         [] { return std::string(config_track_name) == "bramblecut" && laps_option.value == 9; }},
        // Bindings: a key, an axis, an unclosed axis and bounds that don't read.
        {"throttle_key=(k)right ctrl\n",
         [] { return std::string(throttle_binding.key_name) == "right ctrl" && !throttle_binding.axis_name; }},
        {"throttle_key=(1,2\n", [] { return std::string(throttle_binding.key_name) == "(1,2"; }},
        {"throttle_key=(1e999,1)cursor-x\n", [] { return std::string(throttle_binding.key_name) == "x"; }},
        {"left_key=(0.5,0.5)cursor-x\n",
         [] { return std::string(left_binding.axis_name) == "cursor-x" && left_binding.lo == left_binding.hi; }},
        // The setup keys are offered first: "stability" sets the presets.
        {"stability=40\n", [] { return roll_damping_option.value == 60 && restricted_lock_option.value == 10; }},
    };
    for (const Row& row : rows) {
        // Starts each row from the defaults, since many rows expect a refused line to leave the
        // default standing.
        fresh();
        read_text(row.text);
        // The text is cut for the message because some rows are over a thousand bytes long.
        EXPECT_TRUE(row.holds()) << row.text.substr(0, 80);
    }
}

TEST_F(ConfigFileTest, AFileOfSetupKeysChangesNoGameSetting) {
    ASSERT_EQ(write_config(), 1);
    std::map<std::string, std::string> before = written_values();
    // The bike-setup block runs from the bike line to the video mode line.
    const std::string text = written();
    // With "\nbike=" at 100 and "\nvideo_mode=" at 150, this takes 50 characters from 101, up to
    // and including the newline that ends the last setup line.
    std::istringstream block(text.substr(text.find("\nbike=") + 1, text.find("\nvideo_mode=") - text.find("\nbike=")));
    std::map<std::string, bool> setup_keys;
    for (std::string line; std::getline(block, line);) setup_keys[line.substr(0, line.find('='))] = true;
    // Ties the block to the setup key table. A setup key written outside the block, or a game key
    // inside it, would change the count.
    ASSERT_EQ(setup_keys.size(), (size_t)SETUP_KEY_COUNT);

    // Read on top of the first-run settings still in memory, so any difference afterwards comes
    // from these four lines.
    read_text("stability=40\nbike=yz125\nname=Someone\nreverse_steering=No\n");
    ASSERT_EQ(write_config(), 1);
    std::map<std::string, std::string> after = written_values();
    int changed_setup = 0;
    for (auto& [key, value] : before) {
        if (setup_keys.count(key)) {
            // Adds 1 for each setup key whose value moved. A key missing from the second file
            // reads as empty and counts as moved.
            changed_setup += after[key] != value;
        } else {
            // A game key that has vanished fails here too, because the map lookup gives an empty
            // string for it.
            EXPECT_EQ(after[key], value) << key;
        }
    }
    // The bike, the name and reverse_steering make three. The stability line also moves roll
    // damping from 80 to 60 and the restricted lock from 5 to 10, which makes five.
    EXPECT_GE(changed_setup, 5);
}

// Values tried, in order, to move a written line off its current value.
const char* const trial_values[] = {"-1e9", "1e9", "(0.250000,0.750000)cursor-x", "Yes", "No", "Normal", "Expert",
                                    "Always", "Shaders/Copy", "Race Against", "Robot (4 stroke)", "Antilock",
                                    "Front Only", "Windowed", "1024x1024", "yz125", "blue", "Changed"};

TEST_F(ConfigFileTest, EverySettingSurvivesARoundTripByteForByte) {
    ASSERT_EQ(write_config(), 1);
    const std::string defaults = written();
    std::map<std::string, std::string> start = written_values();
    // Move every written setting away from its default through the reader.
    std::vector<std::string> stuck;
    // Goes through the keys in the map's alphabetical order. The settings are not reset between
    // keys, so the changes add up into one file far from the defaults.
    for (auto& [key, value] : start) {
        bool moved = false;
        for (const char* trial : trial_values) {
            // A trial the setting can't take is expected to leave it alone, and the next one is
            // tried. For skill, "-1e9" is no entry of the list, but "Expert" is.
            apply_config_line(key.c_str(), trial);
            ASSERT_EQ(write_config(), 1);
            // Judged by the written file, so a key passes only if both the reader and the writer
            // handle it.
            if (written_values()[key] != value) {
                moved = true;
                break;
            }
        }
        if (!moved) stuck.push_back(key);
    }
    // The message is built only when the check fails, so stuck[0] is not touched while the list is
    // empty.
    EXPECT_TRUE(stuck.empty()) << "a setting the reader can't change: " << stuck[0];
    ASSERT_EQ(write_config(), 1);
    const std::string changed = written();
    EXPECT_NE(changed, defaults);

    // Read into a fresh run, write, read and write again: the same bytes.
    fresh();
    // fresh() resets memory only. This makes sure the changed file is still on disk to be read.
    ASSERT_EQ(read_fixture_file(config_path()), changed);
    read_config();
    ASSERT_EQ(write_config(), 1);
    EXPECT_EQ(written(), changed);
    // The second trip starts from the defaults and reads the file the first one wrote. A value
    // that shifted a little on each trip would show here.
    fresh();
    read_config();
    ASSERT_EQ(write_config(), 1);
    EXPECT_EQ(written(), changed);
}

TEST_F(ConfigFileTest, ThePasswordIsNeverStored) {
    char program[] = "dirtvale", option[] = "--password", secret[] = "s3cret-word";
    char* argv[] = {program, option, secret, nullptr};
    char errors[64];
    ASSERT_EQ(parse_command_line(3, argv, errors, sizeof errors), -1);
    // Without this the search below would prove nothing, since a password that was never set can't
    // be in the file.
    ASSERT_STREQ(connect_password, "s3cret-word");
    ASSERT_EQ(write_config(), 1);
    // Looks for the first part of the word only, so a shortened password would be found as well.
    EXPECT_EQ(written().find("s3cret"), std::string::npos);
}

TEST_F(ConfigFileTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
    // The new file can't take the old one's place: a folder holds the name.
    make_fixture_folders(config_path() + "/");
    // A regular file can't be renamed over a folder, so the write has to report 0.
    EXPECT_EQ(write_config(), 0);
    EXPECT_TRUE(fixture_exists(config_path() + "/"));
}

// The child writes a configuration and stops at one step of it; the parent
// kills it there with SIGKILL.  The file is then the old or the new one,
// never a mix or a cut.
int stop_step = -1;
// The write end of the pipe to the parent, set in the child before the hook is installed.
int report_fd = -1;
// Called by write_config with a step number. At the chosen step it sends one byte, so that the
// parent knows where the child stands, and then never returns.
void stop_at_step(int step) {
    if (step != stop_step) return;
    char c = 1;
    if (write(report_fd, &c, 1) != 1) _exit(3);
    // pause() returns after a handled signal, hence the loop. SIGKILL ends the process regardless.
    for (;;) pause();
}

TEST_F(ConfigFileTest, AWriteKilledPartWayLeavesOneWholeFile) {
    ASSERT_EQ(write_config(), 1);
    const std::string old_file = written();
    // Two values change so that the old and the new file can be told apart. They stay changed in
    // memory, and the forked child inherits them.
    laps_option.value = 7;
    window_width = 1024;
    // Writes the new settings once in full to learn the expected bytes, then puts the old file
    // back.
    const std::string new_file = [&] {
        // What the new file holds, written elsewhere first.
        EXPECT_EQ(write_config(), 1);
        std::string text = written();
        EXPECT_TRUE(write_fixture_file(config_path(), old_file));
        return text;
    }();
    ASSERT_NE(old_file, new_file);
    struct Row {
        int step;
        bool new_expected;
    };
    // Steps 1, 6 and 10 must still show the old file. At step 0 the new one must already have
    // taken its place.
    for (Row row : {Row{1, false}, Row{6, false}, Row{10, false}, Row{0, true}}) {
        ASSERT_TRUE(write_fixture_file(config_path(), old_file));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            report_fd = fds[1];
            stop_step = row.step;
            config_write_hook = stop_at_step;
            write_config();
            // Reached only if the write finished without stopping at the step. _exit leaves at
            // once, so the child doesn't go on to run the rest of the tests.
            _exit(2);
        }
        // The parent has to close its own write end. Otherwise the read below would wait for ever
        // if the child ended without sending its byte.
        close(fds[1]);
        char c = 0;
        // Blocks until the child is at the step. A result of 0 means it ended without getting
        // there.
        EXPECT_EQ(read(fds[0], &c, 1), 1) << "the write reached step " << row.step;
        close(fds[0]);
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, so nothing can still write when the file is
        // compared.
        waitpid(child, &status, 0);
        // A child that left through _exit was not ended by a signal and fails here.
        EXPECT_TRUE(WIFSIGNALED(status)) << row.step;
        EXPECT_EQ(written(), row.new_expected ? new_file : old_file) << "killed at step " << row.step;
    }
    // The next write replaces whatever the killed one left behind.
    ASSERT_EQ(write_config(), 1);
    EXPECT_EQ(written(), new_file);
}

}  // namespace
