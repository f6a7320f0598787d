// The fixture of the window tests that draw the game's art: the generated
// data as the game's own, one window and one GL start-up for the whole
// test program (as the game has), and a frame begun around every test.
// Skips without a display.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/file_system.h"
#include "frontend/gl_startup.h"
#include "tests/platform/window_xvfb_support.h"

// Sets, before anything reads them, the options, the log file (in the
// scratch folder) and the data roots of the test program.
inline void use_started_gl_environment(const char* log_name) {
    if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
    setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
    setenv("VELK_LOGFILE", (std::string(DV_TEST_TMP_DIR) + log_name).c_str(), 1);
    setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
    setenv("XDG_DATA_HOME", DV_TEST_TMP_DIR "home", 1);
}

// The RGB pixels of the window's lower-left width x height, bottom row
// first (as GL reads them).
inline std::vector<uint8_t> read_window_rgb(int width, int height) {
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

struct StartedGLWindow : ::testing::Test {
    static VelkWindow*& window() {
        static VelkWindow* w = nullptr;
        return w;
    }
    bool in_frame = false;
    bool started_now = false;   // this test ran the start-up
    // Opens the window and runs the start-up at the first call of the
    // program, then begins a frame.  Check IsSkipped() and HasFailure().
    void begin_with_gl(const char* title, int width, int height) {
        started_now = !window();
        if (started_now) {
            if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
            reset_file_system_for_tests();
            window() = velk_gl_window_create(xvfb::unique_title(title).c_str(), width, height, 32, 0, 24, 8, 0);
            ASSERT_NE(window(), nullptr);
            xvfb::keep_gl_driver_loaded();   // for the leak check at exit
        }
        in_frame = xvfb::begin_frame_soon(window());
        ASSERT_TRUE(in_frame);
        if (started_now) {
            ASSERT_EQ(start_gl(window()), 1);
        }
    }
    void TearDown() override {
        if (in_frame) velk_end_frame(window());
    }
};
