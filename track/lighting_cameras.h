// How a track is seen rather than raced: the "lighting" file (sun, ambient
// light, sky box, lens flares, fog, clip planes, dynamic lighting) and the
// "cameras" file (the trackside cameras of the TV view and which timing gate
// hands over to which camera).
#pragma once
#include "engine/core_utils.h"

struct SceneLighting {
    float sun_vector[3];        // unit vector towards the sun
    float sun_color[3];
    float ambient[3];
    float global_ambient[3];
    float near_plane;
    float far_plane;
    int dynamic_lighting;       // 1: per-pixel terrain lighting wanted
};

enum { FLARE_MAX_ELEMENTS = 8 };
enum { FLARE_POINT = 0, FLARE_VECTOR = 1 };

struct LensFlare {
    float point[3];             // position (FLARE_POINT) or direction (FLARE_VECTOR)
    float screen[2];            // screen x and y at depth 1, written by the flare pass
    float offsets[FLARE_MAX_ELEMENTS][2];
    float colors[FLARE_MAX_ELEMENTS][3];
    float sizes[FLARE_MAX_ELEMENTS];
    int textures[FLARE_MAX_ELEMENTS];
    int element_count;
    int kind;
    float visibility;           // 0..1, written by the flare pass
};

// The six sky faces, in the order of sky_textures.
enum { SKY_N, SKY_E, SKY_S, SKY_W, SKY_U, SKY_ENV, SKY_TEXTURES };

extern const SceneLighting default_lighting;
extern SceneLighting scene_lighting;
extern int sky_textures[SKY_TEXTURES];
extern float fog_color[3];
extern float fog_density;
extern GrowArray track_flares;          // of LensFlare

struct TrackCamera {
    float x, y, z;              // y = terrain height + the given height
    float yaw, pitch;           // run-time state of the camera code,
    float yaw_rate, pitch_rate; // 0 at load
    float fov;                  // degrees, default 90
    float autofovsize;          // default 0
};

enum { GATE_CAMERA_SLOTS = 256 };

extern GrowArray track_cameras;         // of TrackCamera
extern int gate_cameras[GATE_CAMERA_SLOTS];  // camera taking over at each gate, -1 none

// Reads the lighting file at path ("@" + track folder + "/lighting").  A
// missing file leaves the defaults.  0 when the file holds a value the game
// can't use (a number that is not finite, a sun vector of length 0, a
// refused texture name counts only as a warning); 1 otherwise.  An unknown
// key ends the reading with its message (result 1: what was read stays).
int load_lighting(const char* path);

// Reads the cameras file at path.  0 when a camera line holds a number that
// is not finite; 1 otherwise (a missing file too).
int load_cameras(const char* path);

// Empties the flares, the sky textures and the cameras (storage freed) and
// puts the default lighting back; the track code calls it when a track is
// freed.
void clear_lighting_and_cameras();
