// The menu screens drawn in a real window (a 16:9 view): every row's
// rectangle lies in the centred 4:3 area and no two rows overlap, the main
// menu shows its selected row, the build label and the fading notice, and
// hover, drag and click act on the rectangles the drawing recorded.
#include <GL/gl.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/png_files.h"
#include "engine/game_clock.h"
#include "frontend/choice_lists.h"
#include "frontend/gl_state.h"
#include "frontend/main_menu.h"
#include "frontend/menu_chooser.h"
#include "frontend/menu_screens.h"
#include "frontend/multiplayer_menu.h"
#include "frontend/new_race_menu.h"
#include "frontend/option_records.h"
#include "frontend/playback_menu.h"
#include "frontend/startup.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/gl_window.h"
#include "tests/support/menu_fixture.h"
#include "tests/support/menu_pictures.h"

namespace {

using namespace menu_test;

const std::string TMP = DV_TEST_TMP_DIR;
const int W = 640, H = 360;
// The 4:3 area is 360 * 4 / 3 = 480 wide in a view of 640, so it runs from x 80 to 560.
const int AREA_X0 = (W - H * 4 / 3) / 2, AREA_X1 = W - AREA_X0;   // the centred 4:3 area

// The static object declared here runs this before main, so the folders and the log setting exist
// before a test opens the window. It must stay below TMP, which it reads: such objects are built
// in order of definition.
struct Environment {
    Environment() {
        make_fixture_folders(TMP);
        setenv("VELK_LOGFILE", (TMP + "menus.log").c_str(), 1);
    }
} environment;

std::vector<std::string> names_text;
std::vector<const char*> names;

struct MenuDrawing : GLWindowTest, MenuFixture {
    // Copied when the fixture object is built, before SetUp, so TearDown has a valid copy even if
    // SetUp returned early.
    ChoiceWidget saved_track = track_option;
    void SetUp() override {
        GLWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that call, so it is checked
        // here before anything uses the window.
        if (IsSkipped() || HasFatalFailure()) return;
        load_menu_fonts_once(TMP);
        glEnable(GL_CULL_FACE);   // as the game's GL state has it
        reset_option_records();
        for (int i = 0; i < 45; i++) names_text.push_back("entry " + std::to_string(i));
        // The pointers are taken only after all 45 strings are stored: growing names_text moves
        // its strings, and a pointer taken earlier could dangle.
        for (const std::string& t : names_text) names.push_back(t.c_str());
        track_option.names = names.data();
        track_option.count = 45;
        game_time = 20;
    }
    void TearDown() override {
        glDisable(GL_CULL_FACE);
        // The option stops pointing at the names before they are cleared.
        track_option = saved_track;
        names.clear();
        names_text.clear();
        reset_option_records();
        game_time = 0;
        GLWindowTest::TearDown();
    }
    // Draws the open screen over black into the view; its pixels, top row
    // first (the rectangles' rows).
    std::vector<unsigned char> draw() { return draw_menu_picture(W, H); }
    static int grey(const std::vector<unsigned char>& f, int x, int y) { return picture_grey(f, W, x, y); }
    // The brightest pixel of a box of the picture.
    static int brightest(const std::vector<unsigned char>& f, int x0, int y0, int x1, int y1) {
        int most = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) most = std::max(most, grey(f, x, y));
        return most;
    }
};

// The picture as a PNG in the scratch folder, for a look at the layout.
void save_picture(const std::vector<unsigned char>& f, const std::string& name) {
    save_menu_picture(f, W, H, TMP + name + ".png");
}

TEST_F(MenuDrawing, EveryRowLiesInTheCentredAreaAndNoTwoOverlap) {
    std::vector<std::string> demo_texts;
    grow_array_init(&demo_paths, sizeof(const char*));
    grow_array_init(&demo_base_names, sizeof(const char*));
    for (int i = 0; i < 25; i++) {
        // Interned because the arrays keep the pointer, while the temporary string ends with this
        // statement. 25 recordings are enough that no playback row is hidden.
        const char* base = intern_string(("race" + std::to_string(i)).c_str());
        grow_array_append(&demo_base_names, &base);
        grow_array_append(&demo_paths, &base);
    }
    struct Case {
        int screen, rows, hidden;
    } cases[] = {
        {MENU_MAIN, 9, 0},          {MENU_NEW_RACE, 47, 0}, {MENU_TIME_TRIAL, 5, 0},
        {MENU_CHOOSER, 23, 17},     // the last page of 43 entries
        {MENU_PLAYBACK, 24, 0},     {MENU_CONSOLE, 1, 0},   {MENU_MULTIPLAYER, 4, 0},
    };
    for (const Case& c : cases) {
        menu_screen = c.screen;
        menu_row = 0;
        if (c.screen == MENU_CHOOSER) {
            track_option.count = 43;
            menu_screen = MENU_NEW_RACE;
            open_chooser(&track_option, "Choose Track", store_picked_choice);
            // Two Enters on Next go from the first page to the third. At 20 entries a page it
            // holds entries 40 to 42, so 3 entry rows are drawn and 17 are hidden.
            menu_row = CHOOSER_NEXT_ROW;
            press({ENTER, ENTER});
        }
        // Drawing records the rectangles that the hit list points to, so it must come before they
        // are read.
        save_picture(draw(), "screen" + std::to_string(c.screen));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.screen;
        const WidgetRect* const* list = menu_hit_lists[c.screen];
        int rows = 0, hidden = 0;
        for (; list[rows]; rows++) {
            const WidgetRect& r = *list[rows];
            // Both x at -1 mark a row that wasn't drawn, which has no place to check.
            if (r.x0 == -1 && r.x1 == -1) {
                hidden++;
                continue;
            }
            // One pixel of slack is allowed sideways, so x may run from 79 to 561; top and bottom
            // have none.
            EXPECT_TRUE(r.x0 >= AREA_X0 - 1 && r.x1 <= AREA_X1 + 1 && r.y0 >= 0 && r.y1 <= H && r.x0 < r.x1 && r.y0 < r.y1)
                << "screen " << c.screen << " row " << rows << ": " << r.x0 << "," << r.y0 << " " << r.x1 << "," << r.y1;
            // Comparing with earlier rows only covers each pair once. Hidden rows among them lie
            // at x -1, left of the area, and can't overlap a drawn one.
            for (int k = 0; k < rows; k++)
                EXPECT_FALSE(rects_overlap(r, *list[k])) << "screen " << c.screen << " rows " << k << " and " << rows;
        }
        EXPECT_EQ(rows, c.rows) << c.screen;
        EXPECT_EQ(hidden, c.hidden) << c.screen;
    }
    grow_array_free(&demo_paths);
    grow_array_free(&demo_base_names);
}

TEST_F(MenuDrawing, TheMainMenuShowsItsSelectedRowTheBuildLabelAndTheNotice) {
    menu_row = 2;
    std::vector<unsigned char> f = draw();
    for (int row = 0; row < 9; row++) {
        const WidgetRect& r = menu_buttons[row].rect;
        // The end of the button, past its text.
        int shade = grey(f, r.x1 - 3, (r.y0 + r.y1) / 2);
        if (row == 2)
            EXPECT_GT(shade, 170) << "row " << row;
        else
            EXPECT_LT(shade, 100) << "row " << row;
    }
    // The backdrop over the black view: grey 0.2 at half opacity.
    EXPECT_NEAR(grey(f, W - 5, H / 2), 26, 3);
    // The label's strip is the bottom 360 / 32 = 11 pixel rows, from 349. Its right quarter must
    // hold bright text and its left quarter none.
    int label_row = H - H / 32;
    EXPECT_GT(brightest(f, W - W / 4, label_row, W, H), 150) << "the build label at the bottom right";
    EXPECT_LT(brightest(f, 0, label_row, W / 4, H), 100);
    // Rows 333 to 350 in the middle half of the width. They share two rows with the label's strip,
    // but the columns stop at 480, where the label's quarter begins.
    int notice_top = H * 37 / 40, notice_bottom = H * 39 / 40;
    EXPECT_LT(brightest(f, W / 4, notice_top, W * 3 / 4, notice_bottom), 100) << "no notice after 10 s";
    // SetUp left the time at 20, when the notice is gone; the picture has to be drawn again to
    // show it at 0.
    game_time = 0;
    f = draw();
    EXPECT_GT(brightest(f, W / 4, notice_top, W * 3 / 4, notice_bottom), 200) << "the notice at the start";
}

TEST_F(MenuDrawing, TheMouseSelectsDragsAndClicksTheDrawnRows) {
    menu_screen = MENU_NEW_RACE;
    draw();
    const WidgetRect& laps = laps_option.rect;
    mouse_pos[0] = (laps.x0 + laps.x1) / 2;
    mouse_pos[1] = (laps.y0 + laps.y1) / 2;
    menu_hover();
    EXPECT_EQ(menu_row, NEW_RACE_LAPS_ROW);
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
    struct Case {
        int x, y;
        double laps;
    } drags[] = {
        {(laps_option.bar_x0 + laps_option.bar_x1) / 2, mouse_pos[1], 25},
        {laps_option.bar_x1 - 1, mouse_pos[1], 50},
        {laps_option.bar_x0, mouse_pos[1], 0},
        {(laps_option.bar_x0 + laps_option.bar_x1) / 2, laps.y1 + 5, 0},     // off the bar: nothing
    };
    // The bar spreads 0 to 50 laps over its width, so its middle gives 25; the tolerance of one
    // lap allows for whole pixels. The order matters: the last case points at the middle again,
    // but below the row, and the 0 left by the case before must stay.
    for (const Case& c : drags) {
        mouse_pos[0] = c.x;
        mouse_pos[1] = c.y;
        press({MENU_DRAG_CODE});
        EXPECT_NEAR(laps_option.value, c.laps, 1) << c.x << "," << c.y;
    }
    // A click outside Start selects and starts nothing; on it, the race.
    menu_row = NEW_RACE_START_ROW;
    mouse_pos[0] = AREA_X0 - 20;
    press({CLICK});
    EXPECT_TRUE(race_calls().empty());
    draw();
    const WidgetRect& start = menu_hit_lists[MENU_NEW_RACE][NEW_RACE_START_ROW][0];
    mouse_pos[0] = (start.x0 + start.x1) / 2;
    mouse_pos[1] = (start.y0 + start.y1) / 2;
    menu_hover();
    press({CLICK});
    EXPECT_EQ(race_calls().size(), 1u);
    EXPECT_EQ(menu_screen, MENU_CLOSED);
}

// The runs of band-grey pixels down column x from row y0.
int grey_bands_below(const std::vector<unsigned char>& f, int x, int y0) {
    // A run is counted where it starts, so one that reaches the bottom edge counts too. The limits
    // leave out the backdrop, about 26, and bright text. Text would split a band in two, so the
    // column must miss it.
    int runs = 0;
    bool in = false;
    for (int y = y0; y < H; y++) {
        int g = MenuDrawing::grey(f, x, y);
        bool band = g > 40 && g < 100;
        if (band && !in) runs++;
        in = band;
    }
    return runs;
}

TEST_F(MenuDrawing, ThePlayersTableShowsOnlyWhileRacingOnAlternateBands) {
    menu_screen = MENU_MULTIPLAYER;
    net_socket = open_udp_socket();
    ASSERT_NE(net_socket, -1);
    client_slot = 2;
    const char* names[] = {"Ana", "Bo", "Cy", "Di", "Ed", "Flo", "Gus", "Hal"};
    // Eight players sit in every third slot, 0 to 21, so the table has to pass over the empty
    // slots between them. Shading alternate rows of eight gives the 4 bands expected while racing.
    for (int k = 0; k < 8; k++) {
        int slot = k * 3;
        remote_kinds[slot] = slot == client_slot ? 1 : 5;
        remote_riders[slot].name = names[k];
        remote_riders[slot].bike = "450sxf(2016)";
        snprintf(remote_riders[slot].number, sizeof remote_riders[slot].number, "%d", 10 + k);
        slot_ping[slot] = 12;
    }
    struct Case {
        int state, bands;
    } cases[] = {{NET_HELLO, 0}, {NET_READY, 0}, {NET_RACING, 4}};
    for (const Case& c : cases) {
        net_state = c.state;
        std::vector<unsigned char> f = draw();
        const WidgetRect& field = server_name_option.rect;
        ASSERT_GT(field.x1, field.x0);
        // Inside the table, right of the longest name.
        const int x = field.x0 + (field.x1 - field.x0) * 33 / 32;
        // Counting starts below the name field, so the field's own greys can't pass for a band.
        EXPECT_EQ(grey_bands_below(f, x, field.y1 + 1), c.bands) << c.state;
        if (c.state == NET_RACING) save_picture(f, "multiplayer");
    }
    reset_network_client();
    clear_online_tables();
}

}  // namespace
