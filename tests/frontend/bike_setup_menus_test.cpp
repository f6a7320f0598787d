// The bike-setup screens keyed headless with a bike standing on flat
// ground: a row's change reaches the viewed bike when it is simulated here
// and only the option otherwise, the Stability slider, the riding aids'
// values, the server's arcade ban, and the Bike choice rebuilding Bike
// Graphics.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/engine_settings.h"
#include "frontend/bike_setup_keys.h"
#include "frontend/bike_setup_menus.h"
#include "frontend/menu_chooser.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "physics/bike_controls.h"
#include "physics/bike_setup_options.h"
#include "physics/rider_slots.h"
#include "physics/server_flags.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "tests/support/ride_harness.h"

namespace {

struct BikeSetupMenus : ::testing::Test {
    static BikeInstance* bike;
    static void SetUpTestSuite() {
        ride_open_world();
        ride_flat_ground();
        bike = ride_new_bike("450sxf(2016)", 256, 256);
        ride_ticks(bike, ControlInputs{}, 256);   // settles on its tyres
    }
    static void TearDownTestSuite() {
        free_bike(bike);
        bike = nullptr;
    }
    void SetUp() override {
        for (int k = 0; k < MENU_KEY_COUNT; k++) menu_keys[k] = 1000 + k;
        reset_option_records();
        apply_bike_setup(bike);
        riders[0] = bike;
        rider_kinds[0] = SLOT_LOCAL;
        viewed_slot = 0;
        no_arcade_forced = 0;
        player_info_changed = 0;
        menu_screen = MENU_BIKE_SETUP;
        menu_row = 0;
    }
    void TearDown() override {
        riders[0] = nullptr;
        rider_kinds[0] = SLOT_HISTORY;
    }
    static void keys(int code, int times = 1) {
        for (int i = 0; i < times; i++) menu_key(code);
    }
    static int key(int which) { return menu_keys[which]; }
    // Selects a row of the open screen from its first.
    static void go_to_row(int row) {
        menu_row = 0;
        keys(key(MENU_KEY_DOWN), row);
        ASSERT_EQ(menu_row, row);
    }
};
BikeInstance* BikeSetupMenus::bike = nullptr;

TEST_F(BikeSetupMenus, ASuspensionBarChangesTheStandingBikeAndOnlyTheOptionWithARobotViewed) {
    ASSERT_LT(ride_speed(bike), 0.125f) << "the mechanic only works on a bike that stands still";
    keys(key(MENU_KEY_DOWN));
    keys(key(MENU_KEY_ENTER));
    ASSERT_EQ(menu_screen, MENU_SUSPENSION_GEARING);
    go_to_row(5);                                        // Fork Spring Rate
    float before = bike->fork_spring_rate;
    keys(key(MENU_KEY_RIGHT));
    EXPECT_EQ(fork_spring_rate_adjustment_option.value, 51);
    EXPECT_GT(bike->fork_spring_rate, before);
    char shown[64];
    suspension_row_value(5, shown, sizeof shown);
    EXPECT_NE(strstr(shown, " kg/mm"), nullptr) << shown;
    suspension_row_value(1, shown, sizeof shown);
    EXPECT_STREQ(shown, "");
    // The TV camera on a robot: the option moves, the bike stays.
    rider_kinds[0] = SLOT_ROBOT;
    float now = bike->fork_spring_rate;
    keys(key(MENU_KEY_RIGHT));
    EXPECT_EQ(fork_spring_rate_adjustment_option.value, 52);
    EXPECT_EQ(bike->fork_spring_rate, now);
    go_to_row(0);
    keys(key(MENU_KEY_ENTER));
    EXPECT_EQ(menu_screen, MENU_BIKE_SETUP);
}

TEST_F(BikeSetupMenus, RidingAidsAndStabilityRowsReachTheBikeAsTheirSettersExpect) {
    go_to_row(18);                                       // Stop Wheelies: No, Yes, Front Only
    keys(key(MENU_KEY_RIGHT));
    EXPECT_EQ(bike->setup_flags & 0x06, 3 << 1);
    keys(key(MENU_KEY_RIGHT));
    EXPECT_EQ(bike->setup_flags & 0x06, 2 << 1);
    // Arcade Physics "Yes" while the server forbids it: the option says
    // Yes, the bike rides without.
    go_to_row(15);
    no_arcade_forced = 1;
    keys(key(MENU_KEY_LEFT));
    keys(key(MENU_KEY_RIGHT));
    EXPECT_EQ(arcade_option.selected, 1);
    EXPECT_EQ(bike->setup_flags2 & SETUP2_ARCADE, 0);
    no_arcade_forced = 0;
    keys(key(MENU_KEY_ENTER));
    keys(key(MENU_KEY_ENTER));
    EXPECT_NE(bike->setup_flags2 & SETUP2_ARCADE, 0);
    // Roll Limit Angle 90 degrees reaches the bike as pi/2.
    go_to_row(2);
    keys(key(MENU_KEY_ENTER));
    ASSERT_EQ(menu_screen, MENU_STABILITY);
    go_to_row(3);
    roll_limit_angle_option.value = 89;
    keys(key(MENU_KEY_RIGHT));
    EXPECT_EQ(bike->roll_limit_angle, (float)(M_PI / 2));
    go_to_row(15);                                       // Restricted Lock Angle 7.5 -> 7.625
    keys(key(MENU_KEY_RIGHT));
    EXPECT_FLOAT_EQ(bike->restricted_lock_angle, (float)(7.625 * M_PI / 180));
}

TEST_F(BikeSetupMenus, StabilityCallsItsPresetsOnlyWhenTheWholeValueChanges) {
    stability_option.value = 55;
    apply_stability(55);
    go_to_row(9);
    roll_damping_option.value = 999;                     // a mark apply_stability would overwrite
    keys(key(MENU_KEY_DOWN));                            // arriving at Stability changes nothing
    EXPECT_EQ(roll_damping_option.value, 999);
    keys(key(MENU_KEY_RIGHT));
    EXPECT_EQ(stability_option.value, 56);
    float at56 = (float)roll_damping_option.value;
    EXPECT_NE(at56, 999);
    EXPECT_EQ(bike->roll_damping, at56) << "and the bike gets the new handling";
    keys('*');
    EXPECT_EQ(menu_screen, MENU_STABILITY);
    EXPECT_EQ(menu_row, 0);
    // '*' on another row goes to that row's widget: the Name field types it.
    menu_screen = MENU_BIKE_SETUP;
    go_to_row(4);
    name_option.caret = (int)strlen(player_name);
    keys('*');
    EXPECT_EQ(menu_screen, MENU_BIKE_SETUP);
    EXPECT_STREQ(player_name, "Ivo Ruttman*");
    EXPECT_EQ(player_info_changed, 1);
}

TEST_F(BikeSetupMenus, AnotherBikeResetsBikeGraphicsThePickedOneKeepsIt) {
    int current = bike_option.selected;
    bike_texture_option.selected = 2;
    bike_choice_picked(current);
    EXPECT_EQ(bike_texture_option.selected, 2);
    EXPECT_EQ(player_info_changed, 0);
    bike_choice_picked(current + 1);
    EXPECT_EQ(bike_option.selected, current + 1);
    EXPECT_EQ(bike_texture_option.selected, 0);
    EXPECT_EQ(player_info_changed, 1);
    // Stepping the Bike row in place does the same.
    player_info_changed = 0;
    bike_texture_option.selected = 3;
    go_to_row(3);
    keys(key(MENU_KEY_LEFT));
    EXPECT_EQ(bike_option.selected, current);
    EXPECT_EQ(bike_texture_option.selected, 0);
    EXPECT_EQ(player_info_changed, 1);
    // Opening the Riding Gear chooser and cancelling still flags the
    // player's description as changed.
    player_info_changed = 0;
    go_to_row(6);
    keys(key(MENU_KEY_ENTER));
    ASSERT_EQ(menu_screen, MENU_CHOOSER);
    EXPECT_STREQ(chooser_title, "Choose Riding Gear");
    EXPECT_EQ(player_info_changed, 1);
    keys(key(MENU_KEY_ENTER));                           // Cancel
    EXPECT_EQ(menu_screen, MENU_BIKE_SETUP);
    // The Bike chooser picks through bike_choice_picked.
    go_to_row(3);
    keys(key(MENU_KEY_ENTER));
    ASSERT_EQ(menu_screen, MENU_CHOOSER);
    EXPECT_STREQ(chooser_title, "Choose Bike");
    keys(key(MENU_KEY_DOWN), 3);
    keys(key(MENU_KEY_ENTER));                           // the second bike of page 0
    EXPECT_EQ(menu_screen, MENU_BIKE_SETUP);
    EXPECT_EQ(bike_option.selected, 1);
}

}  // namespace
