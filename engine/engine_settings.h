// Settings and window state that the engine services read.  The front end
// writes them (from the configuration, the menus, the command line and the
// window every frame); the values here are the game's defaults.
// (The debug level is with the game clock, engine/game_clock.h.)
#pragma once
#include "engine/game_clock.h"

extern int texture_mip_drop;        // largest mip levels dropped from textures
extern int texture_compress_mode;   // 0 never, 1 "[compress]" textures, 2 always
extern int shaders_active;          // the shader programs are built and wanted

extern int viewport_size[2];        // client width and height, pixels
extern int mouse_pos[2];            // mouse x and y in client pixels, y down
// Half width and half height of the view at depth 1 (set by the projection);
// every 2D overlay frame is built from them.
extern float overlay_extent[2];

// The key codes of the menu keys, resolved by name once at start-up, in
// this order.
enum {
    MENU_KEY_UP, MENU_KEY_DOWN, MENU_KEY_LEFT, MENU_KEY_RIGHT, MENU_KEY_ENTER,
    MENU_KEY_KEYPAD_ENTER, MENU_KEY_ESC, MENU_KEY_PAUSE, MENU_KEY_CURSOR_LEFT,
    MENU_KEY_CURSOR_RIGHT, MENU_KEY_PAGE_UP, MENU_KEY_PAGE_DOWN, MENU_KEY_COUNT
};
extern const char* const menu_key_names[MENU_KEY_COUNT];
extern int menu_keys[MENU_KEY_COUNT];
