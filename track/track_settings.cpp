#include "track/track_settings.h"

int render_texture_option = 0;
float terrain_detail = 1.0f;
int ground_texture_size = 256;
int per_pixel_lighting_allowed = 0;
int ground_texture_level = 0;
int ground_mipmaps_enabled = 1;
int has_mmx = 0;
int editor_enabled = 0;
VelkWindow* game_window = nullptr;

char** track_folders = nullptr;
char** track_display_names = nullptr;
int track_count = 0;
