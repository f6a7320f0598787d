// The rows every menu screen shares, headless: the selection kept within a
// screen's rows, one screen change per frame, hover over the rectangles the
// widgets recorded, the list chooser's pages and skips, the main menu's
// buttons, the exit screen's any key, the fading notice, the console's
// lines and the unsaved-track warning's blink, and leaving a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "frontend/choice_lists.h"
#include "frontend/command_line.h"
#include "frontend/controls_screen.h"
#include "frontend/main_loop.h"
#include "frontend/main_menu.h"
#include "frontend/menu_chooser.h"
#include "frontend/menu_screens.h"
#include "frontend/option_records.h"
#include "physics/server_flags.h"
#include "race/online_state.h"
#include "tests/support/menu_fixture.h"

namespace {

using namespace menu_test;

// The tests write the shared menu globals (menu_screen, menu_row, mouse_pos), send keys or clicks
// through press() or dispatch_event(), and compare the globals afterwards. Several of them set no
// screen first and count on starting at MENU_MAIN, row 0. Hover adds hand-made button rectangles,
// and Chooser a choice with generated entries; both build on the base fixture. press() serves
// where frames don't matter, while the tests about one frame call enter_main_loop() and
// dispatch_event() themselves and clear menu_screen_changed by hand to begin the next frame.
struct Menus : ::testing::Test, MenuFixture {
    // The flag is a global, so a test that ends the game would otherwise leave it set for the
    // tests after it.
    void TearDown() override { quit_requested = 0; }
};

TEST_F(Menus, TheSelectionStaysWithinEachScreensRows) {
    // last_row counts from 0: the main menu's nine buttons end at row 8, and New Race's seven rows
    // before the gates plus 40 gates end at 7 + 39 = 46.
    struct Case {
        int screen, last_row;
    } cases[] = {{MENU_MAIN, 8}, {MENU_NEW_RACE, 46}, {MENU_TIME_TRIAL, 4}};
    for (const Case& c : cases) {
        menu_screen = c.screen;
        menu_row = c.last_row;
        press({DOWN});
        EXPECT_EQ(menu_row, c.last_row) << "screen " << c.screen;
        menu_row = 0;
        press({UP});
        EXPECT_EQ(menu_row, 0) << "screen " << c.screen;
        // The Up before this stopped at row 0, so two Downs must land exactly on row 2.
        press({DOWN, DOWN});
        EXPECT_EQ(menu_row, 2) << "screen " << c.screen;
        EXPECT_EQ(menu_screen, c.screen);
    }
}

TEST_F(Menus, EveryMainMenuButtonOpensItsScreenAtItsFirstRow) {
    // Indexed by row, so the order here has to follow the order of the buttons on the screen.
    int expected[] = {MENU_NEW_RACE, MENU_PLAYBACK,       MENU_SERIES_LIST, MENU_TIME_TRIAL, MENU_MULTIPLAYER,
                      MENU_BIKE_SETUP, MENU_GRAPHICS_SOUND, MENU_CONTROLS,    MENU_EXIT};
    for (int row = 0; row < 9; row++) {
        for (int key : {int(ENTER), int(KEYPAD_ENTER), int(' ')}) {
            // The press before this left another screen open, so both screen and row are set again
            // for each key.
            menu_screen = MENU_MAIN;
            menu_row = row;
            press({key});
            EXPECT_EQ(menu_screen, expected[row]) << "row " << row << " key " << key;
            EXPECT_EQ(menu_row, 0);
        }
    }
    // Keys without meaning here change nothing.
    menu_screen = MENU_MAIN;
    menu_row = 3;
    press({LEFT, RIGHT, OTHER, PAGE_DOWN, MENU_DRAG_CODE});
    EXPECT_EQ(menu_screen, MENU_MAIN);
    EXPECT_EQ(menu_row, 3);
}

TEST_F(Menus, AClickActivatesOnlyInsideTheButton) {
    // The corners are left, top, right, bottom. No frame is drawn in this test, so the rectangle a
    // drawn button would have recorded is written by hand. At y 210, x 50 lies left of it and x
    // 150 inside.
    menu_buttons[0].rect = {100, 200, 300, 220};
    menu_row = 0;
    mouse_pos[0] = 50;
    mouse_pos[1] = 210;
    press({CLICK});
    EXPECT_EQ(menu_screen, MENU_MAIN);
    mouse_pos[0] = 150;
    press({CLICK});
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
}

TEST_F(Menus, EnterTwiceOnQuitInOneFrameLeavesTheExitScreenForTheNextFrame) {
    menu_row = MAIN_MENU_QUIT_ROW;
    enter_main_loop();
    // Both Enters are sent after a single enter_main_loop(), with a release between them, so they
    // fall in one frame. The first opens the exit screen; if the second got through, it would
    // count as that screen's any key and end the game unseen.
    dispatch_event(ENTER, 1);
    dispatch_event(ENTER, 0);
    dispatch_event(ENTER, 1);
    EXPECT_EQ(menu_screen, MENU_EXIT);
    EXPECT_EQ(quit_requested, 0);
    // The next frame's first key ends the game, whichever it is.
    menu_screen_changed = 0;
    enter_main_loop();
    dispatch_event(OTHER, 1);
    EXPECT_EQ(quit_requested, 1);
}

TEST_F(Menus, EscOnTheExitScreenKeepsPlaying) {
    // Esc is the exception to the any-key rule: it closes the menu and leaves quit_requested at 0.
    menu_screen = MENU_EXIT;
    enter_main_loop();
    dispatch_event(ESC, 1);
    EXPECT_EQ(menu_screen, MENU_CLOSED);
    EXPECT_EQ(quit_requested, 0);
}

TEST_F(Menus, KeysAreIgnoredOnceTheScreenChangedThisFrame) {
    // With the flag clear, Down would move to row 1 and Enter would open a screen; with it set,
    // neither has an effect.
    menu_screen_changed = 1;
    menu_key(DOWN);
    menu_key(ENTER);
    EXPECT_EQ(menu_screen, MENU_MAIN);
    EXPECT_EQ(menu_row, 0);
}

// Gives the nine main menu buttons known rectangles, so that hovering can be checked without
// drawing.
struct Hover : Menus {
    void SetUp() override {
        // Row r covers y from 100 + 30r to 125 + 30r, which leaves a gap of 5 before the next row.
        // Row 3, for example, runs from 190 to 215.
        for (int row = 0; row < 9; row++) menu_buttons[row].rect = {100, 100 + 30 * row, 400, 125 + 30 * row};
        // Hovering acts only when the mouse has moved since the last look. A position of -1 makes
        // the first one in a test count as a move.
        hover_last_mouse[0] = hover_last_mouse[1] = -1;
    }
    void TearDown() override {
        Menus::TearDown();
        // One test points this at something that is no binding, so it must not outlive the test.
        watched_binding = nullptr;
    }
    void mouse(int x, int y) {
        mouse_pos[0] = x;
        mouse_pos[1] = y;
        menu_hover();
    }
};

TEST_F(Hover, TheRowUnderTheMouseIsSelectedNothingElse) {
    // Row 8 runs from 340 to 365 and up to x 400, so 399,364 is the last point strictly inside it.
    // Each case's position differs from the one before, so each counts as a move.
    struct Case {
        int x, y, row;      // the selection after hovering there, from row 2
    } cases[] = {
        {200, 110, 0}, {200, 200, 3}, {399, 364, 8},
        {200, 127, 2},              // between two rows
        {100, 110, 2},              // on the edge: not strictly inside
        {50, 50, 2},                // outside every rectangle
    };
    for (const Case& c : cases) {
        menu_row = 2;
        mouse(c.x, c.y);
        EXPECT_EQ(menu_row, c.row) << c.x << "," << c.y;
        EXPECT_EQ(menu_screen, MENU_MAIN) << "hover never activates";
    }
}

TEST_F(Hover, AMouseThatDoesNotMoveLeavesTheKeyboardsSelection) {
    mouse(200, 200);
    EXPECT_EQ(menu_row, 3);
    // Down twice takes row 3 to row 5. Hovering at the same point again must leave it there, and a
    // move by one pixel gives the row back to the mouse.
    press({DOWN, DOWN});
    mouse(200, 200);
    EXPECT_EQ(menu_row, 5);
    mouse(201, 200);
    EXPECT_EQ(menu_row, 3);
}

TEST_F(Hover, HiddenRowsAndBindingCapturesAreNeverHovered) {
    // The point 200,200 lies where row 3 was, so only the hiding keeps row 1 selected.
    hide_widget(&menu_buttons[3].rect);
    menu_row = 1;
    mouse(200, 200);
    EXPECT_EQ(menu_row, 1);
    ControlBinding* some = reinterpret_cast<ControlBinding*>(&menu_row);   // only compared with NULL
    // A set watched_binding means a key is being captured for a control. The point 200,110 is
    // inside row 0, yet the selection must not follow the mouse.
    watched_binding = some;
    mouse(200, 110);
    EXPECT_EQ(menu_row, 1);
    // The exit screen has no rows to hover.
    watched_binding = nullptr;
    menu_screen = MENU_EXIT;
    mouse(200, 140);
    EXPECT_EQ(menu_row, 1);
}

// ---- The list chooser ----

std::vector<std::string> entry_texts;
// Points into entry_texts, so it is valid only while those strings stay unchanged.
std::vector<const char*> entry_names;
std::vector<int> picks;
void record_pick(int index) { picks.push_back(index); }

// The choice starts with entry 7 selected, so a cancel can be seen to keep it and a stored pick to
// replace it.
struct Chooser : Menus {
    ChoiceWidget choice = {"Track", nullptr, 0, 7, {}};
    void SetUp() override { picks.clear(); }
    void open(int count) {
        entry_texts.clear();
        entry_names.clear();
        for (int i = 0; i < count; i++) entry_texts.push_back("entry " + std::to_string(i));
        // The pointers are taken in a second loop, because a growing entry_texts moves its strings
        // and would leave earlier pointers dangling.
        for (const std::string& t : entry_texts) entry_names.push_back(t.c_str());
        choice.names = entry_names.data();
        choice.count = count;
        // Set before open_chooser(), since the chooser goes back to the screen it was opened from.
        // Row 2 differs from the row 0 expected both on opening and on return.
        menu_screen = MENU_NEW_RACE;
        menu_row = 2;
        open_chooser(&choice, "Choose Track", record_pick);
    }
    // An entry past the end of the list has a null label, so counting labels gives the number of
    // entries on the page.
    static int shown() {
        int n = 0;
        for (const ButtonWidget& item : picker_items) n += item.label != nullptr;
        return n;
    }
};

TEST_F(Chooser, OpensOnTheFirstPageAndCancelGoesBackWithoutAPick) {
    open(45);
    EXPECT_EQ(menu_screen, MENU_CHOOSER);
    EXPECT_EQ(menu_row, 0);
    EXPECT_EQ(chooser_state.page, 0);
    EXPECT_STREQ(chooser_title, "Choose Track");
    EXPECT_STREQ(picker_items[0].label, "entry 0");
    // The chooser opens on row 0, which is Cancel, so Enter alone closes it.
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
    EXPECT_EQ(menu_row, 0);
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ(choice.selected, 7);
}

TEST_F(Chooser, PagesStopAtTheirEnds) {
    // With 20 entries to a page, 43 make pages of 20, 20 and 3, and the last page is number 2.
    open(43);
    menu_row = CHOOSER_PREV_ROW;
    press({ENTER});
    EXPECT_EQ(chooser_state.page, 0);
    picker_items[10].rect = {100, 100, 400, 120};   // as drawn on a full page
    menu_row = CHOOSER_NEXT_ROW;
    press({ENTER, ENTER});
    EXPECT_EQ(chooser_state.page, 2);
    EXPECT_EQ(shown(), 3);
    // An entry emptied by the page is not hovered before it is drawn again.
    mouse_pos[0] = 200;
    mouse_pos[1] = 110;
    menu_hover();
    EXPECT_EQ(menu_row, CHOOSER_NEXT_ROW);
    press({ENTER});
    EXPECT_EQ(chooser_state.page, 2);
    // Page 2 starts at entry 40, so its third item is 42.
    EXPECT_STREQ(picker_items[2].label, "entry 42");
    menu_row = CHOOSER_PREV_ROW;
    press({ENTER});
    EXPECT_EQ(chooser_state.page, 1);
    EXPECT_EQ(shown(), 20);
}

TEST_F(Chooser, OnTheLastPageTheSelectionPassesOverEmptyEntries) {
    open(43);
    menu_row = CHOOSER_NEXT_ROW;
    press({ENTER, ENTER});
    struct Case {
        // Entries begin at row 2, so the three on this page are rows 2 to 4, and the selection
        // jumps between row 4 and Next Page.
        int from, key, to;
    } cases[] = {
        {4, DOWN, CHOOSER_NEXT_ROW},    // from entry 3 to Next Page
        {CHOOSER_NEXT_ROW, UP, 4},
        {CHOOSER_NEXT_ROW, DOWN, CHOOSER_NEXT_ROW},
        {3, DOWN, 4},
    };
    for (const Case& c : cases) {
        menu_row = c.from;
        press({c.key});
        EXPECT_EQ(menu_row, c.to) << "from " << c.from;
    }
    // On a full page every entry is a stop.
    menu_row = CHOOSER_PREV_ROW;
    press({ENTER});
    // The twentieth entry, 2 + 19.
    menu_row = 21;
    press({DOWN});
    EXPECT_EQ(menu_row, CHOOSER_NEXT_ROW);
}

TEST_F(Chooser, APickCallsBackWithItsIndexInTheChoice) {
    open(45);
    menu_row = CHOOSER_NEXT_ROW;
    press({ENTER, ENTER});
    // The fifth item of page 2: 2 * 20 + 4 = 44, the last of the 45 entries.
    menu_row = CHOOSER_FIRST_ENTRY_ROW + 4;
    press({ENTER});
    ASSERT_EQ(picks.size(), 1u);
    EXPECT_EQ(picks[0], 44);
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
    EXPECT_EQ(menu_row, 0);
}

TEST_F(Chooser, StoringThePickSelectsTheChoicesEntry) {
    open(45);
    // Replaces the recording callback after opening. Four Downs reach row 4, the third entry, so
    // the selection goes from 7 to 2.
    chooser_state.pick = store_picked_choice;
    press({DOWN, DOWN, DOWN, DOWN, ENTER});
    EXPECT_EQ(choice.selected, 2);
}

TEST_F(Chooser, WithNoEntriesOnlyCancelAndThePageButtonsAreStops) {
    open(0);
    EXPECT_EQ(shown(), 0);
    // The first Down goes from Cancel to Prev Page, the second passes over all 20 empty entries.
    press({DOWN, DOWN});
    EXPECT_EQ(menu_row, CHOOSER_NEXT_ROW);
    press({ENTER});
    EXPECT_EQ(chooser_state.page, 0);
    press({UP});
    EXPECT_EQ(menu_row, CHOOSER_PREV_ROW);
    press({UP, UP});
    EXPECT_EQ(menu_row, CHOOSER_CANCEL_ROW);
    EXPECT_TRUE(picks.empty());
}

TEST_F(Chooser, EscClosesTheWholeMenuAndEscReopensTheMainMenu) {
    open(45);
    enter_main_loop();
    dispatch_event(ESC, 1);
    EXPECT_EQ(menu_screen, MENU_CLOSED);
    // Stands for the start of a new frame; without it the second Esc would come in the frame that
    // already changed the screen.
    menu_screen_changed = 0;
    enter_main_loop();
    dispatch_event(ESC, 1);
    EXPECT_EQ(menu_screen, MENU_MAIN);
    EXPECT_EQ(menu_row, 0);
}

// ---- Texts over time and the console's lines ----

TEST(MenuTexts, TheNoticeFadesDuringTheTenthSecond) {
    // The opacity is 10 minus the time, held between 0 and 1: 9.5 gives 0.5, and 30 gives 0.
    struct Case {
        double time;
        float opacity;
    } cases[] = {{0, 1}, {9, 1}, {9.5, 0.5f}, {10, 0}, {30, 0}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(disclaimer_opacity(c.time), c.opacity) << c.time;
}

TEST(MenuTexts, TheUnsavedTrackWarningBlinksInEveryHalfSecond) {
    // What counts is the time within the half second: 7.3 and 7.8 are both 0.3 into theirs and
    // show the warning, 7.1 and 7.6 are 0.1 in and do not. Outside the editor, or with nothing
    // changed, it stays hidden.
    struct Case {
        double time;
        int editor, changed, shown;
    } cases[] = {
        {7.3, 1, 1, 1}, {7.8, 1, 1, 1}, {7.1, 1, 1, 0}, {7.6, 1, 1, 0},
        {7.3, 0, 1, 0}, {7.3, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exit_warning_shown(c.time, c.editor, c.changed), c.shown) << c.time << " " << c.editor << c.changed;
}

TEST(MenuTexts, TheConsoleShowsTheNewestLinesAndTheScrollSign) {
    struct Case {
        int head, scroll, line, ring;
    } cases[] = {
        {100, 0, 49, 99},       // the newest at the bottom
        {100, 0, 0, 50},
        {100, 10, 49, -1},      // the scroll sign
        {100, 10, 48, 88},      // the twelfth newest
        {3, 0, 49, 2},
        {3, 0, 0, 953},         // back past the ring's start
        {0, 950, 0, 0},
    };
    for (const Case& c : cases) {
        message_head = c.head;
        EXPECT_EQ(console_screen_line(c.line, c.scroll), c.ring) << c.head << " " << c.scroll << " " << c.line;
    }
    // These tests have no fixture to put the shared head back.
    message_head = 0;
}

// ---- Leaving a server ----

TEST(LeaveServer, EveryClientSettingGoesBackOffline) {
    // Each value set here differs from its offline one, so a setting that leave_server() missed
    // would show.
    client_slot = 3;
    race_entry_slot = 4;
    connect_host = "example.invalid";
    no_arcade_forced = 1;
    off_course_bias = 2;
    off_course_scale = 7;
    server_tick = 900;
    leave_server();
    EXPECT_EQ(net_socket, -1);
    EXPECT_EQ(connect_host, nullptr);
    EXPECT_EQ(client_slot, NO_SLOT);
    EXPECT_EQ(race_entry_slot, NO_SLOT);
    EXPECT_EQ(no_arcade_forced, 0);
    EXPECT_FLOAT_EQ(off_course_bias, 10.0f);
    EXPECT_FLOAT_EQ(off_course_scale, 1.5f);
    EXPECT_EQ(server_tick, 0);
}

}  // namespace
