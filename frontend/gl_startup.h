// The OpenGL start-up of the game, once the window exists: the driver's
// extensions and their log lines, the shader programs, the initial GL
// state, the projection, the menu keys and the seams through which the
// track and the physics reach the texture manager.
#pragma once

struct ArtServices;
struct VelkWindow;

extern int fbo_available;       // framebuffer objects can be used
extern int shaders_available;   // fragment shaders with more than 3 texture units
// The art services the start-up sets.
extern const ArtServices game_art_services;

// Runs the start-up in the window's context (inside a frame); 1 when done.
int start_gl(VelkWindow* window);
// Sets the art services of the track, the terrain and the bikes to the
// texture manager and OpenGL (game_art_services).
void connect_drawing_seams();
// Reads the mouse position and the client size for this frame.
void update_window_state(VelkWindow* window);
// Lets go of the cursor axes; before the window is destroyed.
void release_window_state();
