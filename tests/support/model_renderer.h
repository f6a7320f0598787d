// A bike and its rider drawn the way the game will draw them, for the
// window tests and the benchmarks: every rigid part's model at its ODE
// body's transform with its skin (and, while shaders are active, its
// normal and specular maps on units 1 and 2 with the matching program),
// the rider body posed by nine bone transforms given by the caller, the
// helmet at the head point, the three number plates with the bike's number
// texture, then the additive reflection pass with an environment map.
// Needs the GL start-up done and a frame begun.
#pragma once
#include "physics/bike_definitions.h"

struct BikeInstance;
struct Model;

// The nine bones of the rider body as the model drawing takes them: bone
// centres (the bind table), translations (where each centre goes) and
// rotations (the bone's three axes, axis after axis).
struct RiderBones {
    float centres[RIDER_BONES * 3];
    float translations[RIDER_BONES * 3];
    float rotations[RIDER_BONES * 9];
};

// The bind pose of a definition's rider: every bone at its centre, unturned.
RiderBones bind_pose_bones(const BikeDefinition& d);
// A pose set by hand: each bone turned by angles[b] radians about axes[b]
// at its own centre, and carried by the bone it hangs from (forearms from
// upper arms, shins from thighs, upper arms and thighs from the pelvis).
RiderBones posed_bones(const BikeDefinition& d, const float axes[RIDER_BONES][3], const float angles[RIDER_BONES]);

// The camera of a drawing: a perspective view of fov degrees from eye
// toward target, y up.
struct RenderView {
    float eye[3];
    float target[3];
    float fov;
};
// Clears the frame to sky_colour, sets the projection and the modelview of
// the view, one sun light, the environment matrix of the reflection
// programs and the listener's position (the eye) for the levels of detail.
void begin_render_view(const RenderView& view, int width, int height, const float sky_colour[3]);

// The lit pass, then the reflection pass with environment_texture (0: no
// reflection pass).  bones NULL: no rider body and no rider plate.
void draw_bike_and_rider_for_tests(BikeInstance* bike, const RenderView& view, const RiderBones* bones,
                                   int environment_texture);
// The two passes one at a time.
void draw_bike_lit_pass(BikeInstance* bike, const RenderView& view, const RiderBones* bones);
void draw_bike_reflection_pass(BikeInstance* bike, const RenderView& view, const RiderBones* bones,
                               int environment_texture);
// A rider body model (the bike's own or another reading of it) alone at
// the rider body's transform in the lit pass,
// untextured, for comparing the pixels it covers.
void draw_rider_silhouette(BikeInstance* bike, Model* body, const RenderView& view, const RiderBones& bones);
