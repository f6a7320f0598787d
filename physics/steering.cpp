// The steering torque about the steering axis, applied between the front
// wheel and the frame: the normal model, the arcade lean motor and the
// steering damper.
#include "physics/steering.h"

#include <math.h>
#include <string.h>

#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "track/terrain.h"

namespace {

// Widest lock: steering_lock ends here at low speed, and steering_model widens to it as the wheel
// leaves the ground.
const float QUARTER_PI = 0.7853982f;
const float TWO_PI = 6.2831855f;


// Unit steering axis in frame-body coordinates (up and back).
void steering_axis(const BikeInstance* b, float e[3]) {
    const BikeDefinition& def = b->definition;
    float len2 = 0.0f;
    for (int q = 0; q < 3; q++) {
        e[q] = def.fork_upper_position[q] - def.fork_lower_position[q];
        len2 += e[q] * e[q];
    }
    // Coincident fork points, or a NaN, fall back to straight up, so the division below stays
    // finite.
    if (!(len2 > 0.0f)) {
        e[0] = 0.0f, e[1] = 1.0f, e[2] = 0.0f;
        return;
    }
    float inv = 1.0f / sqrtf(len2);
    for (int q = 0; q < 3; q++) e[q] *= inv;
}

// cs of the steering share, with a zero lock counting as fully slid once
// the slip is past it.
inline float share_ratio(float num, float den) {
    if (den != 0.0f) return clampf(num / den, 0.0f, 1.0f);
    return num > 0.0f ? 1.0f : 0.0f;
}

}  // namespace

// The frame gets the exact opposite of the wheel's torque, so the pair adds no net turning to the
// bike. A non-finite torque is dropped before it can spread through the bodies' state.
void apply_steering_torque(BikeInstance* b, float torque) {
    if (!isfinite(torque)) return;
    float e[3];
    steering_axis(b, e);
    dVector3 ew;
    dBodyVectorToWorld(b->bodies[BODY_FRAME], e[0], e[1], e[2], ew);
    dBodyAddTorque(b->bodies[BODY_FRONT_WHEEL], torque * ew[0], torque * ew[1], torque * ew[2]);
    dBodyAddTorque(b->bodies[BODY_FRAME], -torque * ew[0], -torque * ew[1], -torque * ew[2]);
}

float front_slip_angle(const BikeInstance* b) {
    float e[3];
    steering_axis(b, e);
    // At right angles to the axis in the body's y-z plane; moving along -f counts as zero slip.
    // With p = -10 and q = 1 the result is about -0.1 rad.
    float f[3] = {0.0f, -e[2], e[1]};
    const dReal* vw = dBodyGetLinearVel(b->bodies[BODY_FRONT_WHEEL]);
    dVector3 v;
    dBodyVectorFromWorld(b->bodies[BODY_FORK_UPPER], vw[0], vw[1], vw[2], v);
    double p = v[0] * f[0] + v[1] * f[1] + v[2] * f[2];
    double q = v[0];
    // Below a speed of 1 the direction of travel means little, so the slip reads 0; a NaN velocity
    // also ends here.
    if (!(p * p + q * q > 1.0)) return 0.0f;
    return (float)(-atan2(q, -p));
}

// Turns the angle error into a wanted rate and returns a torque from the rate error. Errors within
// 0.03125 rad ask for no rate, leaving pure damping. At rest, an error of 0.1 wants (0.1 -
// 0.03125) * 8 = 0.55 rad/s and yields about 0.275.
float steer_angle_controller(const BikeInstance* b, float target) {
    dJointID j = b->joints[JOINT_STEERING];
    float theta = (float)dJointGetHingeAngle(j), omega = (float)dJointGetHingeAngleRate(j);
    float e = clampf(target - theta, -0.25f, 0.25f);
    float s = 0.0f;
    if (fabsf(e) > 0.03125f) s = copysignf((fabsf(e) - 0.03125f) * 8.0f, e);
    float d = s - omega;
    const float eps = 0.0004166666666666667f;
    float r = d >= 0.0f ? fmaxf(d - eps, 0.0f) : fminf(d + eps, 0.0f);
    return clampf(0.5f * r, -2.0f / 3.0f, 2.0f / 3.0f);
}

// Blends in 1/speed from full lock at fs to the restricted lock at rs. With fs 10 and rs 30, a
// wheel speed of 15 gives r = 0.5. rs is kept at least 1 above fs so span can't vanish; an fs of 0
// makes span infinite and leaves full lock.
float steering_lock(const BikeInstance* b, float ws, float mu) {
    float v = fmaxf(ws, 1.0f);
    float fs = b->full_lock_speed, rs = b->restricted_lock_speed;
    if (fs + 1.0f >= rs) rs = fs + 1.0f;
    float r = 1.0f;
    float span = 1.0f / fs - 1.0f / rs;
    if (span != 0.0f && isfinite(span)) r = clampf((1.0f / v - 1.0f / rs) / span, 0.0f, 1.0f);
    float lock1 = fminf(b->restricted_lock_angle / fmaxf(mu, 0.125f), QUARTER_PI);
    return lock1 + (QUARTER_PI - lock1) * r;
}

// Largest lean that full steer asks for, by squared speed. With max_dab_speed 30, s2 = 100 gives
// about 0.38 of the roll limit, and s2 = 562.5 lies halfway between the roll limit and a full
// turn. The early return at M2 keeps both later divisors positive.
float lean_target_span(const BikeInstance* b, float s2) {
    float M = b->max_dab_speed, M2 = M * M;
    if (!(s2 > 0.0f)) return 0.0f;
    if (s2 >= M2) return TWO_PI;
    if (s2 <= 225.0f) {
        float u = 1.0f - clampf(s2 / M2, 0.0f, 1.0f);
        return b->roll_limit_angle * (1.0f - u * u * u * u);
    }
    return b->roll_limit_angle + clampf((s2 - 225.0f) / (M2 - 225.0f), 0.0f, 1.0f) * (TWO_PI - b->roll_limit_angle);
}

void steering_model(BikeInstance* b) {
    // Cleared before the knock-out return, so a knocked-out rider doesn't keep the last tick's
    // share.
    b->steering_share = 0.0f;
    if (b->knockout_timer > 0) return;
    const BikeDefinition& def = b->definition;
    dBodyID frame = b->bodies[BODY_FRAME], wheel = b->bodies[BODY_FRONT_WHEEL];
    const Terrain* terrain = current_terrain;

    float sd = b->steering_strength * b->steer * b->direct_steering;
    float lo = -b->max_steering_force, hi = b->max_steering_force;
    float wf = (float)dJointGetHingeAngleRate(b->joints[JOINT_FRONT_AXLE]);
    float ws = (def.front_tyre_radius + def.front_tyre_section_radius) * wf;
    float lambda = bike_lean_angle(frame);
    float theta = (float)dJointGetHingeAngle(b->joints[JOINT_STEERING]);
    float alpha = front_slip_angle(b);

    // Lock: full at walking pace, the restricted lock (wider on slippery
    // ground) at speed.
    const dReal* wp = dBodyGetPosition(wheel);
    float mu = 1.0f;
    bool have_ground = terrain && terrain->heights && terrain->tile_map;
    if (have_ground) mu = terrain->friction_value[terrain_tile_type(terrain, (float)wp[0], (float)wp[2])][0];
    float lock = steering_lock(b, ws, mu);

    if (ws > 1.0f && have_ground) {
        float clearance = (float)wp[1] - height_grid_sample(terrain, (float)wp[0], (float)wp[2]) -
                          def.front_tyre_radius - def.front_tyre_section_radius;
        if (clearance < 0.5f) {
            // Half a unit of clearance opens the lock fully; a wheel pressed into the ground
            // counts as zero clearance.
            float lock_a = lock + clampf(2.0f * clearance, 0.0f, 1.0f) * (QUARTER_PI - lock);
            if (alpha > lock_a) {
                float q = 1.125f * lock_a + 0.015f;
                // u falls from 1 at the lock to 0 at q, moving lo from -max through 0 to +max/4,
                // so slip beyond q forces a torque back. With lock_a 0.4, q is 0.465 and lo
                // reaches 0 at a slip of 0.452. The other branch mirrors this with hi.
                float u = clampf((alpha - q) / (lock_a - q), 0.0f, 1.0f);
                lo = -b->max_steering_force * (1.25f * u - 0.25f);
            } else if (alpha < -lock_a) {
                float q = -(1.125f * lock_a + 0.015f);
                float u = clampf((alpha - q) / (-lock_a - q), 0.0f, 1.0f);
                hi = b->max_steering_force * (1.25f * u - 0.25f);
            }
        }
    }

    float base;
    if (b->front_contact.depth > 0.0f && (double)wf > M_PI / 4) {
        const dReal* wa = dBodyGetAngularVel(frame);
        dVector3 w;
        dBodyVectorFromWorld(frame, wa[0], wa[1], wa[2], w);
        float wz = (float)w[2];
        float droll = wz * b->roll_damping * b->landing_damping;
        // Fades the extra damping linearly to 1 over land_damping_falloff; the else branch below
        // rearms it whenever the front wheel is off the ground or barely turning. droll has
        // already used this tick's value.
        if (b->landing_damping > 1.0f) {
            if (b->land_damping_falloff == 0.0f)
                b->landing_damping = 1.0f;
            else
                b->landing_damping = fmaxf(1.0f, b->landing_damping - (float)tick_dt * (b->land_damping_factor - 1.0f) /
                                                                          b->land_damping_falloff);
        }
        const dReal* lv = dBodyGetLinearVel(frame);
        float s = (float)sqrt(lv[0] * lv[0] + lv[1] * lv[1] + lv[2] * lv[2]);
        float g = 1.0f;
        // Scales leveling and damping from slow_damping_factor at rest up to 1; a factor of 0.4
        // gives 0.7 at half the speed.
        if (s < b->slow_damping_speed)
            g = clampf(s / b->slow_damping_speed, 0.0f, 1.0f) * (1.0f - b->slow_damping_factor) + b->slow_damping_factor;
        float x = 1.0f;
        // Lean and roll rate of equal sign mean the lean is growing; only then does damping
        // stiffen past the roll limit.
        bool falling = (lambda >= 0.0f && wz >= 0.0f) || (lambda < 0.0f && wz < 0.0f);
        if (falling && fabsf(lambda) > b->roll_limit_angle)
            x = (fabsf(lambda) - b->roll_limit_angle) * b->roll_limit_factor + 1.0f;
        base = lambda * b->leveling * g + droll * g * x;

        if (b->direct_steering < 1.0f) {
            float span = lean_target_span(b, s * s);
            // e becomes a wanted roll rate, capped lower for leaning further than for coming back
            // up.
            float e = (span * -b->steer - lambda) * 2.5f;
            bool further = (e >= 0.0f) == (lambda >= 0.0f);
            float limit = further ? 3.9269909858703613f : 9.817477226257324f;
            e = clampf(e, -limit, limit);
            // Rate errors within 0.125 give no torque and full strength comes at 0.375. Wanting 1
            // while rolling at 0.8 gives xi = -0.3. direct_steering then blends this with the
            // rider's direct torque.
            float dc = clampf(e - wz, -0.125f, 0.125f);
            float xi = clampf(4.0f * (wz - (e - dc)), -1.0f, 1.0f);
            sd = xi * b->steering_strength + (sd - xi * b->steering_strength) * b->direct_steering;
        }
    } else {
        b->landing_damping = b->land_damping_factor;
        base = -50.0f * theta;
    }

    // Limits the self-righting part but not sd: a timer of 192 or more silences base, 96 allows up
    // to 100 either way.
    if (b->bump_timer > 0.0f) {
        float lim = clampf((b->bump_timer - 192.0f) * (-1.0f / 192.0f), 0.0f, 1.0f) * 200.0f;
        base = clampf(base, -lim, lim);
    }

    // The slip share runs from 0.25 to 0.75 of the lock at wheel speed 15 and above, and from 0 to
    // 0.125 of it at 5 and below. g does the same for the steering angle, from 15 to 30 degrees
    // toward the lean.
    float k = clampf((ws - 5.0f) / (15.0f - 5.0f), 0.0f, 1.0f);
    float den = (0.625f * k + 0.125f) * lock - 0.25f * k * lock;
    float cs, g;
    if (lambda < 0.0f) {
        cs = share_ratio(alpha - 0.25f * k * lock, den);
        g = clampf((theta + 0.2617993950843811f) * -3.819718599319458f, 0.0f, 1.0f);
    } else {
        cs = share_ratio(-alpha - 0.25f * k * lock, den);
        g = clampf((theta - 0.2617993950843811f) * 3.819718599319458f, 0.0f, 1.0f);
    }
    b->steering_share = fmaxf(cs, g);

    // The clamp follows the 1.5 gain, so lo and hi bound the torque actually applied.
    apply_steering_torque(b, clampf(1.5f * (base + sd), lo, hi));
}

void arcade_steering(BikeInstance* b) {
    dBodyID frame = b->bodies[BODY_FRAME];
    float lambda = bike_lean_angle(frame);
    float f = clampf((b->roll_damping - 40.0f) * 0.025f, 0.0f, 1.0f);
    double target = -M_PI / 4 * b->steer;

    const dReal* R = dBodyGetRotation(frame);
    double axis[3] = {R[2], R[6], R[10]};
    // The lean error saturates at 0.0625 rad, so the rate tops out between 1 and 1.5 rad/s, lower
    // with more roll_damping.
    double speed = 16.0 * (1.5 - 0.5 * f) * fmin(fabs(lambda - target), 0.0625);
    if (!(target > lambda)) speed = -speed;
    if (isfinite(speed) && isfinite(axis[0]) && isfinite(axis[1]) && isfinite(axis[2]) &&
        axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] > 0.5) {
        // The motor is tied to the world, not another body, so it can hold the lean by itself. It
        // lives until contact_group is emptied and has to be made anew for each step.
        dJointID motor = dJointCreateAMotor(world, contact_group);
        dJointAttach(motor, frame, 0);
        dJointSetAMotorNumAxes(motor, 1);
        dJointSetAMotorAxis(motor, 0, 0, axis[0], axis[1], axis[2]);
        dJointSetAMotorParam(motor, dParamVel, speed);
        dJointSetAMotorParam(motor, dParamFMax, 1000.0);
    }

    // Aims the wheel along its direction of travel, offset by up to half a radian for full steer.
    float t = steer_angle_controller(b, front_slip_angle(b) - 0.5f * b->steer) * b->steering_strength;
    apply_steering_torque(b, t);

    // Drag at a point 20 units along the frame's z axis resists swinging about as well as forward
    // motion.
    dVector3 v;
    dBodyGetRelPointVel(frame, 0, 0, 20, v);
    if (isfinite(v[0]) && isfinite(v[1]) && isfinite(v[2]))
        dBodyAddForceAtRelPos(frame, -0.25 * v[0], -0.25 * v[1], -0.25 * v[2], 0, 0, 20);
}

void steering_damping_phase(BikeInstance* b) {
    dBodyID wheel = b->bodies[BODY_FRONT_WHEEL];
    const dReal* w = dBodyGetAngularVel(wheel);
    const dReal* R = dBodyGetRotation(wheel);
    double a[3] = {R[0], R[4], R[8]};
    double spin = w[0] * a[0] + w[1] * a[1] + w[2] * a[2];
    double t[3];
    // Removing the spin about the axle leaves just the wobble to oppose, so rolling isn't braked:
    // with the axle on x, a rate of (30, 2, 0) gives a torque on y alone.
    for (int q = 0; q < 3; q++) t[q] = b->steering_damping * (spin * a[q] - w[q]);
    if (!isfinite(t[0]) || !isfinite(t[1]) || !isfinite(t[2])) return;
    dBodyAddTorque(wheel, t[0], t[1], t[2]);
    dBodyAddTorque(b->bodies[BODY_FRAME], -t[0], -t[1], -t[2]);
}
