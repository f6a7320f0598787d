// Settings and window state that the engine services read.  The front end
// writes them (from the configuration, the menus, the command line and the
// window every frame); the values here are the game's defaults.
// (The debug level is with the game clock, engine/game_clock.h.)
#pragma once
#include "engine/game_clock.h"

extern int texture_mip_drop;        // largest mip levels dropped from textures
extern int texture_compress_mode;   // 0 never, 1 "[compress]" textures, 2 always
extern int shaders_active;          // the shader programs are built and wanted
extern int reflections_enabled;     // "Enable Reflections" is "Yes"
extern float lod_scale;             // distance multiplier of the model level choice
extern float lod_bias;              // subtracted from every level's factor
extern int no_vertex_arrays;        // --novertexarrays: immediate mode

// The eye of the view being drawn: its position (feet, world), its 3 x 3
// rotation (row-major) and its velocity (ft/s).  The model drawing chooses
// levels of detail from the position; the front end writes it once per view
// before it draws.
struct Listener {
    float position[3];
    float rotation[9];
    float velocity[3];
};
extern Listener listener;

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
