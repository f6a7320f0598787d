#include "frontend/settings.h"

int reflections_enabled = 0;
float lod_scale = 1.0f;
float lod_bias = 0.0f;
int no_vertex_arrays = 0;
float fov_option = 60.0f;
int ground_texture_level = 0;
int ground_mipmaps_enabled = 1;
int has_mmx = 0;
int use_shader_programs_option = 1;
