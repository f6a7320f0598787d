// The bike-setup keys: the Stability presets and their blend, one key at a
// time (aliases, Bike Graphics rebuilt, clamping, cut texts, values that
// don't read), setup files round trip, and setup names that would leave
// "@setups/" refused.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "frontend/bike_setup_keys.h"
#include "frontend/choice_lists.h"
#include "frontend/option_records.h"
#include "physics/bike_definitions.h"
#include "physics/bike_setup_options.h"
#include "race/race_options.h"
#include "tests/support/file_fixtures.h"

namespace {

// Returns -1 for an unknown name. The match is exact, so a model listed with its year needs the
// year too, as in "yz250f(2008)".
int bike_index(const char* name) {
    for (int i = 0; i < BIKE_DEFINITION_COUNT; i++)
        if (strcmp(bike_names[i], name) == 0) return i;
    return -1;
}

// message_head is the slot the next message goes to, so the newest one sits just before it. Adding
// the ring's length first keeps the index from going negative: with the head at 0 this reads the
// last slot.
std::string last_message() { return message_ring[(message_head + MESSAGE_RING_LINES - 1) % MESSAGE_RING_LINES]; }

class BikeSetupKeys : public ::testing::Test {
protected:
    FixtureRoots roots;
    // Also called by hand for each row in KeysSetTheirOptions, so it has to leave the same state
    // however often it runs. The presets come after the reset because they overwrite the handling
    // options the reset has set.
    void SetUp() override {
        roots = make_fixture_roots(DV_TEST_TMP_DIR "setup/");
        reset_option_records();
        apply_stability(100);
    }
    // Goes through a real file under the user root, so folder lookup and line splitting are tested
    // along with the keys.
    void read_lines(const std::string& text) {
        ASSERT_TRUE(write_fixture_file(roots.user + "setups/case", text));
        ASSERT_EQ(read_setup_file("case"), 1);
    }
};

TEST_F(BikeSetupKeys, StabilityBlendsThePresetColumns) {
    // The order here is the order of the numbers in each row's values below; the two must change
    // together.
    NumberWidget* const rows[STABILITY_ROWS] = {
        &leveling_option, &roll_damping_option, &roll_limit_angle_option, &roll_limit_factor_option,
        &steering_damping_option, &steering_strength_option, &max_steering_force_option,
        &direct_steering_option, &slow_damping_speed_option, &slow_damping_factor_option,
        &land_damping_falloff_option, &land_damping_factor_option, &full_lock_speed_option,
        &restricted_lock_speed_option, &restricted_lock_option};
    struct Row {
        int stability, column;
        double values[STABILITY_ROWS];
    };
    // The presets lie 20 apart and values between them are blended linearly. Stability 50 is
    // halfway from 40 to 60, so the roll limit angle is halfway from 45 to 40, which is 42.5.
    // Values below 0 or above 100 give the same result as the nearer end.
    const Row table[] = {
        {0, 0, {20, 40, 90, 0, 45, 75, 400, 1, 40, 1, 0, 1, 10, 50, 45}},
        {40, 2, {20, 60, 45, 10, 45, 75, 400, 1, 40, 1.5, 0.25, 2, 10, 50, 10}},
        {50, 2, {20, 65, 42.5, 21, 45, 75, 400, 1, 40, 1.75, 0.25, 2, 10, 50, 7.5}},
        {90, 4, {20, 77.5, 35, 32, 45, 75, 400, 0.5, 40, 2, 0.25, 2, 10, 50, 5}},
        {100, 4, {20, 80, 35, 32, 45, 75, 400, 0, 40, 2, 0.25, 2, 10, 50, 5}},
        {250, 4, {20, 80, 35, 32, 45, 75, 400, 0, 40, 2, 0.25, 2, 10, 50, 5}},
        {-30, 0, {20, 40, 90, 0, 45, 75, 400, 1, 40, 1, 0, 1, 10, 50, 45}},
    };
    for (const Row& r : table) {
        // The result is the lower column of the blended pair: 50 / 20 gives 2. At 100 it is still
        // 4, not 5, because the last pair is 80 and 100.
        EXPECT_EQ(apply_stability(r.stability), r.column) << r.stability;
        for (int i = 0; i < STABILITY_ROWS; i++)
            EXPECT_NEAR(rows[i]->value, r.values[i], 1e-5) << "stability " << r.stability << " row " << i;
    }
    // Through the key: the value is clamped and truncated first.
    EXPECT_EQ(set_setup_key("stability", "59.9"), 1);
    // 60 at stability 40 and 70 at 60 give 60 + 10 * 19 / 20 = 69.5. Without the truncation 59.9
    // would give 69.95.
    EXPECT_NEAR(roll_damping_option.value, 69.5, 1e-5);   // stability 59 blends 40 and 60
    EXPECT_EQ(set_setup_key("stability", "1e999"), 1);    // not a number: nothing changes
    // The option itself keeps the fraction; only the number handed to the presets is cut to 59.
    EXPECT_NEAR(stability_option.value, 59.9, 1e-5);
    EXPECT_NEAR(roll_damping_option.value, 69.5, 1e-5);
}

TEST_F(BikeSetupKeys, KeysSetTheirOptions) {
    // taken is 1 when the key is known, even if its value is unusable, and 0 when the key is not a
    // setup key. holds looks at the option afterwards.
    struct Row {
        const char* key;
        std::string value;
        int taken;
        std::function<bool()> holds;
    };
    // Out-of-range numbers stop at the limits (100 becomes 60, 1 becomes 5), while texts that give
    // no finite number leave the default 50. Keys and choice names must match exactly, including
    // case and trailing blanks; the bike's short name is an accepted alias.
    const Row rows[] = {
        {"bike", "yz250f", 1, [] { return bike_option.selected == bike_index("yz250f(2008)"); }},
        {"bike", "yz125", 1, [] { return bike_option.selected == bike_index("yz125"); }},
        {"bike", "no such bike", 1, [] { return bike_option.selected == 0 && bike_texture_option.selected == 0; }},
        {"max_dab_speed", "100", 1, [] { return max_dab_speed_option.value == 60; }},
        {"max_dab_speed", "1", 1, [] { return max_dab_speed_option.value == 5; }},
        {"fork_spring_rate_adjustment", "soft", 1, [] { return fork_spring_rate_adjustment_option.value == 50; }},
        {"fork_preload_adjustment", "-inf", 1, [] { return fork_preload_adjustment_option.value == 50; }},
        {"name", std::string(100, 'n'), 1, [] { return std::string(player_name) == std::string(63, 'n'); }},
        {"number", "12345", 1, [] { return std::string(player_number) == "123"; }},
        {"rear_brake", "Antilock", 1, [] { return rear_brake_option.selected == 1; }},
        {"rear_brake", "antilock", 1, [] { return rear_brake_option.selected == 0; }},
        {"stop_wheelies", "Front Only", 1, [] { return stop_wheelies_option.selected == 2; }},
        {"reverse_steering", "No", 1, [] { return reverse_steering_option.selected == 0; }},
        {"lean_indicator", "No", 1, [] { return lean_indicator_option.selected == 0; }},
        {"rear_brake ", "Antilock", 0, [] { return rear_brake_option.selected == 0; }},
        {"Bike", "yz125", 0, [] { return bike_option.selected == 0; }},
        {"laps", "7", 0, [] { return laps_option.value == 5; }},
    };
    for (const Row& r : rows) {
        // Starts each row from defaults, so no row can pass on what an earlier one left behind.
        SetUp();
        // A mark away from the default, so the unknown bike's row can show that Bike Graphics goes
        // back to 0 as well.
        bike_texture_option.selected = 3;
        EXPECT_EQ(set_setup_key(r.key, r.value.c_str()), r.taken) << r.key;
        EXPECT_TRUE(r.holds()) << r.key << "=" << r.value.substr(0, 20);
    }
}

TEST_F(BikeSetupKeys, SettingTheBikeRebuildsItsGraphicsAtDefault) {
    const char* prefix = bike_texture_prefixes[bike_index("yz125")];
    ASSERT_NE(prefix, nullptr);
    // The _norm file belongs to the blue skin and must not become a choice of its own, hence the
    // count of 3 below.
    for (const char* skin : {"red.png", "blue.png", "blue_norm.png"})
        ASSERT_TRUE(write_fixture_file(roots.game + "skins/" + prefix + skin, "png"));
    reset_file_system_for_tests();

    // The bike has to come first: its line rebuilds the Bike Graphics list, and only then can
    // "red" be found in it.
    read_lines("bike=yz125\nbike_texture=red\n");
    ASSERT_EQ(bike_texture_option.count, 3);          // default, blue, red
    EXPECT_STREQ(bike_texture_option.names[bike_texture_option.selected], "red");
    EXPECT_EQ(std::string(chosen_skin(SKIN_BIKE)), "@skins/" + std::string(prefix) + "red.png");

    // A Bike Graphics line before the bike line is lost to the rebuild.
    read_lines("bike_texture=blue\nbike=yz125\n");
    // "blue" is a skin this bike has, so the 0 comes from the order of the lines and not from a
    // failed lookup.
    EXPECT_EQ(bike_texture_option.selected, 0);
    EXPECT_EQ(chosen_skin(SKIN_BIKE), nullptr);
}

TEST_F(BikeSetupKeys, SetupFilesRoundTripAndTheirLinesAreReadExactly) {
    // The carriage return is dropped from the value, but the blank before "=" stays part of the
    // key, so "leveling " is unknown. Lines that can't be used are skipped without ending the
    // read, which the last line proves.
    read_lines("rear_brake=Antilock\r\nleveling =70\nno equals\nunknown=1\nroll_damping=12\n");
    EXPECT_EQ(last_message(), "Setup updated");
    EXPECT_EQ(rear_brake_option.selected, 1);
    // Still the default, since the line with the blank was not taken.
    EXPECT_EQ(leveling_option.value, 20);
    EXPECT_EQ(roll_damping_option.value, 12);

    bike_option.selected = bike_index("yz125");
    set_text_field(&name_option, "Lou Dust");
    stability_option.value = 37;
    restricted_lock_option.value = 12.125;
    rider_mass_distribution_option.value = 0.41;
    auto_shift_option.selected = 0;
    // Blanks around the name are trimmed, so the file is setups/mine.
    ASSERT_EQ(write_setup_file("  mine \t"), 1);
    EXPECT_EQ(last_message(), "Setup written");
    const std::string first = read_fixture_file(roots.user + "setups/mine");
    int lines = 0;
    for (char c : first) lines += c == '\n';
    // One line per key, options at their defaults included, so a setup read later leaves none of
    // them to chance.
    EXPECT_EQ(lines, SETUP_KEY_COUNT);

    // Back to defaults, so what is checked next can only have come from the file.
    reset_option_records();
    ASSERT_EQ(read_setup_file(" mine"), 1);
    EXPECT_EQ(bike_option.selected, bike_index("yz125"));
    EXPECT_STREQ(player_name, "Lou Dust");
    // This holds only if the stability line is written before the lines of the options it presets;
    // the other way round, the presets would overwrite them.
    EXPECT_EQ(restricted_lock_option.value, 12.125);   // after the presets that stability 37 applied
    EXPECT_EQ(auto_shift_option.selected, 0);
    ASSERT_EQ(write_setup_file("again"), 1);
    // Comparing whole files covers the options not checked one by one, such as the 0.41 mass
    // distribution.
    EXPECT_EQ(read_fixture_file(roots.user + "setups/again"), first);
}

TEST_F(BikeSetupKeys, NamesOutsideTheSetupsFolderAreRefused) {
    // Placed one level above the setups folder, where "../config" would reach it. Reading it would
    // turn stability from 100 to 0.
    ASSERT_TRUE(write_fixture_file(roots.user + "config", "stability=0\n"));
    for (const char* name : {"../config", "/etc/passwd", "a/../../config", "", "a\\b"}) {
        EXPECT_EQ(read_setup_file(name), 0) << name;
        EXPECT_EQ(last_message(), "Error reading setup") << name;
        EXPECT_EQ(stability_option.value, 100) << name;
        EXPECT_EQ(write_setup_file(name), 0) << name;
    }
    // The refused writes must not have touched the file either.
    EXPECT_EQ(read_fixture_file(roots.user + "config"), "stability=0\n");
    EXPECT_FALSE(fixture_exists(roots.base + "xdg/Dirtvale/setups/"));
    // A well-formed name without a file fails with the same message as a refused one.
    EXPECT_EQ(read_setup_file("missing"), 0);
    EXPECT_EQ(last_message(), "Error reading setup");
}

}  // namespace
