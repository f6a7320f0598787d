// Automatic shifting, engine torque, the clutch spring between engine and
// rear wheel, the engine's own integration, and the two brakes.
#include "physics/drivetrain.h"

#include <math.h>

#include "engine/game_clock.h"
#include "engine/vector_math.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"

namespace {

const double RAD_TO_RPM = 9.549296585513721;
const float QUARTER_PI = 0.7853982f;
const float TWO_PI = 6.2831855f;
const float PI_F = 3.1415927f;


// Compares squares: the tyre slides when its contact velocity exceeds 2 ft/s. Callers also test
// depth > 0, so a wheel in the air does not count as sliding.
inline bool sliding(const WheelContact& w) {
    const float* v = w.contact_velocity;
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 4.0f;
}

}  // namespace

float engine_rpm(const BikeInstance* b) { return (float)(b->engine_speed * RAD_TO_RPM); }

float overall_ratio(const BikeInstance* b) {
    const BikeDefinition& def = b->definition;
    // The negated test also rejects a NaN ratio. step_engine reads the 0 as no drive and must not
    // divide by it.
    if (b->gear < 0 || b->gear >= BIKE_GEARS || !(def.gear_ratios[b->gear] > 0.0f)) return 0.0f;
    return def.primary_ratio * def.gear_ratios[b->gear] * b->final_drive;
}

float engine_torque(const BikeInstance* b) {
    float t = engine_torque_at(&b->definition, b->engine_speed, b->throttle);
    if ((b->setup_flags & SETUP_STOP_WHEELIES_ENGINE) && !(b->front_contact.depth > 0.0f) &&
        b->rear_contact.depth > 0.0f) {
        const dReal* w = dBodyGetAngularVel(b->bodies[BODY_FRAME]);
        dVector3 local;
        dBodyVectorFromWorld(b->bodies[BODY_FRAME], w[0], w[1], w[2], local);
        // Positive rotation about the frame's x axis lifts the nose. Unless the nose is already
        // dropping faster than 1/32 rad/s, drive is cut to zero, while engine braking (negative
        // torque) is kept.
        if (local[0] > -0.03125) t = fminf(t, 0.0f);
    }
    return t;
}

void step_auto_shift(BikeInstance* b) {
    if (!(b->setup_flags & SETUP_AUTO_SHIFT)) return;
    if (!(dJointGetHingeAngle(b->joints[JOINT_SWINGARM]) < -0.01)) return;
    if (race_tick % 32 != 0) return;
    // The shift speed comes from the wheel, so a spinning or locked rear tyre would ask for the
    // wrong gear.
    if (b->rear_contact.depth > 0.0f && sliding(b->rear_contact)) return;
    const BikeDefinition& def = b->definition;
    if (b->gear < 0 || b->gear >= BIKE_GEARS) return;
    float ww = (float)dJointGetHingeAngleRate(b->joints[JOINT_REAR_AXLE]);
    // The rpm the engine would have with no clutch slip, not its actual speed.
    float rpm = (float)(ww * def.gear_ratios[b->gear] * def.primary_ratio * b->final_drive * RAD_TO_RPM);
    int g;
    if (def.shift_down_rpm > rpm)
        g = b->gear - 1;
    else if (def.shift_up_rpm < rpm)
        g = b->gear + 1;
    else
        return;
    if (g < 0) g = 0;
    if (g > BIKE_GEARS - 1) g = BIKE_GEARS - 1;
    while (g > 0 && !(def.gear_ratios[g] > 0.0f)) g--;
    // Stepping down over missing ratios undoes an upshift past the top gear: from gear 4 to an
    // empty 5 the loop comes back to 4.
    b->gear = g;
}

void step_engine(BikeInstance* b) {
    dJointID axle = b->joints[JOINT_REAR_AXLE];
    float theta = (float)dJointGetHingeAngle(axle);
    float ww = (float)dJointGetHingeAngleRate(axle);
    float N = overall_ratio(b);
    float te = engine_torque(b);

    float d = b->clutch_slip_angle - theta;
    // Both angles lie within half a turn of zero, so one correction is enough: 3.0 against -3.0
    // gives 6.0, which becomes about -0.28.
    if (d > PI_F)
        d -= TWO_PI;
    else if (d < -PI_F)
        d += TWO_PI;

    float rpm = engine_rpm(b);
    float auto_rpm = b->auto_clutch_rpm;
    float c = b->clutch;
    // The automatic clutch closes over 2000 rpm: with auto_clutch_rpm 3000 and the engine at 4000
    // it allows at most 0.5. It can only open the rider's clutch further.
    if (rpm <= auto_rpm + 2000.0f) c = fminf(b->clutch, clampf((rpm - auto_rpm) / 2000.0f, 0.0f, 1.0f));

    const BikeDefinition& def = b->definition;
    float tc = clampf((b->engine_speed - ww * N) * def.clutch_damping, -500.0f, 500.0f) + def.clutch_stiffness * d;
    // When the wheel drives the engine the rider's own clutch counts again, so a slow engine is
    // pulled up to speed rather than released.
    if (tc < 0.0f) c = b->clutch;
    tc = clampf(tc, -1000000.0f, 1000000.0f);
    // No gear, no drive: the engine runs free and its angle follows the wheel.
    if (!(N > 0.0f) || !isfinite(tc)) {
        c = 0.0f;
        tc = 0.0f;
    }

    // The spring holds at most c * pi/4 of twist; beyond that the clutch slips and the engine's
    // angle is dragged along. With c at 0 the angle simply equals the wheel's.
    if (d > c * QUARTER_PI)
        b->clutch_slip_angle = theta + c * QUARTER_PI;
    else if (d < -c * QUARTER_PI)
        b->clutch_slip_angle = theta - c * QUARTER_PI;

    float T = c * c * tc;
    if (T != 0.0f) {
        // Equal and opposite torques about each body's own x axis: the wheel is driven forward and
        // the frame takes the reaction, which lifts the nose.
        dBodyAddRelTorque(b->bodies[BODY_REAR_WHEEL], -T, 0, 0);
        dBodyAddRelTorque(b->bodies[BODY_FRAME], T, 0, 0);
    }

    float inertia = b->engine_inertia > 0.0f ? b->engine_inertia : 1.0f;
    // T acts at the wheel, so the engine feels it divided by the ratio: 300 at a ratio of 10 loads
    // it with 30.
    float load = N > 0.0f ? T / N : 0.0f;
    float speed = b->engine_speed + (float)tick_dt * (te - load) / inertia;
    if (!isfinite(speed)) speed = 0.0f;
    b->engine_speed = speed;

    float slip = b->clutch_slip_angle;
    // Uses the speed just updated, divided by N to turn it into wheel angle. The wrapping below
    // keeps the single correction of d valid next tick.
    if (N > 0.0f) slip += (float)tick_dt * b->engine_speed / N;
    if (!isfinite(slip)) slip = theta;
    slip = fmodf(slip, TWO_PI);   // same as adding or taking 2 pi repeatedly
    while (slip > PI_F) slip -= TWO_PI;
    while (slip < -PI_F) slip += TWO_PI;
    b->clutch_slip_angle = slip;
}

void step_brakes(BikeInstance* b) {
    bool front_touch = b->front_contact.depth > 0.0f, rear_touch = b->rear_contact.depth > 0.0f;
    float f = b->front_brake_torque * b->front_brake;
    if ((b->setup_flags & SETUP_FRONT_ANTILOCK) && front_touch && sliding(b->front_contact)) f = 0.0f;
    if ((b->setup_flags & SETUP_STOP_WHEELIES_BRAKE) && front_touch && !rear_touch) f = 0.0f;
    // The hinge motor needs a finite limit that is not negative.
    if (!isfinite(f) || f < 0.0f) f = 0.0f;
    dJointSetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamVel, 0.0);
    // Set even when 0, because the hinge keeps its parameters between ticks and would go on
    // braking with the old torque.
    dJointSetHingeParam(b->joints[JOINT_FRONT_AXLE], dParamFMax, f);

    float r = b->rear_brake_torque * b->rear_brake;
    if ((b->setup_flags & SETUP_REAR_ANTILOCK) && rear_touch && sliding(b->rear_contact)) r = 0.0f;
    if (!isfinite(r) || r < 0.0f) r = 0.0f;
    dJointSetHingeParam(b->joints[JOINT_REAR_AXLE], dParamVel, 0.0);
    dJointSetHingeParam(b->joints[JOINT_REAR_AXLE], dParamFMax, r);
}
