// Settings and state of the front end that the track code reads.  The front
// end sets them from the configuration, the menus and the command line; the
// defaults here are the game's defaults.
#pragma once
#include "engine/render_settings.h"   // shaders_active, read by the track too

struct VelkWindow;

extern int render_texture_option;       // "Terrain Rendering Method" choice index 0..4
extern float terrain_detail;            // level-of-detail error divisor
extern int ground_texture_size;         // pixels of one composed ground texture
extern int per_pixel_lighting_allowed;
extern int editor_enabled;
extern VelkWindow* game_window;

// The track list built at start-up: folder names and display names, parallel.
extern char** track_folders;
extern char** track_display_names;
extern int track_count;
