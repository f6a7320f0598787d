// Rider against rider: every part of one bike against the other bike, and
// the bump timers of front-end pushes.
#include <math.h>

#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/crashes.h"
#include "race/race_state.h"

static float frame_speed(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

static void raise_bump(BikeInstance* bike, float ticks) {
    if (bike->bump_timer < ticks) bike->bump_timer = ticks;
}

static void stamp_contact(BikeInstance* bike) {
    bike->last_rider_contact_tick = race_tick;
    for (int i = 0; i < 4; i++) bike->robot_state.contact_words[i] = 0;
    if (bike->first_rider_contact_tick == -1) bike->first_rider_contact_tick = race_tick;
}

int collide_riders(BikeInstance* a, BikeInstance* b, int flag) {
    if (!a || !b || a == b) return 0;
    // A rider already in contact with someone this tick gets penalty forces:
    // a second contact joint on the same bodies in one step fights the first.
    int mode = (a->last_rider_contact_tick == race_tick || b->last_rider_contact_tick == race_tick) ? 1 : 0;

    struct Part {
        CollisionShape* shape;
        int body;
        int bit;
        int detect;
    };
    const Part parts[] = {
        {a->front_wheel_shape, BODY_FRONT_WHEEL, BIKE_PART_FRONT_WHEEL, 0},
        {a->rear_wheel_shape, BODY_REAR_WHEEL, BIKE_PART_REAR_WHEEL, flag},
        {a->frame_shape, BODY_FRAME, BIKE_PART_FRAME, flag},
        {a->fork_upper_shape, BODY_FORK_UPPER, BIKE_PART_FORK_UPPER, 0},
        {a->fork_lower_shape, BODY_FORK_LOWER, BIKE_PART_FORK_LOWER, 0},
        {a->swingarm_shape, BODY_SWINGARM, BIKE_PART_SWINGARM, flag},
        {a->rider_shape, BODY_RIDER, BIKE_PART_RIDER, flag},
    };
    int hits_a = 0, hits_b = 0;
    for (const Part& part : parts) {
        dBodyID body = a->bodies[part.body];
        if (!part.shape || !body) continue;
        float position[3], rotation[3][3];
        body_pose_floats(body, position, rotation);
        int hit = collide_bike_with_shape(b, part.shape, body, position, rotation, mode, part.detect);
        hits_b |= hit;
        if (hit) hits_a |= part.bit;
    }
    if (!hits_b) return 0;

    float va = frame_speed(a), vb = frame_speed(b);
    if (hits_a & hits_b & BIKE_PART_FRONT_END) {
        if (va >= 10) raise_bump(a, 192);
        if (vb >= 10) raise_bump(b, 192);
    } else if (hits_a & BIKE_PART_FRONT_END) {
        if (b->knockout_timer <= 0 && vb >= 5 && va >= 10) raise_bump(a, 256);
    } else if (hits_b & BIKE_PART_FRONT_END) {
        if (a->knockout_timer <= 0 && va >= 5 && vb >= 10) raise_bump(b, 256);
    }
    stamp_contact(a);
    stamp_contact(b);
    return hits_b;
}
