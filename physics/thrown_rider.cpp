// The two knock-out phases of the physics step: throwing the rider off when
// he is shaken too hard, and the knock-out itself until he sits again.
#include <math.h>

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/crashes.h"

static float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Two tests can throw the rider: his speed against the frame, then his average acceleration over
// four ticks. A nonzero knockout_timer skips both, and a negative bump_timer keeps either from
// firing.
void check_ejection(BikeInstance* bike) {
    if (bike->knockout_timer != 0) return;
    dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
    if (!frame || !rider) return;

    // Just after landing a long jump the rider is thrown off more easily.
    float scale = 1.5f;
    if (bike->takeoff_tick <= bike->landing_tick) {
        float air = (float)((bike->landing_tick - bike->takeoff_tick) * tick_dt);
        float since = (float)((race_tick - bike->landing_tick) * tick_dt);
        // a rises from 0 at 0.559 s of air time to 1 at about 0.685 s, and b falls from 1 at 0.125
        // s after landing to 0 at 0.25 s. Only when both are 1 does scale drop to 1.0, which
        // lowers the speed limit from 46.5 to 31 ft/s.
        float a = clamp01((air - 0.559f) * 7.936508655548096f);
        float b = clamp01((since - 0.25f) * -8.0f);
        scale = 1.5f - 0.5f * a * b;
    }

    const dReal* v = dBodyGetLinearVel(rider);
    const dReal* p = dBodyGetPosition(rider);
    dVector3 frame_v;
    // Taking the frame's velocity at the rider's own position keeps a spinning bike from looking
    // like a rider coming loose.
    dBodyGetPointVel(frame, p[0], p[1], p[2], frame_v);
    double dv[3] = {v[0] - frame_v[0], v[1] - frame_v[1], v[2] - frame_v[2]};
    double speed_limit = 31.0 * scale;
    if (dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2] > speed_limit * speed_limit && bike->bump_timer >= 0) {
        knock_rider_off(bike);
        return;
    }

    const float* old_v = bike->rider_velocity_ring[race_tick & 3];
    double acc[3];
    // The factor 0.25 / tick_dt treats the ring slot as four ticks old, so the slot must be read
    // before this tick's velocity overwrites it.
    for (int i = 0; i < 3; i++) acc[i] = (v[i] - old_v[i]) * 0.25 / tick_dt;
    // Gravity is added back, so free fall reads as zero and steady riding as 32.
    acc[1] += 32;
    double acc_limit = 1376.0 * scale;
    if (acc[0] * acc[0] + acc[1] * acc[1] + acc[2] * acc[2] > acc_limit * acc_limit && bike->knockout_timer == 0 &&
        bike->bump_timer >= 0)
        knock_rider_off(bike);
}

// Back on the seat: the rider sphere at the seat point, turned with the
// frame and moving with it, and the seat joint attached again.
static void reseat_rider(BikeInstance* bike) {
    const BikeDefinition& def = bike->definition;
    dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
    float seat[3];
    for (int i = 0; i < 3; i++) seat[i] = def.rider_position[i] - def.frame_position[i];
    dVector3 p, v;
    dBodyGetRelPointPos(frame, seat[0], seat[1], seat[2], p);
    dBodyGetPointVel(frame, p[0], p[1], p[2], v);
    // Pose and velocity are set before the joint is attached, so that it has no gap or speed
    // difference to correct in the next step.
    dBodySetPosition(rider, p[0], p[1], p[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    dBodySetLinearVel(rider, v[0], v[1], v[2]);
    const dReal* w = dBodyGetAngularVel(frame);
    dBodySetAngularVel(rider, w[0], w[1], w[2]);
    if (bike->joints[JOINT_RIDER]) dJointAttach(bike->joints[JOINT_RIDER], rider, frame);
}

// The timer counts down only in ticks where the rider moves slower than 2 ft/s. Above 511 he is
// left to tumble; from 511 down he is also pulled toward the seat, moving or not, and at 0 he is
// seated again.
void knockout_phase(BikeInstance* bike) {
    if (bike->knockout_timer <= 0) return;
    const BikeDefinition& def = bike->definition;
    dBodyID frame = bike->bodies[BODY_FRAME], bars = bike->bodies[BODY_FORK_UPPER], rider = bike->bodies[BODY_RIDER];
    if (!frame || !bars || !rider) return;

    const dReal* v = dBodyGetLinearVel(rider);
    if (v[0] * v[0] + v[1] * v[1] + v[2] * v[2] >= 4) {
        // Still moving: the timer holds and the arms keep him near the bars.
        float arm = 0.875f * (def.upper_arm_length + def.forearm_length);
        rope_limit(rider, def.left_shoulder, bars, def.left_grip, arm);
        rope_limit(rider, def.right_shoulder, bars, def.right_grip, arm);
        if (bike->knockout_timer > 511) {
            const float hip[3] = {0, def.right_hip[1], def.right_hip[2]};
            const float behind[3] = {0, def.right_grip[1], def.right_grip[2] + 10};
            rope_limit(rider, hip, bars, behind, 8);
        }
        if (bike->rider_shape) {
            float rider_p[3], rider_r[3][3], p[3], r[3][3];
            body_pose_floats(rider, rider_p, rider_r);
            if (bike->frame_shape) {
                body_pose_floats(frame, p, r);
                collide_shapes(bike->frame_shape, frame, p, r, bike->rider_shape, rider, rider_p, rider_r, 0);
            }
            if (bike->fork_upper_shape) {
                body_pose_floats(bars, p, r);
                collide_shapes(bike->fork_upper_shape, bars, p, r, bike->rider_shape, rider, rider_p, rider_r, 0);
            }
        }
        if (bike->knockout_timer <= 511) pull_rider_to_seat(bike);
    } else {
        // A count of 512 becomes 511 here, so the pull begins in this same tick.
        bike->knockout_timer--;
        if (bike->knockout_timer <= 511) pull_rider_to_seat(bike);
    }
    if (bike->knockout_timer == 0) reseat_rider(bike);
}
