// Creating, placing, resetting and releasing a rider and bike.
//
// ODE aborts the process on a composite mass whose centre is not exactly at
// the body's origin and on non-finite body state, so every mass built here is
// moved back onto its origin, and a bike whose state turns non-finite is put
// back into its build pose instead.
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/texture_counters.h"
#include "physics/bike_controls.h"
#include "physics/physics_world.h"
#include "track/art_services.h"

namespace {

// How far the fork's and the swingarm's extension stops sit beyond the build
// pose (ft and rad).  The physics engine counts a joint that is exactly at a
// stop as resting on it, so with the stop at the build pose a bike just built
// (or reset) leans on both stops with no gap, no speed and no load.  The
// solver cannot take such a row from "free" to "pushing" when the rider's seat
// spring loads it (it gives up and zeroes every later impulse, the tyres'
// too), and in the exact arithmetic of an unturned bike that state repeats
// every tick.  A stop this far out is never felt, but the joints of a fresh
// bike are off it.
const double STOP_CLEARANCE = 1e-6;


// Moves the mass's centre onto the body origin (ODE wants it exactly there).
void recentre_mass(dMass* m) {
    // The translation carries the inertia tensor along with the centre, so zeroing c alone would
    // leave the inertia about the wrong point. The subtraction may still leave a rounding residue,
    // hence the plain assignment of zeros after it.
    if (m->c[0] != 0 || m->c[1] != 0 || m->c[2] != 0) dMassTranslate(m, -m->c[0], -m->c[1], -m->c[2]);
    m->c[0] = m->c[1] = m->c[2] = 0;
}

// The angle whose tangent is num/den, 0 for 0/0 (a degenerate axis).
double safe_atan_ratio(double num, double den) {
    // atan, unlike atan2, gives one angle for both directions along an axis. That is enough here,
    // because a cylinder or box turned by half a circle has the same inertia.
    if (den != 0) return atan(num / den);
    if (num > 0) return M_PI / 2;
    if (num < 0) return -M_PI / 2;
    return 0;
}

// Puts one body at a point with identity rotation and at rest. Position, rotation, both velocities
// and both force accumulators are overwritten, which is the same state bike_state_finite examines,
// so no NaN in them outlives a call.
void place_body(dBodyID body, const float position[3]) {
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, 0);
    dBodySetPosition(body, position[0], position[1], position[2]);
    dBodySetRotation(body, r);
    dBodySetLinearVel(body, 0, 0, 0);
    dBodySetAngularVel(body, 0, 0, 0);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
}

// Every body at its build position, in the order creation places them.
void place_build_pose(BikeInstance* bike) {
    const BikeDefinition& d = bike->definition;
    place_body(bike->bodies[BODY_FORK_UPPER], d.fork_upper_position);
    place_body(bike->bodies[BODY_FORK_LOWER], d.fork_lower_position);
    place_body(bike->bodies[BODY_SWINGARM], d.swingarm_position);
    place_body(bike->bodies[BODY_FRAME], d.frame_position);
    place_body(bike->bodies[BODY_FRONT_WHEEL], d.front_axle);
    place_body(bike->bodies[BODY_REAR_WHEEL], d.rear_axle);
    place_body(bike->bodies[BODY_RIDER], d.rider_position);
}

// Models a fork body as two upright cylinders side by side, each half of fork_mass, then leans the
// pair to the steering axis. The upper and the lower fork body both get this same mass, so a bike
// carries fork_mass twice.
void set_fork_mass(dBodyID body, const BikeDefinition& d) {
    dMass m, leg;
    dMassSetZero(&m);
    for (int side = -1; side <= 1; side += 2) {
        // Direction 2 is ODE's y axis, so the legs stand upright until the rotation below.
        dMassSetCylinderTotal(&leg, d.fork_mass / 2, 2, d.fork_spacing / 8, d.fork_length * (2.0 / 3.0));
        dMassTranslate(&leg, side * d.fork_spacing / 2, 0, 0);
        dMassAdd(&m, &leg);
    }
    // Lean of the steering axis about x. With the lower point 2 ft below and 1 ft ahead of the
    // upper one, the ratio is -1 / -2 = 0.5 and the angle 0.46 rad, which turns the y axis to (0,
    // 0.89, 0.45), the direction from lower to upper point.
    double rake = safe_atan_ratio((double)d.fork_lower_position[2] - d.fork_upper_position[2],
                                  (double)d.fork_lower_position[1] - d.fork_upper_position[1]);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, rake);
    dMassRotate(&m, r);
    recentre_mass(&m);
    dBodySetMass(body, &m);
}

// Models the swingarm as two long boxes, one on each side, reaching as far as the distance from
// pivot to rear axle. Each box gets the full swingarm_mass, so the body weighs twice that value;
// the fork splits its mass between its legs instead.
void set_swingarm_mass(dBodyID body, const BikeDefinition& d) {
    double dx = (double)d.rear_axle[0] - d.swingarm_pivot[0];
    double dy = (double)d.rear_axle[1] - d.swingarm_pivot[1];
    double dz = (double)d.rear_axle[2] - d.swingarm_pivot[2];
    double length = sqrt(dx * dx + dy * dy + dz * dz);
    double w = d.frame_box[0] / 4.0;
    dMass m, arm;
    dMassSetZero(&m);
    for (int side = -1; side <= 1; side += 2) {
        dMassSetBoxTotal(&arm, d.swingarm_mass, w, w, length);
        dMassTranslate(&arm, side * d.frame_box[0] / 2.0, 0, 0);
        dMassAdd(&m, &arm);
    }
    dMatrix3 r;
    // Turning the z axis by a about x gives (0, -sin a, cos a), so the sign is flipped to make the
    // boxes point from pivot to axle. An axle 0.2 ft below and 2 ft behind the pivot gives a =
    // +0.1 and the direction (0, -0.1, 0.995).
    dRFromAxisAndAngle(r, 1, 0, 0, -safe_atan_ratio(dy, dz));
    dMassRotate(&m, r);
    recentre_mass(&m);
    dBodySetMass(body, &m);
}

int vec_finite(const dReal* v, int n) {
    for (int i = 0; i < n; i++)
        if (!std::isfinite(v[i])) return 0;
    return 1;
}

}  // namespace


// Builds a wheel as a solid hub sphere plus a ring of 16 small spheres standing in for the tyre.
// The ring lies in the y-z plane, so the wheel spins about x, the axis the axle hinges use. A
// non-zero front picks the front wheel's values.
void set_wheel_mass(dBodyID wheel, const BikeDefinition* def, int front) {
    float hub_radius = front ? def->front_hub_radius : def->rear_hub_radius;
    float hub_mass = front ? def->front_hub_mass : def->rear_hub_mass;
    float tyre_radius = front ? def->front_tyre_radius : def->rear_tyre_radius;
    float section = front ? def->front_tyre_section_radius : def->rear_tyre_section_radius;
    float tyre_mass = front ? def->front_tyre_mass : def->rear_tyre_mass;
    dMass m, ball;
    dMassSetSphereTotal(&m, hub_mass, hub_radius);
    for (int i = 0; i < 16; i++) {
        // Steps of 22.5 degrees: i = 0 puts a ball at the top (0, R, 0), i = 4 at (0, 0, R), and
        // 16 balls close the circle.
        double a = i * (M_PI / 8);
        dMassSetSphereTotal(&ball, tyre_mass / 16, section);
        // (0, R, 0) turned by a about x.
        dMassTranslate(&ball, 0, tyre_radius * cos(a), tyre_radius * sin(a));
        dMassAdd(&m, &ball);
    }
    // The ring is symmetric, but rounded sines and cosines can leave the summed centre slightly
    // off zero, which ODE would not accept.
    recentre_mass(&m);
    dBodySetMass(wheel, &m);
}

// Builds a complete bike in the build pose; the caller then turns and moves it to its place. The
// steps depend on each other: the definition copy feeds the visuals and bodies, placed bodies are
// needed by the joints, and the final reset needs bodies, joints and arrays. Release the result
// with free_bike.
BikeInstance* create_bike(const char* name, int rider_id, const char* number, const char* rider_skin,
                          const char* head_skin, const char* bike_skin, const char* wheels_skin) {
    const BikeDefinition* def = choose_bike_definition(name);
    BikeInstance* bike = (BikeInstance*)alloc_or_die(sizeof(BikeInstance));
    // Every field is set below; start from zeros so that nothing is left
    // undefined by a field added later.
    memset(bike, 0, sizeof *bike);

    bike->frame_shape = shape_instance(def->frame_shape_file);
    bike->fork_upper_shape = shape_instance(def->fork_upper_shape_file);
    bike->fork_lower_shape = shape_instance(def->fork_lower_shape_file);
    bike->swingarm_shape = shape_instance(def->swingarm_shape_file);
    bike->rider_shape = shape_instance(def->rider_shape_file);
    bike->front_wheel_shape = shape_instance(def->front_wheel_shape_file);
    bike->rear_wheel_shape = shape_instance(def->rear_wheel_shape_file);

    // A null number becomes an empty string, and one that is too long is cut to fit the buffer.
    snprintf(bike->number, sizeof bike->number, "%s", number ? number : "");
    // The copy is shallow: the name, file names and rest point table still belong to the chosen
    // row, so free_bike leaves them alone.
    bike->definition = *def;
    bike->engine_inertia = def->engine_inertia;
    // The drawing side reads the copied definition and the number.
    art_load_bike_visuals(bike, rider_skin, head_skin, bike_skin, wheels_skin);

    const BikeDefinition& d = bike->definition;
    for (int i = 0; i < BIKE_BODIES; i++) bike->bodies[i] = dBodyCreate(world);
    // Finite rotation mode makes ODE integrate the spin as a true rotation, which keeps the
    // orientation of fast turning wheels accurate.
    dBodySetFiniteRotationMode(bike->bodies[BODY_FRONT_WHEEL], 1);
    dBodySetFiniteRotationMode(bike->bodies[BODY_REAR_WHEEL], 1);
    // The bodies must stand in the build pose before the joints are made, because ODE takes the
    // pose at the moment an anchor or axis is set as the joint's zero.
    place_build_pose(bike);

    set_rider_mass_distribution(bike, 1.0f / 3.0f);
    set_wheel_mass(bike->bodies[BODY_FRONT_WHEEL], &d, 1);
    set_wheel_mass(bike->bodies[BODY_REAR_WHEEL], &d, 0);
    set_fork_mass(bike->bodies[BODY_FORK_UPPER], d);
    set_fork_mass(bike->bodies[BODY_FORK_LOWER], d);
    set_swingarm_mass(bike->bodies[BODY_SWINGARM], d);

    WheelContact* wheels[2] = {&bike->front_contact, &bike->rear_contact};
    for (int i = 0; i < 2; i++) {
        WheelContact* w = wheels[i];
        w->wheel_body = bike->bodies[i == 0 ? BODY_FRONT_WHEEL : BODY_REAR_WHEEL];
        w->axle_axis[0] = 1, w->axle_axis[1] = 0, w->axle_axis[2] = 0;
        w->tyre_radius = i == 0 ? d.front_tyre_radius : d.rear_tyre_radius;
        w->tyre_section_radius = i == 0 ? d.front_tyre_section_radius : d.rear_tyre_section_radius;
    }

    dBodyID* b = bike->bodies;
    dJointID* j = bike->joints;
    // Points from the bottom of the fork to the top. Steering and fork slider share it, so the
    // fork slides along the line the handlebar turns about. ODE normalises the axis, so its length
    // does not matter.
    const double steer_axis[3] = {(double)d.fork_upper_position[0] - d.fork_lower_position[0],
                                  (double)d.fork_upper_position[1] - d.fork_lower_position[1],
                                  (double)d.fork_upper_position[2] - d.fork_lower_position[2]};

    // Without a joint group each joint has to be destroyed singly, as free_bike does. Every joint
    // below is attached before its anchor and axis are set, since ODE stores those relative to the
    // attached bodies.
    j[JOINT_FRONT_AXLE] = dJointCreateHinge(world, nullptr);
    dJointAttach(j[JOINT_FRONT_AXLE], b[BODY_FORK_LOWER], b[BODY_FRONT_WHEEL]);
    dJointSetHingeAnchor(j[JOINT_FRONT_AXLE], d.front_axle[0], d.front_axle[1], d.front_axle[2]);
    dJointSetHingeAxis(j[JOINT_FRONT_AXLE], 1, 0, 0);

    j[JOINT_REAR_AXLE] = dJointCreateHinge(world, nullptr);
    dJointAttach(j[JOINT_REAR_AXLE], b[BODY_SWINGARM], b[BODY_REAR_WHEEL]);
    dJointSetHingeAnchor(j[JOINT_REAR_AXLE], d.rear_axle[0], d.rear_axle[1], d.rear_axle[2]);
    dJointSetHingeAxis(j[JOINT_REAR_AXLE], 1, 0, 0);

    j[JOINT_STEERING] = dJointCreateHinge(world, nullptr);
    dJointAttach(j[JOINT_STEERING], b[BODY_FORK_UPPER], b[BODY_FRAME]);
    dJointSetHingeAnchor(j[JOINT_STEERING], d.fork_upper_position[0], d.fork_upper_position[1],
                         d.fork_upper_position[2]);
    dJointSetHingeAxis(j[JOINT_STEERING], steer_axis[0], steer_axis[1], steer_axis[2]);
    // The steering turns at most 45 degrees to either side of the build pose.
    dJointSetHingeParam(j[JOINT_STEERING], dParamLoStop, -M_PI / 4);
    dJointSetHingeParam(j[JOINT_STEERING], dParamHiStop, M_PI / 4);

    j[JOINT_FORK] = dJointCreateSlider(world, nullptr);
    dJointAttach(j[JOINT_FORK], b[BODY_FORK_UPPER], b[BODY_FORK_LOWER]);
    dJointSetSliderAxis(j[JOINT_FORK], steer_axis[0], steer_axis[1], steer_axis[2]);
    dJointSetSliderParam(j[JOINT_FORK], dParamBounce, 0);
    // Zero is the fork at its build length. The axis points up and the upper body is attached
    // first, so compression counts negative, down to -fork_travel. Swapping the bodies or
    // reversing the axis would flip the sign and put the travel on the wrong side.
    dJointSetSliderParam(j[JOINT_FORK], dParamLoStop, -d.fork_travel);
    dJointSetSliderParam(j[JOINT_FORK], dParamHiStop, STOP_CLEARANCE);

    j[JOINT_SWINGARM] = dJointCreateHinge(world, nullptr);
    dJointAttach(j[JOINT_SWINGARM], b[BODY_SWINGARM], b[BODY_FRAME]);
    dJointSetHingeAnchor(j[JOINT_SWINGARM], d.swingarm_pivot[0], d.swingarm_pivot[1], d.swingarm_pivot[2]);
    dJointSetHingeAxis(j[JOINT_SWINGARM], 1, 0, 0);
    dJointSetHingeParam(j[JOINT_SWINGARM], dParamBounce, 0);
    // As with the fork, compression is negative: a negative turn about x lifts the rear axle,
    // which lies behind the pivot, towards the frame.
    dJointSetHingeParam(j[JOINT_SWINGARM], dParamLoStop, -d.swingarm_travel_angle);
    dJointSetHingeParam(j[JOINT_SWINGARM], dParamHiStop, STOP_CLEARANCE);

    // The rider's hinge-2 anchor lies 50 ft ahead at seat height, so its
    // first axis acts as an almost straight fore-aft guide.
    j[JOINT_RIDER] = dJointCreateHinge2(world, nullptr);
    dJointAttach(j[JOINT_RIDER], b[BODY_RIDER], b[BODY_FRAME]);
    dJointSetHinge2Anchor(j[JOINT_RIDER], 0, d.rider_position[1], -50);
    const dReal rider_axis1[dSA__MAX] = {0, 1, 1};
    const dReal rider_axis2[dSA__MAX] = {1, 0, 0};
    dJointSetHinge2Axes(j[JOINT_RIDER], rider_axis1, rider_axis2);
    // Both stops at 0 lock the turn about the first axis, leaving the turn about the second, which
    // runs across the bike. On a 50 ft arm, half a foot of movement turns the rider by only about
    // 0.01 rad.
    dJointSetHinge2Param(j[JOINT_RIDER], dParamLoStop, 0);
    dJointSetHinge2Param(j[JOINT_RIDER], dParamHiStop, 0);

    // ODE writes each joint's forces into these records during a step. They live inside the bike,
    // so the joints must be gone before its memory is freed.
    for (int i = 0; i < BIKE_JOINTS; i++) dJointSetFeedback(j[i], &bike->joint_feedback[i]);

    grow_array_init(&bike->gate_ticks, 4, 16);
    grow_array_init(&bike->recordings[0], 20, 16);
    grow_array_init(&bike->recordings[1], 20, 16);
    grow_array_init(&bike->active_line, 20, 16);

    apply_stock_setup(bike);

    // Summed from the bodies instead of the definition, so parts used twice count twice: a
    // fork_mass of 0.5 adds 1.0. It has to follow all the mass setters above.
    double total = 0;
    for (int i = 0; i < BIKE_BODIES; i++) {
        dMass m;
        dBodyGetMass(b[i], &m);
        total += m.mass;
    }
    bike->total_mass = (float)total;

    reset_ride_state(bike);
    bike->rider_id = rider_id;
    return bike;
}

// Takes apart what create_bike built; null is accepted. The visuals go first, while the bike is
// still whole, and the joints go before the bodies they connect and before the feedback records
// they point to.
void free_bike(BikeInstance* bike) {
    if (!bike) return;
    art_release_bike_visuals(bike);
    for (int i = 0; i < BIKE_JOINTS; i++)
        if (bike->joints[i]) dJointDestroy(bike->joints[i]);
    for (int i = 0; i < BIKE_BODIES; i++)
        if (bike->bodies[i]) dBodyDestroy(bike->bodies[i]);
    grow_array_free(&bike->gate_ticks);
    grow_array_free(&bike->recordings[0]);
    grow_array_free(&bike->recordings[1]);
    grow_array_free(&bike->active_line);
    // The shared byte counter is lowered only if this bike had a number texture, so the total
    // stays matched to the textures counted.
    if (bike->number_texture) {
        texture_memory -= NUMBER_TEXTURE_BYTES;
        bike->number_texture = 0;
    }
    CollisionShape* shapes[7] = {bike->frame_shape, bike->fork_upper_shape, bike->fork_lower_shape,
                                 bike->swingarm_shape, bike->rider_shape, bike->front_wheel_shape,
                                 bike->rear_wheel_shape};
    for (CollisionShape* s : shapes)
        if (s) free_shape_copy(s);
    free(bike);
}

// Returns an existing bike to the start of a ride: build pose, at rest, controls released,
// progress and recordings emptied. The definition, body masses and rider_id stay as they are. The
// bike ends up at its build position, not on the track, so the caller has to place it again.
void reset_ride_state(BikeInstance* bike) {
    place_build_pose(bike);
    // ODE can put resting bodies to sleep, and a sleeping body would not be stepped after the
    // reset.
    for (int i = 0; i < BIKE_BODIES; i++) dBodyEnable(bike->bodies[i]);

    bike->gear = 0;
    bike->last_shift = 0;
    bike->gates_passed = 0;
    // Setting the count to 0 empties an array but keeps its storage for the next ride.
    bike->gate_ticks.count = 0;
    bike->recordings[0].count = 0;
    bike->recordings[1].count = 0;
    bike->active_line.count = 0;
    bike->recording_cancelled = 0;
    memset(&bike->robot_state, 0, sizeof bike->robot_state);
    // Has to follow the memset, which would leave 0, a value that could be taken for a recent tick
    // early in a ride.
    bike->robot_state.grip_limit_tick = -1000000;
    bike->throttle = bike->clutch = bike->front_brake = bike->rear_brake = 0;
    bike->steer = bike->sit_dab = bike->crash_pose_blend = bike->back_up = bike->lean = 0;
    bike->clutch_slip_angle = 0;
    bike->engine_speed = 0;
    memset(&bike->left_foot, 0, sizeof bike->left_foot);
    memset(&bike->right_foot, 0, sizeof bike->right_foot);
    memset(bike->rider_velocity_ring, 0, sizeof bike->rider_velocity_ring);
    bike->run_state = 0;
    bike->finished = 0;
    bike->takeoff_tick = bike->landing_tick = 0;
    bike->knockout_timer = 0;
    bike->crash_count = 0;
    bike->bump_timer = 0;
    bike->steering_share = 0;
    // -1 marks that no contact has happened yet, since 0 could be a real tick.
    bike->last_rider_contact_tick = -1;
    bike->first_rider_contact_tick = -1;
    bike->landing_damping = 1.0f;
    bike->physics_fade = 1.0f;

    // The rider on the seat, turned with the frame.
    const BikeDefinition& d = bike->definition;
    dBodyID frame = bike->bodies[BODY_FRAME];
    dBodyID rider = bike->bodies[BODY_RIDER];
    dVector3 seat;
    // The seat is given as an offset in the frame's own axes. With the frame at (0, 2, 0) and the
    // rider at (0, 3, 0.5) the offset is (0, 1, 0.5), which the frame's current pose turns into a
    // world point.
    dBodyGetRelPointPos(frame, (double)d.rider_position[0] - d.frame_position[0],
                        (double)d.rider_position[1] - d.frame_position[1],
                        (double)d.rider_position[2] - d.frame_position[2], seat);
    dBodySetPosition(rider, seat[0], seat[1], seat[2]);
    dBodySetRotation(rider, dBodyGetRotation(frame));
    // Links the rider to the frame in the same body order as at creation, so a reset works whether
    // or not the joint was still attached. Both bodies are posed first, so the joint starts
    // without error.
    dJointAttach(bike->joints[JOINT_RIDER], rider, frame);

    // Clears the forces of the previous ride, so that nothing reads them before the next step
    // writes new ones.
    for (int i = 0; i < BIKE_JOINTS; i++) {
        dJointFeedback* f = &bike->joint_feedback[i];
        for (int k = 0; k < 3; k++) f->f1[k] = f->t1[k] = f->f2[k] = f->t2[k] = 0;
    }
    memset(bike->rut_queue, 0, sizeof bike->rut_queue);
    // Equal read and write positions make the queue empty.
    bike->rut_read = bike->rut_write = 0;
}

// Moves all bodies by the same amount, so the joints stay satisfied; velocities and rotations are
// untouched. A non-finite offset leaves the whole bike where it was.
void translate_bike(BikeInstance* bike, float dx, float dy, float dz) {
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(dz)) return;
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal* p = dBodyGetPosition(bike->bodies[i]);
        dBodySetPosition(bike->bodies[i], p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

// Turns the bike about the world origin. Each body's rotation is replaced, not added to, so this
// suits a bike in the build pose and belongs before translate_bike. A quarter turn about y takes a
// point at (0, 1, -2) to (-2, 1, 0), so the front then faces -x. Velocities are not turned.
void rotate_bike(BikeInstance* bike, float x, float y, float z, float angle) {
    double len2 = (double)x * x + (double)y * y + (double)z * z;
    dMatrix3 r;
    // A zero-length axis or non-finite input gives the identity, which leaves positions alone but
    // still sets every body upright.
    if (std::isfinite(len2) && len2 > 0 && std::isfinite(angle))
        dRFromAxisAndAngle(r, x, y, z, angle);
    else
        dRFromAxisAndAngle(r, 1, 0, 0, 0);
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodyID body = bike->bodies[i];
        const dReal* p = dBodyGetPosition(body);
        // dMatrix3 rows are 4 wide.
        double q[3];
        // p points at the body's live position, so the three results are gathered in q before
        // anything is written back.
        for (int k = 0; k < 3; k++) q[k] = r[k * 4 + 0] * p[0] + r[k * 4 + 1] * p[1] + r[k * 4 + 2] * p[2];
        dBodySetRotation(body, r);
        dBodySetPosition(body, q[0], q[1], q[2]);
    }
}

// Returns 1 only if every body's state is finite. Vectors are checked over three values because
// the fourth in ODE's vectors is padding; the quaternion uses all four.
int bike_state_finite(const BikeInstance* bike) {
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodyID body = bike->bodies[i];
        if (!vec_finite(dBodyGetPosition(body), 3) || !vec_finite(dBodyGetQuaternion(body), 4) ||
            !vec_finite(dBodyGetLinearVel(body), 3) || !vec_finite(dBodyGetAngularVel(body), 3) ||
            !vec_finite(dBodyGetForce(body), 3) || !vec_finite(dBodyGetTorque(body), 3))
            return 0;
        const dReal* q = dBodyGetQuaternion(body);
        // An all-zero quaternion is finite but cannot be normalised into a rotation, so it counts
        // as broken too.
        if (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] == 0) return 0;
    }
    return 1;
}

// Returns 1 when it had to reset the bike. The ride's progress and its place on the track are then
// lost, so the caller must act on that result.
int reset_bike_if_not_finite(BikeInstance* bike) {
    if (bike_state_finite(bike)) return 0;
    reset_ride_state(bike);
    return 1;
}

// Builds the path of a companion file in the same variant as a skin. Skin
// "skins/yz125-red-body.jpg", file "art/wheels-blue.jpg" and ending ".jpg" give
// "art/wheels-red.jpg". The result is null if an argument is null, the skin's name has fewer than
// two dashes, or the file offers no place to cut. The caller owns the returned string.
char* skin_variant_path(const char* file, const char* skin, const char* ending) {
    if (!file || !skin || !ending) return nullptr;
    const char* skin_name = strrchr(skin, '/');
    skin_name = skin_name ? skin_name + 1 : skin;
    const char* first = strchr(skin_name, '-');
    if (!first) return nullptr;
    const char* second = strchr(first + 1, '-');
    if (!second) return nullptr;

    const char* file_name = strrchr(file, '/');
    file_name = file_name ? file_name + 1 : file;
    // The search starts after the last slash, so a dash in a folder name is ignored. Without a
    // dash the name is cut at its extension, and a dot that belongs to a folder is refused.
    const char* cut = strchr(file_name, '-');
    if (!cut) {
        cut = strrchr(file, '.');
        if (!cut || strchr(cut, '/')) return nullptr;
    }
    size_t head = (size_t)(cut - file);
    // Runs from the first dash up to, but not including, the second: "-red" in the example, so the
    // joining dash comes with it.
    size_t variant = (size_t)(second - first);
    size_t tail = strlen(ending);
    char* out = (char*)alloc_or_die(head + variant + tail + 1);
    memcpy(out, file, head);
    memcpy(out + head, first, variant);
    // The extra byte copies the terminating zero.
    memcpy(out + head + variant, ending, tail + 1);
    return out;
}

// Reads two optional colour tags from a text, each on its own. A colour whose tag is absent or
// malformed keeps its previous bytes, so the caller must fill in defaults first.
void parse_number_colours(const char* text, uint8_t background[3], uint8_t foreground[3]) {
    if (!text) return;
    const char* tags[2] = {"[numberbackground:", "[numberforeground:"};
    uint8_t* colours[2] = {background, foreground};
    for (int t = 0; t < 2; t++) {
        const char* at = strstr(text, tags[t]);
        if (!at) continue;
        float c[3];
        // All three numbers must be read before any byte is stored, so a colour is never half
        // changed.
        if (sscanf(at + strlen(tags[t]), "%f,%f,%f", &c[0], &c[1], &c[2]) != 3) continue;
        for (int k = 0; k < 3; k++) {
            float v = c[k] > 0 ? (c[k] < 1 ? c[k] : 1) : 0;   // NaN reads as 0
            // The clamp keeps the product within 0..255 and the cast drops the fraction: "1,0.5,0"
            // becomes 255, 127, 0.
            colours[t][k] = (uint8_t)(int)(v * 255);
        }
    }
}
