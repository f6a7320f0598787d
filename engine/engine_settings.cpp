/*
 * Defines the shared settings and window state with the values they hold until something writes
 * them. The key codes run parallel to the key names, so an entry's position is its meaning in
 * both.
 */
#include "engine/engine_settings.h"

int texture_mip_drop = 0;
int texture_compress_mode = 1;
int shaders_active = 0;
int reflections_enabled = 0;
float lod_scale = 1.0f;
float lod_bias = 0.0f;
int no_vertex_arrays = 0;
Listener listener = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};

int viewport_size[2] = {0, 0};
int mouse_pos[2] = {0, 0};
float overlay_extent[2] = {1.0f, 0.75f};

const char* const menu_key_names[MENU_KEY_COUNT] = {
    "up", "down", "left", "right", "enter", "keypad enter",
    "esc", "pause", "cursor-left", "cursor-right", "page up", "page down",
};
// Until the names are resolved no key matches (codes are never negative).
int menu_keys[MENU_KEY_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
