// The game window with its message loop on a thread of its own (option
// "threaded").  Skips when no display can be opened.
#include <GL/gl.h>
#include <sys/stat.h>

#include <algorithm>

#include "tests/platform/window_xvfb_support.h"

namespace {

// Draws from the test's thread while the window's message loop runs on another, and checks that
// input still arrives through velk_next_event and that a resize is held back while a frame is
// open. The static object sets the environment before main runs, so the options are in place
// before a window is created. The fixture opens the window for each test, and a frame once given
// has to be ended before a new size can take effect.
struct Environment {
    Environment() {
        if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
        setenv("VELK_OPTIONS", "[messagebox:no][threaded:on]", 1);
        setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "window.log", 1);
    }
} environment;

struct ThreadedWindow : ::testing::Test {
    void SetUp() override {
        if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
        title = xvfb::unique_title("threaded");
        w = velk_gl_window_create(title.c_str(), 640, 480, 32, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        xvfb::keep_gl_driver_loaded();
        ASSERT_TRUE(w->flags & VELK_FLAG_THREADED);
    }
    // GoogleTest calls this even when SetUp skipped, and then w is still null.
    void TearDown() override {
        if (w) velk_gl_window_destroy(w);
    }
    std::string title;
    VelkWindow* w = nullptr;
};

TEST_F(ThreadedWindow, DrawsFramesWithTheContextOnTheGameThread) {
    VelkFrame* f = nullptr;
    // Waits up to 162 times 62.5 ms, about ten seconds. No events are taken meanwhile, as the
    // messages are handled on the window's own thread.
    for (int i = 0; i < 162 && !f; i++) {
        f = velk_begin_frame(w);
        if (!f) velk_sleep(0, 62500);
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->width, 640);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Starts as zeros, so a read that stored nothing fails the check for blue.
    unsigned char px[4] = {0};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(px[0], 0);
    EXPECT_NE(velk_end_frame(w), 0);

    std::string id = xvfb::window_id(title);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(xvfb::xdotool("key --window " + id + " --delay 20 Up n m"), 0);
    std::vector<xvfb::Event> ev;
    auto has = [&](int code, int pressed) {
        return std::any_of(ev.begin(), ev.end(), [&](const xvfb::Event& e) { return e.code == code && e.pressed == pressed; });
    };
    // The release of M is the last event of the keys sent, so the earlier ones are in the list
    // once it arrives.
    EXPECT_TRUE(xvfb::pump_until(w, &ev, [&] { return has(0x1032, 0); }));
    EXPECT_TRUE(has(0x1148, 1));
    EXPECT_TRUE(has(0x1031, 1));  // N and M with their set-1 scan codes
    EXPECT_TRUE(has('n', 1));
    EXPECT_TRUE(has('m', 1));
}

TEST_F(ThreadedWindow, ResizeDuringAFrameTakesEffectAfterIt) {
    VelkFrame* f = nullptr;
    for (int i = 0; i < 162 && !f; i++) {
        f = velk_begin_frame(w);
        if (!f) velk_sleep(0, 62500);
    }
    ASSERT_NE(f, nullptr);
    std::string id = xvfb::window_id(title);
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(xvfb::xdotool("windowsize --sync " + id + " 500 400"), 0);
    // The window thread has the new size by now but waits for the frame.
    for (int i = 0; i < 20; i++) {
        // Twenty waits of 10 ms watch the size for 0.2 s in all.
        velk_sleep(0, 10000);
        EXPECT_EQ(w->width, 640);
        EXPECT_EQ(w->height, 480);
    }
    EXPECT_EQ(f->width, 640);
    velk_end_frame(w);
    EXPECT_TRUE(xvfb::pump_until(w, nullptr, [&] { return w->width == 500 && w->height == 400; }));
    VelkFrame* g = velk_begin_frame(w);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 500);
    EXPECT_EQ(g->height, 400);
    velk_end_frame(w);
}

}  // namespace
