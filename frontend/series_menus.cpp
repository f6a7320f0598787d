/*
 * Runs a points series from the menus: it seats and starts the next event, works out the
 * standings, and handles keys and drawing for the list screen and the event screen. The list
 * screen passes its choice on through selected_series, and menu_row tells both key handlers and
 * drawing code which button is meant. Nothing computed is kept between frames: line-ups, totals
 * and cell texts are derived afresh from the series' events, with completed_events as the border
 * between results that count and events still to come. The list's labels are refilled before keys
 * are handled and before drawing, since hidden rows depend on them.
 */
#include "frontend/series_menus.h"

#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "race/series_files.h"
#include "race/series_results.h"
#include "frontend/menu_rows.h"
#include "frontend/menu_screens.h"
#include "frontend/option_records.h"

int selected_series = 0;
SeriesPage series_page = {};

const int gate_orders_small[SMALL_GATE_ORDER] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
const int gate_orders_large[LARGE_GATE_ORDER] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,
                                                 17, 2,  18, 1,  19, 0,  20, 21, 22, 23, 24, 25, 26, 27,
                                                 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

// The line-up entry of the player.
static const int LINEUP_PLAYER = 1;

// Robots are numbered 0..N-1 and the player is entrant N, so lineup must have room for N + 1
// riders. An entry left at 0 is an empty gate.
int build_series_lineup(const PointsSeries* s, int* lineup) {
    for (int i = 0; i < MAX_RIDERS; i++) lineup[i] = 0;
    int n = s->completed_events, N = s->entrant_count;
    if (n >= s->event_count) return 0;
    if (n == 0) {
        for (int k = 0; k < N; k++) lineup[k] = LINEUP_ROSTER_NUMBER + s->robot_numbers[k];
        lineup[N] = LINEUP_PLAYER;
        return 1;
    }
    // Up to 14 robots plus the player make 15 riders, exactly the length of the small order; one
    // more robot needs the large one.
    const int* order = N <= SMALL_GATE_ORDER - 1 ? gate_orders_small : gate_orders_large;
    int order_length = N <= SMALL_GATE_ORDER - 1 ? SMALL_GATE_ORDER : LARGE_GATE_ORDER;
    const int* places = s->events[n - 1].place;
    auto place_of = [&](int k) { return places[k] < N ? places[k] : N; };
    // Entrants past the order's end take the gates after its last.
    auto gate = [&](int j) { return j < order_length ? order[j] : j; };
    int j = 0;
    // Each pass seats everyone who finished in place i, from worst to best. With two robots and
    // places {0, 2, 1}, robot 1 gets gate 6, the player gate 8 and robot 0 gate 10.
    for (int i = N; i >= 0; i--) {
        for (int k = 0; k < N; k++)
            if (place_of(k) == i) lineup[gate(j++)] = LINEUP_ROSTER_NUMBER + s->robot_numbers[k];
        if (place_of(N) == i) lineup[gate(j++)] = LINEUP_PLAYER;
    }
    return 1;
}

int start_series_event() {
    if (selected_series < 0 || selected_series >= series_count) return 0;
    const PointsSeries* s = &series_list[selected_series];
    int lineup[MAX_RIDERS];
    // Checked before the track choice and the server connection are touched, so a finished series
    // changes neither. Success also guarantees that completed_events is a valid index into the
    // events below.
    if (!build_series_lineup(s, lineup)) return 0;
    const SeriesEvent& e = s->events[s->completed_events];
    track_option.selected = e.track_index;
    leave_server();
    // The event's minutes become seconds and then a whole number of ticks; the cast drops any
    // fraction.
    menu_calls->start_race(lineup, 0, record_option.selected, (int)(e.minutes * 60 / tick_dt), e.laps, s->robot_skill);
    return 1;
}

// The entrant index decides last, so no two entries compare equal and the order doesn't depend on
// whether the sort keeps ties in place.
int compare_series_totals(const void* a, const void* b) {
    const SeriesTotal* x = (const SeriesTotal*)a;
    const SeriesTotal* y = (const SeriesTotal*)b;
    if (x->total != y->total) return x->total < y->total ? 1 : -1;
    if (x->latest_rank != y->latest_rank) return x->latest_rank > y->latest_rank ? 1 : -1;
    return x->entrant - y->entrant;
}

// ---- Rounds ------------------------------------------------------------------

static int ends_round(const SeriesEvent& e) { return e.round_points[0] != 0; }

static int round_count(const PointsSeries* s) {
    int rounds = 0;
    for (int e = 0; e < s->event_count; e++) rounds += ends_round(s->events[e]);
    return rounds;
}

// The event that ends round r (from 0), or -1.
static int round_end_event(const PointsSeries* s, int r) {
    // The && lets r count down only on events that end a round, so r = 1 passes over the first
    // such event and returns the second.
    for (int e = 0; e < s->event_count; e++)
        if (ends_round(s->events[e]) && r-- == 0) return e;
    return -1;
}

// Eight rounds with the last one ending on the final event give 8 / 8 + 1 - 1 = 1 block; one more
// event after them keeps the second block, which then has no round columns yet. A series with no
// rounds still gets one block.
int series_block_count(const PointsSeries* s) {
    int rounds = round_count(s);
    int blocks = rounds / SERIES_BLOCK_ROUNDS + 1;
    // Without events after the last round's end, a last full block reaches
    // the last event itself.
    if (rounds > 0 && rounds % SERIES_BLOCK_ROUNDS == 0 && round_end_event(s, rounds - 1) == s->event_count - 1)
        blocks--;
    return blocks;
}

// Totals run from the first round of the series, not from the start of the block, so a later block
// continues the earlier one's sums. The array needs entrant_count + 1 entries.
int series_block_totals(const PointsSeries* s, int block, SeriesTotal* totals) {
    int N = s->entrant_count;
    // MAX_RIDERS as the starting rank places an entrant without a completed round behind any real
    // rank on equal totals.
    for (int i = 0; i <= N; i++) totals[i] = {i, 0, MAX_RIDERS};
    int last_round = (block + 1) * SERIES_BLOCK_ROUNDS, rounds = 0;
    for (int e = 0; e < s->event_count && rounds < last_round; e++) {
        const SeriesEvent& ev = s->events[e];
        if (!ends_round(ev)) continue;
        // Rounds still to be raced are counted before the completed check, so they get a column
        // but add no points.
        rounds++;
        if (e >= s->completed_events) continue;
        for (int i = 0; i <= N; i++) {
            totals[i].total += ev.round_points[ev.round_rank[i]];
            totals[i].latest_rank = ev.round_rank[i];
        }
    }
    heap_sort(totals, N + 1, sizeof(SeriesTotal), compare_series_totals);
    // With 11 rounds, block 0 stops at 8 and returns 8, while block 1 runs out of events at 11 and
    // returns 11 - 8 = 3.
    int shown = rounds - block * SERIES_BLOCK_ROUNDS;
    return shown > 0 ? shown : 0;
}

void series_cell_text(const PointsSeries* s, int round, int entrant, char* text, int size) {
    snprintf(text, size, "-");
    int last = round_end_event(s, round);
    if (last < 0) return;
    // The events of the round before its last: back to the previous end.
    int first = last;
    while (first > 0 && !ends_round(s->events[first - 1])) first--;
    // The number of events in the round before its last: 0 for a single-event round, 1 or 2 when
    // the individual places are listed. Longer rounds show just the overall rank, as single-event
    // ones do.
    int j = last - first;
    const SeriesEvent& end = s->events[last];
    auto place = [&](int e) { return s->events[e].place[entrant] + 1; };
    // Points appear only once the event that ends the round is completed, because round_rank and
    // round_points are read from that event.
    if (last < s->completed_events) {
        int points = end.round_points[end.round_rank[entrant]];
        if (j == 1)
            snprintf(text, size, "%d (%d-%d)", points, place(first), place(last));
        else if (j == 2)
            snprintf(text, size, "%d (%d-%d-%d)", points, place(first), place(first + 1), place(last));
        else
            snprintf(text, size, "%d (%d)", points, end.round_rank[entrant] + 1);
    } else if (j == 1 && first < s->completed_events) {
        // Only a two-event round shows a half-finished result; the others keep the "-" written at
        // the start.
        snprintf(text, size, "- (%d-)", place(first));
    }
}

// Cutting names at 900 characters leaves room for the fixed words in the 1024-byte buffer that
// draw_series_event_menu passes.
void series_headline(const PointsSeries* s, char* text, int size) {
    if (s->completed_events < s->event_count)
        snprintf(text, size, "Next Event: %.900s", s->events[s->completed_events].name);
    else
        snprintf(text, size, "%.900s Final Standings", s->name);
}

void reset_series_points(PointsSeries* s) {
    // Old places and ranks aren't cleared here, but the line-up and standings code reads them only
    // for events below completed_events. The count must drop before the file is written.
    s->completed_events = 0;
    write_series_standings(s);
}

// ---- Keys ----------------------------------------------------------------------

static ButtonWidget series_buttons[] = {
    {"Back to Main Menu", {}},          {"Prev Page", {}},           {"Next Page", {}},
    {"Back to Points Series List", {}}, {"Enter Next Event", {}},    {"Practice Next Event", {}},
    {"Reset Points", {}},
};
// These index series_buttons and must keep its order. The four from EVENT_BACK on also follow the
// event screen's rows, which are addressed as EVENT_BACK + row.
enum { LIST_BACK, PREV_PAGE, NEXT_PAGE, EVENT_BACK, ENTER_EVENT, PRACTICE_EVENT, RESET_POINTS };

// The list pages like every other list of the menus.
static_assert(int(SERIES_PAGE_ENTRIES) == int(LIST_PAGE_ROWS), "the series list pages by the menus' list page");

// The page's labels from the list; a page past the end is the last.
static void fill_series_page() {
    series_page.page = step_list_page(series_page.page, 0, series_count);
    for (int k = 0; k < SERIES_PAGE_ENTRIES; k++) {
        int i = series_page.page * SERIES_PAGE_ENTRIES + k;
        series_page.entries[k].label = i < series_count ? series_list[i].name : nullptr;
    }
}

static int on_last_page() { return series_page.page >= list_page_count(series_count) - 1; }

// Row 0 is the back button, 1 Prev Page, 2 to 21 the twenty entries and 22 Next Page. Row 0 is
// never hidden, which gives the skipping below a place to stop.
static int series_row_hidden(int row) {
    if (row == 1) return series_page.page == 0;
    if (row == SERIES_LIST_LAST_ROW) return on_last_page();
    if (row >= 2 && row < SERIES_LIST_LAST_ROW) return !series_page.entries[row - 2].label;
    return 0;
}

// Moves the selection off hidden rows in the direction given; from the
// hidden Next Page it turns back up, so it never rests on a hidden row.
static void skip_hidden_series_rows(int direction) {
    // Moving down from the third and last entry (row 4) of the last page runs through the empty
    // rows to 22, turns back at 21 and climbs to row 4 again. The direction must be 1 or -1; with
    // 0 the loop would not end.
    while (series_row_hidden(menu_row)) {
        if (menu_row == SERIES_LIST_LAST_ROW) {
            menu_row = SERIES_LIST_LAST_ROW - 1;
            direction = -1;
        } else {
            menu_row += direction;
            if (menu_row <= 0) {
                menu_row = 0;
                direction = 1;
            }
        }
    }
}

static void turn_series_page(int step) {
    // The page may briefly leave the valid range; fill_series_page brings it back before the rows
    // are tested. Going back to page 0 hides Prev Page, and the step of -1 then carries the
    // selection up to row 0.
    series_page.page += step;
    fill_series_page();
    skip_hidden_series_rows(step);
}

void series_list_menu_key(int code) {
    fill_series_page();
    // A key that doesn't step upwards counts as downwards, so the direction is never 0.
    int direction = menu_row_step(code) < 0 ? -1 : 1;
    move_menu_row(code, SERIES_LIST_LAST_ROW);
    skip_hidden_series_rows(direction);
    int row = menu_row;
    if (row == 0) {
        if (button_activated(&series_buttons[LIST_BACK], code)) go_to_screen(MENU_MAIN);
    } else if (row == 1) {
        if (button_activated(&series_buttons[PREV_PAGE], code)) turn_series_page(-1);
    } else if (row == SERIES_LIST_LAST_ROW) {
        if (button_activated(&series_buttons[NEXT_PAGE], code)) turn_series_page(1);
    } else if (button_activated(&series_page.entries[row - 2], code)) {
        // Page 1, row 5 selects series 1 * 20 + 5 - 2 = 23.
        selected_series = series_page.page * SERIES_PAGE_ENTRIES + row - 2;
        go_to_screen(MENU_SERIES_EVENT);
    }
}

void series_event_menu_key(int code) {
    move_menu_row(code, SERIES_EVENT_LAST_ROW);
    // Without a valid series only the back button reacts, and series_list is not indexed.
    if (selected_series < 0 || selected_series >= series_count) {
        if (menu_row == 0 && button_activated(&series_buttons[EVENT_BACK], code)) go_to_screen(MENU_SERIES_LIST);
        return;
    }
    PointsSeries* s = &series_list[selected_series];
    if (!button_activated(&series_buttons[EVENT_BACK + menu_row], code)) return;
    switch (menu_row) {
    case 0: go_to_screen(MENU_SERIES_LIST); break;
    case 1:
        // An entered event can't be restarted from the menu.
        if (selected_series == raced_series) break;
        menu_screen = MENU_CLOSED;
        if (start_series_event()) {
            // Set only when the race did start. The count stored beside it is also the index of
            // the event being raced.
            raced_series = selected_series;
            raced_series_done = s->completed_events;
        }
        break;
    case 2:
        // Practice uses the same event and line-up but leaves raced_series and raced_series_done
        // as they were.
        menu_screen = MENU_CLOSED;
        start_series_event();
        break;
    default: reset_series_points(s); break;
    }
}

// ---- Drawing -------------------------------------------------------------------

// Widths of the standings' bands (the tables' units).
static const float NEXT_EVENT_BAND = 38;
static const float TABLE_BAND = 57;
// 57 table units at two thirds come to 38, so the tables are exactly as wide as the headline band
// above them.
static const float TABLE_SCALE = 2.0f / 3.0f;

// A rectangle's position in this list equals its menu_row, and nullptr ends it. The event screen's
// list below follows the same rule.
const WidgetRect* const series_list_hit_list[] = {
    &series_buttons[LIST_BACK].rect,   &series_buttons[PREV_PAGE].rect,   &series_page.entries[0].rect,
    &series_page.entries[1].rect,      &series_page.entries[2].rect,      &series_page.entries[3].rect,
    &series_page.entries[4].rect,      &series_page.entries[5].rect,      &series_page.entries[6].rect,
    &series_page.entries[7].rect,      &series_page.entries[8].rect,      &series_page.entries[9].rect,
    &series_page.entries[10].rect,     &series_page.entries[11].rect,     &series_page.entries[12].rect,
    &series_page.entries[13].rect,     &series_page.entries[14].rect,     &series_page.entries[15].rect,
    &series_page.entries[16].rect,     &series_page.entries[17].rect,     &series_page.entries[18].rect,
    &series_page.entries[19].rect,     &series_buttons[NEXT_PAGE].rect,   nullptr,
};
const WidgetRect* const series_event_hit_list[] = {
    &series_buttons[EVENT_BACK].rect, &series_buttons[ENTER_EVENT].rect, &series_buttons[PRACTICE_EVENT].rect,
    &series_buttons[RESET_POINTS].rect, nullptr,
};

// A button that isn't shown still has its rectangle in series_list_hit_list, so the rectangle is
// hidden rather than left where it was last drawn.
static void draw_page_button(ButtonWidget* button, int shown, int row, const float pos[2], const float scale[2]) {
    if (shown)
        draw_button(button, menu_row == row, pos, scale, MENU_WIDE_ROW, 0);
    else
        hide_widget(&button->rect);
}

void draw_series_list_menu() {
    fill_series_page();
    draw_menu_backdrop();
    float pos[2], scale[2];
    static StaticLabel title;
    begin_titled_screen("Points Series", &title, pos, scale);
    move_cursor(pos, scale, 0, -2);
    draw_button(&series_buttons[LIST_BACK], menu_row == 0, pos, scale, widget_style.label_width, 0);
    move_cursor(pos, scale, 0.33f, -2);
    draw_page_button(&series_buttons[PREV_PAGE], series_page.page > 0, 1, pos, scale);
    for (int k = 0; k < SERIES_PAGE_ENTRIES; k++) {
        // The cursor moves for empty entries too, so Next Page keeps its height on a partly filled
        // page.
        move_cursor(pos, scale, 0, -MENU_LIST_PITCH);
        draw_list_entry(&series_page.entries[k], menu_row == k + 2, k, pos, scale, MENU_WIDE_ROW);
    }
    move_cursor(pos, scale, 0, -MENU_LIST_PITCH);
    draw_page_button(&series_buttons[NEXT_PAGE], !on_last_page(), SERIES_LIST_LAST_ROW, pos, scale);
    end_frame();
}

// One line of a table at the GL origin: its texts at their columns.
static void draw_table_text(float x, const char* text, const float colour[3]) {
    // The column offset is undone after each text, so the caller's origin stays at the line's left
    // edge.
    glPushMatrix();
    glTranslatef(x, 0, 0);
    draw_text_rgba(colour[0], colour[1], colour[2], 1, text);
    glPopMatrix();
}

static const float WHITE[3] = {1, 1, 1};
static const float PLAYER_BLUE[3] = {0.75f, 0.75f, 1};

// Block b of the standings, from the GL origin down; returns its height.
static float draw_standings_block(const PointsSeries* s, int block, SeriesTotal* totals) {
    int rounds = series_block_totals(s, block, totals);
    char text[64];
    fill_quad(0, 0, 0, 0.5f, 0, 1, TABLE_BAND, 0);
    draw_table_text(0, "No.", WHITE);
    draw_table_text(3, "Total", WHITE);
    for (int c = 0; c < rounds; c++) {
        // Rounds are numbered through the whole series: the first column of block 1 reads "Rd 9".
        snprintf(text, sizeof text, "Rd %d", block * SERIES_BLOCK_ROUNDS + c + 1);
        draw_table_text(6 + 6.0f * c, text, WHITE);
    }
    int N = s->entrant_count;
    for (int line = 0; line <= N; line++) {
        glTranslatef(0, -1, 0);
        if (line % 2) fill_quad(1, 1, 1, 0.25f, 0, 1, TABLE_BAND, 0);
        const SeriesTotal& t = totals[line];
        // The lines are sorted, so the entrant index, not the line number, tells a robot from the
        // player.
        if (t.entrant < N) {
            snprintf(text, sizeof text, "%d", s->robot_numbers[t.entrant]);
            draw_table_text(0, text, WHITE);
        } else {
            draw_table_text(0, number_option.buffer ? number_option.buffer : "", PLAYER_BLUE);
        }
        snprintf(text, sizeof text, "%d", t.total);
        draw_table_text(3, text, WHITE);
        for (int c = 0; c < rounds; c++) {
            series_cell_text(s, block * SERIES_BLOCK_ROUNDS + c, t.entrant, text, sizeof text);
            draw_table_text(6 + 6.0f * c, text, WHITE);
        }
    }
    // Takes back the N + 1 line steps, leaving the origin at the block's top. The height returned
    // is those lines plus the heading, so two robots give 4.
    glTranslatef(0, (float)(N + 1), 0);
    return (float)(N + 2);
}

void draw_series_event_menu() {
    if (selected_series < 0 || selected_series >= series_count) return;
    const PointsSeries* s = &series_list[selected_series];
    draw_menu_backdrop();
    float pos[2], scale[2];
    static StaticLabel title;
    begin_titled_screen(s->name, &title, pos, scale);
    move_cursor(pos, scale, 0, -2);
    for (int row = 0; row <= SERIES_EVENT_LAST_ROW; row++) {
        if (row) move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
        ButtonWidget* b = &series_buttons[EVENT_BACK + row];
        if (row == 1)
            draw_start_button(b, menu_row == row, pos, scale, widget_style.label_width);
        else
            draw_button(b, menu_row == row, pos, scale, widget_style.label_width, 0);
    }
    move_cursor(pos, scale, 2.33f, -2);
    char text[1024];
    series_headline(s, text, sizeof text);
    fill_quad(0, 0, 0, 0.5f, 0, 1, NEXT_EVENT_BAND, 0);
    draw_text_centred(1, 1, 1, 1, 0, NEXT_EVENT_BAND, text);
    move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
    glPushMatrix();
    glScalef(TABLE_SCALE, TABLE_SCALE, 1);
    // Scratch space that each block fills anew; N + 1 entrants must fit into MAX_RIDERS.
    SeriesTotal totals[MAX_RIDERS];
    int blocks = series_block_count(s);
    // Moves down by the block's height and half a line of gap, in table units because the scale is
    // already applied.
    for (int b = 0; b < blocks; b++) glTranslatef(0, -(draw_standings_block(s, b, totals) + 0.5f), 0);
    glPopMatrix();
    end_frame();
}
