// The menus of the game binary as a player works them, on an X server of
// its own (800 x 450, a 16:9 screen small enough to draw quickly) from a
// fresh user folder, driven by xdotool and read from the server's screen
// file: the start-up main menu with its selected row and build label in
// the centred 4:3 area; the mouse hovering,
// clicking and dragging; New Race's keys starting a race with one more lap;
// and the exit screen ending the game with the lap count kept in "@config".
//
// Only the keys that change the screen must fall in frames of their own,
// so the test waits for each new screen to show before the next such key.
#include <gtest/gtest.h>
#include <signal.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/file_fixtures.h"
#include "tests/support/game_runs.h"

namespace {

using game_runs::GameRun;
using game_runs::OwnDisplay;

const std::string SCRATCH = DV_TEST_TMP_DIR;
const int WIDTH = 800, HEIGHT = 450;
// The menus' layout: the centred 4:3 area, 32 units high.
const double UNIT = HEIGHT / 32.0;
const int AREA_X0 = (WIDTH - HEIGHT * 4 / 3) / 2;
int at_x(double units) { return AREA_X0 + int(units * UNIT); }
int at_y(double units) { return int(units * UNIT); }
// Where a row shows its highlight: the end of a button past its text, the
// end of a setting's value box.
const int BUTTON_END = at_x(14.3), SETTING_END = at_x(42.3);
// Main menu rows, from 4.5 units down, 1.375 apart; New Race's Back and
// Start, and the settings beside them level with Back.
int main_row_y(int row) { return at_y(4 + 1.375 * row); }
int new_race_row_y(int row) { return at_y(2.625 + 1.375 * row); }
// The bars of Minutes and Laps.
const int BAR_X0 = at_x(25.82), BAR_X1 = at_x(42.67);

struct MenuGame : ::testing::Test {
    void SetUp() override {
        folder = SCRATCH + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        remove_fixture_tree(folder);
        make_fixture_folders(folder + "screen/");
        display.reset(new OwnDisplay(WIDTH, HEIGHT, folder + "screen/"));
        if (display->name.empty()) GTEST_SKIP() << "Xvfb could not start";
        run.folder = folder;
    }
    long pixel(int x, int y) { return game_runs::xwd_pixel(game_runs::read_file(folder + "screen/Xvfb_screen0"), x, y); }
    static int grey(long p) { return p < 0 ? -1 : int(((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) / 3); }
    // A highlighted row's box is light grey (0.9 at 0.8) over the backdrop,
    // brighter than anything else the menus put there.
    bool highlighted(int x, int y) { return grey(pixel(x, y)) > 170; }
    // Start's highlight is strong green (green at 0.8).
    bool start_highlighted(int x, int y) {
        long p = pixel(x, y);
        return p >= 0 && (p >> 8 & 255) > 170 && (p >> 16 & 255) < 100;
    }
    // A button row selected and its neighbour not, told from whatever the
    // world behind shows: along the ends of both buttons (past their
    // texts), the selected one's light box and the other's dim one over the
    // backdrop, which leaves nothing of the world above 153.
    bool row_selected(int y, int neighbour_y) {
        std::string xwd = game_runs::read_file(folder + "screen/Xvfb_screen0");
        for (int x = at_x(11.5); x < at_x(14.7); x += 3) {
            int on = grey(game_runs::xwd_pixel(xwd, x, y)), off = grey(game_runs::xwd_pixel(xwd, x, neighbour_y));
            if (on < 175 || on > 235 || off < 30 || off > 160) return false;
        }
        return true;
    }
    bool main_row_selected(int row) { return row_selected(main_row_y(row), main_row_y(row ? row - 1 : 1)); }
    bool shows(const std::function<bool()>& picture) { return game_runs::wait_until(picture, 120); }
    int xdotool(const std::string& args) {
        return system(("DISPLAY=" + display->name + " xdotool " + args + " >/dev/null 2>&1").c_str());
    }
    void keys(const std::string& names) { ASSERT_EQ(xdotool("key --window " + window + " --delay 100 " + names), 0); }
    void mouse(const std::string& actions) { ASSERT_EQ(xdotool(actions), 0); }
    std::string move_to(int x, int y) {
        return "mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
    }
    std::string folder, window;
    std::unique_ptr<OwnDisplay> display;
    GameRun run;
};

TEST_F(MenuGame, FromTheMainMenuARaceStartsAndTheExitScreenEndsTheGame) {
    ASSERT_TRUE(run.start(DV_GAME_BINARY, {"--nosound"}, {"DISPLAY=" + display->name}));
    if (FILE* p = popen(("DISPLAY=" + display->name + " xdotool search --sync --limit 1 --name '^Dirtvale$'").c_str(), "r")) {
        char line[64] = "";
        if (fgets(line, sizeof line, p)) window = std::string(line, strcspn(line, "\n"));
        pclose(p);
    }
    ASSERT_FALSE(window.empty());

    // The start-up main menu: row 0 selected, the build label at the
    // bottom right, nothing of the menu outside the 4:3 area.
    ASSERT_TRUE(shows([&] { return main_row_selected(0); })) << run.log();
    for (int row = 1; row < 9; row++) EXPECT_FALSE(highlighted(BUTTON_END, main_row_y(row))) << row;
    EXPECT_FALSE(highlighted(AREA_X0 - 20, main_row_y(0)));
    int label = 0;
    for (int y = HEIGHT - HEIGHT / 32; y < HEIGHT; y++)
        for (int x = WIDTH * 3 / 4; x < WIDTH; x++) label = std::max(label, grey(pixel(x, y)));
    EXPECT_GT(label, 170) << "the build label";

    // Hover selects Time Trial without opening it; a click opens New Race.
    // (The game reads the mouse once a frame: each move is seen on the
    // screen before the button acts.)
    mouse(move_to(BUTTON_END, main_row_y(3)));
    ASSERT_TRUE(shows([&] { return main_row_selected(3); }));
    EXPECT_FALSE(highlighted(BUTTON_END, main_row_y(0)));
    mouse(move_to(BUTTON_END, main_row_y(0)));
    ASSERT_TRUE(shows([&] { return main_row_selected(0); }));
    mouse("click --window " + window + " 1");
    ASSERT_TRUE(shows([&] { return row_selected(new_race_row_y(0), new_race_row_y(1)); }));
    EXPECT_FALSE(highlighted(SETTING_END, new_race_row_y(3)));

    // A drag along the Minutes bar sets the minutes under the cursor: half
    // the bar, 30 of 60.  Then the mouse leaves every row.
    int minutes_y = new_race_row_y(3);
    mouse(move_to(BAR_X0 + (BAR_X1 - BAR_X0) / 4, minutes_y));
    ASSERT_TRUE(shows([&] { return highlighted(SETTING_END, minutes_y); }));
    mouse("mousedown --window " + window + " 1");
    mouse(move_to((BAR_X0 + BAR_X1) / 2, minutes_y));
    // The bar's filled half is dark: the drag reached it.
    ASSERT_TRUE(shows([&] { return !highlighted((BAR_X0 * 3 + BAR_X1) / 4 + 10, minutes_y); }));
    mouse("mouseup --window " + window + " 1");
    mouse(move_to(BUTTON_END, new_race_row_y(0)));
    ASSERT_TRUE(shows([&] { return row_selected(new_race_row_y(0), new_race_row_y(1)); }));
    mouse(move_to(5, 5));

    // Six Downs to Laps, one more lap, five Ups to Start, Enter.
    keys("Down Down Down Down Down Down Right Up Up Up Up Up");
    ASSERT_TRUE(shows([&] { return start_highlighted(BUTTON_END, new_race_row_y(1)); }));
    keys("Return");
    ASSERT_TRUE(game_runs::wait_until([&] { return run.log().find("Loading bikes...") != std::string::npos; }))
        << run.log();

    // The menu closed with the start: Esc opens the main menu over the
    // race (it would have closed a menu still open).  Eight Downs and
    // Enter show the exit screen, whose product name stands in the middle.
    keys("Escape");
    ASSERT_TRUE(shows([&] { return main_row_selected(0); }));
    keys("Down Down Down Down Down Down Down Down");
    ASSERT_TRUE(shows([&] { return main_row_selected(8); }));
    keys("Return");
    auto exit_screen = [&] {
        // Its first line, 9 to 10 of 25 units down.
        for (int y = HEIGHT * 9 / 25; y < HEIGHT * 10 / 25; y++)
            for (int x = WIDTH / 2 - WIDTH / 16; x < WIDTH / 2 + WIDTH / 16; x++)
                if (grey(pixel(x, y)) > 200) return true;
        return false;
    };
    ASSERT_TRUE(shows([&] { return !highlighted(BUTTON_END, main_row_y(8)) && exit_screen(); }));
    keys("a");
    ASSERT_TRUE(run.wait_end());
    EXPECT_EQ(run.status, 0);
    std::string config = game_runs::read_file(run.home() + "config");
    EXPECT_NE(config.find("\nlaps=6.000000"), std::string::npos) << config;
    size_t minutes = config.find("\nminutes=");
    ASSERT_NE(minutes, std::string::npos) << config;
    EXPECT_NEAR(atof(config.c_str() + minutes + 9), 30, 1) << config;
}

}  // namespace
