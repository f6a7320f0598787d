// Playback Race, headless: the demo list in pages of 20 with the empty
// entries passed over, and a demo played alone or raced against, with the
// player's gate, the recording switch and the file a recording writes to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "frontend/option_records.h"
#include "frontend/playback_menu.h"
#include "frontend/startup.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "tests/support/menu_fixture.h"

namespace {

using namespace menu_test;

// Playback's keys are tested against demo lists built in memory, with started races read from
// race_calls() and the refusal message from message_ring. list_demos() fills the two global arrays
// the screen reads, shown() refills the visible page before counting it, and play() presses Enter
// on a row after reopening the screen. The page number, the arrays and the options are globals
// that outlive a test, so they are reset around each one.
struct Playback : ::testing::Test, MenuFixture {
    void SetUp() override {
        reset_option_records();
        menu_screen = MENU_PLAYBACK;
        // The page is kept when the screen closes, so a test that paged on would otherwise decide
        // where the next one begins.
        demo_page = 0;
        message_head = 0;
        // Empties the first message, so a refusal found there later was written by the test
        // itself.
        message_ring[0][0] = 0;
    }
    void TearDown() override {
        list_demos({});
        reset_option_records();
        demo_page = 0;
    }
    // The demo list start-up would build from these base names.
    static void list_demos(const std::vector<std::string>& names) {
        // Both arrays are rebuilt together, because one index stands for the same demo in each.
        for (GrowArray* list : {&demo_paths, &demo_base_names}) {
            // An array without data has nothing to free; one already filled is freed before it is
            // set up again.
            if (list->data) grow_array_free(list);
            grow_array_init(list, sizeof(const char*));
        }
        for (const std::string& name : names) {
            const char* base = intern_string(name.c_str());
            // The arrays hold only pointers, and the joined path is a temporary that ends with
            // this statement, so the interned pointer is stored instead.
            const char* path = intern_string(("demos/" + name + ".dvdemo").c_str());
            grow_array_append(&demo_base_names, &base);
            grow_array_append(&demo_paths, &path);
        }
    }
    static void list_numbered_demos(int count) {
        std::vector<std::string> names;
        for (int i = 0; i < count; i++) names.push_back("race" + std::to_string(i));
        list_demos(names);
    }
    static int shown() {
        // The labels follow demo_page only after a refill, so tests call shown() before they read
        // demo_page_items.
        fill_demo_page();
        int n = 0;
        for (const ButtonWidget& item : demo_page_items) n += item.label != nullptr;
        return n;
    }
    static void play(int row) {
        menu_screen = MENU_PLAYBACK;
        menu_row = row;
        press({ENTER});
    }
};

TEST_F(Playback, TwentyFiveDemosMakeTwoPagesAndTheSecondHoldsFive) {
    // 25 demos fill page 0 with 20 and leave 5, race20 to race24, for page 1.
    list_numbered_demos(25);
    EXPECT_EQ(shown(), 20);
    menu_row = PLAYBACK_NEXT_ROW;
    press({ENTER});
    EXPECT_EQ(demo_page, 1);
    EXPECT_EQ(shown(), 5);
    EXPECT_STREQ(demo_page_items[0].label, "race20");
    // Down from the fifth lands on Next Page, which keeps the page.
    menu_row = PLAYBACK_FIRST_DEMO_ROW + 4;
    press({DOWN});
    EXPECT_EQ(menu_row, PLAYBACK_NEXT_ROW);
    press({ENTER});
    EXPECT_EQ(demo_page, 1);
    press({UP});
    EXPECT_EQ(menu_row, PLAYBACK_FIRST_DEMO_ROW + 4);
    // Prev Page goes back and stops at the first.
    menu_row = PLAYBACK_PREV_ROW;
    // The first Enter goes from page 1 to 0, the second has no page left to go to.
    press({ENTER, ENTER});
    EXPECT_EQ(demo_page, 0);
    EXPECT_TRUE(race_calls().empty());
}

TEST_F(Playback, WithoutDemosOnlyTheButtonsAndTheModeAreStops) {
    list_demos({});
    EXPECT_EQ(shown(), 0);
    // From row 0, Down passes the mode and Prev Page, then goes straight to Next Page and stays
    // there.
    int walk_down[] = {1, 2, PLAYBACK_NEXT_ROW, PLAYBACK_NEXT_ROW};
    for (int want : walk_down) {
        press({DOWN});
        EXPECT_EQ(menu_row, want);
    }
    int walk_up[] = {2, 1, 0, 0};
    for (int want : walk_up) {
        press({UP});
        EXPECT_EQ(menu_row, want);
    }
    press({RIGHT});
    EXPECT_EQ(menu_screen, MENU_PLAYBACK);
    menu_row = 1;
    press({RIGHT});
    EXPECT_EQ(playback_mode_option.selected, PLAYBACK_RACE_AGAINST);
}

TEST_F(Playback, ADemoIsPlayedOrRacedAgainstFromTheGateAndSwitchesShown) {
    list_demos({"alpha", "default", "gamma"});
    // Demos begin at row 3, so rows 3, 4 and 5 are alpha, default and gamma. The player's slot is
    // the human gate less one, so gate 5 gives 4; -1 stands for no player when only watching, and
    // racing without a human gate falls back to slot 0. Choosing default turns recording off and
    // gives the message even when recording was off already.
    struct Case {
        const char* what;
        int row, mode, record, human_gate;      // human_gate 0: none
        int player_slot, want_record;
        const char* demo;
        bool refused;                           // the same-file message
    } cases[] = {
        {"playback only never records", 3, 0, 1, 5, -1, 0, "@demos/alpha.dvdemo", false},
        {"race against from gate 5", 5, 1, 1, 5, 4, 1, "@demos/gamma.dvdemo", false},
        {"race against without a human: gate 0", 3, 1, 0, 0, 0, 0, "@demos/alpha.dvdemo", false},
        {"the recording's own file", 4, 1, 1, 12, 11, 0, "@demos/default.dvdemo", true},
        {"the recording's own file, not recording", 4, 1, 0, 12, 11, 0, "@demos/default.dvdemo", true},
    };
    for (const Case& c : cases) {
        reset_option_records();
        race_calls().clear();
        message_head = 0;
        message_ring[0][0] = 0;
        playback_mode_option.selected = c.mode;
        record_option.selected = c.record;
        skill_option.selected = 1;
        // Robots in every other gate show that none of them is carried into a race with a demo:
        // the line-up holds the player alone, or nobody.
        for (ChoiceWidget& gate : slot_options) gate.selected = LINEUP_ROBOT;
        if (c.human_gate) slot_options[c.human_gate - 1].selected = LINEUP_HUMAN;
        play(c.row);
        EXPECT_EQ(menu_screen, MENU_CLOSED) << c.what;
        ASSERT_EQ(race_calls().size(), 1u) << c.what;
        const RaceCall& call = race_calls()[0];
        EXPECT_EQ(call.demo, c.demo) << c.what;
        EXPECT_EQ(call.use_demo, 1) << c.what;
        EXPECT_EQ(call.record, c.want_record) << c.what;
        EXPECT_EQ(call.limit, 0) << c.what;
        EXPECT_EQ(call.laps, 10) << c.what;
        EXPECT_EQ(call.skill, 1) << c.what;
        ASSERT_EQ(call.lineup.size(), 160u);
        for (int i = 0; i < 160; i++)
            EXPECT_EQ(call.lineup[i], i == c.player_slot ? LINEUP_HUMAN : 0) << c.what << " slot " << i;
        EXPECT_EQ(demo_argument, nullptr) << c.what;
        // Compares whether the first message begins with the refusal text, so each case also
        // checks that the message is absent when it should be.
        EXPECT_EQ(std::string(message_ring[0]).find("Can't record and play from same file - recording disabled") == 0,
                  c.refused)
            << c.what;
    }
}

TEST_F(Playback, ThePageStaysWhenTheScreenIsOpenedAgain) {
    list_numbered_demos(45);
    menu_row = PLAYBACK_NEXT_ROW;
    // 45 demos make pages of 20, 20 and 5, so the third Enter has no further page and stays on 2.
    press({ENTER, ENTER, ENTER});
    EXPECT_EQ(demo_page, 2);
    EXPECT_EQ(shown(), 5);
    menu_row = 0;
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_MAIN);
    menu_row = 1;
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_PLAYBACK);
    EXPECT_EQ(demo_page, 2);
    // The third entry of page 2 is demo 42.
    play(PLAYBACK_FIRST_DEMO_ROW + 2);
    ASSERT_EQ(race_calls().size(), 1u);
    EXPECT_EQ(race_calls()[0].demo, "@demos/race42.dvdemo");
}

}  // namespace
