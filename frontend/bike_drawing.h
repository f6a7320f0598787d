// One rider slot's bike and rider drawn from the physics state: every rigid
// part's model at its body's transform, the skinned rider posed by
// frontend/rider_pose.h, the aimed head, the three number plates, then the
// additive reflection pass of the same parts.  Needs a GL context and the
// camera's modelview (world coordinates) set.  Never writes an ODE body.
#pragma once
#include <ode/ode.h>

struct BikeInstance;

// The material alpha of riders and statues, 1 at rest; the world drawing
// sets it for a faded rider's draw and puts 1 back.
extern float model_alpha;

// What of the rider is drawn.
enum {
    DRAW_WHOLE_RIDER = 0,     // everything
    DRAW_NO_RIDER = 1,        // no rider body, head or rider plate
    DRAW_HELMET_VIEW = 2,     // the helmet-view body when the bike has one; no head or rider plate
};

// Draws the bike in mode (DRAW_*) seen from eye (for levels of detail and
// reflections).  While riding (not knocked out) in modes 1 and 2 the parts
// behind the helmet camera are left out.
void draw_bike_and_rider(BikeInstance* bike, int mode, const float eye[3]);

// Pushes the GL matrix and multiplies it by the body's transform; writes the
// position and the row-major rotation for the model drawing.
void push_body_transform(dBodyID body, float out_position[3], float out_rotation[9]);
// The skin on unit 0; with shaders, its normal map on unit 1 and specular
// map (only with a normal map) on unit 2, and the lit program that reads
// them.
void bind_skin_textures(int colour, int normal, int specular);
// The lit pass's state for riders and statues: lighting on, material
// ambient and diffuse white with model_alpha, alpha blending, modulated
// texturing.
void begin_lit_model_pass();
// Binds the map on texture unit (GL_TEXTURE1_ARB ...) and enables
// texturing there, or unbinds and disables it for 0; unit 0 is active
// afterwards.  Counts a texture change for a map.
void bind_map_unit(unsigned int unit, int texture);
// With shaders: the normal map of the reflection pass on unit 1 (or unit 1
// off) and the environment program that reads it.
void bind_reflection_map(int normal);
// Inside an open quad batch: a black 3 x 3 ft square at the point, and two
// 2 x 2 ft squares of colour size above and below it.
void draw_marker(const float point[3], const float colour[3], float size);

// The fade of a ghost rider at distance ft from the local rider with the
// Ghost Fade Distance fade_distance: 0 within half of it, 1 beyond it,
// linear between; a distance of 0 or less means solid (1).
float ghost_fade_alpha(float distance, float fade_distance);
