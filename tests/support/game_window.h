// The game's own window for the front end's drawing tests: opened once per
// test program at the size asked for, with the GL start-up of the game
// (extensions, shader programs, state, projection, art services), a frame
// begun around every test, and the sample track's data folders.  The art
// services give statues a stand-in model (ground_view.h).  Skips when there
// is no X display.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "engine/file_system.h"
#include "frontend/gl_startup.h"
#include "tests/platform/window_xvfb_support.h"
#include "tests/support/ground_view.h"
#include "track/art_services.h"
#include "track/track_loader.h"
#include "track/track_settings.h"

template <int Width, int Height>
struct GameWindowTest : ::testing::Test {
    static constexpr int WIDTH = Width, HEIGHT = Height;
    // The folder the game writes the user's tracks to; emptied before each test.
    static std::string user_folder() { return DV_TEST_TMP_DIR "home"; }
    static VelkWindow*& window() {
        static VelkWindow* w = nullptr;
        return w;
    }

    void SetUp() override {
        if (!window()) {
            if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
            setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
            setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "game.log", 1);
            setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
            setenv("XDG_DATA_HOME", user_folder().c_str(), 1);
            if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
            reset_file_system_for_tests();
            window() = velk_gl_window_create(xvfb::unique_title("game").c_str(), Width, Height, 32, 0, 24, 8, 0);
            ASSERT_NE(window(), nullptr);
            xvfb::keep_gl_driver_loaded();   // for the leak check at exit
            ASSERT_TRUE(begin());
            ASSERT_EQ(start_gl(window()), 1);
        } else {
            ASSERT_TRUE(begin());
        }
        with_models = *ground_view::art_services_with_stand_in_models();
        set_art_services(&with_models);
        if (system(("rm -rf '" + user_folder() + "'").c_str()) != 0) perror("rm");
    }
    void TearDown() override {
        free_track();
        track_folder = nullptr;
        render_texture_option.selected = 0;
        per_pixel_lighting_allowed = 0;
        set_art_services(&game_art_services);
        if (in_frame) velk_end_frame(window());
        in_frame = false;
    }
    bool begin() { return in_frame = xvfb::begin_frame_soon(window()); }

    ArtServices with_models;
    bool in_frame = false;
};
