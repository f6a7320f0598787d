// Every menu screen's drawer, key handler and hit list (the rectangles of
// its rows in row order, NULL-terminated), by screen; draw_menu, menu_key
// and menu_hover reach the screens only through these names.
#pragma once
#include "engine/widgets.h"

// The main menu, the console screen and the exit screen (frontend/main_menu);
// the console screen's keys go to console_line_key (frontend/console.h).
void draw_main_menu();
void main_menu_key(int code);
extern const WidgetRect* const main_menu_hit_list[];
void draw_console();
extern const WidgetRect* const console_hit_list[];
void draw_exit_screen();
void exit_screen_key(int code);

// New Race and Time Trial (frontend/new_race_menu).
void draw_new_race_menu();
void new_race_menu_key(int code);
extern const WidgetRect* const new_race_hit_list[];
void draw_time_trial_menu();
void time_trial_menu_key(int code);
extern const WidgetRect* const time_trial_hit_list[];

// The list chooser (frontend/menu_chooser).
void draw_chooser_menu();
void chooser_menu_key(int code);
extern const WidgetRect* const chooser_hit_list[];

// Playback Race (frontend/playback_menu).
void draw_playback_menu();
void playback_menu_key(int code);
extern const WidgetRect* const playback_hit_list[];

// Points Series list and event screen.
void draw_series_list_menu();
void series_list_menu_key(int code);
extern const WidgetRect* const series_list_hit_list[];
void draw_series_event_menu();
void series_event_menu_key(int code);
extern const WidgetRect* const series_event_hit_list[];

// Bike Setup, Suspension and Gearing, Advanced Stability Setup.
void draw_bike_setup_menu();
void bike_setup_menu_key(int code);
extern const WidgetRect* const bike_setup_hit_list[];
void draw_suspension_menu();
void suspension_menu_key(int code);
extern const WidgetRect* const suspension_hit_list[];
void draw_stability_menu();
void stability_menu_key(int code);
extern const WidgetRect* const stability_hit_list[];

// Customize Controls.
void draw_controls_menu();
void controls_menu_key(int code);
extern const WidgetRect* const controls_hit_list[];

// Graphics/Sound Setup and Advanced Graphics Setup.
void draw_graphics_sound_menu();
void graphics_sound_menu_key(int code);
extern const WidgetRect* const graphics_sound_hit_list[];
void draw_advanced_graphics_menu();
void advanced_graphics_menu_key(int code);
extern const WidgetRect* const advanced_graphics_hit_list[];

// Multiplayer.
void draw_multiplayer_menu();
void multiplayer_menu_key(int code);
extern const WidgetRect* const multiplayer_hit_list[];
