// The main menu (where Esc leads from play, and from which every other
// screen is reached), the console screen (the message log and the console's
// input line) and the exit screen (the last step before the program ends).
#pragma once
#include "engine/widgets.h"

enum {
    MAIN_MENU_ROWS = 9,
    MAIN_MENU_QUIT_ROW = 8,
    CONSOLE_SCREEN_LINES = 50,
};

// The main menu's buttons, "New Race" .. "Quit", and the screen each opens.
extern ButtonWidget menu_buttons[MAIN_MENU_ROWS];
extern const int main_menu_targets[MAIN_MENU_ROWS];

// The start-up notice's opacity at a game time: whole for 9 s, fading out
// during the tenth.
float disclaimer_opacity(double time);
// The message ring line the console screen shows on its line i (0 top ..
// 49 bottom) when scrolled back by `scroll` lines; -1 where the bottom line
// shows the scroll sign instead.
int console_screen_line(int i, int scroll);
// Whether the exit screen shows the unsaved-track warning at a game time:
// only with the editor on and the track changed since its last save, and
// then during the second half of every half second.
int exit_warning_shown(double time, int editor_on, int track_changed);
