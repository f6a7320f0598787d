// The rider's feet: where they are each tick, on the bike and off it, and
// the foot-down phase of the physics step ("Dab When Stopped" and backing
// up).
#include "physics/rider_feet.h"

#include <math.h>

#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/bike_instance.h"
#include "physics/dab_assist.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/rider_pose.h"
#include "track/terrain.h"

// The tick the gates dropped (the race code's).

namespace {

const float GRAVITY = 32.0f;
const float FOOT_ABOVE_GROUND = 0.25f;
const float FOOT_DRAG = 0.9375f;



void point_velocity(dBodyID body, const float p[3], float out[3]) {
    dVector3 v;
    dBodyGetPointVel(body, p[0], p[1], p[2], v);
    for (int i = 0; i < 3; i++) out[i] = (float)v[i];
}

void body_point(dBodyID body, const float p[3], float out[3]) {
    dVector3 w;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
    for (int i = 0; i < 3; i++) out[i] = (float)w[i];
}

double frame_speed2(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// Both feet from the pose, moving with the rider body.
void feet_from_pose(BikeInstance* bike) {
    dBodyID rider = bike->bodies[BODY_RIDER];
    rider_pose_targets(bike, bike->left_foot.position, nullptr, bike->right_foot.position, nullptr);
    point_velocity(rider, bike->left_foot.position, bike->left_foot.velocity);
    point_velocity(rider, bike->right_foot.position, bike->right_foot.velocity);
}

// One foot of a knocked-out rider: gravity, the ground, drag, the leg's
// reach from its hip and the plane below the hips.
void step_loose_foot(BikeInstance* bike, RiderFoot* foot, const float hip[3], float leg, const float plane_point[3],
                     const float plane_normal[3]) {
    dBodyID rider = bike->bodies[BODY_RIDER];
    float* p = foot->position;
    float* v = foot->velocity;
    v[1] -= GRAVITY * (float)tick_dt;
    const Terrain* t = current_terrain;
    if (t && t->heights && isfinite(p[0]) && isfinite(p[2])) {
        float ground = height_grid_sample(t, p[0], p[2]) + FOOT_ABOVE_GROUND;
        if (p[1] < ground) {
            p[1] = ground;
            v[0] = v[1] = v[2] = 0;
        }
    }
    for (int i = 0; i < 3; i++) v[i] *= FOOT_DRAG;
    tether_foot(rider, hip, leg, p, v);
    keep_foot_above_plane(rider, plane_point, plane_normal, p, v);
}

}  // namespace

float dab_speed_limit(const BikeInstance* bike) {
    float limit = bike->max_dab_speed;
    if (bike->bump_timer <= -512.0f && !(limit >= 75.0f)) limit = 75.0f;
    return limit;
}

void tether_foot(dBodyID body, const float anchor[3], float length, float position[3], float velocity[3]) {
    float d[3] = {position[0] - anchor[0], position[1] - anchor[1], position[2] - anchor[2]};
    float d2 = dot3(d, d);
    if (length * length > d2) return;
    float dist = sqrtf(d2);
    if (!(dist > 0) || !isfinite(dist)) return;   // on the anchor: no direction to keep it in
    float u[3] = {d[0] / dist, d[1] / dist, d[2] / dist};
    for (int i = 0; i < 3; i++) position[i] = anchor[i] + length * u[i];
    float w[3];
    point_velocity(body, anchor, w);
    float radial = dot3(u, velocity), anchor_radial = dot3(u, w);
    for (int i = 0; i < 3; i++) velocity[i] += u[i] * (anchor_radial - radial);
}

void keep_foot_above_plane(dBodyID body, const float point[3], const float normal[3], float position[3],
                           float velocity[3]) {
    float d[3] = {position[0] - point[0], position[1] - point[1], position[2] - point[2]};
    float r = dot3(normal, d);
    if (!(r < 0)) return;
    for (int i = 0; i < 3; i++) position[i] -= r * normal[i];
    float w[3];
    point_velocity(body, position, w);
    float along = dot3(normal, velocity), body_along = dot3(normal, w);
    for (int i = 0; i < 3; i++) velocity[i] += normal[i] * (body_along - along);
}

int auto_dab_wanted(const BikeInstance* bike, float speed2) {
    if (!(bike->setup_flags & SETUP_AUTO_DAB)) return 0;
    float limit = dab_speed_limit(bike);
    if (speed2 > limit * limit) return 0;
    const float fast = speed_thresholds[0], slow = speed_thresholds[1];
    dBodyID frame = bike->bodies[BODY_FRAME];
    if (speed2 > fast * fast) {
        // A fast rider only dabs when leaning: from no lean at 15 ft/s to
        // pi/4 at 30 ft/s.
        float s = sqrtf(speed2);
        float needed = clampf((s - fast) / (2 * fast - fast), 0, 1) * (float)(M_PI / 4);
        if (fabsf(bike_lean_angle(frame)) < needed) return 0;
    }
    if (bike->throttle == 0 || bike->clutch == 0 || speed2 < slow * slow) return 1;
    return fabsf(bike_lean_angle(frame)) > (float)(M_PI / 16) ? 1 : 0;
}

void foot_down_phase(BikeInstance* bike) {
    dBodyID frame = bike->bodies[BODY_FRAME];
    const float slow = speed_thresholds[1];
    float s2 = (float)frame_speed2(bike);
    if (!isfinite(s2)) return;
    const bool knocked_out = bike->knockout_timer > 0;

    if (bike->back_up > 0 && s2 < slow * slow) {
        // Walking the bike back: a smooth push every second.
        double p = (1.0 - cos((race_tick & 127) * 0.049473900056532176)) * 0.5;
        // Before the start only every fourth push.
        int first_push = (race_start_tick + 128) & ~127;
        if (race_tick < first_push && (race_tick & 384) != 0) p = 0;
        bike->sit_dab = knocked_out ? 0.0f : 1.0f;
        const dReal* R = dBodyGetRotation(frame);
        float target[3] = {(float)(4 * p * R[2]), (float)(4 * p * R[6]), (float)(4 * p * R[10])};
        servo_body_velocity(frame, 2000.0f, target);
        add_yaw_motor(frame, -bike->steer * p * (M_PI / 2), 2000.0);
        return;
    }
    if (!auto_dab_wanted(bike, s2)) return;

    float limit = dab_speed_limit(bike);
    float s = sqrtf(s2);
    // 1 at rest, 0 at the dab speed limit.
    float f = limit > 0 ? clampf((s - limit) / (0 - limit), 0, 1) : 1.0f;
    if (bike->sit_dab > f) f = bike->sit_dab;
    if (knocked_out) f = 0;
    bike->sit_dab = clampf(f, 0, 1);

    // Hold a stopped bike with both brakes and a pull toward rest.
    if (s2 < slow * slow && (bike->throttle == 0 || bike->clutch == 0) && bike->front_contact.depth > 0 &&
        bike->rear_contact.depth > 0) {
        bike->front_brake = bike->rear_brake = 1;
        const float rest[3] = {0, 0, 0};
        servo_body_velocity(frame, 1000.0f, rest);
    }
}

void step_feet(BikeInstance* bike) {
    bike->crash_pose_blend -= 4.0f * (float)tick_dt;
    if (!(bike->crash_pose_blend > 0)) bike->crash_pose_blend = 0;
    if (bike->knockout_timer <= 0) {
        feet_from_pose(bike);
        return;
    }
    RiderFoot* feet[2] = {&bike->left_foot, &bike->right_foot};
    for (RiderFoot* foot : feet)
        for (int i = 0; i < 3; i++) foot->position[i] += foot->velocity[i] * (float)tick_dt;

    const BikeDefinition& def = bike->definition;
    dBodyID rider = bike->bodies[BODY_RIDER];
    float hips[2][3];
    body_point(rider, def.left_hip, hips[0]);
    body_point(rider, def.right_hip, hips[1]);
    float leg = def.thigh_length + def.shin_length;
    // The plane at least a foot below the left hip along the rider's down
    // axis: legs do not bend up through the body.
    const dReal* R = dBodyGetRotation(rider);
    float n[3] = {(float)-R[1], (float)-R[5], (float)-R[9]};
    float plane[3] = {hips[0][0] + n[0], hips[0][1] + n[1], hips[0][2] + n[2]};
    for (int k = 0; k < 2; k++) step_loose_foot(bike, feet[k], hips[k], leg, plane, n);

    // The feet feed the knock-out ropes: a foot that went non-finite starts
    // again at its hip, moving with the rider.
    for (int k = 0; k < 2; k++) {
        if (finite3(feet[k]->position) && finite3(feet[k]->velocity)) continue;
        for (int i = 0; i < 3; i++) feet[k]->position[i] = hips[k][i];
        point_velocity(rider, hips[k], feet[k]->velocity);
    }
}
