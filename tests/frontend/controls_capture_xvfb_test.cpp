// Rebinding a control on Customize Controls with an SDL virtual joystick:
// an axis moved far enough and held binds with its calibration, a small
// movement binds nothing and a key pressed after it wins, every growth
// delays the binding, buttons of the stick and the mouse bind by name, a
// click outside the selected row starts nothing, and a stick that goes away
// binds nothing.  game_time is set by the test, so nothing depends on how
// fast the machine is.  Skips without a display.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "frontend/bindings.h"
#include "frontend/controls_screen.h"
#include "frontend/menus.h"
#include "tests/platform/window_xvfb_support.h"
#include "track/track_settings.h"

namespace {

struct Environment {
    Environment() {
        setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
        setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "capture.log", 1);
        if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
    }
} environment;

// A stick of three axes and two buttons, attached before the window opens
// so the window's roll call finds it.
struct ControlsCapture : ::testing::Test {
    static int stick_index;
    static SDL_Joystick* stick;
    static void SetUpTestSuite() {
        if (!xvfb::display_available()) return;
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
        stick_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 3, 2, 0);
        if (stick_index < 0) return;
        stick = SDL_JoystickOpen(stick_index);
        game_window = velk_gl_window_create(xvfb::unique_title("capture").c_str(), 320, 240, 32, 0, 24, 0, 0);
        if (!game_window) return;
        xvfb::keep_gl_driver_loaded();   // for the leak check at exit
        resolve_bindings(game_window);
    }
    static void TearDownTestSuite() {
        release_binding_axes();
        if (game_window) velk_gl_window_destroy(game_window);
        game_window = nullptr;
        if (stick) SDL_JoystickClose(stick);
        if (stick_index >= 0) SDL_JoystickDetachVirtual(stick_index);
        stick = nullptr;
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    void SetUp() override {
        if (!game_window || !stick) GTEST_SKIP() << "no X display or no virtual joystick";
        for (int a = 0; a < 3; a++) SDL_JoystickSetVirtualAxis(stick, a, 0);
        settle_axes({0, 0, 0});
        reset_bindings();
        resolve_bindings(game_window);
        game_time = 10;
        menu_screen = MENU_CONTROLS;
        menu_row = 1;
    }
    void TearDown() override {
        if (watched_binding) cancel_axis_capture();
    }
    // Pumps the window until the three axes read these values.
    static void settle_axes(std::vector<int> want) {
        AxisHandle* h[3];
        for (int a = 0; a < 3; a++) h[a] = velk_axis_open(game_window, ("Joystick1 axis " + std::to_string(a)).c_str());
        ASSERT_TRUE(h[0] && h[1] && h[2]);
        EXPECT_TRUE(xvfb::pump_until(game_window, nullptr, [&] {
            for (int a = 0; a < 3; a++)
                if (velk_axis_read(h[a]) != want[a]) return false;
            return true;
        }));
        for (AxisHandle* a : h) velk_axis_release(a);
    }
    // Moves axis a and waits until the capture's own handle reads it.
    void move(int a, int value) {
        SDL_JoystickSetVirtualAxis(stick, a, (Sint16)value);
        ASSERT_NE(watched_axes, nullptr);
        AxisHandle* h = watched_axes[a].handle;
        ASSERT_NE(h, nullptr);
        int want = value < -32767 ? -32767 : value;
        EXPECT_TRUE(xvfb::pump_until(game_window, nullptr, [&] { return velk_axis_read(h) == want; }));
    }
    // One fixed step of the capture at this game_time.
    static void step_at(double t) {
        game_time = t;
        update_axis_capture();
    }
    static std::string row_text(const ControlBinding& b) {
        char text[1100];
        binding_row_text(&b, text, sizeof text);
        return text;
    }
    static std::string config_text(const ControlBinding& b) {
        char text[1100];
        format_binding(&b, text, sizeof text);
        return text;
    }
};
int ControlsCapture::stick_index = -1;
SDL_Joystick* ControlsCapture::stick = nullptr;

TEST_F(ControlsCapture, AnAxisMovedFarAndHeldBindsWithItsCalibration) {
    struct Case {
        const char* what;
        int axis, rest, moved;
        float lo, hi;
        const char* shown;
    } cases[] = {
        {"a stick pushed forward", 0, 0, 32767, 0.0625f, 0.9375f, "Joystick1 axis 0 (Positive)"},
        {"a stick pulled back", 1, 0, -32768, -0.0625f, -0.9375f, "Joystick1 axis 1 (Negative)"},
        {"a pedal from its rest at -1", 2, -32768, 32767, -0.875f, 0.875f, "Joystick1 axis 2 (Positive)"},
    };
    for (const Case& c : cases) {
        SDL_JoystickSetVirtualAxis(stick, c.axis, (Sint16)c.rest);
        std::vector<int> rest = {0, 0, 0};
        rest[c.axis] = c.rest < -32767 ? -32767 : c.rest;
        settle_axes(rest);
        game_time = 10;
        start_axis_capture(&throttle_binding);
        EXPECT_EQ(row_text(throttle_binding), "<<PRESS A KEY>>");
        move(c.axis, c.moved);
        step_at(10.01);
        step_at(10.2);
        EXPECT_EQ(watched_binding, &throttle_binding) << c.what << ": not yet settled";
        step_at(10.3);
        EXPECT_EQ(watched_binding, nullptr) << c.what;
        EXPECT_EQ(throttle_binding.key_name, nullptr);
        EXPECT_EQ(throttle_binding.key_code, 0);
        ASSERT_NE(throttle_binding.axis, nullptr) << c.what << ": the handle stays open for the controls";
        EXPECT_NEAR(throttle_binding.lo, c.lo, 1e-4) << c.what;
        EXPECT_NEAR(throttle_binding.hi, c.hi, 1e-4) << c.what;
        EXPECT_EQ(row_text(throttle_binding), c.shown);
        // The loop's mapping reads the new axis: full at the far end, none at rest.
        EXPECT_NEAR(binding_axis_value(&throttle_binding, velk_axis_read(throttle_binding.axis)), 1.0f, 1e-4);
        EXPECT_EQ(binding_axis_value(&throttle_binding, rest[c.axis]), 0.0f);
        SDL_JoystickSetVirtualAxis(stick, c.axis, 0);
        settle_axes({0, 0, 0});
    }
    // The configuration stores the calibration of the last one (a full
    // reading is 32767 / 32768, so not quite -0.875 and 0.875).
    EXPECT_EQ(config_text(throttle_binding), "(-0.874973,0.874973)Joystick1 axis 2");
}

TEST_F(ControlsCapture, ASmallMovementBindsNothingAndAKeyPressedAfterItWins) {
    start_axis_capture(&front_brake_binding);
    move(0, 13107);   // 0.4
    step_at(10.01);
    step_at(11);
    step_at(12);
    EXPECT_EQ(watched_binding, &front_brake_binding);
    int x = 0;
    ASSERT_EQ(velk_key_code(game_window, &x, "x"), 1);
    game_time = 12.5;
    axis_capture_key(x);
    axis_capture_key(throttle_binding.key_code + 1);   // later presses don't count
    step_at(12.7);
    EXPECT_EQ(watched_binding, &front_brake_binding);
    step_at(12.76);
    EXPECT_EQ(watched_binding, nullptr);
    EXPECT_EQ(front_brake_binding.key_code, x);
    EXPECT_EQ(row_text(front_brake_binding), velk_key_name(game_window, x));
    EXPECT_EQ(front_brake_binding.axis, nullptr);
    EXPECT_EQ(front_brake_binding.axis_name, nullptr);
}

TEST_F(ControlsCapture, EveryGrowthOfAnyAxisDelaysTheBindingAlsoOfAPendingKey) {
    start_axis_capture(&clutch_binding);
    int z = clutch_binding.key_code;
    game_time = 10;
    axis_capture_key(z);
    // Axis 1 creeps by 0.1 every 0.2 s: the key waits.
    for (int i = 1; i <= 4; i++) {
        move(1, 3277 * i);
        step_at(10 + 0.2 * i);
        EXPECT_EQ(watched_binding, &clutch_binding) << i;
    }
    step_at(11.0);
    EXPECT_EQ(watched_binding, &clutch_binding);
    step_at(11.06);
    EXPECT_EQ(watched_binding, nullptr);
    EXPECT_EQ(clutch_binding.key_code, z);
    // An axis creeping past half its travel binds only 0.25 s after its
    // last growth, and wins over a key pending as long.
    SDL_JoystickSetVirtualAxis(stick, 1, 0);
    settle_axes({0, 0, 0});
    game_time = 20;
    start_axis_capture(&left_binding);
    axis_capture_key(z);
    for (int i = 1; i <= 4; i++) {
        move(0, 6000 * i);
        step_at(20 + 0.2 * i);
        EXPECT_EQ(watched_binding, &left_binding) << i;
    }
    step_at(21.06);
    EXPECT_EQ(watched_binding, nullptr);
    EXPECT_STREQ(left_binding.axis_name, "Joystick1 axis 0");
    EXPECT_NEAR(left_binding.hi, 24000 / 32768.0f * 15 / 16, 1e-5);
}

TEST_F(ControlsCapture, ButtonsOfTheStickAndTheMouseBindByName) {
    start_axis_capture(&rear_brake_binding);
    SDL_JoystickSetVirtualButton(stick, 1, SDL_PRESSED);
    std::vector<xvfb::Event> events;
    int pressed = 0;
    EXPECT_TRUE(xvfb::pump_until(game_window, &events, [&] {
        for (const xvfb::Event& e : events)
            if (e.pressed) pressed = e.code;
        return pressed != 0;
    }));
    SDL_JoystickSetVirtualButton(stick, 1, SDL_RELEASED);
    ASSERT_NE(pressed, 0);
    axis_capture_key(pressed);
    step_at(10.3);
    EXPECT_EQ(watched_binding, nullptr);
    EXPECT_EQ(row_text(rear_brake_binding), "Joystick1 button 1");
    EXPECT_EQ(rear_brake_binding.key_code, pressed);
    start_axis_capture(&rear_brake_binding);
    axis_capture_key(menu_keys[MENU_KEY_CURSOR_RIGHT]);
    step_at(10.6);
    EXPECT_EQ(row_text(rear_brake_binding), velk_key_name(game_window, menu_keys[MENU_KEY_CURSOR_RIGHT]));
}

TEST_F(ControlsCapture, EscKeepsTheOldBindingAndAClickOutsideTheRowStartsNothing) {
    menu_row = 4;
    left_binding.rect = {100, 100, 300, 120};
    mouse_pos[0] = 50;
    mouse_pos[1] = 110;
    menu_key(menu_keys[MENU_KEY_CURSOR_LEFT]);
    EXPECT_EQ(watched_binding, nullptr);
    mouse_pos[0] = 150;
    menu_key(menu_keys[MENU_KEY_CURSOR_LEFT]);
    EXPECT_EQ(watched_binding, &left_binding);
    cancel_axis_capture();
    menu_key(menu_keys[MENU_KEY_ENTER]);
    ASSERT_EQ(watched_binding, &left_binding);
    move(0, 32767);
    axis_capture_key(left_binding.key_code + 1);
    step_at(10.01);
    cancel_axis_capture();
    step_at(11);
    EXPECT_EQ(watched_binding, nullptr);
    EXPECT_STREQ(left_binding.key_name, "left");
    EXPECT_EQ(left_binding.axis, nullptr);
    EXPECT_EQ(row_text(left_binding), "left");
    EXPECT_EQ(menu_screen, MENU_CONTROLS);
}

TEST_F(ControlsCapture, AStickThatGoesAwayBindsNothing) {
    start_axis_capture(&dab_binding);
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(stick_index);
    stick = nullptr;
    stick_index = -1;
    for (int i = 0; i < 10; i++) {
        step_at(10 + 0.1 * i);
        if (VelkFrame* f = velk_begin_frame(game_window)) {
            (void)f;
            velk_end_frame(game_window);
        }
    }
    EXPECT_EQ(watched_binding, &dab_binding);
    axis_capture_key(dab_binding.key_code);
    step_at(11.3);
    EXPECT_EQ(watched_binding, nullptr);
    EXPECT_STREQ(dab_binding.key_name, velk_key_name(game_window, dab_binding.key_code));
    EXPECT_EQ(dab_binding.axis, nullptr);
}

}  // namespace
