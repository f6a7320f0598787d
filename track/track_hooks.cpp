/*
 * Holds the replaceable function pointers of the track code and computes the default orientation
 * of objects on the ground. Each pointer starts at a real function instead of null, so calls
 * through it work before anything has been installed. The default orientation samples the terrain
 * through track_ground_height and builds three perpendicular axes from the slope and the heading.
 */
#include "track/track_hooks.h"

#include <math.h>
#include <stdlib.h>

#include "track/track_files.h"

static int no_texture(const char*) { return 0; }
static const char* no_texture_name(int) { return nullptr; }
static Model* no_model(const char*) { return nullptr; }
static const char* no_model_name(const Model*) { return nullptr; }
static void no_loading_screen(const char*) {}
static void no_fog(float, const float*) {}

int (*track_load_texture)(const char*) = no_texture;
const char* (*track_texture_name)(int) = no_texture_name;
Model* (*track_load_model)(const char*) = no_model;
const char* (*track_model_name)(const Model*) = no_model_name;
void (*track_loading_screen)(const char*) = no_loading_screen;
void (*track_set_fog)(float, const float*) = no_fog;
void (*track_ground_orientation)(float[3][3], float, float, float) = default_ground_orientation;

// A vector of length zero is left as it is, which avoids a division by zero.
static void normalise(float v[3]) {
    float length = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// The output must be a different array from both inputs, since it is written while they are still
// being read.
static void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void default_ground_orientation(float m[3][3], float x, float z, float angle) {
    // This limit lies just above pi, so an angle kept within -pi..pi never selects the identity.
    if (angle >= 3.25f) {
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++) m[r][c] = r == c ? 1.0f : 0.0f;
        return;
    }
    float h[3] = {cosf(angle), 0.0f, -sinf(angle)};
    float u[3] = {0.0f, 1.0f, 0.0f};
    if (angle > -2.0f * (float)M_PI) {
        float h0 = track_ground_height(x, z);
        // Height differences over one unit in x and z give the surface normal. Ground rising by 1
        // per unit of x gives (-1, 1, 0), normalised to about (-0.71, 0.71, 0).
        u[0] = -(track_ground_height(x + 1.0f, z) - h0);
        u[2] = -(track_ground_height(x, z + 1.0f) - h0);
        normalise(u);
    }
    float zc[3], xc[3];
    cross(h, u, zc);
    normalise(zc);
    // The heading h need not be perpendicular to a tilted u, so the x axis is computed anew. Both
    // inputs are perpendicular unit vectors here, so the result needs no normalising. The axes
    // become the columns of m.
    cross(u, zc, xc);
    for (int r = 0; r < 3; r++) {
        m[r][0] = xc[r];
        m[r][1] = u[r];
        m[r][2] = zc[r];
    }
}

// These assignments repeat the initial values above; a new hook needs its default in both places.
void reset_track_hooks() {
    track_load_texture = no_texture;
    track_texture_name = no_texture_name;
    track_load_model = no_model;
    track_model_name = no_model_name;
    track_loading_screen = no_loading_screen;
    track_set_fog = no_fog;
    track_ground_orientation = default_ground_orientation;
}
