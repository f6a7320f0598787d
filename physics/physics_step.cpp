// The order of one physics step of a rider and bike, the small phases that
// belong to no other module (run state, bump timer, take-off and landing
// ticks, the rider's seat springs, joint force compensation, the rider
// velocity ring), and the tick of the whole field.
#include "physics/physics_step.h"

#include <math.h>
#include <string.h>

#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/dab_assist.h"
#include "physics/drivetrain.h"
#include "physics/physics_world.h"
#include "physics/rider_feet.h"
#include "physics/steering.h"
#include "physics/suspension.h"
#include "platform/clock.h"

const float speed_thresholds[2] = {15.0f, 5.0f};

// The share of the rider's mass the seat springs and the seat damper are
// scaled by.
const double RIDER_SEAT_MASS_FACTOR = 0.21333333333333335;

PhysicsTickTimes physics_tick_times;
int physics_tick_timing = 0;

namespace {


inline double body_speed2(dBodyID body) {
    const dReal* v = dBodyGetLinearVel(body);
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

// Take-off and landing: the first tick of falling with both wheels off the
// ground, and the first touch after it.
void update_takeoff_landing(BikeInstance* b) {
    bool touching = b->front_contact.depth > 0.0f || b->rear_contact.depth > 0.0f;
    if (touching && b->landing_tick < b->takeoff_tick) b->landing_tick = race_tick;
    if (!touching && dBodyGetLinearVel(b->bodies[BODY_FRAME])[1] < 0.0 && b->takeoff_tick <= b->landing_tick)
        b->takeoff_tick = race_tick;
}

// The rider's seat springs: two soft one-sided contacts pull the rider
// sphere toward a seat target that moves with sit/dab and lean; the rider
// joint's suspension axis is a pure damper.
void rider_seat_springs(BikeInstance* b) {
    const BikeDefinition& def = b->definition;
    dBodyID frame = b->bodies[BODY_FRAME], rider = b->bodies[BODY_RIDER];
    const dReal* R = dBodyGetRotation(frame);
    float Y[3] = {(float)R[1], (float)R[5], (float)R[9]};
    float Z[3] = {(float)R[2], (float)R[6], (float)R[10]};
    const dReal* pr = dBodyGetPosition(rider);
    float P[3] = {(float)pr[0], (float)pr[1], (float)pr[2]};
    dVector3 S;
    dBodyGetRelPointPos(frame, def.rider_position[0] - def.frame_position[0],
                        def.rider_position[1] - def.frame_position[1],
                        def.rider_position[2] - def.frame_position[2], S);
    float d[3] = {(float)S[0] - P[0], (float)S[1] - P[1], (float)S[2] - P[2]};
    float dy = d[0] * Y[0] + d[1] * Y[1] + d[2] * Y[2];
    float dz = d[0] * Z[0] + d[1] * Z[1] + d[2] * Z[2];

    float tz = clampf((0.5f + 0.5f * b->sit_dab) * dy - b->lean, -0.75f, 0.75f);
    float ez = dz - tz;
    float ey = dy + 0.125f - 0.5f * b->sit_dab;
    double w = def.rider_mass * RIDER_SEAT_MASS_FACTOR;

    double k, c;
    if (dz >= -0.75f && dz <= 0.75f) {
        k = 100.0f * fabsf(ez) + 600.0f * b->rider_z_spring;
        c = 0.0;
    } else {
        k = c = 2500.0;
    }
    if (k * w > 0.0) {
        float n[3];
        for (int q = 0; q < 3; q++) n[q] = ez >= 0.0f ? Z[q] : -Z[q];
        add_spring_contact(rider, frame, P, n, fabsf(ez), k * w, c * w);
    }

    if (dy >= -0.75f && dy <= 0.5f) {
        k = 400.0f * b->rider_y_spring;
        c = 100.0f * b->rider_y_damping;
    } else {
        k = c = 2500.0;
    }
    if (k * w + c * w > 0.0) {
        float n[3];
        for (int q = 0; q < 3; q++) n[q] = ey >= 0.0f ? Y[q] : -Y[q];
        add_spring_contact(rider, frame, P, n, fabsf(ey), k * w, c * w);
    }

    double damper = (30.0f * b->rider_z_damping + 5.0f) * w;
    dJointID joint = b->joints[JOINT_RIDER];
    if (joint && damper > 0.0 && isfinite(damper)) {
        dJointSetHinge2Param(joint, dParamSuspensionERP, 0.0);
        dJointSetHinge2Param(joint, dParamSuspensionCFM, 1.0 / damper);
    }
}

}  // namespace

int bike_physics_active(const BikeInstance* bike) { return bike->physics_fade > 0.25f ? 1 : 0; }

float bike_lean_angle(dBodyID body) {
    const dReal* p = dBodyGetPosition(body);
    dVector3 up, fw;
    dBodyGetRelPointPos(body, 0, 1, 0, up);
    dBodyGetRelPointPos(body, 0, 0, -1, fw);
    double ux = up[0] - p[0], uz = up[2] - p[2];
    double fx = fw[0] - p[0], fz = fw[2] - p[2];
    double h = sqrt(fx * fx + fz * fz);
    // A nose pointing straight up or down has no heading to lean across.
    if (!(h > 1e-9) || !isfinite(h)) return 0.0f;
    double s = (uz * fx - ux * fz) / h;
    if (!isfinite(s)) return 0.0f;
    if (s > 1.0) s = 1.0;
    if (s < -1.0) s = -1.0;
    return (float)(acos(s) - M_PI / 2);
}

void servo_body_velocity(dBodyID body, float gain, const float target[3]) {
    const dReal* v = dBodyGetLinearVel(body);
    double dv[3] = {v[0] - target[0], v[1] - target[1], v[2] - target[2]};
    double s2 = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2];
    if (s2 < 0.25 * 0.25 || !isfinite(s2)) return;
    double s = sqrt(s2);
    double pull = (s - 0.25) * 0.8;
    if (pull > 1.0) pull = 1.0;
    if (pull < 0.0) pull = 0.0;
    double f = -gain * pull / s;
    if (!isfinite(f)) return;
    dBodyAddForce(body, f * dv[0], f * dv[1], f * dv[2]);
}

void compensate_joint_forces(BikeInstance* b) {
    if (race_tick <= 1 || b->knockout_timer > 0) return;
    dBodyID frame = b->bodies[BODY_FRAME];
    const dReal* P = dBodyGetPosition(frame);
    double F[3] = {0, 0, 0}, T[3] = {0, 0, 0};
    for (int j = 0; j < BIKE_JOINTS; j++) {
        dJointID joint = b->joints[j];
        if (!joint) return;
        dBodyID b1 = dJointGetBody(joint, 0), b2 = dJointGetBody(joint, 1);
        if (!b1 || !b2) return;
        const dJointFeedback& fb = b->joint_feedback[j];
        const dReal* p1 = dBodyGetPosition(b1);
        const dReal* p2 = dBodyGetPosition(b2);
        double r1[3] = {p1[0] - P[0], p1[1] - P[1], p1[2] - P[2]};
        double r2[3] = {p2[0] - P[0], p2[1] - P[1], p2[2] - P[2]};
        for (int q = 0; q < 3; q++) {
            F[q] += fb.f1[q] + fb.f2[q];
            T[q] += fb.t1[q] + fb.t2[q];
        }
        T[0] += r1[1] * fb.f1[2] - r1[2] * fb.f1[1] + r2[1] * fb.f2[2] - r2[2] * fb.f2[1];
        T[1] += r1[2] * fb.f1[0] - r1[0] * fb.f1[2] + r2[2] * fb.f2[0] - r2[0] * fb.f2[2];
        T[2] += r1[0] * fb.f1[1] - r1[1] * fb.f1[0] + r2[0] * fb.f2[1] - r2[1] * fb.f2[0];
    }
    for (int q = 0; q < 3; q++)
        if (!isfinite(F[q]) || !isfinite(T[q])) return;
    dBodyAddForce(frame, -F[0], -F[1], -F[2]);
    dBodyAddTorque(frame, -T[0], -T[1], -T[2]);
}

void add_spring_contact(dBodyID b1, dBodyID b2, const float position[3], const float normal[3], float depth,
                        double k, double c) {
    double hk = tick_dt * k;
    double sum = hk + c;
    // A spring with no error pushes nothing, and its normal is only the sign
    // of a zero: such a row, with no speed along it, is one the solver cannot
    // take from "free" to "pushing" when another row loads it (it gives up and
    // zeroes every later impulse, the tyres' too).  An unturned rider sitting
    // exactly on his target makes it every tick, so it is not made.
    if (!(sum > 0.0) || !isfinite(sum) || !(depth > 0.0f) || !isfinite(depth)) return;
    for (int q = 0; q < 3; q++)
        if (!isfinite(position[q]) || !isfinite(normal[q])) return;
    float cfm = (float)(1.0 / sum);   // single precision, as the springs are tuned
    add_soft_contact(b1, b2, position, normal, depth, CONTACT_MODE_SOFT, 0.0, hk * cfm, cfm);
}

void step_bike_physics(BikeInstance* b) {
    if (!bike_physics_active(b)) {
        step_feet(b);
        return;
    }
    dBodyID frame = b->bodies[BODY_FRAME];

    if (b->run_state == 0 && race_tick * tick_dt > race_start_tick * tick_dt + 2.0 &&
        body_speed2(frame) < 5.0 * 5.0)
        b->run_state = 1;

    if (b->bump_timer < -1.0f)
        b->bump_timer += 1.0f;
    else if (b->bump_timer > 1.0f)
        b->bump_timer -= 1.0f;
    else
        b->bump_timer = 0.0f;

    update_takeoff_landing(b);
    check_ejection(b);
    if (b->knockout_timer > 0) knockout_phase(b);

    float saved_sit_dab = b->sit_dab, saved_front = b->front_brake, saved_rear = b->rear_brake;
    foot_down_phase(b);
    if (b->knockout_timer <= 0) rider_seat_springs(b);  // a thrown rider is not held on
    step_fork(b);
    step_shock(b);
    if (!(b->setup_flags2 & SETUP2_ARCADE))
        steering_model(b);
    else if (b->knockout_timer < 1)
        arcade_steering(b);
    step_auto_shift(b);
    step_engine(b);
    step_brakes(b);
    steering_damping_phase(b);
    compensate_joint_forces(b);
    low_speed_assist(b);
    b->sit_dab = saved_sit_dab;
    b->front_brake = saved_front;
    b->rear_brake = saved_rear;
    step_feet(b);

    const dReal* v = dBodyGetLinearVel(b->bodies[BODY_RIDER]);
    float* ring = b->rider_velocity_ring[race_tick & 3];
    for (int q = 0; q < 3; q++) ring[q] = (float)v[q];
}

// The physics engine aborts the process on a non-finite body state, so a
// bike whose forces went non-finite loses them for this tick.
static void guard_bike_forces(BikeInstance* b) {
    for (int k = 0; k < BIKE_BODIES; k++) {
        dBodyID body = b->bodies[k];
        if (!body) continue;
        const dReal* f = dBodyGetForce(body);
        const dReal* t = dBodyGetTorque(body);
        if (!isfinite(f[0]) || !isfinite(f[1]) || !isfinite(f[2])) dBodySetForce(body, 0, 0, 0);
        if (!isfinite(t[0]) || !isfinite(t[1]) || !isfinite(t[2])) dBodySetTorque(body, 0, 0, 0);
    }
}

void step_physics_tick(BikeInstance* const* bikes, int count) {
    int64_t t0 = physics_tick_timing ? velk_time_us() : 0;
    for (int i = 0; i < count; i++) {
        BikeInstance* b = bikes[i];
        if (!b) continue;
        reset_bike_if_not_finite(b);
        if (bike_physics_active(b)) collide_bike_with_terrain(b);
        guard_bike_forces(b);
    }
    int64_t t1 = physics_tick_timing ? velk_time_us() : 0;
    dWorldStep(world, tick_dt);
    dJointGroupEmpty(contact_group);
    int64_t t2 = physics_tick_timing ? velk_time_us() : 0;
    for (int i = 0; i < count; i++) {
        if (!bikes[i]) continue;
        if (reset_bike_if_not_finite(bikes[i])) continue;
        step_bike_physics(bikes[i]);
    }
    if (physics_tick_timing) {
        int64_t t3 = velk_time_us();
        physics_tick_times.contacts_us += (double)(t1 - t0);
        physics_tick_times.world_us += (double)(t2 - t1);
        physics_tick_times.bikes_us += (double)(t3 - t2);
    }
}
