// A bike and its rider drawn in two passes: the lit, blended pass of every
// part with its skin (and surface maps under the shader programs), then the
// additive reflection pass of the parts with reflective faces.  The rider's
// pose is worked out on a copy of its body's transform.
#include "frontend/bike_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>

#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "engine/gl_extensions.h"
#include "engine/model_drawing.h"
#include "engine/models.h"
#include "engine/shader_programs.h"
#include "engine/vector_math.h"
#include "frontend/billboards.h"
#include "frontend/rider_pose.h"
#include "physics/bike_instance.h"
#include "track/lighting_cameras.h"
#include "track/line_store.h"

// Opacity of models in the lit pass, 1 being opaque. begin_lit_model_pass reads it at each call,
// so it must be set before that.
float model_alpha = 1.0f;

namespace {

// The function pointer is part of the test because bind_map_unit calls it unchecked.
bool multitexture() { return shaders_active && gl_info.has_multitexture && gl_procs.glActiveTextureARB; }

void push_frame(const RiderFrame& f) {
    const float* r = f.rotation;
    // The rotation is stored by rows while OpenGL reads matrices by columns, hence the order 0, 3,
    // 6. The matrix stays pushed, and the caller pops it.
    const float m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, f.position[0], f.position[1],
                         f.position[2], 1};
    glPushMatrix();
    glMultMatrixf(m);
}

enum Pass { LIT, REFLECTIONS };

// One call's drawing: the bike, what to leave out and the rider's pose.
struct BikeDrawing {
    BikeInstance* bike;
    const float* eye;
    int mode;
    bool riding_view;          // modes 1 and 2 while not knocked out
    Model* body_model;         // the rider body of this mode, NULL = none
    RiderFrame rider;          // the rider body's transform for drawing
    RiderSkeleton skeleton;
    // Set once the lit pass has filled the skeleton. The reflection pass reuses that pose, and the
    // rider plate stays hidden until it exists.
    bool posed;
};

void draw_rigid(const BikeDrawing& d, Model* model, int body, Pass pass) {
    // The transform is both pushed for OpenGL and handed to the model functions together with the
    // eye.
    float position[3], rotation[9];
    push_body_transform(d.bike->bodies[body], position, rotation);
    if (pass == LIT)
        draw_model(model, d.eye, position, rotation);
    else
        draw_model_reflections(model, d.eye, position, rotation);
    glPopMatrix();
}

// Skinned models: the bones are in the world, so the modelview stays the
// camera's.
void draw_skinned(const BikeDrawing& d, Model* model, Pass pass) {
    const float* centres = &d.bike->definition.rider_bone_rest_points[0][0];
    if (pass == LIT)
        draw_model_with_bones(model, d.eye, d.rider.position, d.rider.rotation, centres, d.skeleton.joints,
                              d.skeleton.bones, RIDER_BONES);
    else
        draw_reflections_with_bones(model, d.eye, d.rider.position, d.rider.rotation, centres, d.skeleton.joints,
                                    d.skeleton.bones, RIDER_BONES);
}

void draw_head(const BikeDrawing& d, Pass pass) {
    // The head's frame is worked out from the rider's drawing frame rather than from a body of its
    // own, and again in each pass.
    RiderFrame head;
    aim_rider_head(d.bike, d.rider, head.position, head.rotation);
    push_frame(head);
    if (pass == LIT)
        draw_model(d.bike->head_model, d.eye, head.position, head.rotation);
    else
        draw_model_reflections(d.bike->head_model, d.eye, head.position, head.rotation);
    glPopMatrix();
}

// A group of parts sharing one skin: in the lit pass the skin is bound
// first; in the reflection pass the normal map before the first part that
// reflects.
struct Part {
    Model* model;
    int body;                  // -1: skinned rider body, -2: head, -3: rider plate
    bool hidden;
};

void draw_group(const BikeDrawing& d, const Part* parts, int count, int colour, int normal, int specular, Pass pass) {
    bool bound = false;
    // The lit pass binds even when no part of the group is drawn. The reflection pass waits for a
    // part that reflects, so a group without one changes no texture or shader.
    if (pass == LIT) {
        bind_skin_textures(colour, normal, specular);
        bound = true;
    }
    for (int i = 0; i < count; i++) {
        const Part& p = parts[i];
        if (!p.model || p.hidden) continue;
        if (pass == REFLECTIONS && !model_has_reflections(p.model)) continue;
        if (!bound) {
            bind_reflection_map(normal);
            bound = true;
        }
        // Both -1 and -3 end in the skinned branch, so the rider plate bends with the same bones
        // as the body and needs a posed skeleton.
        if (p.body >= 0)
            draw_rigid(d, p.model, p.body, pass);
        else if (p.body == -2)
            draw_head(d, pass);
        else
            draw_skinned(d, p.model, pass);
    }
}

void draw_pass(BikeDrawing& d, Pass pass) {
    BikeInstance* b = d.bike;
    // The helmet camera sits where these would fill the view.
    const bool lit = pass == LIT;
    // In the riding view the swingarm and rear wheel are left out of both passes, while the lower
    // fork and front wheel lose only their reflections.
    const bool hide_rear = d.riding_view;
    const bool hide_reflections = d.riding_view && !lit;
    const Part bike[4] = {{b->frame_model, BODY_FRAME, false},
                          {b->fork_upper_model, BODY_FORK_UPPER, false},
                          {b->fork_lower_model, BODY_FORK_LOWER, hide_reflections},
                          {b->swingarm_model, BODY_SWINGARM, hide_rear}};
    draw_group(d, bike, 4, b->bike_texture, b->bike_normal_map, b->bike_specular_map, pass);
    const Part wheels[2] = {{b->front_wheel_model, BODY_FRONT_WHEEL, hide_reflections},
                            {b->rear_wheel_model, BODY_REAR_WHEEL, hide_rear}};
    draw_group(d, wheels, 2, b->wheels_texture, b->wheels_normal_map, b->wheels_specular_map, pass);
    if (d.body_model) {
        // The pose is computed in the lit pass only, so that pass must come first with the same
        // BikeDrawing. It also has to precede the plates below, which test posed.
        if (lit && !d.posed) {
            pose_rider_skeleton(b, d.rider, &d.skeleton);
            d.posed = true;
        }
        const Part body[1] = {{d.body_model, -1, false}};
        draw_group(d, body, 1, b->rider_texture, b->rider_normal_map, b->rider_specular_map, pass);
    }
    if (d.mode == DRAW_WHOLE_RIDER && b->head_model) {
        const Part head[1] = {{b->head_model, -2, false}};
        draw_group(d, head, 1, b->head_texture, b->head_normal_map, b->head_specular_map, pass);
    }
    // The front plate moves with the upper fork and the side plates with the frame. The rider
    // plate appears only with the whole rider. All three share the number texture and have no
    // maps.
    const Part plates[3] = {{b->front_plate_model, BODY_FORK_UPPER, false},
                            {b->side_plates_model, BODY_FRAME, false},
                            {b->rider_plate_model, -3, !(d.mode == DRAW_WHOLE_RIDER && d.posed)}};
    draw_group(d, plates, 3, (int)b->number_texture, 0, 0, pass);
}

void draw_line_markers(const BikeInstance* b) {
    const LinePoint* points = grow_array_items<LinePoint>(&b->active_line);
    if (!points || b->active_line.count <= 0) return;
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f}, blue[3] = {0.5f, 0.5f, 1};
    glBegin(GL_QUADS);
    for (int i = 0; i < b->active_line.count; i++) {
        const LinePoint& p = points[i];
        const float at[3] = {p.x, p.y, p.z};
        // The point the robot state refers to is white and set further off its base. The others
        // are grey, or blue where the speed is negative.
        if (i == b->robot_state.point_index)
            draw_marker(at, white, 0.25f);
        else
            draw_marker(at, p.speed >= 0 ? grey : blue, 0.125f);
    }
    glEnd();
}

}  // namespace

void begin_lit_model_pass() {
    // With lighting on, the alpha of a vertex comes from the diffuse material, so this is how
    // model_alpha reaches the blending.
    const float material[4] = {1, 1, 1, model_alpha};
    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Texture 0 switches the unit off. Callers check multitexture() first.
void bind_map_unit(unsigned int unit, int texture) {
    gl_procs.glActiveTextureARB(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture) {
        texture_changes++;
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    // Unit 0 is selected again so that plain glBindTexture calls elsewhere keep acting on the
    // colour texture.
    gl_procs.glActiveTextureARB(GL_TEXTURE0_ARB);
}

// The alpha is 0 up to half the fade distance and rises to 1 at the full distance: for 10, a
// distance of 5 gives 0, 7.5 gives 0.5 and 10 gives 1. A fade distance that is zero, negative or
// NaN turns fading off.
float ghost_fade_alpha(float distance, float fade_distance) {
    if (!(fade_distance > 0)) return 1;
    const float half = fade_distance / 2;
    const float alpha = clampf((distance - half) / half, 0, 1);
    // clampf lets a NaN through, and only a NaN differs from itself; it is drawn opaque.
    return alpha == alpha ? alpha : 1;
}

// Leaves the matrix pushed: each call needs a glPopMatrix once the body is drawn.
void push_body_transform(dBodyID body, float out_position[3], float out_rotation[9]) {
    const RiderFrame f = body_frame(body);
    for (int i = 0; i < 3; i++) out_position[i] = f.position[i];
    for (int i = 0; i < 9; i++) out_rotation[i] = f.rotation[i];
    push_frame(f);
}

void bind_skin_textures(int colour, int normal, int specular) {
    if (multitexture()) {
        // A specular map counts only together with a normal map. With a normal map alone, unit 2
        // is switched off and SHADER_NORM_LIT is chosen.
        bind_map_unit(GL_TEXTURE2_ARB, normal && specular ? specular : 0);
        bind_map_unit(GL_TEXTURE1_ARB, normal);
        use_shader_program(normal && specular ? SHADER_NORM_SPEC_LIT : normal ? SHADER_NORM_LIT : SHADER_LIT);
    } else if (shaders_active) {
        use_shader_program(SHADER_LIT);
    }
    glBindTexture(GL_TEXTURE_2D, colour);
    if (colour) texture_changes++;
}

void bind_reflection_map(int normal) {
    // Without shaders there is nothing to choose. The environment texture is already on unit 0 and
    // is left untouched here.
    if (!shaders_active) return;
    if (multitexture()) bind_map_unit(GL_TEXTURE1_ARB, normal);
    use_shader_program(normal && multitexture() ? SHADER_NORM_ENV : SHADER_ENV);
}

// Emits four quads and must be called between glBegin(GL_QUADS) and glEnd. The black pair is 3
// wide and the coloured pair 2, which leaves a rim of 0.5. Each pair has opposite windings, so one
// side faces the viewer from either direction.
void draw_marker(const float p[3], const float colour[3], float size) {
    const float x = p[0], y = p[1], z = p[2];
    glColor3f(0, 0, 0);
    // Seen from above and from below.
    glVertex3f(x - 1.5f, y, z - 1.5f), glVertex3f(x - 1.5f, y, z + 1.5f);
    glVertex3f(x + 1.5f, y, z + 1.5f), glVertex3f(x + 1.5f, y, z - 1.5f);
    glVertex3f(x - 1.5f, y, z - 1.5f), glVertex3f(x + 1.5f, y, z - 1.5f);
    glVertex3f(x + 1.5f, y, z + 1.5f), glVertex3f(x - 1.5f, y, z + 1.5f);
    glColor3fv(colour);
    glVertex3f(x - 1, y + size, z - 1), glVertex3f(x - 1, y + size, z + 1);
    glVertex3f(x + 1, y + size, z + 1), glVertex3f(x + 1, y + size, z - 1);
    glVertex3f(x - 1, y - size, z - 1), glVertex3f(x + 1, y - size, z - 1);
    glVertex3f(x + 1, y - size, z + 1), glVertex3f(x - 1, y - size, z + 1);
}

void draw_bike_and_rider(BikeInstance* bike, int mode, const float eye[3]) {
    if (!bike) return;
    BikeDrawing d = {};
    d.bike = bike;
    d.eye = eye;
    d.mode = mode;
    d.riding_view = mode != DRAW_WHOLE_RIDER && bike->knockout_timer == 0;
    // The helmet view prefers its own rider model and falls back to the full one when the bike has
    // none.
    if (mode != DRAW_NO_RIDER && bike->rider_model)
        d.body_model = mode == DRAW_HELMET_VIEW && bike->rider_fp_model ? bike->rider_fp_model : bike->rider_model;
    // A copy of the rider body's transform, pitched back near the bars.
    d.rider = rider_drawing_frame(bike);

    begin_lit_model_pass();
    draw_pass(d, LIT);

    glDisable(GL_LIGHTING);
    // Reflections are added to the lit colours already drawn, so this pass has to come second.
    glBlendFunc(GL_ONE, GL_ONE);
    // Switches off the specular unit that the lit pass may have left on.
    if (multitexture()) bind_map_unit(GL_TEXTURE2_ARB, 0);
    // Stays on unit 0 for the whole pass, since bind_reflection_map changes only unit 1 and the
    // program.
    glBindTexture(GL_TEXTURE_2D, sky_textures[SKY_ENV]);
    if (sky_textures[SKY_ENV]) texture_changes++;
    draw_pass(d, REFLECTIONS);

    // Hands the fixed pipeline back to the code that draws next, including the markers below,
    // which use plain vertex colours.
    if (shaders_active) {
        if (multitexture()) bind_map_unit(GL_TEXTURE1_ARB, 0);
        use_shader_program(SHADER_FIXED);
    }
    if (debug_level == 2) draw_line_markers(bike);
}
