/*
 * Draws the main menu, the console and the exit screen, and handles the keys of the first and
 * last. Each drawing function opens a screen frame in its own units and walks a pos/scale cursor
 * down the rows until end_frame. A main menu row is the shared index into the buttons, their
 * target screens and the hit list, so these tables must keep the same order. Quit leads to the
 * exit screen, where a key sets quit_requested and the main loop stops at its next frame.
 */
#include "frontend/main_menu.h"

#include <GL/gl.h>
#include <math.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "frontend/console.h"
#include "frontend/main_loop.h"
#include "frontend/menu_screens.h"
#include "frontend/menus.h"
#include "track/terrain.h"
#include "track/track_settings.h"

ButtonWidget menu_buttons[MAIN_MENU_ROWS] = {
    {"New Race", {}},           {"Playback Race", {}},        {"Points Series", {}},
    {"Time Trial", {}},         {"Multiplayer", {}},          {"Bike Setup", {}},
    {"Graphics/Sound Setup", {}}, {"Customize Controls", {}}, {"Quit", {}},
};
const int main_menu_targets[MAIN_MENU_ROWS] = {
    MENU_NEW_RACE,    MENU_PLAYBACK,       MENU_SERIES_LIST, MENU_TIME_TRIAL, MENU_MULTIPLAYER,
    MENU_BIKE_SETUP,  MENU_GRAPHICS_SOUND, MENU_CONTROLS,    MENU_EXIT,
};

// Ends with nullptr, as console_hit_list does; a new button needs its entry before that.
const WidgetRect* const main_menu_hit_list[] = {
    &menu_buttons[0].rect, &menu_buttons[1].rect, &menu_buttons[2].rect, &menu_buttons[3].rect,
    &menu_buttons[4].rect, &menu_buttons[5].rect, &menu_buttons[6].rect, &menu_buttons[7].rect,
    &menu_buttons[8].rect, nullptr,
};

namespace {

// Main menu: a 32-unit frame, the buttons from 4.5 units down.
const float MAIN_MENU_UNITS = 32;
const float MAIN_MENU_TOP = 4.5f;
// The start-up notice: two lines near the bottom of a 40-line text frame.
const float DISCLAIMER_LINES = 40;
const int DISCLAIMER_FIRST_LINE = 37;
const double DISCLAIMER_FADE_END = 10;
const char* const disclaimer[] = {
    "Although this software depicts real objects and places, it is not",
    "endorsed by or affiliated with any of the subjects depicted.",
};
// Console: a 53-unit frame, one message line per unit.
const float CONSOLE_UNITS = 53;
const float CONSOLE_X = 0.67f;
const float CONSOLE_TOP = 1;
// The width of a 4:3 area 53 units high: 53 * 4 / 3.
const float CONSOLE_WIDTH = 70.67f;
const float CONSOLE_PROMPT_SPLIT = 0.009481132f;
const float CONSOLE_GREY = 0.75f;
const float CONSOLE_SHADE = 0.75f;      // black at this opacity
const char* const scroll_sign = "^    ^    ^    ^    ^";
// Exit screen: a 25-unit frame centred in the 4:3 area, 10 units down.
const float EXIT_UNITS = 25;
// The middle of a 4:3 area 25 units high: 25 * 4 / 3 / 2. The texts are centred between
// -EXIT_HALF_WIDTH and +EXIT_HALF_WIDTH around it.
const float EXIT_X = 16.67f;
const float EXIT_TOP = 10;
const float EXIT_HALF_WIDTH = 12.5f;
const float EXIT_WARNING_DROP = 1.5f;

// The editor's record of unsaved changes to the loaded track is read here.
int track_changed_since_save() { return current_terrain && (current_terrain->dirty & TERRAIN_UNSAVED); }

}  // namespace

const WidgetRect* const console_hit_list[] = {&console_line.rect, nullptr};

// ---- Main menu ---------------------------------------------------------------

void main_menu_key(int code) {
    // Runs first, so the button tested below is that of the row this key has just selected.
    move_menu_row(code, MAIN_MENU_ROWS - 1);
    if (!button_activated(&menu_buttons[menu_row], code)) return;
    int target = main_menu_targets[menu_row];
    go_to_screen(target);
    // Any key ends the game on the exit screen: not one of this frame's.
    if (target == MENU_EXIT) menu_screen_changed = 1;
}

float disclaimer_opacity(double time) {
    // The notice is opaque up to 9 s, then fades within one second: 9.25 s gives 0.75, and from 10
    // s on it is 0 and draw_main_menu skips it.
    double a = DISCLAIMER_FADE_END - time;
    return float(a < 0 ? 0 : a > 1 ? 1 : a);
}

void draw_main_menu() {
    draw_menu_backdrop();
    float pos[2], scale[2];
    begin_screen_frame(MAIN_MENU_UNITS, 0, MAIN_MENU_TOP, pos, scale);
    for (int row = 0; row < MAIN_MENU_ROWS; row++) {
        if (row) move_cursor(pos, scale, 0, -MENU_ROW_PITCH);
        draw_button(&menu_buttons[row], row == menu_row, pos, scale, widget_style.label_width, 0);
    }
    end_frame();
    float alpha = disclaimer_opacity(game_time);
    // The second test also protects the division below from a zero height.
    if (alpha <= 0 || overlay_extent[1] <= 0) return;
    float width = DISCLAIMER_LINES * overlay_extent[0] / overlay_extent[1];
    begin_text_frame(DISCLAIMER_LINES);
    glTranslatef(0, -float(DISCLAIMER_FIRST_LINE), 0);
    for (const char* line : disclaimer) {
        draw_text_centred_shadowed(1, 1, 1, alpha, 0, width, line);
        glTranslatef(0, -1, 0);
    }
    end_frame();
}

// ---- Console screen ------------------------------------------------------------

int console_screen_line(int i, int scroll) {
    // In a scrolled console the bottom row gives up its message for the scroll sign, which
    // draw_console draws for -1.
    if (scroll > 0 && i == CONSOLE_SCREEN_LINES - 1) return -1;
    // Unscrolled, the bottom row gets message_head - 1 and the row above it message_head - 2; each
    // step of scroll moves all rows one message further back.
    int index = message_head + i - scroll - CONSOLE_SCREEN_LINES;
    while (index < 0) index += MESSAGE_RING_LINES;
    // The loop above has made index non-negative, which matters because % keeps the sign of a
    // negative number: in a ring of 100, -3 has to become 97.
    return index % MESSAGE_RING_LINES;
}

void draw_console() {
    fill_overlay(0, 0, 0, CONSOLE_SHADE);
    float pos[2], scale[2];
    begin_screen_frame(CONSOLE_UNITS, CONSOLE_X, CONSOLE_TOP, pos, scale);
    int scroll = console_scroll;
    float g = CONSOLE_GREY;
    for (int i = 0; i < CONSOLE_SCREEN_LINES; i++) {
        if (i) move_cursor(pos, scale, 0, -1);
        int line = console_screen_line(i, scroll);
        if (line < 0)
            draw_text_centred(g, g, g, 1, 0, CONSOLE_WIDTH, scroll_sign);
        else
            draw_text_shadowed(g, g, g, 1, message_ring[line]);
    }
    // The input line, always the selected row.
    move_cursor(pos, scale, -CONSOLE_X, -1 - 3 * widget_style.border);
    draw_text_field(&console_line, 1, pos, scale, CONSOLE_WIDTH, 0, CONSOLE_PROMPT_SPLIT);
    end_frame();
}

// ---- Exit screen -----------------------------------------------------------------

void exit_screen_key(int) { quit_requested = 1; }

int exit_warning_shown(double time, int editor_on, int track_changed) {
    if (!editor_on || !track_changed) return 0;
    double twice = 2 * time;
    // Blinks twice a second, shown in the second half of each half second: at 3.1 s the fraction
    // of 6.2 is 0.2 and the warning is hidden, at 3.4 s that of 6.8 is 0.8 and it shows.
    return twice - floor(twice) > 0.5;
}

void draw_exit_screen() {
    draw_menu_backdrop();
    float pos[2], scale[2];
    begin_screen_frame(EXIT_UNITS, EXIT_X, EXIT_TOP, pos, scale);
    float w = EXIT_HALF_WIDTH;
    draw_text_centred_shadowed(1, 1, 1, 1, -w, w, "Dirtvale");
    move_cursor(pos, scale, 0, -1);
    // ESC does not reach exit_screen_key, which ignores its code: dispatch_event has closed the
    // menu by then.
    draw_text_centred_shadowed(1, 1, 1, 1, -w, w, "Press any key to exit or ESC to keep playing");
    if (exit_warning_shown(game_time, editor_enabled, track_changed_since_save())) {
        move_cursor(pos, scale, 0, -EXIT_WARNING_DROP);
        draw_text_centred_shadowed(1, 0, 0, 1, -w, w, "Track has been modified since last save!  Think about it!!!");
    }
    end_frame();
}
