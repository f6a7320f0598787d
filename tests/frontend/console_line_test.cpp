// The console's input line as the player types into it: Enter runs and
// keeps a line, Up and Down walk the history, Page Up and Page Down scroll
// the log, and refused lines stay where they were.
#include <gtest/gtest.h>

#include <string>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "frontend/bindings.h"
#include "frontend/console.h"
#include "frontend/main_loop.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "platform/events.h"
#include "race/online_state.h"

namespace {

// Key codes of the menu keys for these tests (start-up resolves the real
// ones by name); typed characters are their own codes.
int key(int which) { return 1000 + which; }

struct ConsoleLine : ::testing::Test {
    void SetUp() override {
        for (int i = 0; i < MENU_KEY_COUNT; i++) menu_keys[i] = key(i);
        reset_option_records();
        reset_console();
        clear_message_ring();
        net_socket = -1;
        game_time = 100;
    }
    static void type(const std::string& text) {
        for (char c : text) console_line_key((unsigned char)c);
    }
    static void enter(const std::string& text) {
        type(text);
        console_line_key(key(MENU_KEY_ENTER));
    }
    static void press(int which, int times = 1) {
        for (int i = 0; i < times; i++) console_line_key(key(which));
    }
    static std::string input() { return console_line_text; }
};

TEST_F(ConsoleLine, EnterKeepsATakenLineAndLeavesARefusedOneInTheInput) {
    enter("/togglefps");
    EXPECT_EQ(show_fps, 1);
    EXPECT_EQ(input(), "");
    EXPECT_EQ(console_line.caret, 0);
    EXPECT_EQ(console_history_count, 2);
    EXPECT_STREQ(console_history[1], "/togglefps");
    EXPECT_STREQ(console_history[0], "");

    enter("/nosuchthing");
    EXPECT_EQ(input(), "/nosuchthing");
    EXPECT_EQ(console_history_count, 2);

    // The keypad's Enter runs it as well, once it is a command.
    press(MENU_KEY_LEFT, 100);
    type("/togglefps");
    for (int i = 0; i < 12; i++) console_line_key(127);   // delete what followed
    EXPECT_EQ(input(), "/togglefps");
    press(MENU_KEY_KEYPAD_ENTER);
    EXPECT_EQ(show_fps, 0);
    EXPECT_EQ(console_history_count, 3);
    EXPECT_STREQ(console_history[1], "/togglefps");
    EXPECT_STREQ(console_history[2], "/togglefps");
}

TEST_F(ConsoleLine, UpAndDownWalkTheHistoryAndKeepWhatWasEdited) {
    // Up with nothing typed before keeps the input.
    type("draft");
    press(MENU_KEY_UP);
    EXPECT_EQ(input(), "draft");
    press(MENU_KEY_DOWN);
    EXPECT_EQ(input(), "draft");

    reset_console();
    enter("/bbopt 1");
    enter("/bbopt 2");
    type("new");
    press(MENU_KEY_UP);
    EXPECT_EQ(input(), "/bbopt 2");
    EXPECT_EQ(console_line.caret, 8);
    type("5");
    press(MENU_KEY_DOWN);
    EXPECT_EQ(input(), "new");
    press(MENU_KEY_UP);
    EXPECT_EQ(input(), "/bbopt 25");
    press(MENU_KEY_UP, 5);   // stops at the oldest line
    EXPECT_EQ(input(), "/bbopt 1");
    press(MENU_KEY_DOWN, 5);
    EXPECT_EQ(input(), "new");

    // Running a line from the history puts it first and starts from the
    // newest again.
    press(MENU_KEY_UP, 2);
    press(MENU_KEY_ENTER);
    EXPECT_EQ(billboard_lookahead, 1);
    EXPECT_EQ(console_history_pos, 0);
    press(MENU_KEY_UP);
    EXPECT_EQ(input(), "/bbopt 1");
}

TEST_F(ConsoleLine, TheHistoryKeepsTheNinetyNineNewestLines) {
    for (int i = 1; i <= 105; i++) enter("/bbopt " + std::to_string(i));
    EXPECT_EQ(console_history_count, 100);
    EXPECT_STREQ(console_history[1], "/bbopt 105");
    EXPECT_STREQ(console_history[99], "/bbopt 7");
    press(MENU_KEY_UP, 120);
    EXPECT_EQ(input(), "/bbopt 7");
    EXPECT_EQ(console_history_pos, 99);
}

TEST_F(ConsoleLine, PageKeysScrollTheLogWithinItsLines) {
    press(MENU_KEY_PAGE_DOWN);
    EXPECT_EQ(console_scroll, 0);
    press(MENU_KEY_PAGE_UP, 3);
    EXPECT_EQ(console_scroll, 3);
    press(MENU_KEY_PAGE_UP, 1000);
    EXPECT_EQ(console_scroll, 950);
    press(MENU_KEY_PAGE_DOWN, 2);
    EXPECT_EQ(console_scroll, 948);
    EXPECT_EQ(input(), "");
}

TEST_F(ConsoleLine, ALineHoldsAtMost119CharactersAndEditsInPlace) {
    type(std::string(130, 'a'));
    EXPECT_EQ(input(), std::string(119, 'a'));
    reset_console();
    type("ac");
    press(MENU_KEY_LEFT);
    type("b");
    EXPECT_EQ(input(), "abc");
    console_line_key(8);
    EXPECT_EQ(input(), "ac");
}

TEST_F(ConsoleLine, ASpammedChatLineStaysAndGoesOnceTwoSecondsHavePassed) {
    game_time = 10;
    enter("first");
    EXPECT_EQ(input(), "");
    EXPECT_STREQ(console_history[1], "first");   // offline chat is kept too
    game_time = 11;
    enter("second");
    EXPECT_EQ(input(), "second");
    EXPECT_STREQ(message_ring[message_head - 1], "No one likes a spammer");
    game_time = 12.5;
    press(MENU_KEY_ENTER);
    EXPECT_EQ(input(), "");
    EXPECT_STREQ(console_history[1], "second");
    EXPECT_STREQ(message_ring[message_head - 1], "Not connected to server");
}

TEST_F(ConsoleLine, TheChatKeyOpensTheConsoleWithoutTypingItsOwnLetter) {
    // A key press comes as its key code and then as the character typed.
    const int chat_key = VELK_CODE_KEY + 20;
    console_binding.key_code = chat_key;
    view_mode = VIEW_RIDER;
    menu_screen = MENU_CLOSED;
    enter_main_loop();
    dispatch_event(chat_key, 1);
    dispatch_event('t', 1);
    dispatch_event(chat_key, 0);
    EXPECT_EQ(menu_screen, MENU_CONSOLE);
    EXPECT_EQ(input(), "");
    // The next frame's keys are typed.
    enter_main_loop();
    menu_screen_changed = 0;
    dispatch_event(chat_key, 1);
    dispatch_event('t', 1);
    dispatch_event('o', 1);
    EXPECT_EQ(input(), "to");
    EXPECT_EQ(menu_screen, MENU_CONSOLE);
    menu_screen = MENU_CLOSED;
}

}  // namespace
