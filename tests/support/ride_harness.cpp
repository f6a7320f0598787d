/*
 * Drives one bike through the physics without a race around it, and reads back its motion for
 * tests. The world is opened and a ground built in terrain_store before a bike is placed, since
 * placing measures against that ground. Rolling speed is set after placing, because placing resets
 * the ride state. Each tick then feeds controls into the bike and steps it, and the readings look
 * at the bodies, joints and contacts as the last step left them.
 */
#include "tests/support/ride_harness.h"

#include <math.h>
#include <string.h>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_definitions.h"
#include "physics/bike_setup_options.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "tests/support/ride_terrain.h"
#include "track/terrain.h"

void ride_open_world() {
    init_physics_world();
    current_terrain = &terrain_store;
    race_tick = 0;
    // The harness's controls steer in the bike's own sense.
    reverse_steering_option.selected = 0;
}

void ride_flat_ground() { ride_terrain::make_flat(&terrain_store); }
void ride_bumpy_ground() { ride_terrain::make_bumpy(&terrain_store); }

// The turn comes before the lift, so ground clearance is found for the tyres where the heading
// puts them.
void ride_place_bike(BikeInstance* bike, float x, float z, float heading) {
    reset_ride_state(bike);
    if (heading != 0.0f) rotate_bike(bike, 0, 1, 0, heading);
    place_bike_on_ground(bike, x, z);
}

BikeInstance* ride_new_bike(const char* name, float x, float z, float heading) {
    BikeInstance* bike = create_bike(name, 0, "1", nullptr, nullptr, nullptr, nullptr);
    ride_place_bike(bike, x, z, heading);
    return bike;
}

void ride_set_rolling(BikeInstance* bike, float speed) {
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    // The rotation is a row-major 3x4 matrix, so elements 2, 6 and 10 are the frame's z axis in
    // world space; negated, they point forward.
    double fwd[3] = {-R[2] * speed, -R[6] * speed, -R[10] * speed};
    for (int k = 0; k < BIKE_BODIES; k++) dBodySetLinearVel(bike->bodies[k], fwd[0], fwd[1], fwd[2]);
    // The rider has been moving so for a while (the ejection test reads
    // his recent velocities).
    for (auto& ring : bike->rider_velocity_ring)
        for (int q = 0; q < 3; q++) ring[q] = (float)fwd[q];
    const BikeDefinition& d = bike->definition;
    // Rolling without slip: the outer radius is tyre radius plus section radius, and the spin
    // about the frame's x axis is negative when moving forward. At 30 ft/s with a 1 ft outer
    // radius it is -30 rad/s.
    double spin_f = -speed / (d.front_tyre_radius + d.front_tyre_section_radius);
    double spin_r = -speed / (d.rear_tyre_radius + d.rear_tyre_section_radius);
    dBodySetAngularVel(bike->bodies[BODY_FRONT_WHEEL], R[0] * spin_f, R[4] * spin_f, R[8] * spin_f);
    dBodySetAngularVel(bike->bodies[BODY_REAR_WHEEL], R[0] * spin_r, R[4] * spin_r, R[8] * spin_r);
    // The gear that keeps the engine between its shift points.
    float wheel = -(float)spin_r;
    bike->gear = 0;
    // Takes the lowest gear whose engine speed is under 90% of the shift-up point, with 9.549
    // turning rad/s into rpm. If none qualifies, the last gear with a positive ratio stays.
    for (int g = 0; g < BIKE_GEARS; g++) {
        if (d.gear_ratios[g] <= 0) break;
        bike->gear = g;
        float rpm = engine_speed_from_wheel(&d, wheel, g, bike->final_drive) * 9.549296585513721f;
        if (rpm < d.shift_up_rpm * 0.9f) break;
    }
    bike->engine_speed = engine_speed_from_wheel(&d, wheel, bike->gear, bike->final_drive);
}

// With null controls the bike keeps whatever inputs it already had.
void ride_tick(BikeInstance* bike, const ControlInputs* in) {
    if (in) apply_controls(bike, *in);
    step_physics_tick(&bike, 1);
    race_tick++;
}

void ride_ticks(BikeInstance* bike, const ControlInputs& in, int n) {
    for (int i = 0; i < n; i++) ride_tick(bike, &in);
}

float ride_speed(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float ride_forward_speed(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    // Projects velocity on the forward axis, so rolling backwards reads negative, unlike
    // ride_speed.
    return (float)-(v[0] * R[2] + v[1] * R[6] + v[2] * R[10]);
}

float ride_heading(const BikeInstance* bike) {
    const dReal* R = dBodyGetRotation(bike->bodies[BODY_FRAME]);
    // Forward is the frame's -z axis.
    return (float)atan2(R[2], R[10]);
}

float ride_fork_sag(const BikeInstance* bike) {
    // The slider position goes negative as the fork compresses: -0.25 of a travel of 1 reads 0.25.
    return (float)(-dJointGetSliderPosition(bike->joints[JOINT_FORK]) / bike->definition.fork_travel);
}

float ride_rider_offset(const BikeInstance* bike) {
    const BikeDefinition& d = bike->definition;
    dVector3 seat;
    // Both definition positions share one origin, so their difference is the seat relative to the
    // frame body.
    dBodyGetRelPointPos(bike->bodies[BODY_FRAME], d.rider_position[0] - d.frame_position[0],
                        d.rider_position[1] - d.frame_position[1], d.rider_position[2] - d.frame_position[2], seat);
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_RIDER]);
    double dx = p[0] - seat[0], dy = p[1] - seat[1], dz = p[2] - seat[2];
    return (float)sqrt(dx * dx + dy * dy + dz * dz);
}

float ride_tyre_load(const BikeInstance* bike) {
    float load = 0.0f;
    // A tyre off the ground is skipped, so old feedback cannot count as load.
    if (bike->front_contact.depth > 0.0f) load += (float)bike->front_contact.contact_feedback.f1[1];
    if (bike->rear_contact.depth > 0.0f) load += (float)bike->rear_contact.contact_feedback.f1[1];
    return load;
}

// Each body fills 13 doubles: position at 0, quaternion at 3, linear velocity at 7, angular at 10.
// Body 2 therefore starts at out[26].
void ride_body_state(const BikeInstance* bike, double out[7 * 13]) {
    for (int k = 0; k < BIKE_BODIES; k++) {
        dBodyID b = bike->bodies[k];
        const dReal* p = dBodyGetPosition(b);
        const dReal* q = dBodyGetQuaternion(b);
        const dReal* v = dBodyGetLinearVel(b);
        const dReal* w = dBodyGetAngularVel(b);
        double* o = out + k * 13;
        for (int i = 0; i < 3; i++) o[i] = p[i], o[7 + i] = v[i], o[10 + i] = w[i];
        for (int i = 0; i < 4; i++) o[3 + i] = q[i];
    }
}
