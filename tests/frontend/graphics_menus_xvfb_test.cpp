// Switch To Selected Mode Now in a real window: the first Video Mode entry
// goes full screen at the desktop's size, "Windowed" comes back to the
// stored windowed size, and choosing an entry without the switch changes
// nothing.  Skips without a display.
#include <gtest/gtest.h>

#include "engine/engine_settings.h"
#include "frontend/choice_lists.h"
#include "frontend/graphics_menus.h"
#include "frontend/main_loop.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "tests/platform/window_xvfb_support.h"
#include "track/track_settings.h"

namespace {

struct Environment {
    Environment() {
        setenv("VELK_OPTIONS", "[messagebox:no][threaded:no]", 1);
        setenv("VELK_LOGFILE", DV_TEST_TMP_DIR "modes.log", 1);
        if (system("mkdir -p '" DV_TEST_TMP_DIR "'") != 0) perror(DV_TEST_TMP_DIR);
    }
} environment;

TEST(GraphicsModes, SwitchToSelectedModeGoesFullScreenAndBackToTheStoredWindow) {
    if (!xvfb::display_available()) GTEST_SKIP() << "no X display";
    window_width = 512;
    window_height = 384;
    game_window = velk_gl_window_create(xvfb::unique_title("modes").c_str(), 512, 384, 32, 0, 24, 0, 0);
    ASSERT_NE(game_window, nullptr);
    xvfb::keep_gl_driver_loaded();   // for the leak check at exit
    build_video_mode_list(&video_mode_option);
    current_video_mode = VIDEO_MODE_WINDOWED;
    int dw, dh;
    ASSERT_EQ(velk_desktop_size(&dw, &dh), 1);
    VelkFrame last{};
    auto frames_of = [&](int fw, int fh) {
        return xvfb::pump_until(game_window, nullptr, [&] {
            VelkFrame* f = velk_begin_frame(game_window);
            if (!f) return false;
            last = *f;
            velk_end_frame(game_window);
            return last.width == fw && last.height == fh;
        });
    };
    ASSERT_TRUE(frames_of(512, 384));
    for (int k = 0; k < MENU_KEY_COUNT; k++) menu_keys[k] = 1000 + k;
    menu_screen = MENU_GRAPHICS_SOUND;
    menu_row = 6;
    video_mode_option.selected = VIDEO_MODE_WINDOWED;
    menu_key(menu_keys[MENU_KEY_LEFT]);    // "Default Fullscreen"
    ASSERT_EQ(video_mode_option.selected, VIDEO_MODE_DEFAULT_FULLSCREEN);
    EXPECT_TRUE(frames_of(512, 384)) << "choosing alone switches nothing";
    EXPECT_EQ(current_video_mode, VIDEO_MODE_WINDOWED);
    menu_key(menu_keys[MENU_KEY_DOWN]);
    menu_key(menu_keys[MENU_KEY_ENTER]);   // Switch To Selected Mode Now
    EXPECT_TRUE(frames_of(dw, dh)) << last.width << "x" << last.height;
    EXPECT_TRUE(game_window->flags & VELK_FLAG_FULLSCREEN);
    EXPECT_EQ(current_video_mode, VIDEO_MODE_DEFAULT_FULLSCREEN);
    menu_key(menu_keys[MENU_KEY_UP]);
    menu_key(menu_keys[MENU_KEY_RIGHT]);   // "Windowed"
    menu_key(menu_keys[MENU_KEY_DOWN]);
    menu_key(menu_keys[MENU_KEY_ENTER]);
    EXPECT_TRUE(frames_of(512, 384)) << last.width << "x" << last.height;
    EXPECT_FALSE(game_window->flags & VELK_FLAG_FULLSCREEN);
    EXPECT_EQ(current_video_mode, VIDEO_MODE_WINDOWED);
    velk_gl_window_destroy(game_window);
    game_window = nullptr;
}

}  // namespace
