// The seams through which the track code reaches the drawing side (textures,
// models, the loading screen, fog) and the collision shapes of the physics.
// The drawing defaults do nothing (no texture, no model), so a track loads
// headless in tests and tools; the texture manager, the model cache and the
// front end point these at their own functions.  The shape seams default to
// the physics' shape cache; tests point them at fakes.
#pragma once

struct Model;

// Texture manager: the id of the texture loaded by name (0 when none), and
// the name of a texture id (NULL when the id has none).
extern int (*track_load_texture)(const char* name);
extern const char* (*track_texture_name)(int texture);

// Model cache: the model loaded by name (NULL when none) and its name.
extern Model* (*track_load_model)(const char* name);
extern const char* (*track_model_name)(const Model* model);

// Front end: shows the loading screen with the text (a frame of the game
// window with the projection set from the "Field Of View" setting).
extern void (*track_loading_screen)(const char* text);

// OpenGL fog of the track: exponential, with the density and colour.
extern void (*track_set_fog)(float density, const float color[3]);

// The orientation of an object standing on the ground at (x, z), turned by
// angle about the vertical (row-major 3 x 3).  The default is the track's
// own: the identity for angle >= 3.25, else the heading tilted to the ground
// (upright for angle <= -2 pi).
extern void (*track_ground_orientation)(float m[3][3], float x, float z, float angle);
void default_ground_orientation(float m[3][3], float x, float z, float angle);

// Puts every hook back to its default (tests).
void reset_track_hooks();
