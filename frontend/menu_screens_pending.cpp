// The screens not built yet: each draws nothing, ignores its keys and has
// no rows to hover.  A screen's block leaves this file when its own file
// defines it.
#include "frontend/menu_screens.h"

// ---- Points Series ----
void draw_series_list_menu() {}
void series_list_menu_key(int) {}
const WidgetRect* const series_list_hit_list[] = {nullptr};
void draw_series_event_menu() {}
void series_event_menu_key(int) {}
const WidgetRect* const series_event_hit_list[] = {nullptr};

// ---- Bike setup ----
void draw_bike_setup_menu() {}
void bike_setup_menu_key(int) {}
const WidgetRect* const bike_setup_hit_list[] = {nullptr};
void draw_suspension_menu() {}
void suspension_menu_key(int) {}
const WidgetRect* const suspension_hit_list[] = {nullptr};
void draw_stability_menu() {}
void stability_menu_key(int) {}
const WidgetRect* const stability_hit_list[] = {nullptr};

// ---- Customize Controls ----
void draw_controls_menu() {}
void controls_menu_key(int) {}
const WidgetRect* const controls_hit_list[] = {nullptr};

// ---- Graphics and sound ----
void draw_graphics_sound_menu() {}
void graphics_sound_menu_key(int) {}
const WidgetRect* const graphics_sound_hit_list[] = {nullptr};
void draw_advanced_graphics_menu() {}
void advanced_graphics_menu_key(int) {}
const WidgetRect* const advanced_graphics_hit_list[] = {nullptr};

// ---- Multiplayer ----
void draw_multiplayer_menu() {}
void multiplayer_menu_key(int) {}
const WidgetRect* const multiplayer_hit_list[] = {nullptr};
