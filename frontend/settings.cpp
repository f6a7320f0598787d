#include "frontend/settings.h"

int texture_mip_drop = 0;
int texture_compress_mode = 1;
float fov_option = 60.0f;
int ground_texture_level = 0;
int ground_mipmaps_enabled = 1;
int has_mmx = 0;

int viewport_size[2] = {0, 0};
int mouse_pos[2] = {0, 0};
