// Graphics/Sound Setup and Advanced Graphics Setup keyed headless: the
// preset buttons and the name of the preset the settings match, the rows
// whose change takes effect at once, and the availability labels.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_settings.h"
#include "frontend/gl_startup.h"
#include "frontend/graphics_menus.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "physics/roost.h"
#include "track/track_settings.h"

namespace {

// Every test starts on row 0 of the Graphics/Sound screen with the option records reset, so a walk
// can be counted in key presses from there.
struct GraphicsMenus : ::testing::Test {
    void SetUp() override {
        // Each action gets a code of its own, 1000 + k, and the tests look codes up through key()
        // instead of assuming real key values.
        for (int k = 0; k < MENU_KEY_COUNT; k++) menu_keys[k] = 1000 + k;
        reset_option_records();
        menu_screen = MENU_GRAPHICS_SOUND;
        menu_row = 0;
    }
    static void keys(int key, int times = 1) {
        for (int i = 0; i < times; i++)
            menu_key(key);
    }
    static int key(int which) { return menu_keys[which]; }
};

TEST_F(GraphicsMenus, EveryPresetIsNamedAndAChangedSettingIsCustom) {
    for (int c = 0; c < GRAPHICS_PRESET_COUNT; c++) {
        apply_graphics_preset(c);
        EXPECT_EQ(matching_graphics_preset(), c);
    }
    const char* names[] = {"Compatibility", "High FPS", "Normal", "High Detail"};
    for (int c = 0; c < GRAPHICS_PRESET_COUNT; c++) {
        apply_graphics_preset(c);
        EXPECT_EQ(std::string(current_settings_label()), std::string("Current Settings: ") + names[c]);
        // Flipping the lowest bit always changes the value. The next pass applies a whole preset
        // again, so the change does not carry over.
        reflections_option.selected ^= 1;   // any one of the twelve
        EXPECT_STREQ(current_settings_label(), "Current Settings: Custom") << c;
    }
}

TEST_F(GraphicsMenus, HighFpsThenRoostDensityTenIsCustomUntilThePresetAgain) {
    // Neither value is what the preset selects, so the checks after Enter would notice if the
    // preset wrote through to them.
    roost_frequency = 250;
    reflections_enabled = 1;
    keys(key(MENU_KEY_DOWN), 3);
    keys(key(MENU_KEY_ENTER));                          // "Use High FPS Settings"
    EXPECT_STREQ(current_settings_label(), "Current Settings: High FPS");
    EXPECT_EQ(roost_frequency, 250) << "a preset leaves the working values alone";
    EXPECT_EQ(reflections_enabled, 1);
    // From row 3, two steps up lead to row 1.
    keys(key(MENU_KEY_UP), 2);
    keys(key(MENU_KEY_ENTER));                          // "Advanced Graphics Setup"
    ASSERT_EQ(menu_screen, MENU_ADVANCED_GRAPHICS);
    EXPECT_EQ(menu_row, 0);
    // Rows here count from 0: ten steps reach row 10, and two more reach row 12, the last.
    keys(key(MENU_KEY_DOWN), 10);
    keys(key(MENU_KEY_RIGHT));                          // Roost Density 0 -> 10
    EXPECT_EQ(roost_density_option.value, 10);
    EXPECT_EQ(roost_frequency, 10);
    keys(key(MENU_KEY_DOWN), 2);
    keys(key(MENU_KEY_RIGHT));                          // Enable Reflections back to "Yes"
    EXPECT_EQ(reflections_enabled, 1);
    keys(key(MENU_KEY_LEFT));
    EXPECT_EQ(reflections_enabled, 0);
    keys(key(MENU_KEY_DOWN));                           // the last row holds
    EXPECT_EQ(menu_row, 12);
    EXPECT_STREQ(current_settings_label(), "Current Settings: Custom");
    // Thirteen presses for twelve rows: the extra one shows that the top row does not wrap round
    // to the bottom.
    keys(key(MENU_KEY_UP), 13);                         // row 0 holds too
    EXPECT_EQ(menu_row, 0);
    keys(key(MENU_KEY_ENTER));
    ASSERT_EQ(menu_screen, MENU_GRAPHICS_SOUND);
    keys(key(MENU_KEY_DOWN), 3);
    keys(key(MENU_KEY_ENTER));
    EXPECT_STREQ(current_settings_label(), "Current Settings: High FPS");
    // The preset changed the option back but not the working value, which keeps the 10 set on the
    // advanced screen.
    EXPECT_EQ(roost_frequency, 10);
}

TEST_F(GraphicsMenus, OnlyHardwareDirectWithoutFramebuffersIsNotAvailable) {
    // Method 2 appears with and without framebuffers, since it is the one whose answer depends on
    // them; the others are tried without.
    struct Case {
        int method, fbo, available;
    } cases[] = {{4, 0, 1}, {3, 0, 1}, {2, 0, 0}, {2, 1, 1}, {0, 0, 1}};
    for (const Case& c : cases) {
        render_texture_option.selected = c.method;
        fbo_available = c.fbo;
        EXPECT_EQ(render_method_available(), c.available) << c.method << " " << c.fbo;
    }
    shaders_available = 0;
    EXPECT_EQ(shader_programs_available(), 0);
    shaders_available = 1;
    EXPECT_EQ(shader_programs_available(), 1);
}

}  // namespace
