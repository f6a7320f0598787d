// The OpenGL state set once after the window exists, and the projection
// that turns the window size and a field of view into the viewport, the
// frustum and the overlay extent of every 2D frame.
#pragma once

extern int fugly_mode;           // --fugly: flat shading
// Images of the HUD and the title, 0 while they are missing.
extern int hud_textures[2];      // tachometer, shifter
extern int pitboard_texture;
extern int title_texture;

// Clear colour, culling, tight pixel rows, the fonts and the HUD and title
// images.
void init_gl_state();

// Hands the scene lighting's ambient colours to the model drawing, which
// restores them after a self-lit part.  The GL start-up calls it for the
// default lighting; whoever loads a track calls it after the load.
void use_scene_ambient_for_models();

// The half extents of the view at depth 1 for a window and a field of view
// in degrees (kept within 1..170): the horizontal field for windows up to
// 4:3, the vertical extent of a 4:3 window beyond.
void projection_extent(float width, float height, float fov, float* ex, float* ey);
// Viewport, frustum (near and far from the scene lighting), identity
// modelview, and overlay_extent.
void set_projection(float width, float height, float fov);
