// Widget layout arithmetic and every key and mouse rule of the widgets,
// without a window.
#include "engine/widgets.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "engine/engine_settings.h"

namespace {

// The codes start above 255, so they cannot collide with the characters, backspace (8), tab (9) or
// delete (127) that the tests send.
enum { LEFT = 0x1100, RIGHT, ENTER, KEYPAD_ENTER, CLICK };

// The widgets share global key bindings, search text and mouse position. Resetting them before
// each test keeps one test's typing out of the next.
struct Widgets : ::testing::Test {
    void SetUp() override {
        // Slots not assigned below hold -1, a value that none of the keys sent here has.
        for (int& k : menu_keys) k = -1;
        menu_keys[MENU_KEY_LEFT] = LEFT;
        menu_keys[MENU_KEY_RIGHT] = RIGHT;
        menu_keys[MENU_KEY_ENTER] = ENTER;
        menu_keys[MENU_KEY_KEYPAD_ENTER] = KEYPAD_ENTER;
        menu_keys[MENU_KEY_CURSOR_LEFT] = CLICK;
        active_choice = nullptr;
        choice_search[0] = 0;
        mouse_pos[0] = mouse_pos[1] = 0;
    }
};

TEST_F(Widgets, MenuFrameCoversTheLargest43Area) {
    // The scale is pixels per line, and the offset is half of what the 4:3 area leaves free, in
    // lines. For 1920 x 1080 that is 1080 / 30 = 36 and (53.33 - 40) / 2 = 6.67. For 600 x 800 the
    // area is 600 x 450, so 450 / 30 = 15 and (53.33 - 30) / 2 = 11.67, negative because y points
    // up.
    struct Row {
        int width, height;
        float ex, ey;
        float pos_x, pos_y, scale;
    } rows[] = {
        {1920, 1080, 4.0f / 3.0f, 0.75f, (16.0f / 9.0f - 4.0f / 3.0f) * 30 / 2, 0, 36},
        {800, 600, 1.0f, 0.75f, 0, 0, 20},
        {600, 800, 1.0f, 4.0f / 3.0f, 0, -(4.0f / 3.0f - 0.75f) * 2 * 30 / 3, 15},
    };
    for (const Row& r : rows) {
        viewport_size[0] = r.width;
        viewport_size[1] = r.height;
        overlay_extent[0] = r.ex;
        overlay_extent[1] = r.ey;
        float pos[2], scale[2];
        begin_menu_frame(30, 0, 0, pos, scale);
        end_frame();
        EXPECT_NEAR(pos[0], r.pos_x, 1e-4) << r.width;
        EXPECT_NEAR(pos[1], r.pos_y, 1e-4) << r.width;
        EXPECT_NEAR(scale[0], r.scale, 1e-4) << r.width;
        EXPECT_NEAR(scale[1], -r.scale, 1e-4) << r.width;
    }
    // At 1920 x 1080 the 4:3 area starts 240 pixels from the left.
    const float pos[2] = {(16.0f / 9.0f - 4.0f / 3.0f) * 15, -2}, scale[2] = {36, -36};
    // The position is the lower left corner of a one-line box: y = -2 puts the bottom at 2 * 36 =
    // 72 and the top one line higher at 36. Ten units of width add 360 pixels to x.
    WidgetRect r = widget_rect(pos, scale, 10);
    EXPECT_NEAR(r.x0, 240, 1);  // 6.67 units in single precision, truncated
    EXPECT_EQ(r.y0, 36);
    EXPECT_EQ(r.x1, 600);
    EXPECT_EQ(r.y1, 72);
}

TEST_F(Widgets, MouseTestsAreStrictlyInside) {
    WidgetRect a = {10, 10, 20, 20}, hidden;
    hide_widget(&hidden);
    // The list ends with a null pointer. The hidden rectangle comes first, so a hit on the visible
    // one must report index 1: hidden entries still count.
    const WidgetRect* list[] = {&hidden, &a, nullptr};
    struct Row {
        int x, y, in, hit;
    } rows[] = {{15, 15, 1, 1}, {10, 15, 0, -1}, {20, 15, 0, -1}, {15, 20, 0, -1}, {-1, -1, 0, -1}};
    for (const Row& r : rows) {
        mouse_pos[0] = r.x;
        mouse_pos[1] = r.y;
        EXPECT_EQ(mouse_in_rect(&a), r.in) << r.x << "," << r.y;
        EXPECT_EQ(hit_test_rects(list), r.hit) << r.x << "," << r.y;
    }
}

TEST_F(Widgets, ButtonsTakeEnterSpaceAndClicksInside) {
    ButtonWidget b = {"Race", {10, 10, 20, 20}};
    // The pointer is over the button, so the refusals of 'a' and LEFT below are due to the key and
    // not to the position.
    mouse_pos[0] = mouse_pos[1] = 15;
    EXPECT_EQ(button_activated(&b, ENTER), 1);
    EXPECT_EQ(button_activated(&b, KEYPAD_ENTER), 1);
    EXPECT_EQ(button_activated(&b, ' '), 1);
    EXPECT_EQ(button_activated(&b, CLICK), 1);
    EXPECT_EQ(button_activated(&b, 'a'), 0);
    EXPECT_EQ(button_activated(&b, LEFT), 0);
    mouse_pos[0] = 30;
    EXPECT_EQ(button_activated(&b, CLICK), 0);
}

const char* const no_yes[] = {"No", "Yes"};
const char* const methods[] = {"Software", "Hardware/Copy", "Hardware/Direct"};

TEST_F(Widgets, ChoicesStepAndSearch) {
    ChoiceWidget c = {"Shaders", no_yes, 2, 0, {0, 0, 100, 20}};
    // Letter case does not matter to the search: 'y' finds "Yes".
    choice_key(&c, 'y');
    EXPECT_EQ(c.selected, 1);
    EXPECT_STREQ(choice_search, "y");
    choice_key(&c, 'q');  // no entry holds "yq"
    EXPECT_EQ(c.selected, 1);
    EXPECT_STREQ(choice_search, "y");
    // Backspace shortens the search text but leaves the selection where it was.
    choice_key(&c, 8);
    EXPECT_STREQ(choice_search, "");
    EXPECT_EQ(c.selected, 1);

    ChoiceWidget m = {"Method", methods, 3, 2, {0, 0, 100, 20}};
    // Stepping wraps at both ends: RIGHT from 2 gives 0, and LEFT from 0 gives 2.
    choice_key(&m, RIGHT);
    EXPECT_EQ(m.selected, 0);
    choice_key(&m, LEFT);
    EXPECT_EQ(m.selected, 2);
    // Giving a key to another choice clears the search.
    choice_key(&c, 'n');
    EXPECT_STREQ(choice_search, "n");
    m.selected = 0;
    // The "n" typed into the other choice must be gone, since "nard" would match nothing. The
    // search begins at the current entry: "a" and "ar" still fit "Software", and "ard" moves on to
    // entry 1.
    for (char k : std::string("ard")) choice_key(&m, k);
    EXPECT_STREQ(choice_search, "ard");
    EXPECT_EQ(m.selected, 1);  // the typing already moved to the first match
    m.selected = 0;
    // Tab looks for the next match after the current entry and wraps, so it visits 1, 2 and then 1
    // again.
    choice_key(&m, 9);
    EXPECT_EQ(m.selected, 1);
    choice_key(&m, 9);
    EXPECT_EQ(m.selected, 2);
    choice_key(&m, 9);
    EXPECT_EQ(m.selected, 1);  // "Software" holds no "ard"
    // A stepping key clears the search; a click steps only inside.
    choice_key(&m, ENTER);
    EXPECT_EQ(m.selected, 2);
    EXPECT_STREQ(choice_search, "");
    mouse_pos[0] = 200;
    mouse_pos[1] = 10;
    choice_key(&m, CLICK);
    EXPECT_EQ(m.selected, 2);
    mouse_pos[0] = 50;
    // A click inside steps forward too, and wraps from 2 to 0.
    choice_key(&m, CLICK);
    EXPECT_EQ(m.selected, 0);
    // Space is a printable search key.
    choice_key(&m, ' ');
    EXPECT_EQ(m.selected, 0);
    EXPECT_STREQ(choice_search, "");
    // The search text stops at 255 characters.
    std::string stored(300, 'a');
    const char* aaa[] = {stored.c_str()};
    ChoiceWidget long_choice = {"x", aaa, 1, 0, {}};
    for (int i = 0; i < 300; i++) choice_key(&long_choice, 'a');
    EXPECT_EQ(strlen(choice_search), 255u);
}

TEST_F(Widgets, ChoicesWithoutEntriesOrSelectionStayPut) {
    // The entry list is null and the count 0, so a step may neither divide by the count nor read
    // an entry.
    ChoiceWidget empty = {"None", nullptr, 0, 0, {}};
    for (int key : {(int)RIGHT, (int)LEFT, 9, (int)'a', (int)ENTER}) choice_key(&empty, key);
    EXPECT_EQ(empty.selected, 0);
    char shown[64] = "x";
    choice_shown_text(&empty, shown, sizeof shown);
    EXPECT_STREQ(shown, "");
    ChoiceWidget outside = {"M", methods, 3, 7, {}};
    choice_shown_text(&outside, shown, sizeof shown);
    EXPECT_STREQ(shown, "");
    // Stepping from the invalid index 7 lands on 1, as a step from 0 does, and not on (7 + 1) % 3
    // = 2.
    choice_key(&outside, RIGHT);
    EXPECT_EQ(outside.selected, 1);
}

TEST_F(Widgets, TheTypeAheadMatchShowsInRed) {
    ChoiceWidget m = {"Method", methods, 3, 2, {}};
    // The current entry already contains a "d", so the selection stays at 2 instead of moving on.
    choice_key(&m, 'd');
    EXPECT_EQ(m.selected, 2);
    char shown[1300];
    choice_shown_text(&m, shown, sizeof shown);
    // Of the two d's in the name the later one is marked, and it appears as typed, in lower case.
    EXPECT_STREQ(shown, "Hardware/\033[31md\033[0mirect");
    // Another choice shows its plain value.
    ChoiceWidget other = {"Other", methods, 3, 2, {}};
    choice_shown_text(&other, shown, sizeof shown);
    EXPECT_STREQ(shown, "Hardware/Direct");
    // A value of 1023 characters with a long search still fits whole.
    std::string value(1023, 'x');
    const char* names[] = {value.c_str()};
    ChoiceWidget big = {"Big", names, 1, 0, {}};
    for (int i = 0; i < 255; i++) choice_key(&big, 'x');
    choice_shown_text(&big, shown, sizeof shown);
    // The two colour escapes add 5 + 4 = 9 bytes to the value.
    EXPECT_EQ(strlen(shown), 1023u + 9u);
}

TEST_F(Widgets, NumbersStepClickAndClamp) {
    // A click maps the bar to the range and then rounds to the step: x = 201 is 101 / 200 of the
    // way, 50.5, which becomes 51. Up to 15 pixels past an end still counts and is limited to the
    // range: x = 315 gives 107.5, hence 100. A negative step rounds no more than a zero one does,
    // so x = 150 gives exactly 25.
    struct Row {
        double value, step, min, max;
        int bar_x0, bar_x1;
        int key, mouse_x;
        double expected;
    } rows[] = {
        {50, 1, 0, 100, 100, 300, CLICK, 201, 51},
        {50, 1, 0, 100, 100, 300, CLICK, 90, 0},         // within 15 px left: limited
        {50, 1, 0, 100, 100, 300, CLICK, 80, 50},        // too far left: unchanged
        {50, 1, 0, 100, 100, 300, WIDGET_DRAG_KEY, 315, 100},
        {50, 1, 0, 100, 100, 300, 'a', 201, 50},
        {99.5, 1, 0, 100, 100, 300, RIGHT, 0, 100},
        {0.5, 1, 0, 100, 100, 300, LEFT, 0, 0},
        {0.1, 0.1, 0, 1, 100, 300, RIGHT, 0, (double)0.2f},   // single precision
        {50, 1, 0, 100, 200, 200, CLICK, 200, 50},       // a bar of no width
        {50, 0, 0, 100, 100, 300, CLICK, 201, (double)50.5f},  // no step: the unrounded position
        {50, -2, 0, 100, 100, 300, CLICK, 150, 25},
    };
    for (const Row& r : rows) {
        NumberWidget n = {"n", r.value, r.step, r.min, r.max, {0, 0, 400, 20}, r.bar_x0, r.bar_x1};
        mouse_pos[0] = r.mouse_x;
        mouse_pos[1] = 10;
        number_key(&n, r.key);
        // The comparison is exact, so expected values that single precision cannot hold exactly
        // are written as floats widened to double.
        EXPECT_EQ(n.value, r.expected) << r.value << " key " << r.key << " x " << r.mouse_x;
        EXPECT_TRUE(std::isfinite(n.value));
    }
    // The fraction is limited to 1 when the value exceeds the maximum.
    NumberWidget full = {"n", 12.5, 1, 0, 10, {}, 0, 0};
    EXPECT_EQ(number_fraction(&full), 1.0);
    // An empty range would divide by zero. The fraction is then 1 for a value at the limit and 0
    // for one below it.
    NumberWidget same = {"n", 3, 1, 3, 3, {}, 0, 0};
    EXPECT_EQ(number_fraction(&same), 1.0);
    same.value = 2;
    EXPECT_EQ(number_fraction(&same), 0.0);
}

TEST_F(Widgets, TextFieldsInsertOverwriteAndDelete) {
    // Four characters and the terminator fill the buffer, so inserting 'x' at caret 1 pushes the
    // 'd' off the end.
    char buffer[5] = "abcd";
    TextFieldWidget f = {"Name", 4, buffer, 1, 1, {}};
    text_field_key(&f, 'x');
    EXPECT_STREQ(buffer, "axbc");
    EXPECT_EQ(f.caret, 2);
    f.insert = 0;
    // With insert off, 'y' replaces the 'b' at the caret and the length stays the same.
    text_field_key(&f, 'y');
    EXPECT_STREQ(buffer, "axyc");
    EXPECT_EQ(f.caret, 3);
    // Backspace removes the character before the caret and moves the caret back. Delete (127)
    // below removes the one at the caret, which stays put.
    text_field_key(&f, 8);
    EXPECT_STREQ(buffer, "axc");
    EXPECT_EQ(f.caret, 2);
    text_field_key(&f, 127);
    EXPECT_STREQ(buffer, "ax");
    text_field_key(&f, 127);  // at the end: nothing
    EXPECT_STREQ(buffer, "ax");
    text_field_key(&f, RIGHT);
    EXPECT_EQ(f.caret, 2);
    // The third LEFT finds the caret already at 0 and leaves it there, and a backspace at that
    // point removes nothing.
    text_field_key(&f, LEFT);
    text_field_key(&f, LEFT);
    text_field_key(&f, LEFT);
    EXPECT_EQ(f.caret, 0);
    text_field_key(&f, 8);
    EXPECT_STREQ(buffer, "ax");
    f.caret = 4;
    set_text_field(&f, "wxyz");
    f.caret = 4;
    text_field_key(&f, 'q');  // caret at max_length: ignored
    EXPECT_STREQ(buffer, "wxyz");
    text_field_key(&f, 300);
    text_field_key(&f, 200);
    EXPECT_STREQ(buffer, "wxyz");
}

TEST_F(Widgets, SettingFromText) {
    ChoiceWidget m = {"Method", methods, 3, 0, {}};
    EXPECT_EQ(set_choice_by_name(&m, "Hardware/Direct"), 1);
    EXPECT_EQ(m.selected, 2);
    // Names must match exactly, including case, unlike in the type-ahead search. A failed call
    // returns 0 and keeps the selection.
    EXPECT_EQ(set_choice_by_name(&m, "hardware/direct"), 0);
    EXPECT_EQ(set_choice_by_name(&m, std::string(5000, 'S').c_str()), 0);
    EXPECT_EQ(m.selected, 2);

    NumberWidget n = {"n", 5, 1, 0, 100, {}, 0, 0};
    EXPECT_EQ(set_number_from_text(&n, "abc"), 0);
    EXPECT_EQ(n.value, 5);
    // A number beyond the range is accepted and limited, so the call returns 1 and stores 100.
    EXPECT_EQ(set_number_from_text(&n, "250"), 1);
    EXPECT_EQ(n.value, 100);
    // Infinity, not-a-number, overflow such as 1e999 and empty text are refused, not limited to
    // the range, and the old value remains.
    for (const char* bad : {"inf", "nan", "1e999", "-1e999", ""}) {
        EXPECT_EQ(set_number_from_text(&n, bad), 0) << bad;
        EXPECT_EQ(n.value, 100) << bad;
    }
    // Text after a valid number is ignored.
    EXPECT_EQ(set_number_from_text(&n, "12.5xyz"), 1);
    EXPECT_EQ(n.value, 12.5);

    char buffer[6];
    memset(buffer, 'z', sizeof buffer);
    TextFieldWidget f = {"Name", 5, buffer, 0, 1, {}};
    EXPECT_EQ(set_text_field(&f, "toolongtext"), 1);
    EXPECT_STREQ(buffer, "toolo");
    EXPECT_EQ(set_text_field(&f, "ab"), 1);
    // The whole buffer is compared because a string comparison stops at the first zero. The rest
    // of the earlier "toolo" must be overwritten with zeros.
    EXPECT_EQ(memcmp(buffer, "ab\0\0\0\0", 6), 0);
}

}  // namespace
