/*
 * Draws one camera's picture with fixed-function OpenGL, after moving the flaggers to the state
 * the race clock calls for. render_world runs the helpers in a fixed order, and each relies on the
 * matrix, depth and fog state the steps before it left behind. The flagger code changes the shared
 * track_billboards, which are drawn later in the same call. Riders go through two passes tied
 * together by the alpha and mode arrays: the first fills them and draws the solid riders, the
 * second blends the rest over the finished scene.
 */
#include "frontend/world_renderer.h"

#include <GL/gl.h>
#include <math.h>

#include "engine/engine_settings.h"
#include "engine/game_clock.h"
#include "engine/gl_extensions.h"
#include "engine/models.h"
#include "engine/shader_programs.h"
#include "engine/texture_manager.h"
#include "engine/vector_math.h"
#include "frontend/billboards.h"
#include "frontend/bike_drawing.h"
#include "frontend/gl_state.h"
#include "frontend/lens_flares.h"
#include "frontend/option_records.h"
#include "frontend/statues.h"
#include "physics/bike_controls.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/race_collisions.h"
#include "race/timing.h"
#include "track/lighting_cameras.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/ground_textures.h"
#include "track/terrain_mesh.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

static const float SKY_HALF_SIZE = 2886;

// A cube's corner lies sqrt(3) times its half size from the centre, so the far plane is divided by
// that and 1 percent is kept as margin. A far plane of 1000 gives about 572; beyond roughly 5049
// the fixed SKY_HALF_SIZE takes over.
float sky_box_half_size(float far_plane) {
    float fit = 0.99f * far_plane / sqrtf(3.0f);
    return fit < SKY_HALF_SIZE ? fit : SKY_HALF_SIZE;
}

int passed_position_gate(int passed) {
    // With a first lap of 10 positions and no normal lap, 12 passed becomes 9, the last index of
    // the first lap.
    if (normal_lap_length <= 0 && passed >= first_lap_length) passed = first_lap_length - 1;
    return position_gate(passed, nullptr);
}

// ---- Flaggers --------------------------------------------------------------

int start_flagger_state(float t, float s, float duration) {
    // Each limit belongs to the later state. With s = 30 and a duration of 4, state 1 begins at
    // 30.1, state 2 at 30.4, state 3 at 31 and state 4 at 35. State 3 spans exactly the walk of
    // start_flagger_walk.
    if (t < s + 0.1f) return 0;
    if (t < s + 0.4f) return 1;
    if (t < s + 1.0f) return 2;
    if (t < s + 1 + duration) return 3;
    return 4;
}

float start_flagger_walk(float t, float s, float duration) {
    // The negated test also catches a NaN duration. Without a usable duration the flagger jumps
    // from one end to the other at s + 1 instead of dividing by zero.
    if (!(duration > 0)) return t >= s + 1 ? 1.0f : 0.0f;
    return clampf((t - (s + 1)) / duration, 0, 1);
}

// The tests run from the end of the race backwards, so the last lap wins when it is also the
// halfway lap. With finish_lap 5 and halfway_lap 2, lap counts 0 to 5 give 0, 0, 1, 0, 2, 3.
int lap_flagger_state(const StandingsEntry* leader) {
    int laps = leader ? laps_from_passed(leader->gates_passed + 1) : 0;
    if (laps >= finish_lap) return 3;
    if (laps == finish_lap - 1) return 2;
    if (laps == halfway_lap) return 1;
    return 0;
}

// A flagger billboard's new texture; a change restarts its animation.
static void set_flagger_texture(Billboard* billboard, int texture) {
    // update_flaggers comes here every frame, so without this return the animation would restart
    // each time and stay at its beginning. The old texture is stopped before its index is
    // overwritten.
    if (billboard->texture == texture) return;
    stop_texture_animation(billboard->texture);
    billboard->texture = texture;
    start_texture_animation(texture, race_tick);
}

static void update_checkpoint_flaggers() {
    // The flags are rebuilt from nothing on each call, so a checkpoint clears by itself once no
    // rider near it counts as down.
    for (int i = 0; i < checkpoint_count; i++) track_checkpoints[i].rider_down = 0;
    for (int i = 0; i < standings_count && i < MAX_RIDERS; i++) {
        int slot = standings[i].slot;
        if (slot < 0 || slot >= MAX_RIDERS || !riders[slot]) continue;
        // A network rider not heard from for a second is not known to be down.
        if (race_online() && rider_kinds[slot] == SLOT_HISTORY && slot != client_slot &&
            (race_tick - last_update_tick[slot]) * tick_dt >= 1.0)
            continue;
        if (!is_run_spoiled(riders[slot])) continue;
        // The rider is charged to the gate passed last, which is where the flagger listing that
        // gate shows the alert.
        int gate = passed_position_gate(gates_passed(riders[slot]));
        if (gate >= 0 && gate < checkpoint_count) track_checkpoints[gate].rider_down = 1;
    }
    CheckpointFlagger* flaggers = grow_array_items<CheckpointFlagger>(&checkpoint_flaggers);
    for (int i = 0; i < checkpoint_flaggers.count; i++) {
        Billboard* billboard = grow_array_item<Billboard>(&track_billboards, flaggers[i].billboard);
        if (!billboard) continue;
        // The normal texture is set first and one flagged gate is enough to replace it. The
        // assignment bypasses set_flagger_texture, so no animation is restarted here.
        billboard->texture = flaggers[i].normal_texture;
        for (int gate : flaggers[i].gates)
            if (gate >= 0 && gate < checkpoint_count && track_checkpoints[gate].rider_down)
                billboard->texture = flaggers[i].alert_texture;
    }
}

void update_flaggers() {
    if (first_lap_length + normal_lap_length == 0) return;
    const StartFlagger& start = track_flaggers.start;
    if (Billboard* billboard = grow_array_item<Billboard>(&track_billboards, start.billboard)) {
        float t = (float)(race_tick * tick_dt);
        // The start is cut to whole seconds: a start tick at 30.7 seconds counts as 30, and the
        // flagger's states and walk are timed from there.
        float s = floorf((float)(flagger_start_tick * tick_dt));
        float f = start_flagger_walk(t, s, start.duration);
        billboard->x = start.point_a[0] + f * (start.point_b[0] - start.point_a[0]);
        billboard->y = start.point_a[1] + f * (start.point_b[1] - start.point_a[1]);
        billboard->z = start.point_a[2] + f * (start.point_b[2] - start.point_a[2]);
        // The points' y is a height above the ground, so the terrain height is added at the
        // current spot. As y was just recomputed from the points, the addition does not pile up
        // from frame to frame.
        if (current_terrain && current_terrain->heights)
            billboard->y += height_grid_sample(current_terrain, billboard->x, billboard->z);
        set_flagger_texture(billboard, start.textures[start_flagger_state(t, s, start.duration)]);
    }
    const LapFlagger& lap = track_flaggers.lap;
    if (Billboard* billboard = grow_array_item<Billboard>(&track_billboards, lap.billboard))
        set_flagger_texture(billboard, lap.textures[lap_flagger_state(standings_count > 0 ? &standings[0] : nullptr)]);
    update_checkpoint_flaggers();
}

// ---- Sky -------------------------------------------------------------------

// The five faces north, east, south, west and up, each from its top-left
// corner.
static const float SKY_FACES[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},
};
// The coordinates stop 1/128 short of each edge, half a texel of a 64-texel image, which keeps
// filtering from mixing in the opposite edge at the seams.
static const float SKY_UV[4][2] = {
    {1.0f / 128, 1.0f / 128}, {1.0f / 128, 127.0f / 128}, {127.0f / 128, 127.0f / 128}, {127.0f / 128, 1.0f / 128}};

static void draw_sky() {
    // With no sky to paint over the previous picture, the colour buffer has to be cleared too.
    if (fugly_mode) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    // The sky leaves no depth behind, so it cannot hide anything drawn later, however far away
    // that is.
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glPushMatrix();
    // At this point the modelview holds the camera's rotation alone, which keeps the box centred
    // on the eye. Drawn after the translation, the sky would slide as the camera moves.
    float size = sky_box_half_size(scene_lighting.far_plane);
    glScalef(size, size, size);
    glColor4f(1, 1, 1, 1);
    for (int face = 0; face < 5; face++) {
        glBindTexture(GL_TEXTURE_2D, sky_textures[face]);
        texture_changes++;
        glBegin(GL_QUADS);
        for (int corner = 0; corner < 4; corner++) {
            glTexCoord2fv(SKY_UV[corner]);
            glVertex3fv(SKY_FACES[face][corner]);
        }
        glEnd();
    }
    glPopMatrix();
    glDepthMask(GL_TRUE);
}

// ---- Lights ----------------------------------------------------------------

static void set_lights() {
    const SceneLighting& l = scene_lighting;
    const float global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1};
    // The zero w makes this a directional light. OpenGL transforms the vector by the modelview
    // current at the glLightfv call, so the lights must be set after the view rotation is loaded,
    // and again for each camera.
    const float position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0};
    const float ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1};
    const float sun[4] = {l.sun_color[0], l.sun_color[1], l.sun_color[2], 1};
    glEnable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
}

// ---- Riders ----------------------------------------------------------------

static int first_local_slot() {
    for (int slot = 0; slot < MAX_RIDERS; slot++)
        if (rider_kinds[slot] == SLOT_LOCAL && riders[slot]) return slot;
    return -1;
}

static float frame_distance(const BikeInstance* a, const BikeInstance* b) {
    const dReal* p = dBodyGetPosition(frame_body(a));
    const dReal* q = dBodyGetPosition(frame_body(b));
    double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return (float)sqrt(dx * dx + dy * dy + dz * dz);
}

// Solid riders now, each rider's alpha and draw mode kept for the faded
// pass.
static void draw_solid_riders(const float eye[3], int followed_slot, float alpha[MAX_RIDERS], int mode[MAX_RIDERS]) {
    // Ghost fading is measured from the first local rider. With -1 here, no distance is taken and
    // is_ghost_rider alone decides who leaves the solid pass.
    int local = first_local_slot();
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        alpha[slot] = 1;
        mode[slot] = slot != followed_slot ? DRAW_WHOLE_RIDER
                                           : (hide_rider_option.selected == 1 ? DRAW_NO_RIDER : DRAW_HELMET_VIEW);
        BikeInstance* rider = riders[slot];
        if (!rider) continue;
        // Offline, a recorded rider fades by its distance from the local one. Any value below 1
        // postpones the rider to draw_faded_riders.
        if (local >= 0 && !race_online() && rider_kinds[slot] == SLOT_HISTORY)
            alpha[slot] = ghost_fade_alpha(frame_distance(riders[local], rider),
                                           (float)ghost_fade_distance_option.value);
        else if (is_ghost_rider(slot))
            alpha[slot] = 0;
        if (alpha[slot] >= 1) draw_bike_and_rider(rider, mode[slot], eye);
    }
}

static void draw_faded_riders(const float eye[3], const float alpha[MAX_RIDERS], const int mode[MAX_RIDERS]) {
    for (int slot = 0; slot < MAX_RIDERS; slot++) {
        // This is the counterpart of the solid pass's test, so no rider is drawn twice in a frame.
        if (!riders[slot] || !(alpha[slot] < 1)) continue;
        model_alpha = alpha[slot];
        draw_bike_and_rider(riders[slot], mode[slot], eye);
        // model_alpha is shared with the model drawing and the solid pass does not set it, so it
        // has to return to 1 here.
        model_alpha = 1;
    }
}

// ---- Debug racing lines ----------------------------------------------------

static void draw_racing_lines(const float eye[3]) {
    if (!line_store) return;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    // The store is a flat array with LINE_SLOTS_PER_SEGMENT entries per segment; the smaller count
    // keeps the index inside it.
    int segments = first_lap_segments < line_store_segments ? first_lap_segments : line_store_segments;
    for (int s = 0; s < segments; s++)
        for (int k = 0; k < LINE_SLOTS_PER_SEGMENT; k++) {
            const LineSlot& line = line_store[s * LINE_SLOTS_PER_SEGMENT + k];
            if (!line.points || line.count <= 0) continue;
            glBegin(GL_LINE_STRIP);
            for (int i = 0; i < line.count; i++) {
                const LinePoint& p = line.points[i];
                float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
                // Opacity falls with the squared distance from the eye: 0.9 at 10 units, 0.1 at
                // 30, and the floor of 0.0625 from about 31 units on.
                glColor4f(1, 1, 1, clampf(1 - 0.001f * (dx * dx + dy * dy + dz * dz), 0.0625f, 1));
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
        }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

// ---- The frame -------------------------------------------------------------

void render_world(const float eye[3], const float rotation[9], float fov, int followed_slot) {
    model_cache.model_vertices_drawn = 0;
    model_cache.model_triangles_drawn = 0;
    gl_info.shader_switches = 0;
    gl_info.texture_switches = 0;
    billboards_drawn = 0;
    texture_changes = 0;

    // Flaggers come before animate_textures, so an animation started by a texture change is
    // already running when the textures are advanced to this tick.
    update_flaggers();
    animate_textures(race_tick);

    for (int c = 0; c < 3; c++) listener.position[c] = eye[c];
    for (int i = 0; i < 9; i++) listener.rotation[i] = rotation[i];
    Terrain* terrain = current_terrain;
    if (terrain) {
        for (int c = 0; c < 3; c++) {
            terrain->camera_pos[c] = eye[c];
            terrain->view_dir[c] = -rotation[c * 3 + 2];
        }
        update_ground_textures(terrain);
    }

    set_projection((float)viewport_size[0], (float)viewport_size[1], fov);
    // OpenGL reads matrices by column, so copying the row-major rotation index for index hands it
    // the transpose. For a rotation that is the inverse, which is what turns world directions into
    // camera directions.
    float view[16] = {0};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) view[i * 4 + j] = rotation[i * 3 + j];
    view[15] = 1;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMultMatrixf(view);
    if (shaders_active) set_env_matrix(rotation);

    glEnable(GL_DEPTH_TEST);
    // ALWAYS is used rather than disabling the test, because OpenGL writes no depth while the test
    // is off.
    glDepthFunc(GL_ALWAYS);
    draw_sky();
    // Fog starts after the sky, which would otherwise be drawn in fog as well.
    if (fog_density > 0) glEnable(GL_FOG);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    set_lights();
    if (terrain) draw_terrain(terrain);

    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    // Fragments below 0.75 alpha are dropped whole, so cut-out textures leave no depth in their
    // holes. The test goes off again before the billboards and the faded riders, whose low alpha
    // would fail it.
    glAlphaFunc(GL_GEQUAL, 0.75f);
    float alpha[MAX_RIDERS];
    int mode[MAX_RIDERS];
    draw_solid_riders(eye, followed_slot, alpha, mode);
    draw_statues(eye);
    glDisable(GL_ALPHA_TEST);
    if (track_billboards.count > 0) draw_billboards(eye, rotation);
    draw_faded_riders(eye, alpha, mode);
    if (shaders_active) use_shader_program(0);
    if (debug_level == 2) draw_racing_lines(eye);
    if (fog_density > 0) glDisable(GL_FOG);

    // The flares get the eye and rotation as arguments and are drawn under an identity modelview,
    // without being hidden by scene depth.
    glLoadIdentity();
    glDepthFunc(GL_ALWAYS);
    draw_lens_flares(eye, rotation);
}
