/*
 * Draws a bike and its rider at the places of their physics bodies, first lit and then, if wanted,
 * with reflections added on top. begin_render_view must come first: it clears the buffers and sets
 * the view matrix that the passes multiply onto. Both passes go through draw_pass, where each part
 * pushes its body's matrix, hands the same transform to the model drawing and pops it again. The
 * rider also needs RiderBones, from bind_pose_bones or posed_bones. Each pass ends in
 * finish_drawing, so it sets the blending, lighting and texture state it needs itself.
 */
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
#include "physics/bike_instance.h"

namespace {

// The bone each bone hangs from, and an order with parents first.
const int PARENT[RIDER_BONES] = {2, 3, 8, 8, 6, 7, 8, 8, -1};
// posed_bones reads the finished turn and translation of a bone's parent, so a child placed before
// its parent here would use values not yet worked out.
const int PARENTS_FIRST[RIDER_BONES] = {8, 2, 3, 6, 7, 0, 1, 4, 5};
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// 3 x 3 matrices row-major: m[3 * row + column].
void multiply(const float a[9], const float b[9], float out[9]) {
    // out must not be a or b, since entries are written while the inputs are still being read.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
}

void apply(const float m[9], const float v[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
}

// The turn about an axis of any length, angle in radians, right-handed: 90 degrees about z takes x
// to y.
void axis_angle(const float axis[3], float angle, float m[9]) {
    const float length = sqrtf(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Written as a negation so that a NaN length ends up here too, beside the zero axis that has
    // no direction to divide out.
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

// A body's transform: position and row-major rotation for the model
// drawing, and the same pushed onto the GL matrix stack.
struct BodyTransform {
    float position[3];
    float rotation[9];
};

// Leaves one matrix on the stack, which the caller has to pop after drawing.
BodyTransform push_body_transform(dBodyID body) {
    BodyTransform t;
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);   // 3 rows of 4
    for (int i = 0; i < 3; i++) {
        t.position[i] = (float)p[i];
        for (int j = 0; j < 3; j++) t.rotation[3 * i + j] = (float)r[4 * i + j];
    }
    // GL wants columns, so the row-major rotation is read 0, 3, 6 and so on, with the position as
    // the last column.
    const float m[16] = {t.rotation[0], t.rotation[3], t.rotation[6], 0, t.rotation[1], t.rotation[4], t.rotation[7], 0,
                         t.rotation[2], t.rotation[5], t.rotation[8], 0, t.position[0], t.position[1], t.position[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
    return t;
}

// The skin on unit 0 and, with shaders, its maps on units 1 and 2 with the
// program that reads them.
// Binds the texture on the unit, enabled, or unbinds and disables the unit
// for 0; leaves unit 0 active.
void bind_unit(GLenum unit, int texture) {
    gl_procs.glActiveTextureARB(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    // Later plain glBindTexture calls, such as the colour map's, count on unit 0 being active.
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
}

void bind_skin_textures(int colour, int normal, int specular) {
    if (shaders_active) {
        // A specular map counts only together with a normal map; alone it is dropped, and the
        // program below is chosen by the same rule. Unit 2 is switched off then, so no map of the
        // previous part stays bound.
        bind_unit(GL_TEXTURE2_ARB, normal && specular ? specular : 0);
        bind_unit(GL_TEXTURE1_ARB, normal);
        use_shader_program(normal && specular ? SHADER_NORM_SPEC_LIT : normal ? SHADER_NORM_LIT : SHADER_LIT);
    }
    // Goes to unit 0. Without shaders this is the only map used.
    glBindTexture(GL_TEXTURE_2D, colour);
}

// The normal map of the reflection programs; unit 0 keeps the environment.
void bind_reflection_map(int normal) {
    if (!shaders_active) return;
    bind_unit(GL_TEXTURE1_ARB, normal);
    use_shader_program(normal ? SHADER_NORM_ENV : SHADER_ENV);
}

// Where the helmet sits on the posed torso: on the neck above the
// shoulders, carried by the pelvis bone.
void head_transform(const BikeDefinition& d, const RiderBones& bones, float position[3], float rotation[9]) {
    const float* c = bones.centres + 3 * 8;
    // The neck as an offset from the centre of bone 8 in the rest pose: 0.1 above the height of
    // bone 2's rest point. With a rest height of 0.5 for bone 2 and 0.1 for the centre, the offset
    // is 0.5.
    const float neck[3] = {0, d.rider_bone_rest_points[2][1] + 0.1f - c[1], d.rider_bone_rest_points[8][2] - c[2]};
    const float* r = bones.rotations + 9 * 8;   // axes: columns of the rotation
    // RiderBones keeps rotations transposed, so they are turned back into row-major order before
    // apply can use them.
    const float m[9] = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
    apply(m, neck, position);
    // Adding the bone's translation carries the turned offset to the posed bone, still in the
    // frame of the rider body.
    for (int k = 0; k < 3; k++) position[k] += bones.translations[3 * 8 + k];
    memcpy(rotation, m, sizeof m);
}

enum Pass { LIT, REFLECTIONS };

// A model fixed to one body, given as an index into the bike's bodies. A null model is a part the
// bike lacks, and it is skipped.
struct RigidPart {
    Model* model;
    int body;
};

void draw_rigid(const RigidPart& part, dBodyID* bodies, const float eye[3], Pass pass) {
    if (!part.model) return;
    BodyTransform t = push_body_transform(bodies[part.body]);
    if (pass == LIT)
        draw_model(part.model, eye, t.position, t.rotation);
    else
        draw_model_reflections(part.model, eye, t.position, t.rotation);
    glPopMatrix();
}

// The bones are relative to the rider body, so a single pushed matrix places the whole skin; the
// bone arrays do the rest.
void draw_skinned(Model* model, dBodyID rider, const float eye[3], const RiderBones& bones, Pass pass) {
    BodyTransform t = push_body_transform(rider);
    if (pass == LIT)
        draw_model_with_bones(model, eye, t.position, t.rotation, bones.centres, bones.translations, bones.rotations,
                              RIDER_BONES);
    else
        draw_reflections_with_bones(model, eye, t.position, t.rotation, bones.centres, bones.translations,
                                    bones.rotations, RIDER_BONES);
    glPopMatrix();
}

void draw_head(BikeInstance* b, const float eye[3], const RiderBones& bones, Pass pass) {
    BodyTransform body = push_body_transform(b->bodies[BODY_RIDER]);
    float at[3], turn[9];
    head_transform(b->definition, bones, at, turn);
    const float m[16] = {turn[0], turn[3], turn[6], 0, turn[1], turn[4], turn[7], 0,
                         turn[2], turn[5], turn[8], 0, at[0],   at[1],   at[2],   1};
    // The head's transform is relative to the rider body, so it multiplies onto the matrix just
    // pushed, and one pop at the end undoes both.
    glMultMatrixf(m);
    // The head's place and turn in the world, for its level and reflections.
    float world[3], rotation[9];
    // The same chain worked out by hand, since the model drawing cannot take its world place from
    // the matrix stack, which also holds the view: turn the offset by the body, add the body's
    // position, then combine the two rotations.
    apply(body.rotation, at, world);
    for (int k = 0; k < 3; k++) world[k] += body.position[k];
    multiply(body.rotation, turn, rotation);
    if (pass == LIT)
        draw_model(b->head_model, eye, world, rotation);
    else
        draw_model_reflections(b->head_model, eye, world, rotation);
    glPopMatrix();
}

// With bones null the rider, the head and the rider's plate are left out and only the bike is
// drawn. In the reflection pass, models without reflections are skipped.
void draw_pass(BikeInstance* b, const float eye[3], const RiderBones* bones, Pass pass) {
    dBodyID* bodies = b->bodies;
    const RigidPart bike[4] = {{b->frame_model, BODY_FRAME},
                               {b->fork_upper_model, BODY_FORK_UPPER},
                               {b->fork_lower_model, BODY_FORK_LOWER},
                               {b->swingarm_model, BODY_SWINGARM}};
    const RigidPart wheels[2] = {{b->front_wheel_model, BODY_FRONT_WHEEL}, {b->rear_wheel_model, BODY_REAR_WHEEL}};
    const RigidPart plates[2] = {{b->front_plate_model, BODY_FORK_UPPER}, {b->side_plates_model, BODY_FRAME}};
    // Each group binds its skin, or in the reflection pass its normal map
    // before the first part with reflections.
    auto group = [&](const RigidPart* parts, int count, int colour, int normal, int specular) {
        // Binding waits for the first part that is really drawn, so a group with nothing to show
        // changes neither textures nor program.
        bool bound = false;
        for (int i = 0; i < count; i++) {
            if (!parts[i].model) continue;
            if (pass == REFLECTIONS && !model_has_reflections(parts[i].model)) continue;
            if (!bound) {
                if (pass == LIT)
                    bind_skin_textures(colour, normal, specular);
                else
                    bind_reflection_map(normal);
                bound = true;
            }
            draw_rigid(parts[i], bodies, eye, pass);
        }
    };
    group(bike, 4, b->bike_texture, b->bike_normal_map, b->bike_specular_map);
    group(wheels, 2, b->wheels_texture, b->wheels_normal_map, b->wheels_specular_map);
    if (bones && b->rider_model && (pass == LIT || model_has_reflections(b->rider_model))) {
        if (pass == LIT)
            bind_skin_textures(b->rider_texture, b->rider_normal_map, b->rider_specular_map);
        else
            bind_reflection_map(b->rider_normal_map);
        draw_skinned(b->rider_model, bodies[BODY_RIDER], eye, *bones, pass);
    }
    if (bones && b->head_model && (pass == LIT || model_has_reflections(b->head_model))) {
        if (pass == LIT)
            bind_skin_textures(b->head_texture, b->head_normal_map, b->head_specular_map);
        else
            bind_reflection_map(b->head_normal_map);
        draw_head(b, eye, *bones, pass);
    }
    // The number texture has no normal or specular map, so zeros select the plain program of
    // either pass.
    group(plates, 2, (int)b->number_texture, 0, 0);
    if (bones && b->rider_plate_model && (pass == LIT || model_has_reflections(b->rider_plate_model))) {
        if (pass == LIT) bind_skin_textures((int)b->number_texture, 0, 0);
        draw_skinned(b->rider_plate_model, bodies[BODY_RIDER], eye, *bones, pass);
    }
}

// Units 2 and 1 are emptied before unit 0, which bind_unit leaves active for the calls below.
// Depth testing and culling stay as begin_render_view set them.
void finish_drawing() {
    if (shaders_active) {
        bind_unit(GL_TEXTURE2_ARB, 0);
        bind_unit(GL_TEXTURE1_ARB, 0);
        use_shader_program(SHADER_FIXED);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
}

}  // namespace

// The rest pose: each bone's translation equals its centre and its rotation is the identity, so no
// joint moves. posed_bones starts from this.
RiderBones bind_pose_bones(const BikeDefinition& d) {
    RiderBones bones;
    for (int b = 0; b < RIDER_BONES; b++) {
        for (int k = 0; k < 3; k++) bones.centres[3 * b + k] = bones.translations[3 * b + k] = d.rider_bone_rest_points[b][k];
        memcpy(bones.rotations + 9 * b, IDENTITY, sizeof IDENTITY);
    }
    return bones;
}

// Each bone has its own axis and angle, and turns add up down the chain: a bone's world turn is
// its parent's times its own, so a turn of bone 8 carries all the others along.
RiderBones posed_bones(const BikeDefinition& d, const float axes[RIDER_BONES][3], const float angles[RIDER_BONES]) {
    RiderBones bones = bind_pose_bones(d);
    float world[RIDER_BONES][9];
    for (int b : PARENTS_FIRST) {
        float local[9];
        axis_angle(axes[b], angles[b], local);
        const int p = PARENT[b];
        float* t = bones.translations + 3 * b;
        if (p < 0) {
            // The root turns about its own centre and keeps its rest translation.
            memcpy(world[b], local, sizeof local);
        } else {
            multiply(world[p], local, world[b]);
            // The joint moves with the parent bone.
            float offset[3], turned[3];
            for (int k = 0; k < 3; k++) offset[k] = bones.centres[3 * b + k] - bones.centres[3 * p + k];
            // The rest offset from parent to child follows the parent's turn: (0, 0.4, 0) under 90
            // degrees about z becomes (-0.4, 0, 0), which is added to the parent's posed place.
            apply(world[p], offset, turned);
            for (int k = 0; k < 3; k++) t[k] = bones.translations[3 * p + k] + turned[k];
        }
        // Axis after axis: the columns of the turn.
        float* r = bones.rotations + 9 * b;
        // Stored transposed, which head_transform undoes: 90 degrees about z begins with 0, 1, 0,
        // the place where the x axis goes.
        for (int axis = 0; axis < 3; axis++)
            for (int k = 0; k < 3; k++) r[3 * axis + k] = world[b][3 * k + axis];
    }
    return bones;
}

// Prepares the frame for the passes: clears, then sets projection, view matrix, environment matrix
// and light 0. eye and target must differ, as their difference is divided by its length.
void begin_render_view(const RenderView& view, int width, int height, const float sky[3]) {
    // The levels of detail are chosen by the distance to the listener.
    for (int k = 0; k < 3; k++) listener.position[k] = view.eye[k];
    glViewport(0, 0, width, height);
    glClearColor(sky[0], sky[1], sky[2], 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Less or equal, because the reflection pass draws the same surfaces again at the depth the
    // lit pass has already written.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // fov is the full vertical angle in degrees: 90 gives a half height of 0.25 at the near plane,
    // and a picture twice as wide as high a half width of 0.5.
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
    // Looking straight up or down leaves no level direction, so +x is taken as right; seen from
    // above, up then becomes (0, 0, -1).
    if (!(length > 0)) right[0] = 1, right[2] = 0, length = 1;
    right[0] /= length, right[2] /= length;
    // back x right needs no scaling, since both are unit vectors at right angles.
    up[0] = back[1] * right[2] - back[2] * right[1];
    up[1] = back[2] * right[0] - back[0] * right[2];
    up[2] = back[0] * right[1] - back[1] * right[0];
    // World to eye: rows right, up, back.
    const float m[16] = {right[0], up[0], back[0], 0, right[1], up[1], back[1], 0,
                         right[2], up[2], back[2], 0, 0,        0,     0,       1};
    // The reflection programs turn eye directions back into the world's.
    const float eye_to_world[9] = {right[0], up[0], back[0], right[1], up[1], back[1], right[2], up[2], back[2]};
    // The axes stand in the columns, making this the transpose and so the inverse of the view
    // rotation: the eye direction (0, 0, 1) comes out as back.
    set_env_matrix(eye_to_world);
    const float sun[4] = {-0.5f, 0.7f, 0.5f, 0}, white[4] = {1, 1, 1, 1}, dim[4] = {0.35f, 0.35f, 0.35f, 1};
    glLoadMatrixf(m);
    glTranslatef(-view.eye[0], -view.eye[1], -view.eye[2]);
    // GL transforms the direction by the current modelview, so the light must be set after the
    // view matrix is loaded, or the sun would turn with the camera.
    glLightfv(GL_LIGHT0, GL_POSITION, sun);   // a direction in the world
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, dim);
    glEnable(GL_LIGHT0);
}

void draw_bike_lit_pass(BikeInstance* bike, const RenderView& view, const RiderBones* bones) {
    const float white[4] = {1, 1, 1, 1};
    glEnable(GL_LIGHTING);
    // White leaves the light's own colour unchanged, and the modulate mode below multiplies it
    // with the skin.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    draw_pass(bike, view.eye, bones, LIT);
    finish_drawing();
}

void draw_bike_reflection_pass(BikeInstance* bike, const RenderView& view, const RiderBones* bones,
                               int environment_texture) {
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    // Plain addition: black in the reflection leaves the lit picture as it is. The lit pass has to
    // come first, as its blending would cover what was added.
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (shaders_active) bind_unit(GL_TEXTURE2_ARB, 0);
    // Must sit on unit 0, where the reflection programs expect it; bind_reflection_map touches
    // only unit 1.
    glBindTexture(GL_TEXTURE_2D, environment_texture);
    draw_pass(bike, view.eye, bones, REFLECTIONS);
    finish_drawing();
}

void draw_bike_and_rider_for_tests(BikeInstance* bike, const RenderView& view, const RiderBones* bones,
                                   int environment_texture) {
    draw_bike_lit_pass(bike, view, bones);
    // Texture 0 stands for no environment, and the lit pass alone is drawn.
    if (environment_texture) draw_bike_reflection_pass(bike, view, bones, environment_texture);
}

// Draws the given body model in place of the bike's own rider model; the bike supplies only the
// rider body's place. Matrices and depth state come from begin_render_view.
void draw_rider_silhouette(BikeInstance* bike, Model* body, const RenderView& view, const RiderBones& bones) {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    // With shaders the lit program skins on the card.  Callers compare
    // the covered pixels of the depth buffer, whatever the colour.
    if (shaders_active) use_shader_program(SHADER_LIT);
    draw_skinned(body, bike->bodies[BODY_RIDER], view.eye, bones, LIT);
    finish_drawing();
}
