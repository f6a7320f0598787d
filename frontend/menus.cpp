/*
 * Keeps the open screen and its selected row, and passes drawing, keys and mouse movement to the
 * screen that menu_screen names. Drawing records each widget's rectangle, and menu_hover later
 * tests the mouse against those rectangles through menu_hit_lists, so hovering depends on what was
 * drawn last. The screens share the row, paging and layout helpers here, which work directly on
 * menu_row and on a cursor passed along as pos and scale. A frame begun by the layout helpers
 * stays open until the screen calls end_frame.
 */
#include "frontend/menus.h"

#include <GL/gl.h>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "frontend/build_label.h"
#include "frontend/command_line.h"
#include "frontend/console.h"
#include "frontend/controls_screen.h"
#include "frontend/main_loop.h"
#include "frontend/menu_screens.h"
#include "physics/server_flags.h"
#include "race/online_state.h"
#include "race/race_start.h"

int menu_screen = MENU_MAIN;
int menu_row = 0;
int menu_screen_changed = 0;
int hover_last_mouse[2] = {-1, -1};

const MenuCalls game_menu_calls = {start_race};
const MenuCalls* menu_calls = &game_menu_calls;

// Indexed by screen id, so the order must match MenuScreen. Ids 14, 15 and 17 belong to no screen
// and hold null, as does the exit screen, 18.
const WidgetRect* const* const menu_hit_lists[MENU_SCREEN_IDS] = {
    main_menu_hit_list,         new_race_hit_list,      chooser_hit_list,
    playback_hit_list,          series_list_hit_list,   series_event_hit_list,
    time_trial_hit_list,        bike_setup_hit_list,    suspension_hit_list,
    stability_hit_list,         controls_hit_list,      graphics_sound_hit_list,
    advanced_graphics_hit_list, multiplayer_hit_list,   nullptr,
    nullptr,                    console_hit_list,       nullptr,
    nullptr,
};

namespace {

// The backdrop's build label: a text line is 1/32 of the view's height.
const float BUILD_LABEL_LINES = 32;
const float BUILD_LABEL_GREY = 0.75f;

// The screen frames' usual width and where their title line stands.
const float SCREEN_UNITS = 32;

}  // namespace

// A new screen needs a case here and in menu_key, and its place in menu_hit_lists. MENU_CLOSED
// falls to the default and draws nothing.
void draw_menu() {
    switch (menu_screen) {
    case MENU_MAIN: draw_main_menu(); break;
    case MENU_NEW_RACE: draw_new_race_menu(); break;
    case MENU_CHOOSER: draw_chooser_menu(); break;
    case MENU_PLAYBACK: draw_playback_menu(); break;
    case MENU_SERIES_LIST: draw_series_list_menu(); break;
    case MENU_SERIES_EVENT: draw_series_event_menu(); break;
    case MENU_TIME_TRIAL: draw_time_trial_menu(); break;
    case MENU_BIKE_SETUP: draw_bike_setup_menu(); break;
    case MENU_SUSPENSION_GEARING: draw_suspension_menu(); break;
    case MENU_STABILITY: draw_stability_menu(); break;
    case MENU_CONTROLS: draw_controls_menu(); break;
    case MENU_GRAPHICS_SOUND: draw_graphics_sound_menu(); break;
    case MENU_ADVANCED_GRAPHICS: draw_advanced_graphics_menu(); break;
    case MENU_MULTIPLAYER: draw_multiplayer_menu(); break;
    case MENU_CONSOLE: draw_console(); break;
    case MENU_EXIT: draw_exit_screen(); break;
    default: break;
    }
}

void menu_key(int code) {
    if (menu_screen_changed) return;
    switch (menu_screen) {
    case MENU_MAIN: main_menu_key(code); break;
    case MENU_NEW_RACE: new_race_menu_key(code); break;
    case MENU_CHOOSER: chooser_menu_key(code); break;
    case MENU_PLAYBACK: playback_menu_key(code); break;
    case MENU_SERIES_LIST: series_list_menu_key(code); break;
    case MENU_SERIES_EVENT: series_event_menu_key(code); break;
    case MENU_TIME_TRIAL: time_trial_menu_key(code); break;
    case MENU_BIKE_SETUP: bike_setup_menu_key(code); break;
    case MENU_SUSPENSION_GEARING: suspension_menu_key(code); break;
    case MENU_STABILITY: stability_menu_key(code); break;
    case MENU_CONTROLS: controls_menu_key(code); break;
    case MENU_GRAPHICS_SOUND: graphics_sound_menu_key(code); break;
    case MENU_ADVANCED_GRAPHICS: advanced_graphics_menu_key(code); break;
    case MENU_MULTIPLAYER: multiplayer_menu_key(code); break;
    case MENU_CONSOLE: console_line_key(code); break;
    case MENU_EXIT: exit_screen_key(code); break;
    default: break;
    }
}

void menu_hover() {
    // Returns before the position is stored, so a move made during a capture still counts as a
    // move once the capture is over.
    if (watched_binding) return;
    // A resting mouse must not take the selection back from the arrow keys on the next call.
    if (mouse_pos[0] == hover_last_mouse[0] && mouse_pos[1] == hover_last_mouse[1]) return;
    hover_last_mouse[0] = mouse_pos[0];
    hover_last_mouse[1] = mouse_pos[1];
    // The range test comes first because MENU_CLOSED is -1 and would index before the table.
    if (menu_screen < 0 || menu_screen >= MENU_SCREEN_IDS || !menu_hit_lists[menu_screen]) return;
    int row = hit_test_rects(menu_hit_lists[menu_screen]);
    // Off every row the last selection stays.
    if (row >= 0) menu_row = row;
}

// ---- Rows --------------------------------------------------------------------

int is_menu_key(int code, int which) { return which >= 0 && which < MENU_KEY_COUNT && code == menu_keys[which]; }

int menu_row_step(int code) {
    if (is_menu_key(code, MENU_KEY_DOWN)) return 1;
    return is_menu_key(code, MENU_KEY_UP) ? -1 : 0;
}

// The lower bound is applied last, so a negative last_row still gives row 0.
void clamp_menu_row(int last_row) {
    if (menu_row > last_row) menu_row = last_row;
    if (menu_row < 0) menu_row = 0;
}

void move_menu_row(int code, int last_row) {
    menu_row += menu_row_step(code);
    clamp_menu_row(last_row);
}

// Leaves menu_screen_changed alone; it changes only the screen and the row.
void go_to_screen(int screen) {
    menu_row = 0;
    menu_screen = screen;
}

int opens_chooser(int code) {
    return is_menu_key(code, MENU_KEY_ENTER) || is_menu_key(code, MENU_KEY_KEYPAD_ENTER) ||
           is_menu_key(code, MENU_KEY_CURSOR_LEFT);
}

// ---- Pages of list rows ----------------------------------------------------------

int list_page_count(int count) {
    // Rounds up: 41 entries give (41 + 19) / 20 = 3 pages. An empty list still has one page, so
    // page 0 is valid for any count.
    int pages = count > 0 ? (count + LIST_PAGE_ROWS - 1) / LIST_PAGE_ROWS : 0;
    return pages > 1 ? pages : 1;
}

// The labels point at the caller's strings, so names must stay alive while the items are shown.
// Null names empties the whole page.
void fill_list_page(ButtonWidget items[LIST_PAGE_ROWS], const char* const* names, int count, int page) {
    for (int k = 0; k < LIST_PAGE_ROWS; k++) {
        int index = page * LIST_PAGE_ROWS + k;
        items[k].label = names && index >= 0 && index < count ? names[index] : nullptr;
        // Until the next drawing an emptied entry keeps no rectangle to hover.
        if (!items[k].label) hide_widget(&items[k].rect);
    }
}

// With 45 entries there are 3 pages, so a step of 1 from page 2 stays on 2, and a step of -1 from
// page 0 stays on 0.
int step_list_page(int page, int step, int count) {
    int next = page + step, pages = list_page_count(count);
    if (next > pages - 1) next = pages - 1;
    return next < 0 ? 0 : next;
}

// With 45 entries, page 2 and first row 2, five entries are left and rows 7..21 are empty. Down
// from 6 runs through them to 22, and Up from 22 runs back to 6.
void skip_empty_list_rows(int code, int first_entry_row, int count, int page) {
    // Any code but Up counts as downwards, so callers should come here only after a real step.
    int direction = is_menu_key(code, MENU_KEY_UP) ? -1 : 1;
    int left = count - page * LIST_PAGE_ROWS;
    // More than a full page is left, so no row of this page is empty. With exactly 20 left the
    // loop below has no rows to pass.
    if (left > LIST_PAGE_ROWS) return;
    int shown = left > 0 ? left : 0;
    int after = first_entry_row + LIST_PAGE_ROWS;
    while (menu_row >= first_entry_row + shown && menu_row < after) {
        menu_row += direction;
        // Matters for a list whose entries start at row 0 and which shows none: the upward pass
        // turns here and ends on the row after the entries instead of on a hidden one.
        if (menu_row <= 0) {
            menu_row = 0;
            direction = 1;
        }
    }
}

void draw_list_entry(ButtonWidget* item, int highlighted, int k, const float pos[2], const float scale[2],
                     float width) {
    if (!item->label) {
        // Clears the rectangle of an earlier drawing, which the hover would otherwise still find.
        hide_widget(&item->rect);
        return;
    }
    draw_list_item(item, highlighted, pos, scale, width, 0, k & 1);
}

// The selection is matched by row number, so the caller's hit list and key handler must use the
// same order. The cursor is left on the Next Page button.
void draw_list_page(ButtonWidget* prev, ButtonWidget items[LIST_PAGE_ROWS], ButtonWidget* next, int prev_row,
                    float pos[2], const float scale[2], float width) {
    draw_button(prev, menu_row == prev_row, pos, scale, width, 0);
    for (int k = 0; k < LIST_PAGE_ROWS; k++) {
        move_cursor(pos, scale, 0, -MENU_LIST_PITCH);
        draw_list_entry(&items[k], menu_row == prev_row + 1 + k, k, pos, scale, width);
    }
    move_cursor(pos, scale, 0, -MENU_LIST_PITCH);
    draw_button(next, menu_row == prev_row + 1 + LIST_PAGE_ROWS, pos, scale, width, 0);
}

// ---- Layout ------------------------------------------------------------------------

void begin_screen_frame(float units, float x, float top, float pos[2], float scale[2]) {
    // Callers give top as a distance downwards, while y grows upwards in the frame, hence the
    // minus.
    begin_menu_frame(units, x, -top, pos, scale);
}

void begin_titled_screen(const char* title, StaticLabel* label, float pos[2], float scale[2]) {
    begin_screen_frame(SCREEN_UNITS, 0, 1 + widget_style.border, pos, scale);
    label->label = title;
    const WidgetColours& plain = widget_style.plain_colours;
    draw_static_label(label, pos, scale, widget_style.label_width, 0, plain.foreground, plain.background);
}

void draw_start_button(ButtonWidget* button, int highlighted, const float pos[2], const float scale[2],
                       float width) {
    // The rectangle is stored here because the label is drawn from its text alone, and the hover
    // needs the button's own record.
    button->rect = widget_rect(pos, scale, width);
    const WidgetColours& c = highlighted ? widget_style.strong_green_colours : widget_style.green_colours;
    draw_label(button->label, c.foreground, c.background, width, 0);
}

void fill_overlay(float r, float g, float b, float a) {
    float ex = overlay_extent[0], ey = overlay_extent[1];
    // The caller's matrix is saved and replaced by the identity, so the quad covers the view
    // wherever the cursor stands. It lies one unit in front of the eye.
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(0, 0, -1);
    fill_quad(r, g, b, a, -ex, ey, ex, -ey);   // top first: faces the camera
    glPopMatrix();
}

void draw_menu_backdrop() {
    const float* shade = widget_style.shade_colour;
    fill_overlay(shade[0], shade[1], shade[2], shade[3]);
    float ex = overlay_extent[0], ey = overlay_extent[1];
    // Guards the division by ey below, and returns before the text frame is begun so that begin
    // and end stay paired.
    if (ey <= 0) return;
    begin_text_frame(BUILD_LABEL_LINES);
    // Moves down 31 of the 32 lines, to the bottom one.
    glTranslatef(0, -(BUILD_LABEL_LINES - 1), 0);
    float g = BUILD_LABEL_GREY;
    // The right edge is the view's width in text lines: an extent ratio of 4:3 gives 32 * 4 / 3,
    // about 42.67.
    draw_text_right_shadowed(g, g, g, 1, BUILD_LABEL_LINES * ex / ey, build_time_label);
    end_frame();
}
