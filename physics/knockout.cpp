// The ropes of the knock-out: soft one-sided contacts that keep a thrown
// rider near his bike and pull him back onto the seat.
#include <math.h>

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"

// Tethers a thrown rider to his bike with ropes that pull only when stretched, and steers one foot
// back over the seat. pull_rider_to_seat shortens three ropes as knockout_timer falls, and
// rope_limit turns each overstretched one into a soft contact for the next world step. The foot
// only gets a velocity here; step_feet moves it.
enum { ROPE_K = 5000, ROPE_C = 500 };

// With no body, p is already in world coordinates.
static void world_point(dBodyID body, const float p[3], double out[3]) {
    if (!body) {
        for (int i = 0; i < 3; i++) out[i] = p[i];
        return;
    }
    dVector3 w;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
    for (int i = 0; i < 3; i++) out[i] = w[i];
}

void rope_limit(dBodyID b1, const float p1[3], dBodyID b2, const float p2[3], float length) {
    if (!b1 && !b2) return;
    double w1[3], w2[3], d[3];
    world_point(b1, p1, w1);
    world_point(b2, p2, w2);
    for (int i = 0; i < 3; i++) d[i] = w2[i] - w1[i];
    double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (!(d2 > (double)length * length)) return;   // also refuses NaN
    double depth = sqrt(d2) - length;
    if (!isfinite(d2) || !isfinite(depth)) return;

    const double h = tick_dt;
    // With erp = hK/(hK+C) and cfm = 1/(hK+C), a unit-normal row acts as a spring ROPE_K with
    // damping ROPE_C.
    float cfm = (float)(1.0 / (h * ROPE_K + ROPE_C));
    // The normal is not normalised: its length scales the row.
    add_soft_contact(b1, b2, w1, d, depth, CONTACT_MODE_SOFT, 0, h * ROPE_K * cfm, cfm);
}

void pull_rider_to_seat(BikeInstance* bike) {
    const BikeDefinition& def = bike->definition;
    dBodyID frame = bike->bodies[BODY_FRAME], rider = bike->bodies[BODY_RIDER];
    // The factor is 1/384: timer 512 gives 5 ft of rope, 320 gives 2.5 ft, and 128 or less gives
    // 0, where any gap pulls.
    float t = (bike->knockout_timer - 128) * 0.0026041667f;
    float length = 5.0f * (t < 0 ? 0 : t > 1 ? 1 : t);

    float seat[3];
    for (int i = 0; i < 3; i++) seat[i] = def.rider_position[i] - def.frame_position[i];
    static const float zero[3] = {0, 0, 0};
    static const float left[3] = {-5, 10, 0}, right[3] = {5, 10, 0};
    float seat_left[3], seat_right[3];
    for (int i = 0; i < 3; i++) {
        seat_left[i] = seat[i] + left[i];
        seat_right[i] = seat[i] + right[i];
    }
    rope_limit(frame, seat, rider, zero, length);
    // The side ropes join matching off-centre points of both bodies, so they also turn the rider
    // into line with the frame.
    rope_limit(frame, seat_left, rider, left, length);
    rope_limit(frame, seat_right, rider, right, length);

    if (bike->knockout_timer > 319) return;
    // The foot on the upper side swings over the seat.
    float lean = bike_lean_angle(frame);
    RiderFoot* foot = lean < 0 ? &bike->left_foot : &bike->right_foot;
    const float* peg = lean < 0 ? def.left_peg : def.right_peg;
    dVector3 target;
    dBodyGetRelPointPos(frame, peg[0], peg[1] + 3, peg[2] + 1, target);
    float d[3];
    for (int i = 0; i < 3; i++) d[i] = (float)target[i] - foot->position[i];
    if (!(d[0] != 0 || d[1] != 0 || d[2] != 0)) return;
    float v[3], n2 = 0;
    for (int i = 0; i < 3; i++) {
        v[i] = d[i] * 32;
        n2 += v[i] * v[i];
    }
    if (!isfinite(n2)) return;
    // Beyond 1/32 ft the foot moves at 4 ft/s; nearer, at 128 times the distance, so 1/64 ft gives
    // 2 ft/s and it slows on arrival.
    float scale = n2 > 1 ? 4 / sqrtf(n2) : 4;
    for (int i = 0; i < 3; i++) foot->velocity[i] = v[i] * scale;
}
