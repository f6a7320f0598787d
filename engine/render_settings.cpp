/*
 * Defines the shared drawing settings and view, with an identity rotation at start.
 */
#include "engine/render_settings.h"

int shaders_active = 0;
int reflections_enabled = 0;
float lod_scale = 1.0f;
float lod_bias = 0.0f;
int no_vertex_arrays = 0;
Listener listener = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
