// A real game window for the tests that draw: one window of the platform
// layer per test program, opened at the first test that wants it, with a
// frame begun around every test.  Skips when there is no X display.
#pragma once
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "engine/gl_extensions.h"
#include "tests/platform/window_xvfb_support.h"

struct GLWindowTest : ::testing::Test {
    static VelkWindow*& window() {
        static VelkWindow* w = nullptr;
        return w;
    }
    static int width() { return 640; }
    static int height() { return 480; }

    void SetUp() override {
        if (!window()) {
            if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
            setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
            window() = velk_gl_window_create(xvfb::unique_title("gl").c_str(), width(), height(), 32, 0, 24, 8, 0);
            ASSERT_NE(window(), nullptr);
            xvfb::keep_gl_driver_loaded();   // for the leak check at exit
            ASSERT_TRUE(begin());
            init_gl_extensions();
            velk_end_frame(window());
        }
        ASSERT_TRUE(begin());
        // Rows of textures and read-backs are tightly packed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glViewport(0, 0, width(), height());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        if (in_frame) velk_end_frame(window());
        in_frame = false;
    }
    bool begin() { return in_frame = xvfb::begin_frame_soon(window()); }
    // The RGBA pixels of the back buffer, bottom row first.
    static std::vector<unsigned char> read_pixels(int x, int y, int w, int h) {
        std::vector<unsigned char> px((size_t)w * h * 4);
        glFinish();
        glReadBuffer(GL_BACK);
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    bool in_frame = false;
};
