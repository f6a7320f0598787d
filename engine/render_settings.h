// Drawing settings and the current view that the model code reads.  The
// front end writes them: the settings from the configuration, the graphics
// menu and the command line, the listener once per view before it draws.
#pragma once

extern int shaders_active;          // the shader programs are built and in use
extern int reflections_enabled;     // "Enable Reflections" is "Yes"
extern float lod_scale;             // distance multiplier of the level choice
extern float lod_bias;              // subtracted from every level's factor
extern int no_vertex_arrays;        // --novertexarrays: immediate mode

// The eye of the view being drawn: its position (feet, world), its 3 x 3
// rotation (row-major) and its velocity (ft/s).  The model drawing chooses
// levels of detail from the position.
struct Listener {
    float position[3];
    float rotation[9];
    float velocity[3];
};
extern Listener listener;
