// The bike's parts against track objects, and throwing the rider off.
#include "physics/crashes.h"

#include <math.h>

#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/rider_pose.h"
#include "physics/server_flags.h"

void body_pose_floats(dBodyID body, float position[3], float rotation[3][3]) {
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    for (int i = 0; i < 3; i++) {
        position[i] = (float)p[i];
        // ODE keeps a rotation as three rows of four reals, so row 1 starts at r[4]; the padding
        // entry ending each row is dropped.
        for (int j = 0; j < 3; j++) rotation[i][j] = (float)r[i * 4 + j];
    }
}

int remote_bike_contacts(BikeInstance*) { return 0; }

// One part of the bike, posed with its own body, against the given shape.
static int part_against_shape(CollisionShape* part, dBodyID part_body, CollisionShape* shape, dBodyID body,
                              const float position[3], const float rotation[3][3], int mode) {
    // A missing part, body or shape counts as no contact, since the pose below is read from the
    // part's body.
    if (!part || !part_body || !shape) return 0;
    float part_position[3], part_rotation[3][3];
    body_pose_floats(part_body, part_position, part_rotation);
    return collide_shapes(part, part_body, part_position, part_rotation, shape, body, position, rotation, mode);
}

// Tests both wheels and five body parts without stopping at the first hit, because each test may
// also create contacts or forces. The returned bits tell which parts touched.
int collide_bike_with_shape(BikeInstance* bike, CollisionShape* shape, dBodyID body, const float position[3],
                            const float rotation[3][3], int mode, int detect_front) {
    if (!bike || !shape) return 0;
    // With detect_front set, the front wheel and both fork parts still report hits but get no
    // joints or forces; the other parts keep the caller's mode.
    int front_mode = detect_front ? -1 : mode;
    int hits = 0;
    if (bike->front_contact.wheel_body &&
        collide_wheel_with_shape(shape, body, position, rotation, &bike->front_contact, front_mode))
        hits |= BIKE_PART_FRONT_WHEEL;
    if (bike->rear_contact.wheel_body &&
        collide_wheel_with_shape(shape, body, position, rotation, &bike->rear_contact, mode))
        hits |= BIKE_PART_REAR_WHEEL;
    dBodyID* bodies = bike->bodies;
    if (part_against_shape(bike->frame_shape, bodies[BODY_FRAME], shape, body, position, rotation, mode))
        hits |= BIKE_PART_FRAME;
    if (part_against_shape(bike->fork_upper_shape, bodies[BODY_FORK_UPPER], shape, body, position, rotation,
                           front_mode))
        hits |= BIKE_PART_FORK_UPPER;
    if (part_against_shape(bike->fork_lower_shape, bodies[BODY_FORK_LOWER], shape, body, position, rotation,
                           front_mode))
        hits |= BIKE_PART_FORK_LOWER;
    if (part_against_shape(bike->swingarm_shape, bodies[BODY_SWINGARM], shape, body, position, rotation, mode))
        hits |= BIKE_PART_SWINGARM;
    if (part_against_shape(bike->rider_shape, bodies[BODY_RIDER], shape, body, position, rotation, mode))
        hits |= BIKE_PART_RIDER;
    return hits;
}

int collide_rider_with_object(BikeInstance* bike, CollisionShape* shape, dBodyID body, const float position[3],
                              const float rotation[3][3]) {
    int hits = collide_bike_with_shape(bike, shape, body, position, rotation, 0, 0);
    // A running knockout timer blocks a second throw, so one crash isn't counted again on later
    // contacts.
    if ((hits & BIKE_PART_RIDER) && bike->knockout_timer == 0) {
        const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_RIDER]);
        double rel[3] = {v[0], v[1], v[2]};
        // Without a body the object is static, and the rider's own velocity is the relative one.
        if (body) {
            const dReal* w = dBodyGetLinearVel(body);
            for (int i = 0; i < 3; i++) rel[i] -= w[i];
        }
        double speed2 = rel[0] * rel[0] + rel[1] * rel[1] + rel[2] * rel[2];
        // The limit is on squared speed, so it means 20: a rider at 25 hitting a still object
        // gives 625 and is thrown, but one moving along at 10 gives 225 and isn't. A negative
        // bump_timer also prevents the throw.
        if (speed2 > 400 && bike->knockout_timer < 1 && bike->bump_timer >= 0) knock_rider_off(bike);
    }
    return hits;
}

int knockout_ticks_for_crash(int crash_count) {
    // Counts past 15 share the last row and negative ones the first, keeping the table index in
    // range.
    int row = crash_count < 0 ? 0 : crash_count > 15 ? 15 : crash_count;
    int extra = knockout_ticks[row];
    if (extra < 0) extra = 0;
    if (extra > KNOCKOUT_MAX_EXTRA_TICKS) extra = KNOCKOUT_MAX_EXTRA_TICKS;
    return KNOCKOUT_BASE_TICKS + extra;
}

// A foot starts where the pose puts it, moving with the rider body there.
static void start_foot(dBodyID rider, RiderFoot* foot, const float point[3]) {
    dVector3 v = {0, 0, 0, 0};
    // The velocity at the foot's point includes the rider body's spin, so the two feet can start
    // with different velocities. Without a body they start at rest.
    if (rider) dBodyGetPointVel(rider, point[0], point[1], point[2], v);
    for (int i = 0; i < 3; i++) {
        foot->position[i] = point[i];
        foot->velocity[i] = (float)v[i];
    }
}

void knock_rider_off(BikeInstance* bike) {
    if (!bike) return;
    // Attaching to no bodies disconnects the joint without destroying it, so the handle stays
    // valid for attaching again.
    if (bike->joints[JOINT_RIDER]) dJointAttach(bike->joints[JOINT_RIDER], 0, 0);
    float left[3], right[3];
    rider_pose_targets(bike, left, nullptr, right, nullptr);
    start_foot(bike->bodies[BODY_RIDER], &bike->left_foot, left);
    start_foot(bike->bodies[BODY_RIDER], &bike->right_foot, right);
    // The count is read before it is raised, so a first crash at count 0 uses row 0.
    bike->knockout_timer = knockout_ticks_for_crash(bike->crash_count);
    // Stops at the largest int, where another increment would overflow.
    if (bike->crash_count < 0x7fffffff) bike->crash_count++;
}
