// The track's statues: the lit pass with each statue's texture and, under
// the shader programs, its normal and specular maps; the additive pass of
// the reflective parts with the sky's environment map.
#include "frontend/statues.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <math.h>

#include "engine/core_utils.h"
#include "engine/engine_settings.h"
#include "engine/gl_extensions.h"
#include "engine/model_drawing.h"
#include "engine/models.h"
#include "engine/shader_programs.h"
#include "frontend/bike_drawing.h"
#include "frontend/billboards.h"
#include "frontend/option_records.h"
#include "track/lighting_cameras.h"
#include "track/track_objects.h"

namespace {

// At Model Geometric Detail D up to this, statues beyond
// CULL_FEET x D^2 ft are not drawn.
const int CULL_DETAIL = 10;
// Detail 5 hides statues beyond 20 x 25 = 500 ft, detail 10 those beyond 2000 ft.
const float CULL_FEET = 20;

bool drawable(const Statue& s) { return s.model && s.texture; }

// The maps need both active shaders and the multitexture entry point; without either, statues are
// drawn with their own texture alone.
bool map_units() { return shaders_active && gl_info.has_multitexture && gl_procs.glActiveTextureARB; }

}  // namespace

int statue_culled(int detail, float distance) {
    if (detail > CULL_DETAIL) return 0;
    // Detail 0 or less hides every statue. The negated comparison also hides one whose distance is
    // not a number.
    return detail <= 0 || !(distance <= CULL_FEET * detail * detail);
}

int face_statue_to_eye(Statue* s, const float eye[3]) {
    const float dx = eye[0] - s->x, dy = eye[1] - s->y, dz = eye[2] - s->z;
    const float distance = sqrtf(dx * dx + dy * dy + dz * dz);
    // With lod_bias 0 and lod_scale 1, an angle_power of 30 turns the statue once the eye is more
    // than 30 ft away; an angle_power of 0 means it never turns.
    const float w = s->angle_power - lod_bias, far = lod_scale * distance;
    if (s->angle_power == 0 || !(w * w < far * far)) return 0;
    // A = (d.z, 0, -d.x) normalised; F = A x up = the way to the eye.
    const float length = sqrtf(dx * dx + dz * dz);
    if (!(length > 1e-6f) || !isfinite(length)) return 0;   // straight above: keep the last facing
    // An eye due +x gives d = (1, 0, 0), A = (0, 0, -1) and F = (1, 0, 0). Height is left out, so
    // the statue stays upright.
    const float a[3] = {dz / length, 0, -dx / length};
    const float f[3] = {-a[2], 0, a[0]};
    for (int i = 0; i < 3; i++) {
        s->orientation[i][0] = a[i];
        s->orientation[i][1] = i == 1 ? 1.0f : 0.0f;
        s->orientation[i][2] = f[i];
    }
    return 1;
}

void draw_statue(Statue* s, const float eye[3], int reflection_pass) {
    const float dx = eye[0] - s->x, dy = eye[1] - s->y, dz = eye[2] - s->z;
    // The early return comes before glPushMatrix, so the matrix stack stays balanced.
    if (statue_culled((int)model_detail_option.value, sqrtf(dx * dx + dy * dy + dz * dz))) return;
    glPushMatrix();
    glTranslatef(s->x, s->y, s->z);
    face_statue_to_eye(s, eye);
    const float(*o)[3] = s->orientation;
    // OpenGL reads m by columns, so the row-major orientation is transposed here.
    const float m[16] = {o[0][0], o[1][0], o[2][0], 0, o[0][1], o[1][1], o[2][1], 0,
                         o[0][2], o[1][2], o[2][2], 0, 0,       0,       0,       1};
    glMultMatrixf(m);
    glColor4f(1, 1, 1, 1);
    const float position[3] = {s->x, s->y, s->z};
    const float* rotation = &s->orientation[0][0];
    if (reflection_pass)
        draw_model_reflections(s->model, eye, position, rotation);
    else
        draw_model(s->model, eye, position, rotation);
    glPopMatrix();
}

void draw_statues(const float eye[3]) {
    Statue* statues = grow_array_items<Statue>(&track_statues);
    const int count = statues ? track_statues.count : 0;
    const bool units = map_units();

    if (shaders_active) use_shader_program(SHADER_LIT);
    glEnable(GL_LIGHT0);
    begin_lit_model_pass();
    // These hold what is bound, so that a run of statues sharing textures changes no state. 0 for
    // both maps matches the SHADER_LIT selected above.
    int bound = -1, normal = 0, specular = 0;
    for (int i = 0; i < count; i++) {
        Statue* s = &statues[i];
        if (!drawable(*s)) continue;
        if (s->texture != bound) {
            glBindTexture(GL_TEXTURE_2D, s->texture);
            texture_changes++;
            bound = s->texture;
        }
        if (units && (s->normal_map != normal || s->specular_map != specular)) {
            if (s->normal_map != normal) bind_map_unit(GL_TEXTURE1_ARB, normal = s->normal_map);
            if (s->specular_map != specular) bind_map_unit(GL_TEXTURE2_ARB, specular = s->specular_map);
            // The program is chosen again only when a map changes, so it and the bound maps must
            // change together.
            use_shader_program(specular ? SHADER_NORM_SPEC_LIT : normal ? SHADER_NORM_LIT : SHADER_LIT);
        }
        draw_statue(s, eye, 0);
    }
    if (units) {
        // Unbinding both units makes normal = 0 true again for the second pass.
        bind_map_unit(GL_TEXTURE2_ARB, 0);
        bind_map_unit(GL_TEXTURE1_ARB, 0);
    }

    if (shaders_active) use_shader_program(SHADER_ENV);
    glDisable(GL_LIGHTING);
    // Source and destination are simply added, so the reflection brightens the lit statue already
    // in the frame.
    glBlendFunc(GL_ONE, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, sky_textures[SKY_ENV]);
    if (sky_textures[SKY_ENV]) texture_changes++;
    normal = 0;
    for (int i = 0; i < count; i++) {
        Statue* s = &statues[i];
        if (!drawable(*s) || !model_has_reflections(s->model)) continue;
        if (units && s->normal_map != normal) {
            bind_map_unit(GL_TEXTURE1_ARB, normal = s->normal_map);
            use_shader_program(normal ? SHADER_NORM_ENV : SHADER_ENV);
        }
        draw_statue(s, eye, 1);
    }
    if (units && normal) bind_map_unit(GL_TEXTURE1_ARB, 0);
    // Blending is switched off for what follows, while lighting stays off and the additive blend
    // function stays set.
    glDisable(GL_BLEND);
    if (shaders_active) use_shader_program(SHADER_FIXED);
}
