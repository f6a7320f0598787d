// Settings and state of the front end that the engine, the track and the
// physics read.  The front end sets them from the configuration, the menus
// and the command line; the defaults here are the game's defaults.
#pragma once

struct VelkWindow;

extern int debug_level;                 // 0, 1 with --debug, 2 with --super-debug
extern int texture_mip_drop;            // largest mip levels dropped from textures
extern int texture_compress_mode;       // 0 never, 1 "[compress]" textures, 2 always
extern int message_line_limit;          // most message lines shown at once
extern int shaders_active;
extern int reflections_enabled;
extern float lod_scale;
extern float lod_bias;
extern int no_vertex_arrays;
extern int render_texture_option;       // "Terrain Rendering Method" choice index 0..4
extern float fov_option;                // "Field Of View", degrees
extern float terrain_detail;            // level-of-detail error divisor
extern int ground_texture_size;         // pixels of one composed ground texture
extern int per_pixel_lighting_allowed;
extern int ground_texture_level;        // 0..5; 6 or more: block textures only
extern int ground_mipmaps_enabled;
extern int has_mmx;
extern int editor_enabled;
extern int roost_frequency;             // 0..1000
extern float erode_factor;              // 0..100; ruts only above 0
extern int reverse_steering_option;     // 0 "No", 1 "Yes"
extern int sticky_dab_option;           // 0 "No", 1 "Yes"

extern double game_time;                // wall time of the game, seconds
extern VelkWindow* game_window;
extern int viewport_size[2];            // client width and height, pixels
extern int mouse_pos[2];                // mouse x and y in client pixels, y down

// The track list built at start-up: folder names and display names, parallel.
extern char** track_folders;
extern char** track_display_names;
extern int track_count;
