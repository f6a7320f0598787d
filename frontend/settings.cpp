#include "frontend/settings.h"

int debug_level = 0;
int texture_mip_drop = 0;
int texture_compress_mode = 1;
int message_line_limit = 5;
int shaders_active = 0;
int reflections_enabled = 0;
float lod_scale = 1.0f;
float lod_bias = 0.0f;
int no_vertex_arrays = 0;
int render_texture_option = 0;
float fov_option = 60.0f;
float terrain_detail = 1.0f;
int ground_texture_size = 256;
int per_pixel_lighting_allowed = 0;
int ground_texture_level = 0;
int ground_mipmaps_enabled = 1;
int has_mmx = 0;
int editor_enabled = 0;
int roost_frequency = 1000;
float erode_factor = 0.0f;
int reverse_steering_option = 0;
int sticky_dab_option = 0;

double game_time = 0.0;
VelkWindow* game_window = nullptr;
int viewport_size[2] = {0, 0};
int mouse_pos[2] = {0, 0};

char** track_folders = nullptr;
char** track_display_names = nullptr;
int track_count = 0;
