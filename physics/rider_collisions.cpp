// Rider against rider: every part of one bike against the other bike, and
// the bump timers of front-end pushes.
#include <math.h>

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/crashes.h"

static float frame_speed(const BikeInstance* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

static void raise_bump(BikeInstance* bike, float ticks) {
    if (bike->bump_timer < ticks) bike->bump_timer = ticks;
}

// A negative bump timer is a grace period (no knock-off, no ejection); a
// rider run into during one has it stretched to at least 640 ticks.
static void extend_grace(BikeInstance* bike) {
    if (bike->bump_timer < 0 && bike->bump_timer > -640) bike->bump_timer = -640;
}

// How far from its frame's centre any part of the bike can touch another:
// every body's distance from the frame plus the reach of its shape (a
// tyre's torus for the wheels).
static float bike_reach(const BikeInstance* bike, const dReal* centre) {
    struct Part {
        const CollisionShape* shape;
        int body;
        const WheelContact* tyre;
    };
    const Part parts[] = {
        {bike->frame_shape, BODY_FRAME, nullptr},
        {bike->front_wheel_shape, BODY_FRONT_WHEEL, &bike->front_contact},
        {bike->rear_wheel_shape, BODY_REAR_WHEEL, &bike->rear_contact},
        {bike->fork_upper_shape, BODY_FORK_UPPER, nullptr},
        {bike->fork_lower_shape, BODY_FORK_LOWER, nullptr},
        {bike->swingarm_shape, BODY_SWINGARM, nullptr},
        {bike->rider_shape, BODY_RIDER, nullptr},
    };
    float reach = 0;
    for (const Part& part : parts) {
        dBodyID body = bike->bodies[part.body];
        if (!body) continue;
        float r = part.shape ? part.shape->bound_radius : 0;
        if (part.tyre && part.tyre->wheel_body) {
            float t = part.tyre->tyre_radius + part.tyre->tyre_section_radius;
            if (t > r) r = t;
        }
        const dReal* p = dBodyGetPosition(body);
        double dx = p[0] - centre[0], dy = p[1] - centre[1], dz = p[2] - centre[2];
        float d = (float)sqrt(dx * dx + dy * dy + dz * dz) + r;
        if (d > reach) reach = d;
    }
    return reach;
}

// The reach of each bike is asked for once per pair, so the race step's
// pairs of one tick would work it out again and again: it is kept per
// rider slot for as long as the tick, the bike and the places of its frame
// and rider (the parts that can be moved apart) stay the same.
struct ReachMemo {
    const BikeInstance* bike;
    const char* model;
    int tick;
    dReal frame[3], rider[3];
    float reach;
};
static ReachMemo reach_memo[256];

static float remembered_reach(const BikeInstance* bike, const dReal* centre) {
    ReachMemo& m = reach_memo[bike->rider_id & 255];
    const dReal* rider = bike->bodies[BODY_RIDER] ? dBodyGetPosition(bike->bodies[BODY_RIDER]) : centre;
    int same = m.bike == bike && m.model == bike->definition.name && m.tick == race_tick;
    for (int i = 0; same && i < 3; i++) same = m.frame[i] == centre[i] && m.rider[i] == rider[i];
    if (same) return m.reach;
    m.bike = bike;
    m.model = bike->definition.name;
    m.tick = race_tick;
    for (int i = 0; i < 3; i++) {
        m.frame[i] = centre[i];
        m.rider[i] = rider[i];
    }
    m.reach = bike_reach(bike, centre);
    return m.reach;
}

static void stamp_contact(BikeInstance* bike) {
    bike->last_rider_contact_tick = race_tick;
    for (int i = 0; i < 4; i++) bike->robot_state.driven_line_ids[i] = 0;
    if (bike->first_rider_contact_tick == -1) bike->first_rider_contact_tick = race_tick;
}

int collide_riders(BikeInstance* a, BikeInstance* b, int flag) {
    if (!a || !b || a == b || !a->bodies[BODY_FRAME] || !b->bodies[BODY_FRAME]) return 0;
    // Most pairs of a field are far apart: one distance settles them (the
    // part tests would all find the same).  Not finite: no contact either.
    const dReal* pa = dBodyGetPosition(a->bodies[BODY_FRAME]);
    const dReal* pb = dBodyGetPosition(b->bodies[BODY_FRAME]);
    double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
    double apart = remembered_reach(a, pa) + remembered_reach(b, pb) + 0.01;   // + float rounding
    if (!(dx * dx + dy * dy + dz * dz < apart * apart)) return 0;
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
        extend_grace(a);
        extend_grace(b);
    } else if (hits_a & BIKE_PART_FRONT_END) {
        if (b->knockout_timer <= 0 && vb >= 5 && va >= 10) raise_bump(a, 256);
        extend_grace(b);
    } else if (hits_b & BIKE_PART_FRONT_END) {
        if (a->knockout_timer <= 0 && va >= 5 && vb >= 10) raise_bump(b, 256);
        extend_grace(a);
    }
    stamp_contact(a);
    stamp_contact(b);
    return hits_b;
}
