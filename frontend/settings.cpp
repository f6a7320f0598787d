/*
 * Defines the default field of view and shader-program switch.
 */
#include "frontend/settings.h"

float fov_option = 60.0f;
int use_shader_programs_option = 1;
