/*
 * Checks the mode list and the choice of fullscreen size against a scripted display instead of the
 * machine's own screen. The fixture installs a fake backend and then fills in its desktop and
 * modes, which are static and so shared between tests. The list is built on first use and kept, so
 * a changed desktop shows only after velk_forget_display_modes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/internal/velk_internal.h"
#include "platform/velk.h"
#include "tests/platform/fake_display.h"

namespace {

std::vector<VelkModeInfo>& fake_modes = FakeDisplay::modes();
VelkModeInfo& fake_desktop = FakeDisplay::desktop();
int& desktop_readable = FakeDisplay::desktop_readable();

struct DisplayModes : ::testing::Test {
    void SetUp() override {
        display.install();
        // Written afresh for each test, since the statics keep whatever the previous one left.
        fake_desktop = {1024, 768, 32, 60};
        fake_modes = {{1024, 768, 32, 60}, {1024, 768, 32, 75}, {800, 600, 32, 60}, {800, 600, 16, 60},
                      {640, 480, 32, 60},  {320, 200, 4, 60},   {640, 480, 32, 85}};
    }
    void TearDown() override { display.remove(); }
    FakeDisplay display;
};

TEST_F(DisplayModes, ListHasTheDesktopFirstAndEachModeOnce) {
    const VelkDisplayMode* list = velk_display_modes();
    ASSERT_NE(list, nullptr);
    std::vector<std::vector<int>> got;
    for (const VelkDisplayMode* m = list; m->width; m++) got.push_back({m->width, m->height, m->bits_per_pixel});
    // The 75 and 85 Hz entries differ only in refresh rate and fold into their 60 Hz twins; the
    // 4-bit mode is dropped.
    std::vector<std::vector<int>> want = {{1024, 768, 32}, {800, 600, 32}, {800, 600, 16}, {640, 480, 32}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(velk_display_modes(), list);  // built once

    // A desktop of unusable depth is left out.
    fake_desktop = {1024, 768, 4, 60};
    velk_forget_display_modes();
    EXPECT_EQ(velk_display_modes()[0].width, 1024);
    EXPECT_EQ(velk_display_modes()[0].height, 768);
    EXPECT_EQ(velk_display_modes()[0].bits_per_pixel, 32);  // from the mode list, not the desktop
}

TEST_F(DisplayModes, FullscreenTakesTheSmallestModeThatFits) {
    const VelkDisplayMode* list = velk_display_modes();
    struct Case {
        int w, h, want_w, want_h, desktop;
    } cases[] = {
        {800, 600, 800, 600, 0},    {810, 600, 1024, 768, 1}, {700, 500, 800, 600, 0},
        {640, 480, 640, 480, 0},    {2000, 2000, 1024, 768, 1}, {0, 0, 1024, 768, 1},
        {1024, 768, 1024, 768, 1},  {0, 600, 1024, 768, 1},
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        // A result of 1 means the desktop's size was chosen. 810x600 is too wide for 800x600, so
        // it goes up to 1024x768; a zero side or a size nothing can hold also falls back to the
        // desktop.
        EXPECT_EQ(velk_choose_fullscreen_size(list, c.w, c.h, 1024, 768, &w, &h), c.desktop) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    int w, h;
    EXPECT_EQ(velk_choose_fullscreen_size(nullptr, 800, 600, 1024, 768, &w, &h), 1);  // no list
    EXPECT_EQ(w, 1024);

    // An unreadable desktop reports 0 but still fills in 640x480.
    desktop_readable = 0;
    EXPECT_EQ(velk_desktop_size(&w, &h), 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

}  // namespace
