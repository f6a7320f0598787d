#include "tests/support/model_renderer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>
#include <ode/ode.h>
#include <string.h>

#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/model_drawing.h"
#include "engine/models.h"
#include "engine/shader_programs.h"
#include "frontend/bike_drawing.h"
#include "physics/bike_instance.h"

namespace {

// The bone each bone hangs from, and an order with parents first.
const int PARENT[RIDER_BONES] = {2, 3, 8, 8, 6, 7, 8, 8, -1};
const int PARENTS_FIRST[RIDER_BONES] = {8, 2, 3, 6, 7, 0, 1, 4, 5};
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// 3 x 3 matrices row-major: m[3 * row + column].
void multiply(const float a[9], const float b[9], float out[9]) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

void apply(const float m[9], const float v[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
}

void axis_angle(const float axis[3], float angle, float m[9]) {
    const float length = sqrtf(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (!(length > 0) || angle == 0) {
        memcpy(m, IDENTITY, sizeof IDENTITY);
        return;
    }
    const float x = axis[0] / length, y = axis[1] / length, z = axis[2] / length;
    const float c = cosf(angle), s = sinf(angle), k = 1 - c;
    const float r[9] = {c + x * x * k,     x * y * k - z * s, x * z * k + y * s,
                        y * x * k + z * s, c + y * y * k,     y * z * k - x * s,
                        z * x * k - y * s, z * y * k + x * s, c + z * z * k};
    memcpy(m, r, sizeof r);
}

// Skinned drawing at the rider body's transform, the bones in its frame.
void draw_skinned(Model* model, dBodyID rider, const float eye[3], const RiderBones& bones) {
    float position[3], rotation[9];
    push_body_transform(rider, position, rotation);
    draw_model_with_bones(model, eye, position, rotation, bones.centres, bones.translations, bones.rotations,
                          RIDER_BONES);
    glPopMatrix();
}

void finish_drawing() {
    if (shaders_active) {
        bind_map_unit(GL_TEXTURE2_ARB, 0);
        bind_map_unit(GL_TEXTURE1_ARB, 0);
        use_shader_program(SHADER_FIXED);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
}

}  // namespace

RiderBones bind_pose_bones(const BikeDefinition& d) {
    RiderBones bones;
    for (int b = 0; b < RIDER_BONES; b++) {
        for (int k = 0; k < 3; k++) bones.centres[3 * b + k] = bones.translations[3 * b + k] = d.rider_bone_rest_points[b][k];
        memcpy(bones.rotations + 9 * b, IDENTITY, sizeof IDENTITY);
    }
    return bones;
}

RiderBones posed_bones(const BikeDefinition& d, const float axes[RIDER_BONES][3], const float angles[RIDER_BONES]) {
    RiderBones bones = bind_pose_bones(d);
    float world[RIDER_BONES][9];
    for (int b : PARENTS_FIRST) {
        float local[9];
        axis_angle(axes[b], angles[b], local);
        const int p = PARENT[b];
        float* t = bones.translations + 3 * b;
        if (p < 0) {
            memcpy(world[b], local, sizeof local);
        } else {
            multiply(world[p], local, world[b]);
            // The joint moves with the parent bone.
            float offset[3], turned[3];
            for (int k = 0; k < 3; k++) offset[k] = bones.centres[3 * b + k] - bones.centres[3 * p + k];
            apply(world[p], offset, turned);
            for (int k = 0; k < 3; k++) t[k] = bones.translations[3 * p + k] + turned[k];
        }
        // Axis after axis: the columns of the turn.
        float* r = bones.rotations + 9 * b;
        for (int axis = 0; axis < 3; axis++)
            for (int k = 0; k < 3; k++) r[3 * axis + k] = world[b][3 * k + axis];
    }
    return bones;
}

void begin_render_view(const RenderView& view, int width, int height, const float sky[3]) {
    // The levels of detail are chosen by the distance to the listener.
    for (int k = 0; k < 3; k++) listener.position[k] = view.eye[k];
    glViewport(0, 0, width, height);
    glClearColor(sky[0], sky[1], sky[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float near_plane = 0.25f, y = near_plane * tanf(view.fov * 0.5f * 3.14159265f / 180);
    const float x = y * width / height;
    glFrustum(-x, x, -y, y, near_plane, 500);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The eye's axes: back (toward the viewer), right and up.
    float back[3], right[3], up[3];
    float length = 0;
    for (int k = 0; k < 3; k++) {
        back[k] = view.eye[k] - view.target[k];
        length += back[k] * back[k];
    }
    length = sqrtf(length);
    for (float& v : back) v /= length;
    right[0] = back[2], right[1] = 0, right[2] = -back[0];   // world up x back
    length = sqrtf(right[0] * right[0] + right[2] * right[2]);
    if (!(length > 0)) right[0] = 1, right[2] = 0, length = 1;
    right[0] /= length, right[2] /= length;
    up[0] = back[1] * right[2] - back[2] * right[1];
    up[1] = back[2] * right[0] - back[0] * right[2];
    up[2] = back[0] * right[1] - back[1] * right[0];
    // World to eye: rows right, up, back.
    const float m[16] = {right[0], up[0], back[0], 0, right[1], up[1], back[1], 0,
                         right[2], up[2], back[2], 0, 0,        0,     0,       1};
    // The reflection programs turn eye directions back into the world's.
    const float eye_to_world[9] = {right[0], up[0], back[0], right[1], up[1], back[1], right[2], up[2], back[2]};
    set_env_matrix(eye_to_world);
    const float sun[4] = {-0.5f, 0.7f, 0.5f, 0}, white[4] = {1, 1, 1, 1}, dim[4] = {0.35f, 0.35f, 0.35f, 1};
    glLoadMatrixf(m);
    glTranslatef(-view.eye[0], -view.eye[1], -view.eye[2]);
    glLightfv(GL_LIGHT0, GL_POSITION, sun);   // a direction in the world
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, dim);
    glEnable(GL_LIGHT0);
}

void draw_rider_silhouette(BikeInstance* bike, Model* body, const RenderView& view, const RiderBones& bones) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    // With shaders the lit program skins on the card.  Callers compare
    // the covered pixels of the depth buffer, whatever the colour.
    if (shaders_active) use_shader_program(SHADER_LIT);
    draw_skinned(body, bike->bodies[BODY_RIDER], view.eye, bones);
    finish_drawing();
}
