#include "frontend/settings.h"

float fov_option = 60.0f;
int ground_texture_level = 0;
int ground_mipmaps_enabled = 1;
int has_mmx = 0;
int use_shader_programs_option = 1;
