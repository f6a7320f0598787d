/*
 * Runs the New Race and Time Trial screens. On each, the key handler first moves the shared
 * menu_row, then passes the key to the widget of that row, while the draw function places the same
 * widgets. menu_row indexes the row tables, and from row 7 on New Race it indexes the Gate
 * choices, so tables, enum and hit lists must agree in order. A press on Start closes the menu,
 * leaves any server and starts the race through menu_calls with the values then held by the option
 * records. next_lineup is tied to the Gate choices both ways: starting copies the choices into it,
 * and rotating copies it back.
 */
#include "frontend/new_race_menu.h"

#include <string.h>

#include "engine/game_clock.h"
#include "frontend/choice_lists.h"
#include "frontend/command_line.h"
#include "frontend/main_loop.h"
#include "frontend/menu_chooser.h"
#include "frontend/menu_rows.h"
#include "frontend/menu_screens.h"
#include "frontend/menus.h"
#include "frontend/option_records.h"
#include "physics/rider_slots.h"
#include "race/race_options.h"
#include "race/race_start.h"

namespace {

StaticLabel new_race_title, time_trial_title;
ButtonWidget new_race_back = {"Back to Main Menu", {}};
ButtonWidget new_race_start = {"Start", {}};
ButtonWidget time_trial_back = {"Back to Main Menu", {}};
ButtonWidget time_trial_start = {"Start", {}};

// New Race: the race settings beside the buttons, the gates in a frame of
// their own below, in two columns of 20.
const float SETTINGS_INDENT = 15.5f;        // the label width and half a unit
const float SETTINGS_WIDTH = 27.17f;
const float SETTINGS_SPLIT = 0.375f;
const float GATE_UNITS = 42;
const float GATE_X = 4.67f;
const float GATE_TOP = 41 - 20 * MENU_ROW_PITCH;
// The step leaves a gap between the columns: 28 - 18.67 = 9.33 units, twice the left margin
// GATE_X.
const float GATE_COLUMN_STEP = 28;
const float GATE_WIDTH = 18.67f;
const float GATE_SPLIT = 0.33f;
const int GATES_PER_COLUMN = 20;
// Time Trial: its settings under the buttons, a little indented.
const float TRIAL_INDENT = 0.33f;
const float TRIAL_SPLIT = 0.4f;

// Both screens send their Track row here instead of through menu_row_key, because a key that opens
// the chooser must bring up the list of tracks; other keys act on the choice in place.
void track_row_key(int code) {
    if (opens_chooser(code))
        open_chooser(&track_option, "Choose Track", store_picked_choice);
    else
        choice_key(&track_option, code);
}

// Rotation comes after start_race, so this race is started with the gates as the player set them
// and the Gate choices then show the line-up for the following one.
void start_new_race() {
    menu_screen = MENU_CLOSED;
    // Only the first 40 slots have a Gate choice, so later ones are set to LINEUP_EMPTY instead of
    // reading past slot_options. The selected index is itself the slot kind, with no translation.
    for (int i = 0; i < MAX_RIDERS; i++) next_lineup[i] = i < GATE_COUNT ? slot_options[i].selected : LINEUP_EMPTY;
    leave_server();
    // Minutes become ticks: 5 minutes are 300 seconds, divided by the seconds per tick, with a
    // fraction dropped. Minutes at 0 gives a limit of 0.
    int limit = int(60 * minutes_option.value / tick_dt);
    menu_calls->start_race(next_lineup, 0, record_option.selected, limit, int(laps_option.value),
                           skill_option.selected);
    rotate_next_lineup(rotate_lineup);
}

// Passes no line-up, no recording and a limit of 0. Robot Skill is still handed over, as last set
// on New Race, since this screen has no row for it.
void start_time_trial() {
    menu_screen = MENU_CLOSED;
    leave_server();
    menu_calls->start_race(nullptr, 0, 0, 0, TIME_TRIAL_LAPS, skill_option.selected);
}

// The rows above the gates (New Race) and all of Time Trial's, in row order.
const MenuRow new_race_rows[NEW_RACE_FIRST_GATE_ROW] = {
    button_row(&new_race_back),  button_row(&new_race_start),  choice_row(&track_option), choice_row(&record_option),
    choice_row(&skill_option),   number_row(&minutes_option),  number_row(&laps_option),
};
// Indexed by menu_row, so the entries must keep the order of the TIME_TRIAL_ rows.
const MenuRow time_trial_rows[TIME_TRIAL_LAST_ROW + 1] = {
    button_row(&time_trial_back), button_row(&time_trial_start),         choice_row(&track_option),
    number_row(&ghost_fade_distance_option), choice_row(&time_trial_abort_option),
};

// The Back and Start buttons under the screen's title.
void draw_back_and_start(ButtonWidget* back, ButtonWidget* start, float pos[2], float scale[2]) {
    // Leaves the cursor on the Start button's row; both draw functions place their settings
    // relative to that point.
    move_cursor(pos, scale, 0, -2);
    draw_button(back, menu_row == 0, pos, scale, widget_style.label_width, 0);
    move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
    draw_start_button(start, menu_row == 1, pos, scale, widget_style.label_width);
}

}  // namespace

// In row order with a closing null: entry 7 is Gate 1 and entry 46, the last row, is Gate 40. A
// row added to the enum needs its rectangle at the same place here.
const WidgetRect* const new_race_hit_list[] = {
    &new_race_back.rect,       &new_race_start.rect,      &track_option.rect,        &record_option.rect,
    &skill_option.rect,        &minutes_option.rect,      &laps_option.rect,         &slot_options[0].rect,
    &slot_options[1].rect,     &slot_options[2].rect,     &slot_options[3].rect,     &slot_options[4].rect,
    &slot_options[5].rect,     &slot_options[6].rect,     &slot_options[7].rect,     &slot_options[8].rect,
    &slot_options[9].rect,     &slot_options[10].rect,    &slot_options[11].rect,    &slot_options[12].rect,
    &slot_options[13].rect,    &slot_options[14].rect,    &slot_options[15].rect,    &slot_options[16].rect,
    &slot_options[17].rect,    &slot_options[18].rect,    &slot_options[19].rect,    &slot_options[20].rect,
    &slot_options[21].rect,    &slot_options[22].rect,    &slot_options[23].rect,    &slot_options[24].rect,
    &slot_options[25].rect,    &slot_options[26].rect,    &slot_options[27].rect,    &slot_options[28].rect,
    &slot_options[29].rect,    &slot_options[30].rect,    &slot_options[31].rect,    &slot_options[32].rect,
    &slot_options[33].rect,    &slot_options[34].rect,    &slot_options[35].rect,    &slot_options[36].rect,
    &slot_options[37].rect,    &slot_options[38].rect,    &slot_options[39].rect,    nullptr,
};

const WidgetRect* const time_trial_hit_list[] = {
    &time_trial_back.rect,          &time_trial_start.rect,
    &track_option.rect,             &ghost_fade_distance_option.rect,
    &time_trial_abort_option.rect,  nullptr,
};

void rotate_next_lineup(int gates) {
    int moved[MAX_RIDERS];
    // The remainder of a negative number is negative in C++, so MAX_RIDERS is added and the
    // remainder taken again. With 50 slots, -3 would become 47, the same as three places back.
    int shift = ((gates % MAX_RIDERS) + MAX_RIDERS) % MAX_RIDERS;
    // A second array is needed because writing in place would overwrite entries not yet moved.
    for (int i = 0; i < MAX_RIDERS; i++) moved[(i + shift) % MAX_RIDERS] = next_lineup[i];
    memcpy(next_lineup, moved, sizeof moved);
    for (int i = 0; i < GATE_COUNT; i++) slot_options[i].selected = next_lineup[i];
}

// ---- New Race --------------------------------------------------------------------

void new_race_menu_key(int code) {
    move_menu_row(code, NEW_RACE_LAST_ROW);
    // Gate rows are tested first because new_race_rows ends before them; row 46 maps to
    // slot_options[39].
    if (menu_row >= NEW_RACE_FIRST_GATE_ROW)
        choice_key(&slot_options[menu_row - NEW_RACE_FIRST_GATE_ROW], code);
    else if (menu_row == NEW_RACE_TRACK_ROW)
        track_row_key(code);
    else if (menu_row_key(new_race_rows[menu_row], code)) {
        // Anything but Back counts as Start, so only the two button rows may make menu_row_key
        // return true.
        if (menu_row == NEW_RACE_BACK_ROW)
            go_to_screen(MENU_MAIN);
        else
            start_new_race();
    }
}

void draw_new_race_menu() {
    draw_menu_backdrop();
    float pos[2], scale[2];
    begin_titled_screen("New Race", &new_race_title, pos, scale);
    draw_back_and_start(&new_race_back, &new_race_start, pos, scale);
    // Level with the Back button, beside it.
    move_cursor(pos, scale, SETTINGS_INDENT, MENU_ROW_PITCH);
    draw_menu_row(new_race_rows[NEW_RACE_TRACK_ROW], NEW_RACE_TRACK_ROW, pos, scale, SETTINGS_WIDTH, SETTINGS_SPLIT);
    draw_menu_rows(new_race_rows, NEW_RACE_RECORD_ROW, NEW_RACE_LAPS_ROW, pos, scale, SETTINGS_WIDTH, SETTINGS_SPLIT);
    // The settings frame must be closed before the gates open theirs, which has its own units and
    // origin.
    end_frame();
    begin_screen_frame(GATE_UNITS, GATE_X, GATE_TOP, pos, scale);
    for (int gate = 0; gate < GATE_COUNT; gate++) {
        int column = gate / GATES_PER_COLUMN, k = gate % GATES_PER_COLUMN;
        // Gate 0 is drawn where the frame begins. Gate 20 opens the second column: the cursor goes
        // right and back up 19 rows, undoing the 19 steps down made for gates 1 to 19.
        if (k == 0 && column) move_cursor(pos, scale, GATE_COLUMN_STEP, (GATES_PER_COLUMN - 1) * MENU_ROW_PITCH);
        else if (k) move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
        draw_choice(&slot_options[gate], menu_row == NEW_RACE_FIRST_GATE_ROW + gate, pos, scale, GATE_WIDTH, 0,
                    GATE_SPLIT);
    }
    end_frame();
}

// ---- Time Trial ----------------------------------------------------------------------

void time_trial_menu_key(int code) {
    move_menu_row(code, TIME_TRIAL_LAST_ROW);
    if (menu_row == TIME_TRIAL_TRACK_ROW)
        track_row_key(code);
    else if (menu_row_key(time_trial_rows[menu_row], code)) {
        if (menu_row == TIME_TRIAL_BACK_ROW)
            go_to_screen(MENU_MAIN);
        else
            start_time_trial();
    }
}

void draw_time_trial_menu() {
    draw_menu_backdrop();
    float pos[2], scale[2];
    begin_titled_screen("Time Trial", &time_trial_title, pos, scale);
    draw_back_and_start(&time_trial_back, &time_trial_start, pos, scale);
    // Moves sideways only, so the rows continue down from the Start button.
    move_cursor(pos, scale, TRIAL_INDENT, 0);
    draw_menu_rows(time_trial_rows, TIME_TRIAL_TRACK_ROW, TIME_TRIAL_ABORT_ROW, pos, scale, MENU_WIDE_ROW, TRIAL_SPLIT);
    end_frame();
}
