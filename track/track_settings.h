// Settings and state of the front end that the track code reads.  The front
// end sets them from the configuration, the menus and the command line; the
// defaults here are the game's defaults.
// (Whether shaders are active is read by the engine too: engine/engine_settings.h.)
#pragma once
#include "engine/engine_settings.h"
#include "engine/widgets.h"

struct VelkWindow;

// "Terrain Rendering Method": "Software", "Hardware/Copy", "Hardware/Direct",
// "Shaders/Copy", "Shaders/Direct" (default "Hardware/Direct"); the loader
// reads it at every track load.
extern ChoiceWidget render_texture_option;
extern float terrain_detail;            // level-of-detail error divisor
extern int ground_texture_size;         // pixels of one composed ground texture
extern int per_pixel_lighting_allowed;
extern int ground_texture_level;        // first window level built and drawn: 0..5; 6 or more: blocks only
extern int ground_mipmaps_enabled;      // 0: composed ground textures have no mip levels
extern int has_mmx;                     // 1: the processor's SIMD spans compose ground textures
extern int editor_enabled;
extern VelkWindow* game_window;

// The track list built at start-up: folder names and display names, parallel.
extern char** track_folders;
extern char** track_display_names;
extern int track_count;
