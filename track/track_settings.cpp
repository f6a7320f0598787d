/*
 * Defines the settings and track list that the track code reads, with the values that hold until
 * something sets others.
 */
#include "track/track_settings.h"

static const char* const render_texture_names[5] = {"Software", "Hardware/Copy", "Hardware/Direct",
                                                   "Shaders/Copy", "Shaders/Direct"};
// The 5 must match the number of names above; the 2 selects "Hardware/Direct", counting from 0.
ChoiceWidget render_texture_option = {"Terrain Rendering Method", render_texture_names, 5, 2, {-1, -1, -1, -1}};
float terrain_detail = 0.125f / 70.0f;   // 0.125 over the first-run "Ground Geometric Detail" of 70
int ground_texture_size = 64;
int per_pixel_lighting_allowed = 0;
int ground_texture_level = 1;
int ground_mipmaps_enabled = 1;
int has_mmx = 0;
int editor_enabled = 0;
VelkWindow* game_window = nullptr;

char** track_folders = nullptr;
char** track_display_names = nullptr;
int track_count = 0;
