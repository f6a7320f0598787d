// The menu framework the main loop drives: which screen is open, its
// selected row and the rules every screen's rows share, the mouse hover
// over the rectangles the widgets recorded when drawn, the layout of a
// screen's frame, the backdrop, and leaving a server before a local race.
//
// Each screen lives in a file of its own (frontend/main_menu, new_race_menu,
// menu_chooser, playback_menu, ...) with a drawer, a key handler and its
// hit list; frontend/menu_screens.h names them all and draw_menu/menu_key
// dispatch on menu_screen to them.
#pragma once
#include "engine/widgets.h"
#include "net/client.h"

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
    MENU_SCREEN_IDS = 19,   // size of the tables indexed by screen id
};

// The key code menu_key gets when the mouse moves with the left button held.
enum { MENU_DRAG_CODE = 16 };
static_assert(MENU_DRAG_CODE == WIDGET_DRAG_KEY, "the number bars take the loop's drag code");

extern int menu_screen;          // MenuScreen; MENU_CLOSED while playing
extern int menu_row;             // the selected row of the open screen
// Set when a key changed the screen during the events of a frame; while it
// is set menu_key ignores keys, so one press never acts on two screens.
extern int menu_screen_changed;
// The mouse position menu_hover saw last (window pixels).
extern int hover_last_mouse[2];

// For each screen id, the NULL-terminated list of its rows' rectangles in
// row order (entry r is row r), or NULL for a screen without one (the exit
// screen).  The rectangles are the widgets' own, recorded as they are
// drawn; a hidden row's is all -1 and never holds the mouse.
extern const WidgetRect* const* const menu_hit_lists[MENU_SCREEN_IDS];

// Draws the open screen over the game view; nothing while closed.
void draw_menu();
// One key or button press for the open screen; ignored while
// menu_screen_changed is set, and by screens without a handler.
void menu_key(int code);
// Selects the row under the mouse when the mouse has moved since the last
// call; never activates anything, and does nothing during a binding capture.
void menu_hover();

// ---- What every screen's rows share --------------------------------------

// 1 when the code is menu key `which` (MENU_KEY_UP, ...).
int is_menu_key(int code, int which);
// The up key moves the selection up one row, the down key down one; the
// selection then stays within 0..last_row.
void move_menu_row(int code, int last_row);
// The two halves of it: +1 for the down key, -1 for the up key, else 0;
// and keeping the selection within 0..last_row.
int menu_row_step(int code);
void clamp_menu_row(int last_row);
// Opens a screen at its first row (navigation buttons, Back rows).
void go_to_screen(int screen);
// The keys that open the list chooser from a chooser row: enter, keypad
// enter and the left button (hover has put the row under the mouse).
int opens_chooser(int code);

// ---- Pages of list rows (the chooser, Playback Race, Points Series) --------

enum { LIST_PAGE_ROWS = 20 };
// max(1, (count + 19) / 20).
int list_page_count(int count);
// The page's labels: entry k = names[page * 20 + k] below the count, else
// NULL (an empty entry, drawn hidden).
void fill_list_page(ButtonWidget items[LIST_PAGE_ROWS], const char* const* names, int count, int page);
// The page the prev/next buttons lead to, kept within the pages.
int step_list_page(int page, int step, int count);
// After the up or down key moved the selection: on the last page (20 or
// fewer entries left from this page on), the selection passes over the
// empty entries between the page's last entry and the row after the
// entries (first_entry_row + 20) in the direction it moved; row 0 reached
// in the pass turns it downwards.
void skip_empty_list_rows(int code, int first_entry_row, int count, int page);
// A list entry row: an entry is drawn as a row of the page, an empty one
// hidden.  k is the entry's place on the page (the rows' shades alternate).
void draw_list_entry(ButtonWidget* item, int highlighted, int k, const float pos[2], const float scale[2],
                     float width);
// A page of a list screen, `width` wide: the Prev Page button at the cursor
// (row prev_row), the page's entries one list pitch apart below it (rows
// prev_row + 1 on) and the Next Page button one list pitch below them.
void draw_list_page(ButtonWidget* prev, ButtonWidget items[LIST_PAGE_ROWS], ButtonWidget* next, int prev_row,
                    float pos[2], const float scale[2], float width);

// ---- Layout --------------------------------------------------------------

// Units of the menu frame: rows one pitch apart, list rows one list pitch.
const float MENU_ROW_PITCH = 1.375f;    // 1 + 3 borders
const float MENU_LIST_PITCH = 1.25f;    // 1 + 2 borders
// A row across the usual 32-unit frame (42.67 wide), a third of a unit in
// from either side: the list rows and the option screens' wide rows.
const float MENU_WIDE_ROW = 41.997f;
// A screen's frame of that many units (the height of the centred 4:3 area;
// it is 4/3 of that wide), its origin `top` units below the area's top and
// `x` units from its left: a line drawn there with its border reaches up to
// `top` - 1 - border.  end_frame() closes it.
void begin_screen_frame(float units, float x, float top, float pos[2], float scale[2]);
// The usual frame of a screen: 32 units, the title line's box touching the
// area's top, the title drawn there as a plain label; the cursor on it.
void begin_titled_screen(const char* title, StaticLabel* label, float pos[2], float scale[2]);
// The start-button colours (Start, Enter Next Event).
void draw_start_button(ButtonWidget* button, int highlighted, const float pos[2], const float scale[2],
                       float width);
// Fills the whole view in the overlay frame with the colour.
void fill_overlay(float r, float g, float b, float a);
// The translucent backdrop over the whole view and the build label at its
// bottom-right corner.
void draw_menu_backdrop();

// ---- Leaving a race server ------------------------------------------------

// Before every race the menus start they call the network client's
// leave_server() (net/client.h, included above): the connection to a server
// is left and every client setting goes back to its offline value.

// ---- What the menus start --------------------------------------------------

// The race start the menus call, as a table so that tests can watch the
// calls; menu_calls is never NULL and points at the game's by default.
struct MenuCalls {
    void (*start_race)(const int* lineup, int use_demo, int record, int limit, int laps, int skill);
};
extern const MenuCalls game_menu_calls;
extern const MenuCalls* menu_calls;
