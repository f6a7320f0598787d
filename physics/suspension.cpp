// Fork and shock forces from the joint readings and the setup, handed to
// the slider and swingarm hinge motors: a positive force drives toward
// extension with at most that force, a negative one only brakes.
#include "physics/suspension.h"

#include <math.h>

#include "engine/vector_math.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"

namespace {


// Motor speed and limit of a force; nothing that is not finite reaches the
// physics engine.
inline void motor_of(float force, float* vel, float* fmax) {
    if (!isfinite(force)) force = 0.0f;
    *vel = force >= 0.0f ? 100.0f : 0.0f;
    *fmax = fabsf(force);
}

}  // namespace

// Clamping against h makes the slow term fade out near standstill, so the force passes through
// zero instead of jumping when the direction flips. With slow_compression 20 and compression 10, v
// = -0.1 gives h = 1 and the sum 21 is cut to 8, while v = -1 gives h = 10 and the full 30.
float suspension_damping(float v, float compression, float slow_compression, float rebound,
                         float slow_rebound) {
    if (v < 0.0f) {
        float h = compression * fabsf(v);
        return clampf(slow_compression + h, h / 8.0f, 8.0f * h);
    }
    float h = rebound * fabsf(v);
    return -clampf(slow_rebound + h, h / 8.0f, 8.0f * h);
}

float fork_force(const BikeInstance* b, float x, float v) {
    float travel = b->definition.fork_travel;
    if (!(travel > 0.0f)) return 0.0f;
    float spring = b->fork_spring_rate * (b->fork_preload - x);
    float damping = suspension_damping(v, b->fork_compression, b->fork_slow_compression, b->fork_rebound,
                                       b->fork_slow_rebound);
    float y = clampf(-x, 0.0f, travel);
    float v0 = travel + b->fork_oil_level;
    float air = 0.0f;
    // The air column is v0 long at full extension and shrinks by y, so its force starts at zero
    // and rises ever more steeply. With travel 1 and oil level 0.5, y = 0.5 gives (1.5 / 1.0)^1.4
    // - 1 = 0.764, or about 63. The test keeps a column of no length out of the division.
    if (v0 - y > 0.0f) air = 82.4616928100586f * (powf(v0 / (v0 - y), 1.4f) - 1.0f);
    // The whole force fades in over the first 1/32 of the travel, so a topped-out fork (x at or
    // above 0) gets none and x = -travel / 64 gets half.
    return (spring + damping + air) * clampf(-32.0f * x / travel, 0.0f, 1.0f);
}

float shock_force(const BikeInstance* b, float a, float w) {
    float angle = b->definition.swingarm_travel_angle;
    if (!(angle > 0.0f)) return 0.0f;
    float t = clampf(-a / angle, 0.0f, 1.0f);
    float L, dL;
    linkage_travel(&b->definition, t, &L, &dL);
    // dL turns the hinge rate into shock speed here and the shock's force back into hinge torque
    // below, so both must use the value taken at the same t.
    float vL = w * dL;
    float damping = suspension_damping(vL, b->shock_compression, b->shock_slow_compression, b->shock_rebound,
                                       b->shock_slow_rebound);
    return dL * ((L + b->shock_preload) * b->shock_spring_rate + damping) *
           clampf(-32.0f * a / angle, 0.0f, 1.0f);
}

// The motor settings stay on the joint until they are set again, so this has to run before each
// world step; otherwise the fork keeps the last tick's force.
void step_fork(BikeInstance* b) {
    dJointID j = b->joints[JOINT_FORK];
    float x = (float)dJointGetSliderPosition(j), v = (float)dJointGetSliderPositionRate(j);
    float vel, fmax;
    motor_of(fork_force(b, x, v), &vel, &fmax);
    dJointSetSliderParam(j, dParamVel, vel);
    dJointSetSliderParam(j, dParamFMax, fmax);
}

void step_shock(BikeInstance* b) {
    dJointID j = b->joints[JOINT_SWINGARM];
    float a = (float)dJointGetHingeAngle(j), w = (float)dJointGetHingeAngleRate(j);
    float vel, fmax;
    motor_of(shock_force(b, a, w), &vel, &fmax);
    dJointSetHingeParam(j, dParamVel, vel);
    dJointSetHingeParam(j, dParamFMax, fmax);
}

// The factor is the slow term's share of the damping, taken from the definition's base values
// rather than the bike's own setup: 1 at rest and lower with speed. With base values 10 and 5, v =
// -2 gives 10 / (10 + 10) = 0.5. Travel is not clamped here, unlike in shock_telemetry.
void fork_telemetry(const BikeInstance* b, float* travel, float* speed, float* damping_factor) {
    const BikeDefinition& def = b->definition;
    dJointID j = b->joints[JOINT_FORK];
    float x = (float)dJointGetSliderPosition(j), v = (float)dJointGetSliderPositionRate(j);
    *travel = def.fork_travel > 0.0f ? -x / def.fork_travel : 0.0f;
    *speed = v;
    float num, den;
    if (v < 0.0f) {
        num = def.fork_slow_compression_base;
        den = def.fork_slow_compression_base + def.fork_compression_base * fabsf(v);
    } else {
        num = def.fork_slow_rebound_base;
        den = def.fork_slow_rebound_base + def.fork_rebound_base * v;
    }
    *damping_factor = den != 0.0f ? num / den : 1.0f;
}

void shock_telemetry(const BikeInstance* b, float* travel_fraction, float* speed, float* damping_factor) {
    const BikeDefinition& def = b->definition;
    dJointID j = b->joints[JOINT_SWINGARM];
    float a = (float)dJointGetHingeAngle(j), w = (float)dJointGetHingeAngleRate(j);
    float t = def.swingarm_travel_angle > 0.0f ? clampf(-a / def.swingarm_travel_angle, 0.0f, 1.0f) : 0.0f;
    float L, dL;
    linkage_travel(&def, t, &L, &dL);
    float s = w * dL;
    *travel_fraction = t;
    *speed = s;
    float num, den;
    if (s >= 0.0f) {
        num = def.shock_slow_rebound_base;
        den = def.shock_slow_rebound_base + def.shock_rebound_base * s;
    } else {
        num = def.shock_slow_compression_base;
        den = def.shock_slow_compression_base + def.shock_compression_base * fabsf(s);
    }
    *damping_factor = den != 0.0f ? num / den : 1.0f;
}
