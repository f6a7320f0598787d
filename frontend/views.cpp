/*
 * Builds the camera for each view and has the world drawn from it: the rider's eye, a look-at
 * point, the TV view and, through chase_camera, the chase view. The rotations are nine floats by
 * rows whose columns are the camera's right, up and back axes, so the view looks along minus the
 * third column. The TV view takes the keyframes, the selected trackside camera or the free one,
 * and lays the ticker and lap box over a trackside camera. aim_trackside_camera moves a
 * TrackCamera one step at a time; render_tv_view only reads it.
 */
#include "frontend/views.h"

#include <GL/gl.h>
#include <math.h>
#include <stdio.h>

#include "engine/engine_settings.h"
#include "engine/fonts.h"
#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "engine/widgets.h"
#include "frontend/camera_keys.h"
#include "frontend/chase_camera.h"
#include "frontend/command_line.h"
#include "frontend/hud.h"
#include "frontend/main_loop.h"
#include "frontend/option_records.h"
#include "frontend/spectator_cameras.h"
#include "frontend/world_renderer.h"
#include "physics/bike_controls.h"
#include "physics/rider_slots.h"
#include "race/online_state.h"
#include "race/race_options.h"
#include "race/timing.h"
#include "track/lighting_cameras.h"

static const float PI = 3.14159265358979f;

// Yaw 0 and pitch 0 look along +z with right = (-1, 0, 0); positive yaw turns toward +x and
// positive pitch looks up.
void yaw_pitch_rotation(float out[9], float pitch, float yaw) {
    float sy = sinf(yaw), cy = cosf(yaw), sp = sinf(pitch), cp = cosf(pitch);
    const float right[3] = {-cy, 0, sy};
    const float up[3] = {-sp * sy, cp, -sp * cy};
    const float back[3] = {-cp * sy, -sp, -cp * cy};
    for (int row = 0; row < 3; row++) {
        out[row * 3 + 0] = right[row];
        out[row * 3 + 1] = up[row];
        out[row * 3 + 2] = back[row];
    }
}

// Needs a unit quaternion, w first; another length would not give unit axes, so keyframe_camera
// normalises before calling.
void quaternion_rotation(float out[9], float w, float x, float y, float z) {
    out[0] = 1 - 2 * (y * y + z * z);
    out[1] = 2 * (x * y - w * z);
    out[2] = 2 * (x * z + w * y);
    out[3] = 2 * (x * y + w * z);
    out[4] = 1 - 2 * (x * x + z * z);
    out[5] = 2 * (y * z - w * x);
    out[6] = 2 * (x * z - w * y);
    out[7] = 2 * (y * z + w * x);
    out[8] = 1 - 2 * (x * x + y * y);
}

// The horizontal part of the last look-at back axis that had one.
static float last_look_direction[2] = {0, 1};

void look_at_rotation(float out[9], const float eye[3], const float target[3]) {
    float back[3] = {eye[0] - target[0], eye[1] - target[1], eye[2] - target[2]};
    float horizontal = back[0] * back[0] + back[2] * back[2];
    float hx = back[0], hz = back[2];
    // With the eye straight above or below the target the horizontal direction vanishes; the last
    // one used stands in, so the picture doesn't spin. The negated test also catches a value that
    // is not a number.
    if (!(horizontal > 1e-12f) || !isfinite(horizontal)) {
        hx = last_look_direction[0];
        hz = last_look_direction[1];
        if (!finite3(back)) back[0] = hx, back[1] = 0, back[2] = hz;
    } else {
        float length = sqrtf(horizontal);
        last_look_direction[0] = hx / length;
        last_look_direction[1] = hz / length;
    }
    // Right has no vertical part, so the horizon stays level: back = (0, 0, 1) gives right = (1,
    // 0, 0) and up = (0, 1, 0).
    float right[3] = {hz, 0, -hx};
    float up[3];
    cross3(back, right, up);
    normalise3(right);
    normalise3(up);
    normalise3(back);
    for (int row = 0; row < 3; row++) {
        out[row * 3 + 0] = right[row];
        out[row * 3 + 1] = up[row];
        out[row * 3 + 2] = back[row];
    }
}

// The keyframe cubic of one component between P (tau 0) and S (tau 1),
// its slopes taken from the neighbours U before P and N after S.
static float key_cubic(float u, float p, float s, float n, float kp, float kn, float tau) {
    // Each slope is the mean of this segment's change and the neighbour's, scaled to this
    // segment's length. With u = 0, p = 10, s = 20 and kp = 2, m0 = (10 + 10 / 2) / 2 = 7.5. A k
    // of 0 means there is no neighbour at another tick and gives slope 0, so the motion eases in
    // or out there.
    float m0 = kp > 0 ? ((s - p) + (p - u) / kp) / 2 : 0;
    float m1 = kn > 0 ? ((s - p) + (n - s) / kn) / 2 : 0;
    return p + m0 * tau + (3 * (s - p) - 2 * m0 - m1) * tau * tau + (2 * (p - s) + m0 + m1) * tau * tau * tau;
}

// Fills in the keyframed camera for tick and returns 1; without keys it returns 0 and leaves the
// outputs untouched. The keys must be sorted by tick, as the search stops at the first later one.
int keyframe_camera(const GrowArray* keys, int tick, float position[3], float rotation[9], float* fov) {
    int count = keys ? keys->count : 0;
    if (count <= 0) return 0;
    const CameraKeyframe* key = grow_array_items<CameraKeyframe>(keys);
    int i = 0;
    while (i < count && key[i].tick <= tick) i++;
    float q[4];   // x, y, z, w
    if (i == 0 || i == count) {
        const CameraKeyframe& k = key[i == 0 ? 0 : count - 1];
        for (int c = 0; c < 3; c++) position[c] = k.position[c];
        for (int c = 0; c < 4; c++) q[c] = k.rotation[c];
        *fov = k.field_of_view;
    } else {
        const CameraKeyframe &P = key[i - 1], &S = key[i];
        const CameraKeyframe &U = key[i >= 2 ? i - 2 : 0], &N = key[i + 1 < count ? i + 1 : count - 1];
        // d is at least 1, since P is at or before tick and S after it, so keys with the same tick
        // can't cause a division by zero.
        float d = (float)(S.tick - P.tick);
        float tau = clampf((tick - P.tick) / d, 0, 1);
        float kp = (P.tick - U.tick) / d, kn = (N.tick - S.tick) / d;
        for (int c = 0; c < 3; c++)
            position[c] = key_cubic(U.position[c], P.position[c], S.position[c], N.position[c], kp, kn, tau);
        // The short way round: each neighbour on the same side as S.
        float su[4], sp[4], sn[4];
        const CameraKeyframe* from[3] = {&U, &P, &N};
        float* to[3] = {su, sp, sn};
        for (int k = 0; k < 3; k++) {
            float dot = 0;
            for (int c = 0; c < 4; c++) dot += from[k]->rotation[c] * S.rotation[c];
            // q and -q are the same turn, so a neighbour with a negative dot product is flipped;
            // blending across the two signs would swing the long way.
            for (int c = 0; c < 4; c++) to[k][c] = dot < 0 ? -from[k]->rotation[c] : from[k]->rotation[c];
        }
        for (int c = 0; c < 4; c++) q[c] = key_cubic(su[c], sp[c], S.rotation[c], sn[c], kp, kn, tau);
        *fov = P.field_of_view + (S.field_of_view - P.field_of_view) * tau;
    }
    // The four cubics run independently, so their result is not of unit length; a vanishing one
    // falls back to no turn.
    float length = sqrtf(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (length > 1e-6f && isfinite(length)) {
        for (float& c : q) c /= length;
    } else {
        q[0] = q[1] = q[2] = 0;
        q[3] = 1;
    }
    quaternion_rotation(rotation, q[3], q[0], q[1], q[2]);
    // The keys hold the free camera's turn; its look axis is the other way.
    for (int c = 0; c < 3; c++) {
        // Negating the first and third rows is half a turn about the vertical, so the result is
        // still a rotation. The identity quaternion then looks along +z, like yaw 0 and pitch 0.
        rotation[c] = -rotation[c];
        rotation[6 + c] = -rotation[6 + c];
    }
    return 1;
}

// An angle brought into (-pi, pi].
static float wrap_angle(float a) {
    if (!isfinite(a)) return 0;
    a = fmodf(a, 2 * PI);
    if (a > PI) a -= 2 * PI;
    if (a <= -PI) a += 2 * PI;
    return a;
}

// value moved toward target by at most step, never past it.
static float approach(float value, float target, float step) {
    if (value < target) return value + step < target ? value + step : target;
    return value - step > target ? value - step : target;
}

// Keeps the target's rate only when it carries the target further from the aim; a target already
// coming toward it is left to the error term.
static float same_sign_or_zero(float rate, float error) { return rate * error > 0 ? rate : 0; }

// Steers by rates: the target or the controls give a wanted yaw and pitch rate, the stored rates
// move toward it by at most pi rad/s per second, and one step of them is added to the angles. When
// following, snap skips the chase and points straight at the target, for a camera just switched
// to.
void aim_trackside_camera(TrackCamera* camera, const ControlInputs& controls, const float target_position[3],
                          const float target_velocity[3], int snap) {
    if (!camera) return;
    const float dt = (float)tick_dt;
    float ref_yaw = camera->yaw, ref_pitch = camera->pitch;
    float yaw_target, pitch_target;
    if (auto_camera && finite3(target_position) && finite3(target_velocity)) {
        const float K[3] = {camera->x, camera->y, camera->z};
        const float* T = target_position;
        const float T1[3] = {T[0] + target_velocity[0] * dt, T[1] + target_velocity[1] * dt,
                             T[2] + target_velocity[2] * dt};
        float yaw0 = atan2f(T[0] - K[0], T[2] - K[2]), yaw1 = atan2f(T1[0] - K[0], T1[2] - K[2]);
        float flat0 = hypotf(T[0] - K[0], T[2] - K[2]), flat1 = hypotf(T1[0] - K[0], T1[2] - K[2]);
        float pitch0 = atan2f(T[1] - K[1], flat0), pitch1 = atan2f(T1[1] - K[1], flat1);
        float ry = clampf(wrap_angle(yaw1 - yaw0) / dt, -2 * PI, 2 * PI);
        float rp = clampf((pitch1 - pitch0) / dt, -2 * PI, 2 * PI);
        if (snap) {
            // Starting from the exact bearing makes both errors 0, and with them both wanted
            // rates, so a new camera starts at rest on the target.
            ref_yaw = yaw0;
            ref_pitch = pitch0;
        }
        // The error acts as a rate: a yaw error of 0.5 rad asks for 0.5 rad/s, plus the target's
        // own rate when that has the same sign.
        float ey = clampf(wrap_angle(yaw0 - ref_yaw), -PI / 2, PI / 2);
        float ep = pitch0 - ref_pitch;
        yaw_target = ey + same_sign_or_zero(ry, ey);
        pitch_target = ep * PI / 4 + same_sign_or_zero(rp, ep);
        if (snap) {
            camera->yaw_rate = yaw_target;
            camera->pitch_rate = pitch_target;
        }
        if (camera->autofovsize > 0) {
            float distance = sqrtf((T[0] - K[0]) * (T[0] - K[0]) + (T[1] - K[1]) * (T[1] - K[1]) +
                                   (T[2] - K[2]) * (T[2] - K[2]));
            // The factor is 2 x 180 / pi, so autofovsize spans half the view: 10 at 100 ft gives 2
            // x 5.71 = 11.4 degrees before the limits.
            float target = clampf(atan2f(camera->autofovsize, distance) * 114.59155902616465f, MIN_FIELD_OF_VIEW,
                                  MAX_FIELD_OF_VIEW);
            // Without snap the zoom closes at twice the gap plus one degree per second: 10 degrees
            // off moves at 21 degrees per second.
            if (snap)
                camera->fov = target;
            else
                camera->fov = approach(camera->fov, target, dt * (2 * fabsf(camera->fov - target) + 1));
        }
    } else {
        yaw_target = controls.steer * 3 * PI / 8;
        pitch_target = controls.shift * PI / 4;
    }
    // approach can't bring an infinite rate back, so such a rate restarts from 0.
    if (!isfinite(camera->yaw_rate)) camera->yaw_rate = 0;
    if (!isfinite(camera->pitch_rate)) camera->pitch_rate = 0;
    camera->yaw_rate = approach(camera->yaw_rate, yaw_target, PI * dt);
    camera->pitch_rate = approach(camera->pitch_rate, pitch_target, PI * dt);
    camera->yaw = wrap_angle(ref_yaw + dt * camera->yaw_rate);
    camera->pitch = clampf(ref_pitch + dt * camera->pitch_rate, -PI / 2, PI / 2);
    if (!isfinite(camera->pitch)) camera->pitch = 0;
    camera->fov = isfinite(camera->fov) ? clampf(fabsf(camera->fov), MIN_FIELD_OF_VIEW, MAX_FIELD_OF_VIEW) : 90.0f;
}

// ---- Rider's eye -----------------------------------------------------------

void render_first_person(dBodyID body, int followed_slot) {
    if (!body) return;
    const dReal* p = dBodyGetPosition(body);
    const dReal* m = dBodyGetRotation(body);   // 3 x 4, row-major
    float h = (float)first_person_height_option.value;
    // The eye slides on a line in the body's frame: height 0 is a, 1 is b, and 0.5 is about (0,
    // 0.779, -0.797).
    const float a[3] = {0, 0.5f, -0.4f}, b[3] = {0, 1.058383f, -1.1933695f};
    float local[3], eye[3], rotation[9];
    for (int c = 0; c < 3; c++) local[c] = a[c] + h * (b[c] - a[c]);
    for (int row = 0; row < 3; row++) {
        for (int col = 0; col < 3; col++) rotation[row * 3 + col] = (float)m[row * 4 + col];
        eye[row] = (float)(p[row] + m[row * 4] * local[0] + m[row * 4 + 1] * local[1] + m[row * 4 + 2] * local[2]);
    }
    if (print_orientation) {
        // The video stream owns standard output while it is recorded.
        FILE* out = record_video ? stderr : stdout;
        fprintf(out, "t=%f p0=%f p1=%f p2=%f x0=%f x1=%f x2=%f z0=%f z1=%f z2=%f\n", race_tick * tick_dt, eye[0],
                eye[1], eye[2], rotation[0], rotation[3], rotation[6], rotation[2], rotation[5], rotation[8]);
    }
    float angle = (float)first_person_angle_option.value * PI / 180;
    float ca = cosf(angle), sa = sinf(angle);
    // Turns up and back about the right axis. A positive angle looks down; at 90 degrees back
    // would equal the body's up.
    for (int row = 0; row < 3; row++) {
        float up = rotation[row * 3 + 1], back = rotation[row * 3 + 2];
        rotation[row * 3 + 1] = up * ca - back * sa;
        rotation[row * 3 + 2] = up * sa + back * ca;
    }
    const dReal* v = dBodyGetLinearVel(body);
    for (int c = 0; c < 3; c++) listener.velocity[c] = (float)v[c];
    render_world(eye, rotation, (float)fov_option.value, followed_slot);
}

// The world from a camera that stands still: the listener does not move
// and no rider is seen from its own helmet.
static void render_still_camera(const float eye[3], const float rotation[9], float fov) {
    for (float& v : listener.velocity) v = 0;
    render_world(eye, rotation, fov, -1);
}

void render_look_at(const float eye[3], const float target[3]) {
    float rotation[9];
    look_at_rotation(rotation, eye, target);
    render_still_camera(eye, rotation, (float)fov_option.value);
}

// ---- TV view ---------------------------------------------------------------

static const float TICKER_LINES = 40;
// The sum of the widths in draw_ticker_entry: 3 for the place, 3 for the number, 0.5 for the strip
// and 15 for the name.
static const float TICKER_CELL = 21.5f;

// The entries the ticker lists: a spectating client leaves out the riders
// simulated on its own machine.
static int ticker_entries(const StandingsEntry* list, int count, const StandingsEntry* out[MAX_RIDERS]) {
    int n = 0;
    for (int i = 0; i < count && i < MAX_RIDERS; i++) {
        int slot = list[i].slot;
        if (slot < 0 || slot >= MAX_RIDERS) continue;
        if (race_online() && race_entry_slot == NO_SLOT && rider_kinds[slot] == SLOT_LOCAL) continue;
        out[n++] = &list[i];
    }
    return n;
}

// The gap from the leader to entry j in seconds, or a negative value when
// none is known (a rider known only from the network has no gate times here).
static float ticker_gap(const StandingsEntry& leader, const StandingsEntry& entry) {
    int ticks = crossing_gap_ticks(leader, entry);
    return ticks > 0 ? (float)(ticks * tick_dt) : -1;
}

static void draw_ticker_entry(const StandingsEntry* const* shown, int j, int total) {
    char text[32];
    fill_quad(0, 0, 0, 1, 0, 2, TICKER_CELL, -1);
    snprintf(text, sizeof text, "%d", j + 1);
    draw_text_centred(1, 1, 1, 1, 0, 3, text);
    glTranslatef(3, 0, 0);
    fill_quad(1, 1, 1, 1, 0, 1, 3, 0);
    int slot = shown[j]->slot;
    snprintf(text, sizeof text, "%3.3s", slot_number(slot));
    draw_text_centred(0, 0, 0, 1, 0, 3, text);
    glTranslatef(3, 0, 0);
    fill_quad(0, 0, 0, 1, 0, 1, 0.5f, 0);
    glTranslatef(0.5f, 0, 0);
    fill_quad(1, 1, 1, 1, 0, 1, 15, 0);
    if (remote_riders[slot].name) {
        // Names from a server are cut to the white box.
        char name[64];
        snprintf(name, sizeof name, "%.63s", remote_riders[slot].name);
        size_t length = strlen(name);
        while (length > 0 && text_width(name) > 15) name[--length] = 0;
        draw_text(0, 0, 0, 1, name, 0);
    }
    glTranslatef(0, -1, 0);
    if (total > 1 && j > 0) {
        float gap = ticker_gap(*shown[0], *shown[j]);
        if (gap >= 0) {
            snprintf(text, sizeof text, "%7.3f", gap);
            draw_text(1, 1, 1, 1, text, 0);
        }
    }
    glTranslatef(15, 1, 0);
}

void draw_ticker_and_lap_box() {
    const StandingsEntry* list = results_final ? final_standings : standings;
    const StandingsEntry* shown[MAX_RIDERS];
    int n = ticker_entries(list, standings_count, shown);
    float width = overlay_extent[1] > 0 ? TICKER_LINES * overlay_extent[0] / overlay_extent[1] : 0;
    begin_text_frame(TICKER_LINES);
    // The strip moves half a cell a second. With n = 3 at 9 s, s = 4.5, k = 4 and x = -10.75, so
    // the leader's cell, index 4 mod 4 = 0, is half off the left edge. The extra index n is a
    // blank cell between the last entry and the first.
    float s = 0.5f * (float)game_time;
    float k = floorf(s);
    float x = (k - s) * TICKER_CELL;
    glTranslatef(x, -0.25f, 0);
    int index = (int)fmodf(k, (float)(n + 1));
    for (int drawn = 0; x <= width && drawn < 1000; drawn++, x += TICKER_CELL) {
        glPushMatrix();
        if (index == n)
            fill_quad(0, 0, 0, 1, 0, 2, TICKER_CELL, -1);
        else
            draw_ticker_entry(shown, index, standings_count);
        glPopMatrix();
        glTranslatef(TICKER_CELL, 0, 0);
        index = index == n ? 0 : index + 1;
    }
    end_frame();

    begin_text_frame(TICKER_LINES);
    glTranslatef(width - 5, -1.25f, 0);
    int laps = n > 0 ? laps_from_passed(shown[0]->gates_passed) : 0;
    if (laps < finish_lap) {
        // With finish_lap 5 the box is green for laps 1 to 4 and white for lap 5, the last.
        float shade = laps == finish_lap - 1 ? 1.0f : 0.0f;
        fill_quad(shade, 1, shade, 1, 0, 1, 5, 0);
        char text[24];
        snprintf(text, sizeof text, "Lap %d", laps + 1);
        draw_text_centred(0, 0, 0, 1, 0, 5, text);
    } else {
        // Once the leader has done finish_lap laps, a chequered flag of 4 by 2 squares fills the
        // same 5 by 1 box.
        for (int row = 0; row < 2; row++)
            for (int col = 0; col < 4; col++) {
                float c = (row + col) % 2 == 0 ? 0.0f : 1.0f;
                fill_quad(c, c, c, 1, col * 1.25f, 1 - row * 0.5f, (col + 1) * 1.25f, 0.5f - row * 0.5f);
            }
    }
    end_frame();
}

void render_tv_view() {
    float rotation[9];
    if (keycam_mode && camera_keys.count > 0) {
        float position[3], fov;
        keyframe_camera(&camera_keys, race_tick, position, rotation, &fov);
        render_still_camera(position, rotation, fov);
        return;
    }
    TrackCamera* camera = grow_array_item<TrackCamera>(&track_cameras, camera_index);
    // camera_index -1 means the free camera, which is default_camera rather than an entry of
    // track_cameras.
    if (!camera) camera = &default_camera;
    yaw_pitch_rotation(rotation, camera->pitch, camera->yaw);
    const float eye[3] = {camera->x, camera->y, camera->z};
    render_still_camera(eye, rotation, camera->fov);
    if (camera_index >= 0) draw_ticker_and_lap_box();
}

void render_rider_view(BikeInstance* rider) {
    if (rider) render_first_person(rider_body(rider), viewed_slot);
}

void render_chase_view(int slot) {
    if (slot >= 0 && slot < MAX_RIDERS && riders[slot]) chase_camera(riders[slot], rider_kinds[slot] == SLOT_LOCAL);
}
