// The bike against the ground: both tyres and every body part, and the
// crash of a rider who lands on his head.
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/crashes.h"
#include "physics/physics_world.h"
#include "physics/wheel_contacts.h"
#include "track/terrain.h"

static int part_on_terrain(CollisionShape* shape, dBodyID body, const Terrain* terrain) {
    if (!shape || !body) return 0;
    float position[3], rotation[3][3];
    body_pose_floats(body, position, rotation);
    return collide_shape_with_terrain(shape, body, position, rotation, terrain);
}

int collide_bike_with_terrain(BikeInstance* bike) {
    const Terrain* terrain = current_terrain;
    if (!bike || !terrain || !terrain->heights) return 0;
    float grip = wheel_grip_factor(bike);
    int ground = 0;
    if (bike->front_contact.wheel_body) ground |= wheel_contact(terrain, &bike->front_contact, grip);
    if (bike->rear_contact.wheel_body) ground |= wheel_contact(terrain, &bike->rear_contact, grip);

    dBodyID* bodies = bike->bodies;
    ground |= part_on_terrain(bike->frame_shape, bodies[BODY_FRAME], terrain);
    int parts = 0;
    parts |= part_on_terrain(bike->fork_upper_shape, bodies[BODY_FORK_UPPER], terrain);
    parts |= part_on_terrain(bike->fork_lower_shape, bodies[BODY_FORK_LOWER], terrain);
    parts |= part_on_terrain(bike->swingarm_shape, bodies[BODY_SWINGARM], terrain);
    int rider_hit = part_on_terrain(bike->rider_shape, bodies[BODY_RIDER], terrain);
    parts |= rider_hit;

    if (rider_hit) {
        dBodyID rider = bodies[BODY_RIDER];
        const dReal* r = dBodyGetRotation(rider);
        const dReal* v = dBodyGetLinearVel(rider);
        double speed2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (r[5] < 0 && speed2 > 25 && bike->knockout_timer <= 0 && bike->bump_timer >= 0) knock_rider_off(bike);
    }
    if (parts && bike->run_state == 0) bike->run_state = 1;
    return ground | parts;
}

// The joints a bike's last step made for the next world step (seat springs,
// motors, spring contacts) belong to where it was: they are let go, left in
// contact_group unattached until it is emptied.  The bike's own six joints
// stay, and so does every joint of the other bikes.
static void drop_step_joints(BikeInstance* bike) {
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodyID body = bike->bodies[i];
        if (!body) continue;
        for (int k = dBodyGetNumJoints(body); k-- > 0;) {
            dJointID j = dBodyGetJoint(body, k);
            bool own = false;
            for (int m = 0; m < BIKE_JOINTS && !own; m++) own = bike->joints[m] == j;
            if (!own) dJointAttach(j, nullptr, nullptr);
        }
    }
}

void raise_bike_clear_of_ground(BikeInstance* bike) {
    // The touching is probed in a group of its own: emptying contact_group
    // here would take the other riders' springs and motors for the next
    // world step with it.
    static dJointGroupID probe_group = nullptr;
    if (!probe_group) probe_group = dJointGroupCreate(0);
    dJointGroupID shared = contact_group;
    contact_group = probe_group;
    for (int k = 0; k < 400 && collide_bike_with_terrain(bike); k++) translate_bike(bike, 0, 0.25f, 0);
    dJointGroupEmpty(probe_group);
    contact_group = shared;
}

void place_bike_on_ground(BikeInstance* bike, float x, float z) {
    drop_step_joints(bike);
    translate_bike(bike, x, height_grid_sample(current_terrain, x, z), z);
    raise_bike_clear_of_ground(bike);
}
