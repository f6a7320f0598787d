/*
 * Lists the recorded demos a page at a time and starts a race that replays the chosen one. A key
 * first moves menu_row, then goes to the widget on that row, which may leave the screen, change
 * the mode, turn the page or hand a list index to play_demo. Drawing and key handling share
 * menu_row, demo_page and demo_page_items, and both refill the page's labels before using them.
 * The row numbers tie the key handler, the drawing and the hit list together, so a new row must be
 * added to all three.
 */
#include "frontend/playback_menu.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "frontend/menu_screens.h"
#include "frontend/option_records.h"
#include "frontend/startup.h"
#include "physics/rider_slots.h"
#include "race/demo_files.h"
#include "race/race_options.h"
#include "race/race_start.h"

int demo_page = 0;
ButtonWidget demo_page_items[LIST_PAGE_ROWS];

namespace {

StaticLabel title_label;
ButtonWidget back_button = {"Back to Main Menu", {}};
ButtonWidget prev_button = {"Prev Page", {}};
ButtonWidget next_button = {"Next Page", {}};

// The file a recording writes to: it can't be played while recorded.
const char RECORDING_FILE[] = "@demos/default.dvdemo";

const float MODE_X = 21.99f;        // Playback Mode, on the Back button's line
const float MODE_WIDTH = 20.33f;
const float MODE_SPLIT = 0.5f;
const float LIST_X = 0.33f;

int demo_count() { return demo_base_names.count; }

// Passes the file to start_race through the global demo_argument, which is set just for the length
// of that call. In playback only, the lineup stays all zero and nothing is recorded.
void play_demo(int index) {
    int lineup[MAX_RIDERS] = {};
    int record = 0;
    const char* path = grow_array_items<const char*>(&demo_paths)[index];
    // Two more than the path: the leading "@" and the ending null. A path of 20 characters takes
    // 22 bytes.
    size_t length = strlen(path) + 2;
    char* name = static_cast<char*>(alloc_or_die(length));
    snprintf(name, length, "@%s", path);
    if (playback_mode_option.selected == PLAYBACK_RACE_AGAINST) {
        int gate = 0;
        // Runs downward so that the lowest gate marked human wins: with gates 2 and 5 marked, gate
        // ends as 2. With none marked it stays 0.
        for (int i = GATE_COUNT - 1; i >= 0; i--)
            if (slot_options[i].selected == LINEUP_HUMAN) gate = i;
        lineup[gate] = LINEUP_HUMAN;
        record = record_option.selected;
        if (strcmp(name, RECORDING_FILE) == 0) {
            show_message("Can't record and play from same file - recording disabled");
            record = 0;
        }
    }
    demo_argument = name;
    menu_screen = MENU_CLOSED;
    leave_server();
    menu_calls->start_race(lineup, 1, record, 0, PLAYBACK_LAPS, skill_option.selected);
    // Cleared before the free, so the global doesn't keep pointing at released memory.
    demo_argument = nullptr;
    free(name);
}

}  // namespace

// Listed in row order, so an entry's index is its menu row: 3 is the first demo, 23 Next Page. The
// null ends the list.
const WidgetRect* const playback_hit_list[] = {
    &back_button.rect,          &playback_mode_option.rect, &prev_button.rect,          &demo_page_items[0].rect,
    &demo_page_items[1].rect,   &demo_page_items[2].rect,   &demo_page_items[3].rect,   &demo_page_items[4].rect,
    &demo_page_items[5].rect,   &demo_page_items[6].rect,   &demo_page_items[7].rect,   &demo_page_items[8].rect,
    &demo_page_items[9].rect,   &demo_page_items[10].rect,  &demo_page_items[11].rect,  &demo_page_items[12].rect,
    &demo_page_items[13].rect,  &demo_page_items[14].rect,  &demo_page_items[15].rect,  &demo_page_items[16].rect,
    &demo_page_items[17].rect,  &demo_page_items[18].rect,  &demo_page_items[19].rect,  &next_button.rect,
    nullptr,
};

void fill_demo_page() {
    fill_list_page(demo_page_items, grow_array_items<const char*>(&demo_base_names), demo_count(), demo_page);
}

static_assert(PLAYBACK_FIRST_DEMO_ROW == PLAYBACK_PREV_ROW + 1 &&
                  PLAYBACK_NEXT_ROW == PLAYBACK_PREV_ROW + 1 + LIST_PAGE_ROWS,
              "the demo page's rows follow Prev Page");

void playback_menu_key(int code) {
    if (int step = menu_row_step(code)) {
        menu_row += step;
        skip_empty_list_rows(code, PLAYBACK_FIRST_DEMO_ROW, demo_count(), demo_page);
    }
    // Bounds the row before it is used, since the default case turns it into an array index: row
    // 24 would give entry 21 of a 20-entry page.
    clamp_menu_row(PLAYBACK_NEXT_ROW);
    switch (menu_row) {
    case PLAYBACK_BACK_ROW:
        if (button_activated(&back_button, code)) go_to_screen(MENU_MAIN);
        return;
    case PLAYBACK_MODE_ROW: choice_key(&playback_mode_option, code); return;
    case PLAYBACK_PREV_ROW:
    case PLAYBACK_NEXT_ROW: {
        ButtonWidget* button = menu_row == PLAYBACK_PREV_ROW ? &prev_button : &next_button;
        if (!button_activated(button, code)) return;
        demo_page = step_list_page(demo_page, menu_row == PLAYBACK_PREV_ROW ? -1 : 1, demo_count());
        fill_demo_page();
        return;
    }
    default: break;
    }
    int k = menu_row - PLAYBACK_FIRST_DEMO_ROW;
    // Page 2, row 5 gives k = 2 and index 2 * 20 + 2 = 42. On a last page that isn't full, the
    // index can reach demo_count(); the test below then returns before the button sees the key.
    int index = demo_page * LIST_PAGE_ROWS + k;
    fill_demo_page();
    if (index >= demo_count() || !button_activated(&demo_page_items[k], code)) return;
    play_demo(index);
}

void draw_playback_menu() {
    fill_demo_page();
    draw_menu_backdrop();
    float pos[2], scale[2];
    begin_titled_screen("Playback Race", &title_label, pos, scale);
    move_cursor(pos, scale, 0, -2);
    draw_button(&back_button, menu_row == PLAYBACK_BACK_ROW, pos, scale, widget_style.label_width, 0);
    move_cursor(pos, scale, MODE_X, 0);
    draw_choice(&playback_mode_option, menu_row == PLAYBACK_MODE_ROW, pos, scale, MODE_WIDTH, 0, MODE_SPLIT);
    // The cursor still stands at MODE_X, so the move takes that off again: 0.33 - 21.99 = -21.66.
    move_cursor(pos, scale, LIST_X - MODE_X, -2);
    draw_list_page(&prev_button, demo_page_items, &next_button, PLAYBACK_PREV_ROW, pos, scale, MENU_WIDE_ROW);
    end_frame();
}
