// The game started with --editor: out of the menu, Tab from the rider's
// view goes to the editor view, which shows the tool panel down the left
// edge, the current mode's button highlighted.  Read from the game's own
// video stream; skips without an X display.
#include <gtest/gtest.h>
#include <stdint.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/window_xvfb_support.h"
#include "tests/support/game_video.h"

namespace {

using game_video::Frame;
using game_video::mean_level;

// Pixels brighter than mid grey in the rectangle (text of the panel).
int bright_pixels(const Frame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
            n += p[0] + p[1] + p[2] > 3 * 160;
        }
    return n;
}

// Reads the game's first frames, then sends Escape (out of the menu) and Tab
// (the rider's view to the editor view); *id is the game window's.
void enter_editor_view(game_video::Game& game, Frame* frame, std::string* id) {
    for (int i = 0; i < 8; i++) ASSERT_TRUE(game.next(frame));
    *id = xvfb::window_id("Dirtvale");
    ASSERT_NE(*id, "");
    ASSERT_EQ(xvfb::xdotool("key --window " + *id + " --delay 50 Escape Tab"), 0);
}

TEST(EditorView, TabFromTheRidersViewShowsTheToolPanel) {
    if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
    game_video::Game game(DV_TEST_TMP_DIR "home", {"--editor"});
    Frame frame;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(enter_editor_view(game, &frame, &id));
    // The panel: 64 units over the window's height, rows 1.5 units apart
    // from 0.5 units down, 20 units wide from 0.5 units in.
    float unit = frame.height / 64.0f;
    int x0 = int(0.5f * unit), x1 = int(20.5f * unit);
    auto row = [&](int k, int* y0, int* y1) {
        *y0 = int((0.5f + 1.5f * k) * unit) + 1;
        *y1 = int((1.5f + 1.5f * k) * unit) - 1;
    };
    // The keys reach the game at one of its next event polls, whenever the
    // X server hands them over: frames are read until the last panel row
    // shows (the game waits on the stream, so it can't run ahead).
    auto last_row_shown = [&] {
        int y0, y1;
        row(16 + 5, &y0, &y1);
        return bright_pixels(frame, x0, y0, x1, y1) > 10;
    };
    for (int i = 0; i < 16 || (i < 512 && !last_row_shown()); i++) ASSERT_TRUE(game.next(&frame));
    for (int k = 0; k < 16 + 6; k++) {
        int y0, y1;
        row(k, &y0, &y1);
        EXPECT_GT(bright_pixels(frame, x0, y0, x1, y1), 10) << "the label of panel row " << k;
    }
    int a0, a1, b0, b1;
    row(0, &a0, &a1);
    row(1, &b0, &b1);
    EXPECT_GT(std::abs(mean_level(frame, x0, a0, x1, a1) - mean_level(frame, x0, b0, x1, b1)), 20)
        << "the current mode's button (Raise) is highlighted";
}

// Near-white pixels within `slack` of the circle of radius r around
// (cx, cy), counted over 32 directions.
int white_ring_directions(const Frame& f, int cx, int cy, float r, int slack) {
    int hits = 0;
    for (int k = 0; k < 32; k++) {
        float a = 6.2831853f * k / 32;
        bool hit = false;
        for (int d = -slack; d <= slack && !hit; d++) {
            int x = cx + int(lroundf((r + d) * cosf(a))), y = cy + int(lroundf((r + d) * sinf(a)));
            if (x < 0 || y < 0 || x >= f.width || y >= f.height) continue;
            const uint8_t* p = &f.rgb[(size_t(y) * f.width + x) * 3];
            hit = p[0] > 220 && p[1] > 220 && p[2] > 220;
        }
        hits += hit;
    }
    return hits;
}

TEST(EditorView, TheTrackFromAboveShowsUnderTheBrushOutline) {
    if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
    game_video::Game game(DV_TEST_TMP_DIR "home-topdown", {"--editor"});
    Frame frame;
    std::string id;
    ASSERT_NO_FATAL_FAILURE(enter_editor_view(game, &frame, &id));
    int cx = frame.width * 2 / 3, cy = frame.height / 2;
    ASSERT_EQ(xvfb::xdotool("mousemove --window " + id + " " + std::to_string(cx) + " " + std::to_string(cy)), 0);
    // As above, the pointer reaches the game at one of its next polls.
    for (int i = 0; i < 24 || (i < 512 && white_ring_directions(frame, cx, cy, 64, 2) < 28); i++)
        ASSERT_TRUE(game.next(&frame));
    // The Raise brush's outline: Radius 64 pixels around the cursor.
    EXPECT_GE(white_ring_directions(frame, cx, cy, 64, 2), 28);
    EXPECT_LE(white_ring_directions(frame, cx, cy, 40, 2), 4) << "inside the ring is the ground";
    // The ground fills the view beside the panel: lit terrain, not the clear colour.
    int x0 = frame.width / 3, x1 = frame.width - 8;
    double level = mean_level(frame, x0, 8, x1, frame.height - 8);
    EXPECT_GT(level, 60) << "the view is not dark";
    EXPECT_LT(level, 3 * 235) << "the view is not blank white";
}

}  // namespace
