// The menu framework the main loop drives: which screen is open, its
// selected row, and the three calls the loop makes once per frame or per
// key.  The screens themselves are drawn and keyed elsewhere.
#pragma once

// The menu screens, by their index.
enum MenuScreen {
    MENU_CLOSED = -1,
    MENU_MAIN = 0,
    MENU_NEW_RACE = 1,
    MENU_CHOOSER = 2,
    MENU_PLAYBACK = 3,
    MENU_SERIES_LIST = 4,
    MENU_SERIES_EVENT = 5,
    MENU_TIME_TRIAL = 6,
    MENU_BIKE_SETUP = 7,
    MENU_SUSPENSION_GEARING = 8,
    MENU_STABILITY = 9,
    MENU_CONTROLS = 10,
    MENU_GRAPHICS_SOUND = 11,
    MENU_ADVANCED_GRAPHICS = 12,
    MENU_MULTIPLAYER = 13,
    MENU_CONSOLE = 16,
    MENU_EXIT = 18,
};

// The key code menu_key gets when the mouse moves with the left button held.
enum { MENU_DRAG_CODE = 16 };

extern int menu_screen;          // MenuScreen; MENU_CLOSED while playing
extern int menu_row;             // the selected row of the open screen
// Set when a key changed the screen during the events of a frame; while it
// is set menu_key ignores keys, so one press never acts on two screens.
extern int menu_screen_changed;

// Draws the open screen over the game view; nothing while closed.
void draw_menu();
// One key or button press for the open screen.
void menu_key(int code);
// Selects the row under the mouse.
void menu_hover();
