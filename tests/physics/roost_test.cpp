// Roost and ruts: the particle pool and its two lists, particles thrown by a
// spinning wheel from the tile's roost types, splash from a wheel at rest,
// tile descriptions with equal bounds, and ruts dug by a wheel spinning its
// way across soft ground.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/game_clock.h"
#include "engine/random.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/roost.h"
#include "track/terrain.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace {

int list_length(const RoostParticle* node) {
    int n = 0;
    for (; node && n <= ROOST_PARTICLES; node = node->next) n++;
    return n;
}

// Every node is in exactly one of the two lists; flying ones are finite
// and drawn at their position, free ones hidden.
void expect_pool_invariants() {
    std::vector<int> seen(ROOST_PARTICLES, 0);
    for (const RoostParticle* p = particles_active; p; p = p->next) {
        int k = (int)(p - particle_nodes);
        ASSERT_TRUE(k >= 0 && k < ROOST_PARTICLES);
        ASSERT_EQ(seen[k]++, 0) << "node " << k << " twice";
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(std::isfinite(p->position[i]));
            ASSERT_TRUE(std::isfinite(p->velocity[i]));
        }
        const Billboard* b = grow_array_item<Billboard>(&track_billboards, p->billboard);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->x, p->position[0]);
        EXPECT_TRUE(std::isfinite(b->height));
    }
    for (const RoostParticle* p = particles_free; p; p = p->next) {
        int k = (int)(p - particle_nodes);
        ASSERT_TRUE(k >= 0 && k < ROOST_PARTICLES);
        ASSERT_EQ(seen[k]++, 0) << "node " << k << " twice";
        const Billboard* b = grow_array_item<Billboard>(&track_billboards, p->billboard);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->texture, 0);
    }
    for (int k = 0; k < ROOST_PARTICLES; k++) ASSERT_EQ(seen[k], 1) << "node " << k << " lost";
}

RoostType roost_type(int kind, float count) {
    RoostType r;
    memset(&r, 0, sizeof r);
    r.kind = kind;
    r.texture = 77;
    r.count = count;
    r.slip_threshold = 4;
    r.slow_angle = 1.5707964f;
    r.fast_angle = 0.19634955f;
    r.slow_speed = 0;
    r.fast_speed = 64;
    r.size = 0.25f;
    r.grow = 4;
    r.drag = 0.5f;
    r.vscale = 1;
    r.randomize = 15;
    r.r = r.g = r.b = r.a = 255;
    r.fade_a = -2;
    return r;
}

class RoostCase : public ::testing::Test {
protected:
    void SetUp() override {
        init_physics_world();
        dJointGroupEmpty(contact_group);
        ASSERT_EQ(make_terrain(&terrain_store, 7, 2.0f, 0.0f), 1);   // 512 ft of flat ground at 0
        current_terrain = &terrain_store;
        grow_array_clear(&track_billboards);
        for (int k = 0; k < ROOST_PARTICLES; k++) particle_billboards[k] = add_billboard(0, 0, 0, 1, 1, nullptr);
        ASSERT_EQ(track_billboards.count, ROOST_PARTICLES);
        reset_roost_particles();
        seed_random(1234);
        race_tick = 100;
        roost_frequency = 1000;
        erode_factor = 0;
        for (RoostType& r : terrain_store.roost_types[0]) r = roost_type(ROOST_NONE, 0);
    }
    void TearDown() override {
        dJointGroupEmpty(contact_group);
        for (BikeInstance* b : bikes) free_bike(b);
        roost_frequency = 1000;
        erode_factor = 0;
        reset_roost_particles();
    }
    BikeInstance* bike_at(float x, float z) {
        BikeInstance* b = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        translate_bike(b, x, 0, z);
        bikes.push_back(b);
        return b;
    }
    // Contacts with the ground as the race step makes them.
    void contacts(BikeInstance* b) {
        dJointGroupEmpty(contact_group);
        collide_bike_with_terrain(b);
    }
    void fly_until_landed() {
        for (int t = 0; t < 128 * 20 && particles_active; t++) update_roost_particles();
    }
    std::vector<BikeInstance*> bikes;
};

TEST_F(RoostCase, PoolHoldsTwoThousandAndTakesEveryParticleBack) {
    expect_pool_invariants();
    EXPECT_EQ(list_length(particles_free), ROOST_PARTICLES);
    RoostType type = roost_type(ROOST_ROOST, 1);
    int made = 0;
    for (int i = 0; i < ROOST_PARTICLES + 5; i++) {
        const float p[3] = {100.0f + i * 0.01f, 1, 100}, v[3] = {0, 20, (float)(i % 7)};
        made += spawn_roost_particle(p, v, &type);
    }
    EXPECT_EQ(made, ROOST_PARTICLES);
    EXPECT_EQ(particles_free, nullptr);
    expect_pool_invariants();
    // Drawn as the type says.
    const Billboard* b = grow_array_item<Billboard>(&track_billboards, particles_active->billboard);
    EXPECT_EQ(b->texture, 77);
    EXPECT_EQ(b->height, 0.25f);
    // They rise, fall back and die in the ground; meanwhile they grow and fade.
    for (int t = 0; t < 64; t++) update_roost_particles();
    EXPECT_EQ(list_length(particles_active), ROOST_PARTICLES);
    EXPECT_GT(b->height, 0.25f);
    EXPECT_LT(b->a, 255);
    expect_pool_invariants();
    fly_until_landed();
    EXPECT_EQ(particles_active, nullptr);
    expect_pool_invariants();
    // Non-finite input never enters the pool.
    const float bad[3] = {NAN, 0, 0}, ok[3] = {0, 0, 0};
    EXPECT_EQ(spawn_roost_particle(bad, ok, &type), 0);
    EXPECT_EQ(spawn_roost_particle(ok, bad, &type), 0);

    // Without their billboards (no track loaded) particles still fly and
    // come back, drawing nothing.
    grow_array_clear(&track_billboards);
    reset_roost_particles();
    const float p[3] = {100, 1, 100}, v[3] = {0, 10, 3};
    EXPECT_EQ(spawn_roost_particle(p, v, &type), 1);
    fly_until_landed();
    EXPECT_EQ(particles_active, nullptr);
    EXPECT_EQ(list_length(particles_free), ROOST_PARTICLES);
}

TEST_F(RoostCase, CandidatesPerWheelFollowTheRoostFrequency) {
    // A bike standing still with its rear wheel spinning: one roost type
    // with a count far above the limit shows how many candidates a wheel
    // gets per tick.
    terrain_store.roost_types[0][0] = roost_type(ROOST_ROOST, 100);
    terrain_store.roost_types[0][0].slip_threshold = 0;
    BikeInstance* b = bike_at(200, 200);
    struct Case {
        int frequency;
        int least, most;   // particles from both wheels in one tick
    };
    const Case cases[] = {{1000, 20, 20}, {150, 2, 4}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        roost_frequency = c.frequency;
        int low = 1 << 30, high = 0;
        for (int t = 0; t < 50; t++) {
            reset_roost_particles();
            contacts(b);
            emit_wheel_roost(b, 1);
            int n = list_length(particles_active);
            low = n < low ? n : low;
            high = n > high ? n : high;
        }
        EXPECT_EQ(low, c.least);
        EXPECT_EQ(high, c.most);
    }
}

TEST_F(RoostCase, SpinningWheelThrowsRoostFromTheTilesTypes) {
    // Two roost types: the first needs more slip than the tyre has, the
    // second (2.5 particles a tick) is thrown.
    terrain_store.roost_types[0][0] = roost_type(ROOST_ROOST, 5);
    terrain_store.roost_types[0][0].slip_threshold = 1000;
    terrain_store.roost_types[0][1] = roost_type(ROOST_ROOST, 2.5f);
    BikeInstance* b = bike_at(200, 200);
    dBodySetAngularVel(b->bodies[BODY_REAR_WHEEL], -60, 0, 0);   // spinning as if driven forward
    int counts[4] = {0, 0, 0, 0};
    for (int t = 0; t < 200; t++) {
        reset_roost_particles();
        contacts(b);
        ASSERT_GT(b->rear_contact.depth, 0);
        emit_roost(&b->rear_contact, 1, 10, 6.2831855f);
        int n = list_length(particles_active);
        ASSERT_TRUE(n == 2 || n == 3) << n;
        counts[n]++;
        for (const RoostParticle* p = particles_active; p; p = p->next) EXPECT_EQ(p->type->count, 2.5f);
    }
    EXPECT_GT(counts[2], 60);
    EXPECT_GT(counts[3], 60);

    // Thrown up and back (the bike faces -z), then back into the ground.
    float mean_vy = 0, mean_vz = 0;
    int n = 0;
    for (const RoostParticle* p = particles_active; p; p = p->next, n++) {
        mean_vy += p->velocity[1];
        mean_vz += p->velocity[2];
    }
    EXPECT_GT(mean_vz / n, 5.0f);
    EXPECT_GT(mean_vy / n, -5.0f);
    expect_pool_invariants();
    fly_until_landed();
    EXPECT_EQ(particles_active, nullptr);

    // A bike from the history finds its contacts here.
    b->rear_contact.depth = 0;
    dJointGroupEmpty(contact_group);
    emit_roost(&b->rear_contact, 0, 10, 6.2831855f);
    EXPECT_GT(b->rear_contact.depth, 0);
    EXPECT_GT(list_length(particles_active), 0);
    expect_pool_invariants();
}

TEST_F(RoostCase, DegenerateCasesStayFinite) {
    // Splash from a wheel at rest: the sheets have no speed, the particles
    // only their random part.  Roost with equal slow and fast speeds.
    terrain_store.roost_types[0][0] = roost_type(ROOST_SPLASH, 4);
    terrain_store.roost_types[0][1] = roost_type(ROOST_ROOST, 4);
    terrain_store.roost_types[0][1].slip_threshold = 0;
    terrain_store.roost_types[0][1].slow_speed = terrain_store.roost_types[0][1].fast_speed = 20;
    BikeInstance* b = bike_at(200, 200);
    for (dBodyID body : b->bodies) {
        dBodySetLinearVel(body, 0, 0, 0);
        dBodySetAngularVel(body, 0, 0, 0);
    }
    contacts(b);
    emit_wheel_roost(b, 1);
    int splashes = 0;
    for (const RoostParticle* p = particles_active; p; p = p->next) {
        if (p->type->kind != ROOST_SPLASH) continue;
        splashes++;
        float v2 = p->velocity[0] * p->velocity[0] + p->velocity[1] * p->velocity[1] +
                   p->velocity[2] * p->velocity[2];
        EXPECT_LE(v2, 3 * 7.5f * 7.5f);
    }
    EXPECT_GT(splashes, 0);
    expect_pool_invariants();
    // Spinning against a slow roll, with the equal speeds.
    dBodySetAngularVel(b->bodies[BODY_REAR_WHEEL], -60, 0, 0);
    dBodySetLinearVel(b->bodies[BODY_REAR_WHEEL], 0, 0, -5);
    contacts(b);
    emit_wheel_roost(b, 1);
    expect_pool_invariants();

    // Ruts from a tile whose erosion bounds are equal: lower = upper and
    // off speed = on speed.
    float* e = terrain_store.erode[0];
    e[ERODE_DEPTH] = 1;
    e[ERODE_LOWER] = e[ERODE_UPPER] = 5;
    e[ERODE_DISPLACEMENT] = 1;
    e[ERODE_RADIUS] = 2;
    e[ERODE_MAX_SLOPE] = 1;
    e[ERODE_OFF_SPEED] = e[ERODE_ON_SPEED] = 0;
    erode_factor = 100;
    b->rear_contact.contact_feedback.f1[0] = 0;
    b->rear_contact.contact_feedback.f1[2] = 50;
    b->front_contact.depth = 0;
    queue_rut_sample(b, &b->rear_contact);
    ASSERT_EQ(b->rut_write, 1);
    EXPECT_TRUE(std::isfinite(b->rut_queue[0].force_z));
    translate_bike(b, 0, 0, -20);
    b->rear_contact.depth = 0;
    apply_ruts(b);
    EXPECT_EQ(b->rut_read, 1);
    float x = b->rut_queue[0].x, z = b->rut_queue[0].z;
    EXPECT_LT(height_grid_sample(&terrain_store, x, z), 0.0f);
    for (int i = 0; i < terrain_store.grid_size * terrain_store.grid_size; i++)
        ASSERT_TRUE(std::isfinite(terrain_store.heights[i]));
}

TEST_F(RoostCase, RutsWaitUntilTheBikeHasMovedOnAndRespectTheSlope) {
    float* e = terrain_store.erode[0];
    e[ERODE_DEPTH] = 2;
    e[ERODE_LOWER] = 10;
    e[ERODE_UPPER] = 110;
    e[ERODE_DISPLACEMENT] = 8;
    e[ERODE_RADIUS] = 2;
    e[ERODE_MAX_SLOPE] = 0.5f;
    e[ERODE_OFF_SPEED] = 0;
    e[ERODE_ON_SPEED] = 1;
    erode_factor = 100;
    BikeInstance* b = bike_at(200, 200);
    contacts(b);
    ASSERT_GT(b->rear_contact.depth, 0);
    b->front_contact.depth = 0;
    dBodySetLinearVel(b->rear_contact.wheel_body, 0, 0, -20);
    // The ground pushed the tyre forward (-z) with 60 lbf: the dirt goes back.
    b->rear_contact.contact_feedback.f1[0] = 0;
    b->rear_contact.contact_feedback.f1[2] = -60;
    // A push below the lower bound is not kept.
    b->rear_contact.contact_feedback.f1[2] = -8;
    queue_rut_sample(b, &b->rear_contact);
    EXPECT_EQ(b->rut_write, 0);
    b->rear_contact.contact_feedback.f1[2] = -60;
    apply_ruts(b);
    ASSERT_EQ(b->rut_write, 1);
    EXPECT_EQ(b->rut_read, 0);   // still under the bike
    const RutSample s = b->rut_queue[0];
    b->rear_contact.depth = 0;

    // The frame 9 ft on: still waiting; at 11 ft the rut is dug and the
    // pile sits 4 ft behind it (c = 0.5, D = 4).
    float frame_z = (float)dBodyGetPosition(b->bodies[BODY_FRAME])[2];
    translate_bike(b, 0, 0, s.z - 9 - frame_z);
    apply_ruts(b);
    EXPECT_EQ(b->rut_read, 0);
    translate_bike(b, 0, 0, -2);
    apply_ruts(b);
    EXPECT_EQ(b->rut_read, 1);
    EXPECT_LT(height_grid_sample(&terrain_store, s.x, s.z), -0.03f);
    EXPECT_GT(height_grid_sample(&terrain_store, s.x, s.z + 4), 0.03f);

    // A sample whose pile point would lie on much higher ground is dropped.
    for (int j = 0; j < terrain_store.grid_size; j++)
        for (int i = 0; i < terrain_store.grid_size; i++)
            terrain_store.heights[j * terrain_store.grid_size + i] = j * 2.0f > s.z + 2.0f ? 5.0f : 0.0f;
    float before = height_grid_sample(&terrain_store, s.x, s.z);
    b->rut_queue[1] = s;
    b->rut_write = 2;
    apply_ruts(b);
    EXPECT_EQ(b->rut_read, 2);
    EXPECT_EQ(height_grid_sample(&terrain_store, s.x, s.z), before);
}

TEST_F(RoostCase, WheelSpinningAcrossSoftGroundLeavesRuts) {
    float* e = terrain_store.erode[0];
    e[ERODE_DEPTH] = 1;
    e[ERODE_LOWER] = 5;
    e[ERODE_UPPER] = 200;
    e[ERODE_DISPLACEMENT] = 1;
    e[ERODE_RADIUS] = 1.5f;
    e[ERODE_MAX_SLOPE] = 1;
    e[ERODE_OFF_SPEED] = 0;
    e[ERODE_ON_SPEED] = 5;
    erode_factor = 100;
    terrain_store.roost_types[0][0] = roost_type(ROOST_ROOST, 2);
    BikeInstance* b = bike_at(200, 300);
    float z0 = (float)dBodyGetPosition(b->bodies[BODY_FRAME])[2];
    BikeInstance* field[1] = {b};
    for (int t = 0; t < 128 * 4; t++) {
        dBodySetAngularVel(b->bodies[BODY_REAR_WHEEL], -40, 0, 0);   // spinning, driving forward
        step_physics_tick(field, 1);
        race_tick++;
        apply_ruts(b);
        emit_wheel_roost(b, 1);
        update_roost_particles();
    }
    float z1 = (float)dBodyGetPosition(b->bodies[BODY_FRAME])[2];
    ASSERT_LT(z1, z0 - 15.0f);
    // Along the track behind the bike the ground is lower than it was.
    float deepest = 0, highest = 0;
    for (float z = z1 + 11; z < z0 + 6; z += 0.25f)
        for (float x = 198; x < 202; x += 0.25f) {
            float h = height_grid_sample(&terrain_store, x, z);
            deepest = fminf(deepest, h);
            highest = fmaxf(highest, h);
        }
    EXPECT_LT(deepest, -0.01f);
    EXPECT_GT(highest, 0.01f);
    for (int i = 0; i < terrain_store.grid_size * terrain_store.grid_size; i++)
        ASSERT_TRUE(std::isfinite(terrain_store.heights[i]));
    expect_pool_invariants();
}

}  // namespace
