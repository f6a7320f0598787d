// New Race and Time Trial, headless: the keys walk the rows and change the
// settings in place, the Track row opens the chooser, and Start closes the
// menu and starts the race with the line-up, length and skill shown; with a
// rotation, each start moves the line-up on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "frontend/choice_lists.h"
#include "frontend/command_line.h"
#include "frontend/main_loop.h"
#include "frontend/menu_chooser.h"
#include "frontend/new_race_menu.h"
#include "frontend/option_records.h"
#include "physics/server_flags.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "tests/support/menu_fixture.h"

namespace {

using namespace menu_test;

// Keys are pressed on New Race and Time Trial, and the result is read from the option records and
// from race_calls(), which gains one entry for each race started. The fixture resets the options
// and lends the global track_option a list of 45 made-up tracks, then puts the real one back.
// start() reopens New Race on its Start row, so a test can start several races in a row. Calls are
// read by index, so tests check the count first and clear the list between cases.
std::vector<std::string> track_texts;
// Pointers into track_texts, filled only once all the texts are in place, because a growing vector
// would move the strings.
std::vector<const char*> track_names;

struct NewRace : ::testing::Test, MenuFixture {
    // Copied when the fixture object is built, which is before SetUp() replaces the names, count
    // and selection.
    ChoiceWidget saved_track = track_option;
    void SetUp() override {
        reset_option_records();
        for (int i = 0; i < 45; i++) track_texts.push_back("track " + std::to_string(i));
        for (const std::string& t : track_texts) track_names.push_back(t.c_str());
        track_option.names = track_names.data();
        track_option.count = 45;
        // Entry 30 is on the chooser's second page, so opening on the first page can be told from
        // opening at the selection.
        track_option.selected = 30;
        menu_screen = MENU_NEW_RACE;
    }
    void TearDown() override {
        // Put back before the vectors are cleared, so track_option is not left pointing at names
        // that are gone.
        track_option = saved_track;
        track_texts.clear();
        track_names.clear();
        rotate_lineup = 0;
        reset_option_records();
    }
    // Gates are numbered from 1 as on the screen, slot_options from 0.
    static int gate(int g) { return slot_options[g - 1].selected; }
    static void start() {
        // A start closes the menu, so the screen has to be set again before each one.
        menu_screen = MENU_NEW_RACE;
        menu_row = NEW_RACE_START_ROW;
        press({ENTER});
    }
};

TEST_F(NewRace, TheIssuesKeysSetTheLapsAndStartTheRace) {
    // From the main menu: New Race, down to Laps, one more lap, up to Start.
    menu_screen = MENU_MAIN;
    press({ENTER});
    // Six Downs from row 0 reach Laps, where Right turns 5 into 6; five Ups then lead to row 1,
    // Start.
    press_times(DOWN, 6);
    press({RIGHT});
    press_times(UP, 5);
    EXPECT_EQ(menu_row, NEW_RACE_START_ROW);
    EXPECT_EQ(laps_option.value, 6);
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_CLOSED);
    ASSERT_EQ(race_calls().size(), 1u);
    const RaceCall& call = race_calls()[0];
    EXPECT_EQ(call.laps, 6);
    EXPECT_EQ(call.limit, 0);
    EXPECT_EQ(call.use_demo, 0);
    EXPECT_EQ(call.record, 0);
    EXPECT_EQ(call.skill, 0);
    // The default line-up: robots in gates 18, 19, 21, 22, 23 around the
    // player in gate 20, nothing past the 40 gates.
    ASSERT_EQ(call.lineup.size(), 160u);
    for (int i = 0; i < 160; i++) {
        // The index is the gate less one, so 19 is gate 20. The line-up has 160 slots, of which
        // the menu fills at most the first 40.
        int want = i == 19 ? LINEUP_HUMAN : (i == 17 || i == 18 || i == 20 || i == 21 || i == 22) ? LINEUP_ROBOT : 0;
        EXPECT_EQ(call.lineup[i], want) << "gate " << i + 1;
    }
}

TEST_F(NewRace, TheLengthAndSkillReachTheRaceStart) {
    // The limit is 7680 for each minute, so 5 minutes give 38400 and 60 give 460800; 0 minutes
    // give a limit of 0. The laps are passed on whether or not there is a limit.
    struct Case {
        double minutes, laps;
        int record, skill;
        int limit;
    } cases[] = {
        {5, 0, 0, 0, 38400},
        {0, 5, 1, 2, 0},
        {1, 50, 0, 1, 7680},
        {60, 3, 1, 0, 460800},
    };
    for (const Case& c : cases) {
        // Emptied so that entry 0 below belongs to this case.
        race_calls().clear();
        minutes_option.value = c.minutes;
        laps_option.value = c.laps;
        record_option.selected = c.record;
        skill_option.selected = c.skill;
        start();
        ASSERT_EQ(race_calls().size(), 1u);
        const RaceCall& call = race_calls()[0];
        EXPECT_EQ(call.limit, c.limit) << c.minutes;
        EXPECT_EQ(call.laps, int(c.laps));
        EXPECT_EQ(call.record, c.record);
        EXPECT_EQ(call.skill, c.skill);
    }
}

TEST_F(NewRace, EachRowsKeysChangeOnlyItsOwnSetting) {
    // value is a function because it is read both before and after the key. Choices wrap: skill
    // goes from 0 back to 2, a gate from 0 back to 4. Minutes stop at 0 instead. Enter on a gate
    // steps it on, as gate 20 shows by going from 1 to 2.
    struct Case {
        int row, key;
        const char* what;
        std::function<double()> value;
        double before, after;
    } cases[] = {
        {NEW_RACE_RECORD_ROW, RIGHT, "record", [] { return record_option.selected; }, 0, 1},
        {NEW_RACE_SKILL_ROW, LEFT, "skill wraps", [] { return skill_option.selected; }, 0, 2},
        {NEW_RACE_MINUTES_ROW, LEFT, "minutes stop at 0", [] { return minutes_option.value; }, 0, 0},
        {NEW_RACE_LAPS_ROW, RIGHT, "laps", [] { return laps_option.value; }, 5, 6},
        {NEW_RACE_FIRST_GATE_ROW, RIGHT, "gate 1", [] { return gate(1); }, 0, 1},
        {NEW_RACE_LAST_ROW, LEFT, "gate 40 wraps", [] { return gate(40); }, 0, 4},
        {NEW_RACE_FIRST_GATE_ROW + 19, ENTER, "gate 20", [] { return gate(20); }, 1, 2},
        {NEW_RACE_BACK_ROW, RIGHT, "back ignores right", [] { return laps_option.value; }, 5, 5},
    };
    for (const Case& c : cases) {
        // Each case's before value is a default, so the change made by the previous case has to be
        // undone.
        reset_option_records();
        menu_screen = MENU_NEW_RACE;
        menu_row = c.row;
        EXPECT_EQ(c.value(), c.before) << c.what;
        press({c.key});
        EXPECT_EQ(c.value(), c.after) << c.what;
        EXPECT_EQ(menu_screen, MENU_NEW_RACE) << c.what;
        EXPECT_EQ(menu_row, c.row) << c.what;
    }
    // Enter on a gate and the arrow keys only change settings; no case may have started a race.
    EXPECT_TRUE(race_calls().empty());
    menu_row = NEW_RACE_BACK_ROW;
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_MAIN);
}

TEST_F(NewRace, TheTrackRowStepsInPlaceAndEnterOpensTheChooserOnItsFirstPage) {
    menu_row = NEW_RACE_TRACK_ROW;
    // 30 + 1 + 1 - 1 = 31, with no change of screen.
    press({RIGHT, RIGHT, LEFT});
    EXPECT_EQ(track_option.selected, 31);
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_CHOOSER);
    EXPECT_EQ(chooser_state.page, 0);
    EXPECT_STREQ(chooser_title, "Choose Track");
    EXPECT_STREQ(picker_items[0].label, "track 0");
    // Next Page twice, the fourth entry of the last page: track 43.
    menu_row = CHOOSER_NEXT_ROW;
    press({ENTER, ENTER});
    // The last page starts at 40, so its fourth entry is 43, and the pick is written to
    // track_option.
    menu_row = CHOOSER_FIRST_ENTRY_ROW + 3;
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_NEW_RACE);
    EXPECT_EQ(track_option.selected, 43);
}

TEST_F(NewRace, ARotationMovesEveryGateOnAndDropsWhatLeavesTheFortyGates) {
    rotate_lineup = 1;
    slot_options[18].selected = LINEUP_ROBOT_TWO_STROKE;   // gate 19
    slot_options[39].selected = LINEUP_ROBOT_FOUR_STROKE;  // gate 40
    // Gate 40 is the last one shown, so its rider moves to index 40 of next_lineup, which no row
    // of the menu displays.
    start();
    // The default human of gate 20 has moved to 21, gate 19's robot to 20, and gate 1 is left
    // empty.
    EXPECT_EQ(gate(21), LINEUP_HUMAN);
    EXPECT_EQ(gate(20), LINEUP_ROBOT_TWO_STROKE);
    EXPECT_EQ(gate(1), LINEUP_EMPTY);
    EXPECT_EQ(next_lineup[40], LINEUP_ROBOT_FOUR_STROKE) << "past the shown gates";
    start();
    ASSERT_EQ(race_calls().size(), 2u);
    // The first start left a robot at index 40, but the line-up is taken from the gates on the
    // screen, indices 0 to 39, so the robot is dropped. The human raced from gate 21, index 20,
    // and has then moved to 22.
    EXPECT_EQ(race_calls()[1].lineup[40], 0) << "the next start takes only the 40 gates";
    EXPECT_EQ(race_calls()[1].lineup[20], LINEUP_HUMAN);
    EXPECT_EQ(gate(22), LINEUP_HUMAN);
    // Without a rotation the gates stay.
    rotate_lineup = 0;
    start();
    EXPECT_EQ(gate(22), LINEUP_HUMAN);
}

TEST_F(NewRace, StartingLeavesTheServerFirst) {
    // Makes the player look like a client with a server's rule forced on. After the start, both
    // must be back at their offline values.
    client_slot = 5;
    no_arcade_forced = 1;
    start();
    EXPECT_EQ(net_socket, -1);
    EXPECT_EQ(client_slot, NO_SLOT);
    EXPECT_EQ(no_arcade_forced, 0);
    EXPECT_EQ(race_calls().size(), 1u);
}

TEST_F(NewRace, TimeTrialStartsTheTrialWithoutALineUp) {
    menu_screen = MENU_MAIN;
    menu_row = 3;
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_TIME_TRIAL);
    // Three Downs reach the fade distance, which Right raises to 11. One more reaches the abort
    // switch on the last row, so the further Down below has nowhere to go.
    press({DOWN, DOWN, DOWN, RIGHT, DOWN, RIGHT});
    EXPECT_EQ(ghost_fade_distance_option.value, 11);
    EXPECT_EQ(time_trial_abort_option.selected, 0);
    press({DOWN});
    EXPECT_EQ(menu_row, TIME_TRIAL_LAST_ROW);
    // Recording and minutes are set here to show that a trial ignores them: it starts with record
    // 0, limit 0 and 1000 laps. The skill is still passed on.
    record_option.selected = 1;
    skill_option.selected = 2;
    minutes_option.value = 5;
    menu_row = TIME_TRIAL_START_ROW;
    press({KEYPAD_ENTER});
    EXPECT_EQ(menu_screen, MENU_CLOSED);
    ASSERT_EQ(race_calls().size(), 1u);
    const RaceCall& call = race_calls()[0];
    EXPECT_TRUE(call.lineup.empty());
    EXPECT_EQ(call.use_demo, 0);
    EXPECT_EQ(call.record, 0);
    EXPECT_EQ(call.limit, 0);
    EXPECT_EQ(call.laps, 1000);
    EXPECT_EQ(call.skill, 2);
    // The Track row opens the chooser here too, and goes back here.
    menu_screen = MENU_TIME_TRIAL;
    menu_row = TIME_TRIAL_TRACK_ROW;
    // The second Enter below falls on Cancel, row 0 of the chooser, which must lead back to Time
    // Trial and not to New Race.
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_CHOOSER);
    press({ENTER});
    EXPECT_EQ(menu_screen, MENU_TIME_TRIAL);
}

}  // namespace
