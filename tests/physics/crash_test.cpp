// Crashes and knock-outs: a rider landing on his head or hitting an object
// hard is knocked off, the server's extra knock-out ticks by crash number
// (held so that a rider always remounts), ejection when the rider is shaken
// too hard, the knock-out count-down and remount, bump timers between
// riders, statues through the object grid, and whole crashes run through
// the physics step: into a wall, nose first off a jump, bike against bike.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/file_system.h"
#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/crashes.h"
#include "physics/object_collisions.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/server_flags.h"
#include "support/file_fixtures.h"
#include "track/art_services.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/track_objects.h"

namespace {

const float IDENTITY[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

float length3(const float a[3], const float b[3]) {
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

void position_of(dBodyID body, float out[3]) {
    const dReal* p = dBodyGetPosition(body);
    for (int i = 0; i < 3; i++) out[i] = (float)p[i];
}

float speed_of(dBodyID body) {
    const dReal* v = dBodyGetLinearVel(body);
    return (float)sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The world point of the seat: where the rider body sits on the frame.
void seat_point(const BikeInstance* bike, float out[3]) {
    const BikeDefinition& d = bike->definition;
    dVector3 w;
    dBodyGetRelPointPos(bike->bodies[BODY_FRAME], d.rider_position[0] - d.frame_position[0],
                        d.rider_position[1] - d.frame_position[1], d.rider_position[2] - d.frame_position[2], w);
    for (int i = 0; i < 3; i++) out[i] = (float)w[i];
}

float rider_from_seat(const BikeInstance* bike) {
    float seat[3], rider[3];
    seat_point(bike, seat);
    position_of(bike->bodies[BODY_RIDER], rider);
    return length3(seat, rider);
}

int rider_joint_attached(const BikeInstance* bike) {
    return dJointGetBody(bike->joints[JOINT_RIDER], 0) != 0 || dJointGetBody(bike->joints[JOINT_RIDER], 1) != 0;
}

void set_velocity(dBodyID body, float x, float y, float z) { dBodySetLinearVel(body, x, y, z); }

void set_bike_velocity(BikeInstance* bike, float x, float y, float z) {
    for (dBodyID b : bike->bodies) set_velocity(b, x, y, z);
}

// The sum of the forces waiting on a bike's bodies (penalty contacts add them).
double waiting_force(const BikeInstance* bike) {
    double sum = 0;
    for (dBodyID b : bike->bodies) {
        const dReal* f = dBodyGetForce(b);
        sum += fabs(f[0]) + fabs(f[1]) + fabs(f[2]);
    }
    return sum;
}

class CrashCase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        FixtureRoots roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "roots/");
        // Objects of a track are found by "@" name: a post (a column of
        // three spheres of 1 ft) and a wider statue.
        write_fixture_file(roots.user + "post.shp",
                           "3\n0 1 0 1 0.5 20000 400\n0 3 0 1 0.5 20000 400\n0 5 0 1 0.5 20000 400\n");
        write_fixture_file(roots.user + "statue.shp", "4\n0 1 0 1.2 0.5 20000 400\n0 3 0 1.2 0.5 20000 400\n"
                                                      "0 5 0 1.2 0.5 20000 400\n0 7 0 1.2 0.5 20000 400\n");
        setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
        reset_file_system_for_tests();
        init_physics_world();
    }
    void SetUp() override {
        ASSERT_EQ(make_terrain(&terrain_store, 7, 2.0f, 0.0f), 1);   // 512 ft of flat ground at 0
        current_terrain = &terrain_store;
        memset(knockout_ticks, 0, sizeof knockout_ticks);
        race_tick = 1000;
        dJointGroupEmpty(contact_group);
    }
    void TearDown() override {
        dJointGroupEmpty(contact_group);
        for (BikeInstance* b : bikes) free_bike(b);
        memset(knockout_ticks, 0, sizeof knockout_ticks);
    }
    // A bike in its build pose, turned by heading about the vertical and
    // moved to (x, z) on the ground.
    BikeInstance* bike_at(float x, float z, float heading = 0) {
        BikeInstance* b = create_bike("yz250f(2016)", (int)bikes.size(), "1", nullptr, nullptr, nullptr, nullptr);
        if (heading != 0) rotate_bike(b, 0, 1, 0, heading);
        translate_bike(b, x, 0, z);
        for (int i = 0; i < 4; i++)
            for (int k = 0; k < 3; k++) b->rider_velocity_ring[i][k] = 0;
        bikes.push_back(b);
        return b;
    }
    // Puts the rider body down on the ground beside the bike, turned by R.
    void rider_on_ground(BikeInstance* b, const dMatrix3 R, float speed) {
        dBodyID rider = b->bodies[BODY_RIDER];
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        dBodySetPosition(rider, p[0] + 3, 0.3, p[2]);
        dBodySetRotation(rider, R);
        set_velocity(rider, speed, 0, 0);
    }
    std::vector<BikeInstance*> bikes;
};

TEST_F(CrashCase, ShippedShapesAreOnTheBike) {
    BikeInstance* b = bike_at(100, 100);
    for (CollisionShape* s : {b->frame_shape, b->fork_upper_shape, b->fork_lower_shape, b->swingarm_shape,
                              b->rider_shape, b->front_wheel_shape, b->rear_wheel_shape})
        ASSERT_NE(s, nullptr);
    // Standing on flat ground only the tyres touch: the run stays clean.
    EXPECT_NE(collide_bike_with_terrain(b), 0);
    EXPECT_EQ(b->run_state, 0);
    EXPECT_EQ(b->knockout_timer, 0);
}

// ---- The rider's body on the ground -------------------------------------------

TEST_F(CrashCase, RiderLandingOnHisHeadIsKnockedOff) {
    struct Case {
        const char* what;
        bool upside_down;
        float speed;
        bool knocked_off;
    };
    const Case cases[] = {
        {"upside down at 6 ft/s", true, 6, true},
        {"upside down at 4 ft/s", true, 4, false},
        {"right side up at 6 ft/s", false, 6, false},
        {"right side up at 30 ft/s", false, 30, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BikeInstance* b = bike_at(100, 100);
        dMatrix3 R;
        if (c.upside_down)
            dRFromAxisAndAngle(R, 0, 0, 1, M_PI);
        else
            dRSetIdentity(R);
        rider_on_ground(b, R, c.speed);
        EXPECT_NE(collide_bike_with_terrain(b), 0);
        // Any body part on the ground spoils the run.
        EXPECT_EQ(b->run_state, 1);
        if (c.knocked_off) {
            EXPECT_EQ(b->knockout_timer, 512);
            EXPECT_EQ(b->crash_count, 1);
            EXPECT_FALSE(rider_joint_attached(b));
            // The feet start at the rider's pose, near the bike, moving with him.
            float frame[3];
            position_of(b->bodies[BODY_FRAME], frame);
            EXPECT_LT(length3(b->left_foot.position, frame), 4.0f);
            EXPECT_NEAR(b->left_foot.velocity[0], c.speed, 0.5f);
            // A second hit while knocked out changes nothing.
            EXPECT_NE(collide_bike_with_terrain(b), 0);
            EXPECT_EQ(b->crash_count, 1);
        } else {
            EXPECT_EQ(b->knockout_timer, 0);
            EXPECT_EQ(b->crash_count, 0);
            EXPECT_TRUE(rider_joint_attached(b));
        }
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(CrashCase, NegativeBumpTimerIsAGracePeriod) {
    BikeInstance* b = bike_at(100, 100);
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 0, 1, M_PI);
    rider_on_ground(b, R, 10);
    b->bump_timer = -50;
    collide_bike_with_terrain(b);
    EXPECT_EQ(b->knockout_timer, 0);
}

// ---- Knock-out length by crash number ----------------------------------------

TEST_F(CrashCase, KnockoutTicksByCrashNumberAlwaysEndInARemount) {
    for (int i = 0; i < 16; i++) knockout_ticks[i] = i * 10;
    struct Case {
        int crash_count;
        int expected;
    };
    const Case rows[] = {{-3, 512}, {0, 512}, {1, 522}, {15, 662}, {16, 662}, {20, 662}};
    for (const Case& c : rows) EXPECT_EQ(knockout_ticks_for_crash(c.crash_count), c.expected) << c.crash_count;

    // What the server can send is held: no negative knock-out that would
    // leave the rider off the bike for good, no endless one.
    knockout_ticks[2] = -10000;
    knockout_ticks[3] = 2000000000;
    EXPECT_EQ(knockout_ticks_for_crash(2), 512);
    EXPECT_EQ(knockout_ticks_for_crash(3), 512 + KNOCKOUT_MAX_EXTRA_TICKS);

    // The seventeenth knock-off of a ride uses the last row.
    BikeInstance* b = bike_at(100, 100);
    b->crash_count = 16;
    knock_rider_off(b);
    EXPECT_EQ(b->knockout_timer, 512 + 150);
    EXPECT_EQ(b->crash_count, 17);
}

// ---- Objects -------------------------------------------------------------------

class ObjectCase : public CrashCase {
protected:
    void SetUp() override {
        CrashCase::SetUp();
        post = shape_instance("@post.shp");
        ASSERT_NE(post, nullptr);
    }
    void TearDown() override {
        free(post);
        CrashCase::TearDown();
    }
    CollisionShape* post = nullptr;
};

TEST_F(ObjectCase, RiderHittingAnObjectHardIsKnockedOffInAnyAttitude) {
    struct Case {
        const char* what;
        float rider_speed;
        float object_speed;   // 0 = a static object
        bool knocked_off;
    };
    const Case cases[] = {
        {"static object at 21 ft/s", 21, 0, true},
        {"static object at 19 ft/s", 19, 0, false},
        {"object moving with him at 15, rider at 30", 30, 15, false},
        {"object moving with him at 5, rider at 30", 30, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BikeInstance* b = bike_at(100, 100);
        // Upright on the seat: the post stands right at the rider's chest.
        float rider[3];
        position_of(b->bodies[BODY_RIDER], rider);
        set_velocity(b->bodies[BODY_RIDER], 0, 0, -c.rider_speed);
        dBodyID object = 0;
        if (c.object_speed > 0) {
            object = dBodyCreate(world);
            dBodySetPosition(object, rider[0], 0, rider[2] - 1.5f);
            set_velocity(object, 0, 0, -c.object_speed);
        }
        const float at[3] = {rider[0], 0, rider[2] - 1.5f};
        int hits = collide_rider_with_object(b, post, object, at, IDENTITY);
        EXPECT_NE(hits & BIKE_PART_RIDER, 0);
        EXPECT_EQ(b->knockout_timer > 0, c.knocked_off);
        dJointGroupEmpty(contact_group);
        if (object) dBodyDestroy(object);
    }
}

TEST_F(ObjectCase, StatuesNearTheBikeAreFoundThroughTheGrid) {
    grow_array_clear(&track_statues);
    // A post right in front of the bike's nose, on the line between two
    // columns of buckets (x = 208), and one far away.
    BikeInstance* b = bike_at(207, 200);
    float nose[3];
    position_of(b->bodies[BODY_FORK_LOWER], nose);
    int near_post = add_statue(nose[0], 0, nose[2] - 0.5f, 4.0f, nullptr, nullptr, "@post.shp");
    int far_post = add_statue(300, 0, 300, 4.0f, nullptr, nullptr, "@post.shp");
    clear_object_grid();
    insert_object_into_grid(near_post);
    insert_object_into_grid(far_post);
    grow_array_item<Statue>(&track_statues, near_post)->contact_tick = -1;
    grow_array_item<Statue>(&track_statues, far_post)->contact_tick = -1;
    race_tick = 4321;
    collide_with_objects(b);
    EXPECT_EQ(grow_array_item<Statue>(&track_statues, near_post)->contact_tick, 4321);
    EXPECT_EQ(grow_array_item<Statue>(&track_statues, far_post)->contact_tick, -1);
    dJointGroupEmpty(contact_group);
    for (int i = 0; i < track_statues.count; i++) free_shape_copy(grow_array_item<Statue>(&track_statues, i)->shape);
    grow_array_clear(&track_statues);
    free_object_grid();
}

// ---- Ejection --------------------------------------------------------------------

TEST_F(CrashCase, EjectionLimitsOfSpeedAndFeltAcceleration) {
    struct Case {
        const char* what;
        float rider_v;        // rider body along x
        float frame_v;        // every other body along x
        float ring_v;         // rider velocity four ticks ago
        bool after_long_jump; // landed just now after 0.7 s in the air
        float bump_timer;
        bool thrown;
    };
    const Case cases[] = {
        {"47 ft/s relative", 47, 0, 47, false, 0, true},
        {"46 ft/s relative", 46, 0, 46, false, 0, false},
        {"32 ft/s relative just after a long jump", 32, 0, 32, true, 0, true},
        {"30 ft/s relative just after a long jump", 30, 0, 30, true, 0, false},
        {"47 ft/s relative while just bumped", 47, 0, 47, false, -10, false},
        {"2240 ft/s^2 felt", 70, 70, 0, false, 0, true},
        {"1920 ft/s^2 felt", 60, 60, 0, false, 0, false},
        {"1600 ft/s^2 felt just after a long jump", 50, 50, 0, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BikeInstance* b = bike_at(100, 100);
        set_bike_velocity(b, c.frame_v, 0, 0);
        set_velocity(b->bodies[BODY_RIDER], c.rider_v, 0, 0);
        for (int k = 0; k < 4; k++) b->rider_velocity_ring[k][0] = c.ring_v;
        b->bump_timer = c.bump_timer;
        if (c.after_long_jump) {
            b->takeoff_tick = race_tick - 100;   // 0.78 s of air
            b->landing_tick = race_tick - 5;
        } else {
            b->takeoff_tick = race_tick - 10;
            b->landing_tick = race_tick - 5;     // a hop: normal limits
        }
        check_ejection(b);
        EXPECT_EQ(b->knockout_timer > 0, c.thrown);
        EXPECT_EQ(rider_joint_attached(b), !c.thrown);
    }
}

// ---- The knock-out itself ----------------------------------------------------------

TEST_F(CrashCase, KnockedOutRiderCountsDownAtRestAndSitsAgain) {
    BikeInstance* b = bike_at(100, 100);
    knockout_ticks[0] = 40;
    knock_rider_off(b);
    ASSERT_EQ(b->knockout_timer, 552);
    // Lying beside the bike, still sliding: the timer holds.
    dBodySetPosition(b->bodies[BODY_RIDER], 104, 0.8, 100);
    set_velocity(b->bodies[BODY_RIDER], 3, 0, 0);
    for (int i = 0; i < 50; i++) knockout_phase(b);
    EXPECT_EQ(b->knockout_timer, 552);
    dJointGroupEmpty(contact_group);

    // At rest it counts down one tick at a time and then sits him again.
    set_velocity(b->bodies[BODY_RIDER], 0, 0, 0);
    int ticks = 0;
    while (b->knockout_timer > 0 && ticks < 10000) {
        knockout_phase(b);
        dJointGroupEmpty(contact_group);
        ticks++;
    }
    EXPECT_EQ(ticks, 552);
    EXPECT_TRUE(rider_joint_attached(b));
    EXPECT_LT(rider_from_seat(b), 1e-4f);
    EXPECT_EQ(b->crash_count, 1);
}

TEST_F(CrashCase, RemountRopesPullTheRiderOntoTheSeat) {
    // The bike standing, the rider thrown 4 ft beside it: with the world
    // stepping, the ropes shrink and bring him back onto the seat.
    BikeInstance* b = bike_at(100, 100);
    dBodySetGravityMode(b->bodies[BODY_RIDER], 0);
    for (dBodyID body : b->bodies)
        if (body != b->bodies[BODY_RIDER]) dBodySetKinematic(body);
    knock_rider_off(b);
    b->knockout_timer = 511;
    float seat[3];
    seat_point(b, seat);
    dBodySetPosition(b->bodies[BODY_RIDER], seat[0] + 4, seat[1], seat[2]);
    float closest_early = 1e9f;
    for (int tick = 0; tick < 2000 && b->knockout_timer > 0; tick++) {
        knockout_phase(b);
        dWorldStep(world, tick_dt);
        dJointGroupEmpty(contact_group);
        float d = rider_from_seat(b);
        if (b->knockout_timer > 300) closest_early = fminf(closest_early, d);
        // Never beyond the rope's length (plus the give of a soft rope).
        float rope = 5.0f * fminf(fmaxf((b->knockout_timer - 128) / 384.0f, 0), 1);
        EXPECT_LT(d, fmaxf(rope + 1.0f, 4.2f)) << "tick " << tick;
    }
    EXPECT_EQ(b->knockout_timer, 0);
    EXPECT_LT(closest_early, 4.0f);
    EXPECT_TRUE(rider_joint_attached(b));
    EXPECT_LT(rider_from_seat(b), 0.01f);
}

TEST_F(CrashCase, RopeOnlyPullsWhenStretched) {
    // A weight 3 ft below a fixed hook.
    dBodyID hook = dBodyCreate(world), weight = dBodyCreate(world);
    dBodySetKinematic(hook);
    dBodySetPosition(hook, 0, 50, 0);
    dBodySetPosition(weight, 0, 47, 0);
    dMass m;
    dMassSetSphereTotal(&m, 1, 0.5);
    dBodySetMass(weight, &m);
    const float origin[3] = {0, 0, 0};
    // Weightless, on a rope exactly as long as the distance or longer: it
    // stays where it is.
    dBodySetGravityMode(weight, 0);
    for (float length : {3.0f, 4.0f}) {
        rope_limit(weight, origin, hook, origin, length);
        dWorldStep(world, tick_dt);
        dJointGroupEmpty(contact_group);
        EXPECT_EQ(dBodyGetLinearVel(weight)[1], 0.0);
    }
    // With its weight on a 4 ft rope it falls, is caught and hangs 4 ft
    // below the hook.
    dBodySetGravityMode(weight, 1);
    float lowest = 50;
    for (int i = 0; i < 512; i++) {
        rope_limit(weight, origin, hook, origin, 4.0f);
        dWorldStep(world, tick_dt);
        dJointGroupEmpty(contact_group);
        lowest = fminf(lowest, (float)dBodyGetPosition(weight)[1]);
    }
    EXPECT_NEAR(dBodyGetPosition(weight)[1], 46.0, 0.05);
    EXPECT_GT(lowest, 45.7f);
    EXPECT_LT(speed_of(weight), 0.1f);
    dBodyDestroy(hook);
    dBodyDestroy(weight);
}

// ---- Rider against rider -------------------------------------------------------------

TEST_F(CrashCase, FrontEndPushesGiveBumpTimers) {
    const BikeDefinition& d = *find_bike_definition("yz250f(2016)");
    const float reach = d.front_tyre_radius + d.front_tyre_section_radius;
    struct Case {
        const char* what;
        bool head_on;          // else a runs into the back of b
        float va, vb;
        bool b_knocked_out;
        float bump_a, bump_b;  // at least / exactly 0
        float b_grace = 0;     // b's bump timer before: negative = a grace period
    };
    const Case cases[] = {
        {"front to front at 12", true, 12, 12, false, 192, 192},
        {"front to front at 8", true, 8, 8, false, 0, 0},
        {"front into the back at 12 and 6", false, 12, 6, false, 256, 0},
        {"front into the back at 12 and 4", false, 12, 4, false, 0, 0},
        {"front into a knocked-out rider's bike", false, 12, 6, true, 0, 0},
        {"front into a rider in his grace period", false, 12, 6, false, 256, -640, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BikeInstance* a = bike_at(100, 100);
        float a_axle[3], b_point[3];
        position_of(a->bodies[BODY_FRONT_WHEEL], a_axle);
        BikeInstance* b;
        if (c.head_on) {
            b = bike_at(0, 0, (float)M_PI);
            position_of(b->bodies[BODY_FRONT_WHEEL], b_point);
            translate_bike(b, a_axle[0] - b_point[0], 0, a_axle[2] - 2 * reach + 0.2f - b_point[2]);
        } else {
            b = bike_at(0, 0);
            position_of(b->bodies[BODY_REAR_WHEEL], b_point);
            translate_bike(b, a_axle[0] - b_point[0], 0, a_axle[2] - 2 * reach + 0.2f - b_point[2]);
        }
        set_bike_velocity(a, 0, 0, -c.va);
        set_bike_velocity(b, 0, 0, c.head_on ? c.vb : -c.vb);
        if (c.b_knocked_out) b->knockout_timer = 300;
        b->bump_timer = c.b_grace;
        race_tick = 5000;
        int hits = collide_riders(a, b, 0);
        EXPECT_NE(hits, 0);
        EXPECT_EQ(hits & BIKE_PART_FRONT_END, c.head_on ? BIKE_PART_FRONT_WHEEL : 0);
        EXPECT_GE(a->bump_timer, c.bump_a);
        EXPECT_GE(b->bump_timer, c.bump_b);
        if (c.bump_a == 0) {
            EXPECT_EQ(a->bump_timer, 0);
        }
        if (c.b_grace < 0) {
            EXPECT_EQ(b->bump_timer, -640);   // the grace period stretched
        } else if (c.bump_b == 0) {
            EXPECT_EQ(b->bump_timer, 0);
        }
        // Both riders remember the contact; rider contacts never knock off.
        EXPECT_EQ(a->last_rider_contact_tick, 5000);
        EXPECT_EQ(b->first_rider_contact_tick, 5000);
        EXPECT_EQ(a->knockout_timer, 0);
        dJointGroupEmpty(contact_group);
    }
}

TEST_F(CrashCase, LaterPairsOfOneTickUsePenaltyForces) {
    BikeInstance* a = bike_at(100, 100);
    BikeInstance* b = bike_at(102, 100);   // side by side, bars overlapping
    BikeInstance* c = bike_at(200, 200);   // far away: touches nobody
    race_tick = 7000;
    // The first contact makes joints, which leave the bodies' forces alone.
    ASSERT_NE(collide_riders(a, b, 0), 0);
    EXPECT_EQ(waiting_force(a) + waiting_force(b), 0.0);
    // The same riders again in the same tick: pushed apart by forces.
    ASSERT_NE(collide_riders(b, a, 0), 0);
    EXPECT_GT(waiting_force(a) + waiting_force(b), 0.0);
    EXPECT_EQ(collide_riders(a, c, 0), 0);
    EXPECT_EQ(c->last_rider_contact_tick, -1);
    dJointGroupEmpty(contact_group);
    EXPECT_EQ(remote_bike_contacts(c), 0);
}

// ---- Whole crashes through the physics step -------------------------------------------

class RideCase : public CrashCase {
protected:
    // One race tick of these bikes: contacts with the ground and the
    // track's statues, then with each other (fastest first), the world
    // step, then the physics step.
    void tick(std::vector<BikeInstance*> field) {
        for (BikeInstance* b : field) collide_with_objects(b);
        std::sort(field.begin(), field.end(), [](BikeInstance* x, BikeInstance* y) {
            return speed_of(x->bodies[BODY_FRAME]) > speed_of(y->bodies[BODY_FRAME]);
        });
        for (size_t i = 0; i < field.size(); i++)
            for (size_t j = i + 1; j < field.size(); j++) collide_riders(field[i], field[j], 0);
        dWorldStep(world, tick_dt);
        dJointGroupEmpty(contact_group);
        for (BikeInstance* b : field) {
            ASSERT_TRUE(bike_state_finite(b));
            step_bike_physics(b);
        }
        race_tick++;
    }
    void settle(BikeInstance* b, int ticks = 256) {
        for (int i = 0; i < ticks; i++) tick({b});
    }
    // Watches one crash to its end: how far the rider got from the seat,
    // whether he lay still while the timer ran, and whether he sat again.
    struct Crash {
        int knocked_off_tick = -1;
        float farthest = 0;
        int counted_down = 0;
        int reseated_tick = -1;
    };
    Crash follow(BikeInstance* b, int ticks) {
        Crash crash;
        int last_timer = b->knockout_timer;
        for (int t = 0; t < ticks; t++) {
            tick({b});
            if (b->knockout_timer > 0 && crash.knocked_off_tick < 0) crash.knocked_off_tick = t;
            if (crash.knocked_off_tick >= 0 && crash.reseated_tick < 0) {
                crash.farthest = fmaxf(crash.farthest, rider_from_seat(b));
                if (b->knockout_timer == last_timer - 1) crash.counted_down++;
                if (b->knockout_timer == 0) crash.reseated_tick = t;
            }
            last_timer = b->knockout_timer;
        }
        return crash;
    }
    void expect_rides_on(BikeInstance* b) {
        // Stood up again by hand, as the player's reset would, it settles
        // with the rider on the seat and rolls on.
        ASSERT_TRUE(rider_joint_attached(b));
        const dReal* p = dBodyGetPosition(b->bodies[BODY_FRAME]);
        float x = (float)p[0], z = (float)p[2];
        reset_ride_state(b);
        translate_bike(b, x, 0.2f, z);
        settle(b, 128);
        set_bike_velocity(b, 0, 0, -10);
        float start[3], end[3];
        position_of(b->bodies[BODY_FRAME], start);
        settle(b, 128);
        position_of(b->bodies[BODY_FRAME], end);
        EXPECT_LT(end[2], start[2] - 3.0f);
        EXPECT_LT(rider_from_seat(b), 0.75f);
        EXPECT_EQ(b->knockout_timer, 0);
    }
};

TEST_F(RideCase, RiddenIntoAWallTheRiderIsThrownWaitsAndRemounts) {
    // A 10 ft wall across the track.
    Terrain* t = &terrain_store;
    for (int j = 0; j < t->grid_size; j++)
        for (int i = 0; i < t->grid_size; i++)
            if (j * t->cell_size < 160.0f) t->heights[j * t->grid_size + i] = 10.0f;
    auto ride_into_wall = [&](float where[3]) {
        race_tick = 1000;
        BikeInstance* b = bike_at(200, 200);
        settle(b, 64);
        set_bike_velocity(b, 0, 0, -60);
        for (dBodyID w : {b->bodies[BODY_FRONT_WHEEL], b->bodies[BODY_REAR_WHEEL]})
            dBodySetAngularVel(w, -60 / b->front_contact.tyre_radius, 0, 0);
        Crash crash = follow(b, 128 * 20);
        position_of(b->bodies[BODY_RIDER], where);
        return crash;
    };
    float first_place[3];
    Crash crash = ride_into_wall(first_place);
    BikeInstance* b = bikes.back();
    ASSERT_GE(crash.knocked_off_tick, 0);
    EXPECT_GT(crash.farthest, 1.0f);
    EXPECT_GE(crash.counted_down, 400);
    ASSERT_GE(crash.reseated_tick, 0);
    EXPECT_EQ(b->crash_count, 1);
    EXPECT_EQ(b->run_state, 1);

    // The same ride again crashes exactly the same way (replays rely on it).
    free_bike(b);
    bikes.pop_back();
    float again_place[3];
    Crash again = ride_into_wall(again_place);
    EXPECT_EQ(again.knocked_off_tick, crash.knocked_off_tick);
    EXPECT_EQ(again.reseated_tick, crash.reseated_tick);
    EXPECT_EQ(memcmp(again_place, first_place, sizeof first_place), 0);
    expect_rides_on(bikes.back());
}

TEST_F(RideCase, NoseFirstLandingCrashes) {
    BikeInstance* b = bike_at(0, 0);
    // Off a jump: 20 ft up, nose down by 80 degrees, falling and going on.
    rotate_bike(b, 1, 0, 0, -80.0f * (float)M_PI / 180.0f);
    translate_bike(b, 200, 20, 200);
    set_bike_velocity(b, 0, -30, -20);
    Crash crash = follow(b, 128 * 20);
    ASSERT_GE(crash.knocked_off_tick, 0);
    EXPECT_GT(crash.farthest, 1.0f);
    ASSERT_GE(crash.reseated_tick, 0);
    expect_rides_on(b);
}

TEST_F(RideCase, TwoBikesCollideAndPushApart) {
    BikeInstance* a = bike_at(200, 240);
    BikeInstance* b = bike_at(200, 160, (float)M_PI);
    settle(a, 32);
    settle(b, 32);
    set_bike_velocity(a, 0, 0, -20);
    set_bike_velocity(b, 0, 0, 20);
    float closest = 1e9f;
    int touched = -1;
    for (int t = 0; t < 128 * 4; t++) {
        tick({a, b});
        float pa[3], pb[3];
        position_of(a->bodies[BODY_FRAME], pa);
        position_of(b->bodies[BODY_FRAME], pb);
        closest = fminf(closest, length3(pa, pb));
        if (touched < 0 && a->last_rider_contact_tick >= 0) touched = t;
        // They never pass through each other.
        EXPECT_GT(pa[2], pb[2]) << "tick " << t;
    }
    ASSERT_GE(touched, 0);
    EXPECT_GT(closest, 2.0f);
    // After the hit they move apart (or at least no longer toward each other).
    const dReal* va = dBodyGetLinearVel(a->bodies[BODY_FRAME]);
    const dReal* vb = dBodyGetLinearVel(b->bodies[BODY_FRAME]);
    EXPECT_GE(va[2] - vb[2], -0.5);
    EXPECT_GE(a->first_rider_contact_tick, 0);
}

TEST_F(RideCase, BikeHitsAStatue) {
    // A statue of the track 30 ft ahead, found through the object grid.
    grow_array_clear(&track_statues);
    int statue = add_statue(200, 0, 170, 4.0f, nullptr, nullptr, "@statue.shp");
    ASSERT_NE(grow_array_item<Statue>(&track_statues, statue)->shape, nullptr);
    clear_object_grid();
    insert_object_into_grid(statue);
    grow_array_item<Statue>(&track_statues, statue)->contact_tick = -1;

    BikeInstance* b = bike_at(200, 200);
    settle(b, 32);
    set_bike_velocity(b, 0, 0, -40);
    follow(b, 128 * 3);
    EXPECT_GT(grow_array_item<Statue>(&track_statues, statue)->contact_tick, 1000);
    // The bike stops at the statue instead of passing through it.
    float front[3];
    position_of(b->bodies[BODY_FRONT_WHEEL], front);
    EXPECT_GT(front[2], 170.0f);
    EXPECT_LT(speed_of(b->bodies[BODY_FRAME]), 10.0f);
    EXPECT_TRUE(bike_state_finite(b));

    free_shape_copy(grow_array_item<Statue>(&track_statues, statue)->shape);
    grow_array_clear(&track_statues);
    free_object_grid();
}

}  // namespace
