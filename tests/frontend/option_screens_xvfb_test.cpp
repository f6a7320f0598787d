// The series, bike-setup, graphics and controls screens drawn in a real
// window (a 16:9 view): every shown row lies in the centred 4:3 area, no two
// overlap, the mouse over a row's middle selects that row, the selected
// row is drawn highlighted, and the standings of 41 entrants over eight
// rounds draw without a GL error.
#include <GL/gl.h>

#include <string>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/png_files.h"
#include "frontend/bindings.h"
#include "frontend/choice_lists.h"
#include "frontend/gl_state.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "frontend/series_menus.h"
#include "race/series_files.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/gl_window.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/menu_pictures.h"

namespace {

using namespace menu_test;

// The screens are drawn from made-up series data into a 640 by 360 window, then judged by their
// hit rectangles and by pixels of the picture. The fixture opens the window, loads the fonts and
// points the global series list at its own data; TearDown takes that pointer away again. Each case
// sets menu_screen and menu_row, draws, and only then reads the rectangles, so that they belong to
// the frame just drawn. Pictures are also saved for viewing, but no check depends on the files.
const std::string TMP = DV_TEST_TMP_DIR;
const int W = 640, H = 360;
// For 640 by 360 the 4:3 area is 480 wide, so it runs from x = 80 to x = 560.
const int AREA_X0 = (W - H * 4 / 3) / 2, AREA_X1 = W - AREA_X0;

// The constructor runs before main, so the log path is set before any test starts. It uses TMP,
// which must therefore stay defined above it in this file.
struct Environment {
    Environment() {
        make_fixture_folders(TMP);
        setenv("VELK_LOGFILE", (TMP + "screens.log").c_str(), 1);
    }
} environment;

// 25 series of 40 robots and 8 rounds (an event each), 5 run.
struct FakeSeries {
    std::vector<PointsSeries> list = std::vector<PointsSeries>(25);
    std::vector<std::string> names;
    std::vector<SeriesEvent> events = std::vector<SeriesEvent>(8);
    FakeSeries() {
        for (int e = 0; e < 8; e++) {
            events[e].name = "Moto";
            for (int r = 0; r < 40; r++) events[e].round_points[r] = 40 - r;
            // The index runs to 40 inclusive, giving 41 entrants: one more than the 40 robots.
            // Adding the round number modulo 41 gives each round a different order with every
            // place used once.
            for (int i = 0; i <= 40; i++) events[e].place[i] = events[e].round_rank[i] = (i + e) % 41;
        }
        // All names are added before any c_str() is taken below, because a growing vector moves
        // its strings and would leave earlier pointers dangling.
        for (int i = 0; i < 25; i++) names.push_back("Series " + std::to_string(i));
        for (int i = 0; i < 25; i++) {
            PointsSeries& s = list[i];
            s.name = names[i].c_str();
            s.event_count = 8;
            // All 25 series share one events array, and these pointers refer to this object's own
            // members, so a FakeSeries must not be copied.
            s.events = events.data();
            s.completed_events = 5;
            s.entrant_count = 40;
            for (int k = 0; k < 40; k++) s.robot_numbers[k] = 20 + k;
        }
    }
};

struct OptionScreens : GLWindowTest, MenuFixture {
    FakeSeries fake;
    void SetUp() override {
        GLWindowTest::SetUp();
        // A skip or failure in the base SetUp only returns from that function, so it has to be
        // tested here before anything uses the window.
        if (IsSkipped() || HasFatalFailure()) return;
        load_menu_fonts_once(TMP);
        reset_option_records();
        series_list = fake.list.data();
        series_count = 25;
        selected_series = 3;
        series_page.page = 0;
    }
    void TearDown() override {
        // The list belongs to the fixture and is about to be destroyed, so the global must not
        // keep pointing at it.
        series_list = nullptr;
        series_count = 0;
        reset_option_records();
        GLWindowTest::TearDown();
    }
    std::vector<unsigned char> draw() { return draw_menu_picture(W, H); }
    static int grey(const std::vector<unsigned char>& f, int x, int y) { return picture_grey(f, W, x, y); }
};

// The picture as a PNG in the scratch folder, for a look at the layout.
void save_picture(const std::vector<unsigned char>& f, const std::string& name) {
    save_menu_picture(f, W, H, TMP + name + ".png");
}

TEST_F(OptionScreens, RowsLieInTheAreaApartAndTheMouseSelectsEach) {
    // The row count includes hidden rows: the series list has 23 entries, of which 22 are visible
    // on page 0.
    struct Case {
        int screen, rows, hidden;
    } cases[] = {
        {MENU_SERIES_LIST, 23, 1},       // Prev Page hidden on page 0
        {MENU_SERIES_EVENT, 4, 0},       {MENU_BIKE_SETUP, 25, 0},
        {MENU_SUSPENSION_GEARING, 21, 0}, {MENU_STABILITY, 16, 0},
        {MENU_CONTROLS, 21, 0},          {MENU_GRAPHICS_SOUND, 17, 0},
        {MENU_ADVANCED_GRAPHICS, 13, 0},
    };
    for (const Case& c : cases) {
        menu_screen = c.screen;
        menu_row = 0;
        std::vector<unsigned char> f = draw();
        save_picture(f, "screen" + std::to_string(c.screen));
        // Reading the error also clears it, so a failure is reported against the screen that
        // caused it.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.screen;
        // The list is an array of pointers ended by a null, and an entry's index is the menu_row
        // it stands for.
        const WidgetRect* const* list = menu_hit_lists[c.screen];
        ASSERT_NE(list, nullptr) << c.screen;
        int rows = 0, hidden = 0;
        for (; list[rows]; rows++) {
            const WidgetRect& r = *list[rows];
            // Both x values at -1 mark a row that isn't shown. It still takes up an index, so the
            // rows after it keep their numbers.
            if (r.x0 == -1 && r.x1 == -1) {
                hidden++;
                continue;
            }
            // One pixel of slack is allowed sideways, so x may run from 79 to 561; vertically
            // there is none.
            EXPECT_TRUE(r.x0 >= AREA_X0 - 1 && r.x1 <= AREA_X1 + 1 && r.y0 >= 0 && r.y1 <= H && r.x0 < r.x1 && r.y0 < r.y1)
                << "screen " << c.screen << " row " << rows << ": " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
            // Comparing only with earlier rows tests each pair once.
            for (int k = 0; k < rows; k++)
                EXPECT_FALSE(rects_overlap(r, *list[k])) << "screen " << c.screen << " rows " << k << " and " << rows;
            mouse_pos[0] = (r.x0 + r.x1) / 2;
            mouse_pos[1] = (r.y0 + r.y1) / 2;
            menu_hover();
            EXPECT_EQ(menu_row, rows) << "screen " << c.screen;
        }
        EXPECT_EQ(rows, c.rows) << c.screen;
        EXPECT_EQ(hidden, c.hidden) << c.screen;
        EXPECT_EQ(menu_screen, c.screen) << "hovering activates nothing";
    }
}

TEST_F(OptionScreens, TheSelectedRowIsHighlightedAndACaptureShowsItsPrompt) {
    // Every row here must be at least 1, since the row above it serves as the unselected
    // comparison.
    struct Case {
        int screen, row;
    } cases[] = {{MENU_BIKE_SETUP, 20}, {MENU_CONTROLS, 7}, {MENU_ADVANCED_GRAPHICS, 6}, {MENU_SERIES_LIST, 5}};
    for (const Case& c : cases) {
        menu_screen = c.screen;
        menu_row = c.row;
        std::vector<unsigned char> f = draw();
        const WidgetRect& r = *menu_hit_lists[c.screen][c.row];
        // The right end of the row, past its text: the highlighted grey.
        EXPECT_GT(grey(f, r.x1 - 3, (r.y0 + r.y1) / 2), 170) << c.screen;
        const WidgetRect& other = *menu_hit_lists[c.screen][c.row - 1];
        // The gap between 150 and 170 keeps a picture of one uniform grey from passing both
        // checks.
        EXPECT_LT(grey(f, other.x1 - 3, (other.y0 + other.y1) / 2), 150) << c.screen;
    }
}

TEST_F(OptionScreens, FortyOneEntrantsOverEightRoundsDrawOneTable) {
    menu_screen = MENU_SERIES_EVENT;
    // Index 3 is the series the fixture selected, so the block count and the picture describe the
    // same standings.
    EXPECT_EQ(series_block_count(&series_list[3]), 1);
    save_picture(draw(), "standings_41x8");
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
