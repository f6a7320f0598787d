// The option records of the front end: every setting a menu shows and
// "@config" stores is one widget record, a global named after its
// configuration key with "_option" appended, plus the plain settings of the
// configuration file.  The records hold the game's own defaults; start-up
// copies the compatibility preset into the twelve graphics options before
// the configuration is read, and derives the working values the renderer,
// the terrain and the texture manager read.
//
// Options read by a lower layer are declared there: the bike setup the bike
// reads in physics/bike_setup_options.h, the track, bike, rider identity and
// skins in race/race_options.h, the Terrain Rendering Method in
// track/track_settings.h.
#pragma once
#include "engine/widgets.h"
#include "race/demo_files.h"

// ---- Plain settings of "@config" --------------------------------------------
extern int window_width;                // xres: windowed width, 640
extern int window_height;               // yres: windowed height, 480
extern int show_fps;                    // draw_fps, 0
extern int show_race_time;              // draw_time, 0
extern int show_ping;                   // draw_ping, 1
extern int show_render_stats;           // --draw-render-stats, 0 (not stored)
extern int spy_mode;                    // spy, 0
extern const char* config_track_name;   // track: interned folder name, "bramblecut"
extern int billboard_lookahead;         // billboard_optimize_lookahead, 8
// (demo_backups sets demo_backup_count, race/demo_files.h.)
extern float hud_map_scale;             // map_scale, 1.0, kept within 0.125..8
// (message_lines sets message_line_limit, engine/core_utils.h.)

// ---- Race, time trial, playback and multiplayer ---------------------------
extern ChoiceWidget record_option;              // "Record Demo": "No", "Yes"
extern ChoiceWidget skill_option;               // "Robot Skill": "Novice", "Amateur", "Expert"
extern NumberWidget minutes_option;             // "Minutes" 0..60, 0
extern NumberWidget laps_option;                // "Laps" 0..50, 5
enum { GATE_COUNT = 40 };
// "Gate 1" .. "Gate 40": "Empty", "Human", "Robot", "Robot (2 stroke)",
// "Robot (4 stroke)" (the slot kinds 0..4 of the next line-up).
extern ChoiceWidget slot_options[GATE_COUNT];
extern NumberWidget ghost_fade_distance_option; // "Ghost Fade Distance" 0..40, 10
extern ChoiceWidget time_trial_abort_option;    // "Backing Up Aborts Attempt": "No", "Yes"
extern ChoiceWidget playback_mode_option;       // "Playback Mode": "Playback Only", "Race Against"
// "Server": the server to join, host[:port], at most 127 characters.
extern TextFieldWidget server_name_option;
extern char server_name_text[128];
// The default server host of the Server field.
extern const char* const default_server_name;
// Servers joined before, most recent first; an empty line is none.
enum { SERVER_HISTORY_LINES = 16, SERVER_HISTORY_LENGTH = 127 };
extern char server_name_history[SERVER_HISTORY_LINES][SERVER_HISTORY_LENGTH + 1];

// ---- Graphics and sound ------------------------------------------------------
// "Video Mode": entry 0 "Default Fullscreen", 1 "Windowed", then the display
// modes; the video-mode list builder sets its entries.
extern ChoiceWidget video_mode_option;
extern ChoiceWidget hide_rider_option;          // "Hide 1st Person Rider": "No", "Yes"
extern ChoiceWidget rigid_camera_option;        // "Rigid 3rd person camera": "No", "Yes"
extern NumberWidget fov_option;                 // "Field Of View" 10..170 degrees, 110
extern NumberWidget first_person_height_option; // "1st Person Height" 0..1, 0
extern NumberWidget first_person_angle_option;  // "1st Person Angle" 0..40 degrees, 0
extern NumberWidget third_person_height_option; // "3rd Person Height" 0..20, 5
extern NumberWidget third_person_distance_option;  // "3rd Person Distance" 5..40, 10
extern NumberWidget volume_option;              // "Volume" 0..10, 10
extern NumberWidget comp_volume_option;         // "Competitor Volume" 0..10, 8
// The twelve detail settings of the graphics presets (with
// render_texture_option of track/track_settings.h).
extern NumberWidget ground_detail_option;       // "Ground Geometric Detail" 0..100, 50
extern NumberWidget ground_texture_detail_option;  // "Ground Texture Levels" 0..10, 9
extern ChoiceWidget ground_texture_dim_option;  // "Ground Texture Resolution": "32x32" .. "1024x1024"
extern ChoiceWidget ground_mipmaps_option;      // "Enable Ground Mipmaps": "No", "Yes"
extern ChoiceWidget texture_compress_option;    // "Compress Textures": "No", "Yes", "Always"
extern ChoiceWidget use_shader_option;          // "Use Shader Programs": "No", "Yes"
extern NumberWidget model_detail_option;        // "Model Geometric Detail" 0..100, 50
extern NumberWidget model_texture_detail_option;   // "Model Texture Detail" 0..10, 9
extern NumberWidget roost_density_option;       // "Roost Density" 0..1000, 250
extern ChoiceWidget lens_flare_option;          // "Enable Lens Flares": "No", "Yes"
extern ChoiceWidget reflections_option;         // "Enable Reflections": "No", "Yes"

// ---- Bike setup kept by the front end ----------------------------------------
extern NumberWidget stability_option;           // "Stability" 0..100, 100
extern ChoiceWidget lean_indicator_option;      // "Lean Indicator": "No", "Yes"

// The graphics presets: Compatibility, High FPS, Normal, High Detail.
enum { GRAPHICS_PRESET_COUNT = 4 };
struct GraphicsPreset {
    float ground_detail, ground_texture_detail;
    int ground_texture_dim, ground_mipmaps, texture_compress, render_texture, use_shader;
    float model_detail, model_texture_detail, roost_density;
    int lens_flare, reflections;
};
extern const GraphicsPreset graphics_presets[GRAPHICS_PRESET_COUNT];
// Copies a preset column into the twelve detail options (nothing else).
void apply_graphics_preset(int column);

// Start-up, after the configuration is read and before the command line is
// parsed: the working values derived from the options (terrain_detail,
// ground_texture_level, ground_texture_size, lod_scale, lod_bias,
// texture_mip_drop, texture_compress_mode, roost_frequency,
// reflections_enabled).
void derive_graphics_settings();

// Every option record of the game (these, the race's, the track's and the
// bike's) and the plain settings back to their defaults; the entry lists
// the start-up builds (tracks, skins, video modes) are kept.
void reset_option_records();
