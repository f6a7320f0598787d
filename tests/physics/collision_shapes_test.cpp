// Collision shapes: the .shp reader and its refusals, the cache and the
// private copies, posing, the sphere contacts (geometry, joints, penalty
// forces, tyres resting on objects), the terrain test, the check of the
// shared shape files, and the shipped bike shapes on flat ground.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/digest.h"
#include "engine/file_system.h"
#include "engine/streams.h"
#include "physics/bike_definitions.h"
#include "physics/bike_instance.h"
#include "physics/collision_shapes.h"
#include "physics/physics_world.h"
#include "support/file_fixtures.h"
#include "track/terrain.h"

namespace {

const float IDENTITY[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Joins the two parts as they are, without adding a separator.
std::string tmp_path(const std::string& name) { return std::string(DV_TEST_TMP_DIR) + name; }

// Writes a .shp fixture under a name no other case uses (the cache keeps
// every name it loaded for the whole run).
std::string shp_file(const std::string& name, const std::string& text) {
    std::string path = tmp_path(name);
    // EXPECT rather than ASSERT, because the fatal form returns without a value and can't be used
    // in a function that returns a string.
    EXPECT_TRUE(write_fixture_file(path, text));
    return path;
}

// Flat ground at height 0: 64 x 64 cells of 1 ft.
Terrain* flat_terrain() {
    // Built on the first call and shared by the tests after that. The height vector is static too,
    // since the terrain only points into it.
    static Terrain* t = nullptr;
    static std::vector<float> heights;
    if (!t) {
        t = new Terrain();
        memset(t, 0, sizeof *t);
        t->level = 5;
        // One more sample than cells along each side: 64 cells need 65 heights.
        t->grid_size = 65;
        t->cell_size = 1.0f;
        t->tile_size = 2.0f;
        t->world_size = 64.0f;
        heights.assign(65 * 65, 0.0f);
        t->heights = heights.data();
    }
    return t;
}

// Gives each test an empty contact group and a list of bodies to clean up. The group is emptied
// before the bodies are destroyed, so no contact joint is left over for the next test to count.
class PhysicsCase : public ::testing::Test {
protected:
    void SetUp() override {
        init_physics_world();
        dJointGroupEmpty(contact_group);
    }
    void TearDown() override {
        dJointGroupEmpty(contact_group);
        for (dBodyID b : bodies) dBodyDestroy(b);
    }
    // The body is destroyed in TearDown, so a test must not destroy it itself.
    dBodyID body_at(float x, float y, float z) {
        dBodyID b = dBodyCreate(world);
        dBodySetPosition(b, x, y, z);
        bodies.push_back(b);
        return b;
    }
    std::vector<dBodyID> bodies;
};

// The defaults suit tests that only look at geometry; mu, k and c matter where joints or penalty
// forces are made.
ShapeSphere sphere(float x, float y, float z, float r, float mu = 1.0f, float k = 5000.0f, float c = 50.0f) {
    ShapeSphere s = {{x, y, z}, r, mu, k, c};
    return s;
}

// The contact joints on a body: (first body, second body) of each.
std::vector<std::pair<dBodyID, dBodyID>> contacts_of(dBodyID body) {
    std::vector<std::pair<dBodyID, dBodyID>> out;
    for (int i = 0; i < dBodyGetNumJoints(body); i++) {
        dJointID j = dBodyGetJoint(body, i);
        // The pair keeps the order in which the joint was attached, and a null body stands for the
        // static world.
        if (dJointGetType(j) == dJointTypeContact) out.emplace_back(dJointGetBody(j, 0), dJointGetBody(j, 1));
    }
    return out;
}

// The bound radius is the largest distance from the origin to the far side of a sphere: here the
// second sphere's 1 + 0.25 = 1.25 beats the first one's 0.5.
TEST(ShapeFile, ReadsSpheresAndBoundRadius) {
    std::string path = shp_file("two.shp", "2\n0 0 0 0.5 1 5000 50\n0 1 0 0.25 0.8 2500 30\n");
    CollisionShape* s = load_shape(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(shape_name(s), path.c_str());
    EXPECT_EQ(s->sphere_count, 2);
    // A null source marks the shape held by the cache; private copies point back to it.
    EXPECT_EQ(s->source, nullptr);
    EXPECT_FLOAT_EQ(shape_bound_radius(s), 1.25f);
    EXPECT_FLOAT_EQ(s->spheres[1].centre[1], 1.0f);
    EXPECT_FLOAT_EQ(s->spheres[1].mu, 0.8f);
    EXPECT_FLOAT_EQ(s->spheres[1].k, 2500.0f);
    EXPECT_FLOAT_EQ(s->spheres[1].c, 30.0f);

    float centre[3] = {9, 9, 9}, radius = 9;
    EXPECT_EQ(shape_sphere(s, 1, centre, &radius), 1);
    EXPECT_FLOAT_EQ(radius, 0.25f);
    EXPECT_FLOAT_EQ(centre[1], 1.0f);
    float untouched[3] = {7, 7, 7}, r2 = 7;
    // Both ends of the index range are refused with 0, and the outputs keep what the caller had in
    // them.
    EXPECT_EQ(shape_sphere(s, 2, untouched, &r2), 0);
    EXPECT_EQ(shape_sphere(s, -1, untouched, &r2), 0);
    EXPECT_EQ(untouched[0], 7.0f);
    EXPECT_EQ(r2, 7.0f);

    // A count of zero is a valid shape with bound radius 0, unlike an empty file, which is
    // refused.
    CollisionShape* empty = load_shape(shp_file("empty.shp", "0\n").c_str());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->sphere_count, 0);
    EXPECT_EQ(shape_bound_radius(empty), 0.0f);
}

// Each row breaks a single rule. Several guard the arithmetic: 2e19 fits in a float, but its
// square, 4e38, does not, so a bound radius worked out from it would be infinite.
TEST(ShapeFile, RefusesBadFiles) {
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {
        {"no count", "x\n"},
        {"empty file", ""},
        {"negative count", "-1\n0 0 0 0.5 1 5000 50\n"},
        {"huge count", "2000000000\n0 0 0 0.5 1 5000 50\n"},
        {"damping missing", "2\n0 0 0 0.5 1 5000 50\n0 1 0 0.25 0.8 2500\n"},
        {"centre not a number", "1\n0 nan 0 0.5 1 5000 50\n"},
        {"infinite centre", "1\n1e999 0 0 0.5 1 5000 50\n"},
        {"centre too far out", "1\n0 2e19 0 0.5 1 5000 50\n"},
        {"centre just beyond 10000 ft", "1\n0 0 -10000.5 0.5 1 5000 50\n"},
        {"infinite friction", "1\n0 0 0 0.5 inf 5000 50\n"},
        {"zero radius", "1\n0 0 0 0 1 5000 50\n"},
        {"negative radius", "1\n0 0 0 -0.5 1 5000 50\n"},
        {"huge radius", "1\n0 0 0 1e9 1 5000 50\n"},
        {"zero spring", "1\n0 0 0 0.5 1 0 50\n"},
        {"negative damping", "1\n0 0 0 0.5 1 5000 -50\n"},
        {"infinite spring", "1\n0 0 0 0.5 1 1e999 50\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string path = shp_file("bad" + std::to_string(n++) + ".shp", c.text);
        EXPECT_EQ(load_shape(path.c_str()), nullptr) << c.what;
        // A private copy needs the cached shape first, so a refused file gives null here as well.
        EXPECT_EQ(shape_instance(path.c_str()), nullptr) << c.what;
    }
    EXPECT_EQ(load_shape(tmp_path("no_such_file.shp").c_str()), nullptr);
    // 10000 ft out is still a shape.
    std::string edge = shp_file("edge.shp", "1\n-10000 0 0 0.5 1 5000 50\n");
    ASSERT_NE(load_shape(edge.c_str()), nullptr);
    // The limit itself is included: 10000 + 0.5 = 10000.5.
    EXPECT_FLOAT_EQ(shape_bound_radius(load_shape(edge.c_str())), 10000.5f);
}

// A refusal must not be remembered, or a corrected file under the same name would stay unusable
// for the rest of the run.
TEST(ShapeFile, FailedLoadIsTriedAgain) {
    std::string path = shp_file("retry.shp", "2\n0 0 0 0.5 1 5000 50\n0 1 0 0.25 0.8 2500\n");
    EXPECT_EQ(load_shape(path.c_str()), nullptr);
    shp_file("retry.shp", "2\n0 0 0 0.5 1 5000 50\n0 1 0 0.25 0.8 2500 30\n");
    CollisionShape* s = load_shape(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sphere_count, 2);
}

// Covers the split between the one cached shape, which keeps the centres as read, and the copies,
// which are posed and freed by their owners.
TEST(ShapeCache, CopiesShareOneReadOfTheFile) {
    std::string path = shp_file("cached.shp", "1\n0 2 0 0.5 1 5000 50\n");
    CollisionShape* a = shape_instance(path.c_str());
    ASSERT_NE(a, nullptr);
    // The file changes after the first load: the cache doesn't read it again.
    shp_file("cached.shp", "1\n0 9 0 0.5 1 5000 50\n");
    CollisionShape* b = shape_instance(path.c_str());
    ASSERT_NE(b, nullptr);
    CollisionShape* cached = load_shape(path.c_str());
    EXPECT_EQ(a->source, cached);
    EXPECT_EQ(b->source, cached);
    EXPECT_NE(a, b);
    EXPECT_FLOAT_EQ(b->spheres[0].centre[1], 2.0f);
    // Each copy's pointers lead into its own block.
    EXPECT_EQ((void*)a->spheres, (void*)(a + 1));
    EXPECT_NE(a->spheres, b->spheres);
    EXPECT_NE(a->name, cached->name);
    EXPECT_STREQ(shape_name(a), path.c_str());

    // Posing writes world centres into the copy only.
    const float turn[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};   // 90 degrees about z
    const float at[3] = {10, 1, 5};
    // The turn takes (0, 2, 0) to (-2, 0, 0), and adding the position (10, 1, 5) gives (8, 1, 5).
    pose_shape(a, at, turn);
    EXPECT_FLOAT_EQ(a->spheres[0].centre[0], 8.0f);
    EXPECT_FLOAT_EQ(a->spheres[0].centre[1], 1.0f);
    EXPECT_FLOAT_EQ(a->spheres[0].centre[2], 5.0f);
    EXPECT_FLOAT_EQ(b->spheres[0].centre[1], 2.0f);
    EXPECT_FLOAT_EQ(cached->spheres[0].centre[1], 2.0f);
    // The cached shape itself is never posed.
    pose_shape(cached, at, turn);
    EXPECT_FLOAT_EQ(cached->spheres[0].centre[0], 0.0f);
    // The test owns the copies and frees them; the cached shape belongs to the cache and must not
    // be freed.
    free(a);
    free(b);
}

TEST_F(PhysicsCase, SpherePairGeometry) {
    ShapeSphere a = sphere(1, 2, 3, 0.5f), b = sphere(1.8f, 2, 3, 0.5f);
    WheelContact out;
    memset(&out, 0, sizeof out);
    // Neither body: overlap detected, nothing written.
    EXPECT_EQ(sphere_pair_contact(&a, 0, &b, 0, 0, &out), 1);
    EXPECT_EQ(out.depth, 0.0f);

    dBodyID ba = body_at(1, 2, 3);
    dBodySetLinearVel(ba, 0, 0, 4);
    // The mode argument picks the response: -1 only detects, 0 makes a contact joint, and the
    // positive modes used below push with penalty forces.
    EXPECT_EQ(sphere_pair_contact(&a, ba, &b, 0, -1, &out), 1);
    // The radii add up to 1.0 and the centres are 0.8 apart, so the depth is 0.2. The normal
    // points from a to b, and the contact point lies in the middle of the overlap, at 1 + 0.5 -
    // 0.1 = 1.4.
    EXPECT_NEAR(out.depth, 0.2f, 1e-6);
    EXPECT_NEAR(out.contact_normal[0], 1.0f, 1e-6);
    EXPECT_NEAR(out.contact_point[0], 1.4f, 1e-6);   // 0.4 ft from a's centre
    EXPECT_NEAR(out.contact_point[1], 2.0f, 1e-6);
    // Only a moves, at 4 along z, and the velocity comes out with a's sign.
    EXPECT_NEAR(out.contact_velocity[2], 4.0f, 1e-6);
    EXPECT_EQ(out.contact_feedback.f1[0], 0.0);
    EXPECT_EQ(contacts_of(ba).size(), 0u);            // detection only

    // The centre distance equals the sum of the radii, 1.0, and overlap requires it to be smaller.
    ShapeSphere far = sphere(2.0f, 2, 3, 0.5f);        // just touching: no overlap
    EXPECT_EQ(sphere_pair_contact(&a, ba, &far, 0, 0, nullptr), 0);
    // Coincident centres still give a finite, unit normal.
    ShapeSphere same = sphere(1, 2, 3, 0.25f);
    EXPECT_EQ(sphere_pair_contact(&a, ba, &same, 0, -1, &out), 1);
    EXPECT_NEAR(out.contact_normal[1], 1.0f, 1e-6);
    EXPECT_NEAR(out.depth, 0.75f, 1e-6);
}

// The order of the bodies decides which way the joint's normal acts, so it is checked here as well
// as the number of joints.
TEST_F(PhysicsCase, SpherePairJointsAttachBFirst) {
    ShapeSphere a = sphere(0, 0, 0, 0.5f), b = sphere(0.8f, 0, 0, 0.5f);
    dBodyID ba = body_at(0, 0, 0), bb = body_at(0.8f, 0, 0);
    EXPECT_EQ(sphere_pair_contact(&a, ba, &b, bb, 0, nullptr), 1);
    auto joints = contacts_of(bb);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(joints[0].first, bb);
    EXPECT_EQ(joints[0].second, ba);

    // Only b has a body: the joint links b to the static world.
    dBodyID lone = body_at(0.8f, 0, 0);
    EXPECT_EQ(sphere_pair_contact(&a, 0, &b, lone, 0, nullptr), 1);
    joints = contacts_of(lone);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(joints[0].first, lone);
    EXPECT_EQ(joints[0].second, (dBodyID)0);
}

// At a gap of 0.8 the depth is 0.2 and the softer spring gives 0.2 * 2500 = 500. At 0.5 the same
// product would be 0.5 * 2500 = 1250, but 1000 is expected, so the force does not go on growing in
// proportion to depth. The bodies are at rest, so damping adds nothing.
TEST_F(PhysicsCase, SpherePairPenaltyForces) {
    struct Case {
        float gap;        // centre distance
        float expected;   // force on b along +x
    } cases[] = {{0.8f, 500.0f}, {0.5f, 1000.0f}};
    for (const Case& c : cases) {
        ShapeSphere a = sphere(0, 0, 0, 0.5f, 1, 5000, 50), b = sphere(c.gap, 0, 0, 0.5f, 1, 2500, 30);
        dBodyID ba = body_at(0, 0, 0), bb = body_at(c.gap, 0, 0);
        EXPECT_EQ(sphere_pair_contact(&a, ba, &b, bb, 1, nullptr), 1);
        // The force is read straight from the body's accumulator; a world step in between would
        // clear it.
        EXPECT_NEAR(dBodyGetForce(bb)[0], c.expected, 1e-3) << c.gap;
        EXPECT_NEAR(dBodyGetForce(ba)[0], -c.expected, 1e-3) << c.gap;
        // Penalty modes push through forces alone and must leave no joint, or the pair would be
        // driven apart twice.
        EXPECT_TRUE(contacts_of(bb).empty());
    }
    // Only b has a body: only b is pushed.  A disabled body isn't pushed.
    ShapeSphere a = sphere(0, 0, 0, 0.5f), b = sphere(0.8f, 0, 0, 0.5f);
    dBodyID lone = body_at(0.8f, 0, 0);
    EXPECT_EQ(sphere_pair_contact(&a, 0, &b, lone, 2, nullptr), 1);
    EXPECT_NEAR(dBodyGetForce(lone)[0], 0.2 * 5000, 1e-3);
    dBodyID off = body_at(0.8f, 0, 0);
    // The overlap is still reported for a disabled body; only the force is held back.
    dBodyDisable(off);
    EXPECT_EQ(sphere_pair_contact(&a, 0, &b, off, 2, nullptr), 1);
    EXPECT_EQ(dBodyGetForce(off)[0], 0.0);
}

// Each shape has a bound radius of 1.25, so at a distance of 2.5 the pair is dropped before any
// posing, and the 77 survives. The near position is about 1.17 away and goes on to the sphere
// tests, which pose both shapes first.
TEST_F(PhysicsCase, ShapesSkipFarPairsAndMeetNearOnes) {
    std::string path = shp_file("pair.shp", "2\n0 0 0 0.5 1 5000 50\n0 1 0 0.25 1 5000 50\n");
    CollisionShape* a = shape_instance(path.c_str());
    CollisionShape* b = shape_instance(path.c_str());
    ASSERT_TRUE(a && b);
    const float pa[3] = {0, 0, 0}, far[3] = {2.5f, 0, 0}, near[3] = {0.6f, 1, 0};
    a->spheres[0].centre[0] = 77;   // shows whether a was posed
    EXPECT_EQ(collide_shapes(a, 0, pa, IDENTITY, b, 0, far, IDENTITY, 0), 0);
    EXPECT_EQ(a->spheres[0].centre[0], 77.0f);
    EXPECT_EQ(collide_shapes(a, 0, pa, IDENTITY, b, 0, near, IDENTITY, 0), 1);
    // Back to 0 and not moved on from 77: posing starts from the source's centres, so repeated
    // calls don't add up.
    EXPECT_EQ(a->spheres[0].centre[0], 0.0f);
    dBodyID ba = body_at(0, 0, 0), bb = body_at(0.6f, 1, 0);
    // a's small sphere at (0, 1, 0) is 0.6 from b's big one at (0.6, 1, 0), less than 0.25 + 0.5 =
    // 0.75. The other three pairs are too far apart.
    EXPECT_EQ(collide_shapes(a, ba, pa, IDENTITY, b, bb, near, IDENTITY, 0), 1);
    // Of the four pairs only a's small sphere and b's big one overlap: one joint.
    EXPECT_EQ(contacts_of(bb).size(), 1u);
    free(a);
    free(b);
}

// Sets up a wheel with its axle along x and its centre at height 1.2. The tyre reaches 1.0 + 0.3 =
// 1.3 from the centre, so its lowest point is at -0.1. The cleared record has depth 0, which means
// no ground contact yet.
class WheelCase : public PhysicsCase {
protected:
    void SetUp() override {
        PhysicsCase::SetUp();
        memset(&wheel, 0, sizeof wheel);
        wheel.wheel_body = body_at(0, 1.2f, 0);
        wheel.axle_axis[0] = 1;
        wheel.tyre_radius = 1.0f;
        wheel.tyre_section_radius = 0.3f;
        std::string path = shp_file("rock.shp", "1\n0 0 0 0.5 0.7 5000 50\n");
        rock = shape_instance(path.c_str());
        ASSERT_NE(rock, nullptr);
    }
    // The rock is a private copy, so it is freed here; the base class then removes the joints and
    // the wheel's body.
    void TearDown() override {
        free(rock);
        PhysicsCase::TearDown();
    }
    WheelContact wheel;
    CollisionShape* rock = nullptr;
};

TEST_F(WheelCase, TyreRestingOnlyOnAnObjectTakesItsContact) {
    const float at[3] = {0, -0.5f, 0};   // rock top at 0, tyre bottom at 1.2 - 1.3 = -0.1
    EXPECT_EQ(collide_wheel_with_shape(rock, 0, at, IDENTITY, &wheel, -1), 1);
    // The rock's top at 0 overlaps the tyre's bottom at -0.1 by 0.1, and the contact point lies
    // halfway between them, at -0.05.
    EXPECT_NEAR(wheel.depth, 0.1f, 1e-5);
    EXPECT_NEAR(wheel.contact_normal[1], -1.0f, 1e-5);   // from the tyre into the rock
    EXPECT_NEAR(wheel.contact_point[1], -0.05f, 1e-5);

    // Far away: nothing, and the record is kept.
    const float away[3] = {0, -3, 0};
    EXPECT_EQ(collide_wheel_with_shape(rock, 0, away, IDENTITY, &wheel, -1), 0);
    // A miss doesn't clear the record, so a contact found earlier, with the ground or another
    // object, survives later objects that are out of reach.
    EXPECT_NEAR(wheel.depth, 0.1f, 1e-5);
}

TEST_F(WheelCase, GroundContactWinsOverAnObject) {
    // A depth above zero stands for a ground contact found earlier in the tick.
    wheel.depth = 0.05f;
    wheel.contact_normal[1] = 1.0f;
    const float at[3] = {0, -0.5f, 0};
    EXPECT_EQ(collide_wheel_with_shape(rock, 0, at, IDENTITY, &wheel, 0), 1);
    // The object still reports its hit and gets its joint, but the deeper overlap of 0.1 must not
    // replace the ground's depth and normal.
    EXPECT_EQ(wheel.depth, 0.05f);
    EXPECT_EQ(wheel.contact_normal[1], 1.0f);
    // The joint links the rock's side (the static world) and the wheel.
    auto joints = contacts_of(wheel.wheel_body);
    ASSERT_EQ(joints.size(), 1u);
    EXPECT_EQ(joints[0].first, (dBodyID)0);
    EXPECT_EQ(joints[0].second, wheel.wheel_body);
}

// Goes from a single sphere to a whole shape: first the query's depth, point and normal, then the
// contact joints made for the spheres that reach the ground.
TEST_F(PhysicsCase, ShapeAgainstTerrain) {
    Terrain* t = flat_terrain();
    float point[3], normal[3], depth = 0;
    const float above[3] = {10.3f, 0.6f, 20.7f}, touching[3] = {10.3f, 0.4f, 20.7f};
    EXPECT_EQ(sphere_terrain_query(t, above, 0.5f, point, normal, &depth), 0);
    ASSERT_EQ(sphere_terrain_query(t, touching, 0.5f, point, normal, &depth), 1);
    // A centre at 0.4 with radius 0.5 reaches 0.1 below the ground, and the contact point is the
    // sphere's lowest point, at -0.1.
    EXPECT_NEAR(depth, 0.1f, 1e-5);
    EXPECT_NEAR(normal[1], 1.0f, 1e-6);
    EXPECT_NEAR(point[1], -0.1f, 1e-5);
    EXPECT_NEAR(point[0], 10.3f, 1e-5);
    // Off the map the edge heights continue: the same answer.
    const float off[3] = {-40.0f, 0.4f, 100.0f};
    EXPECT_EQ(sphere_terrain_query(t, off, 0.5f, point, normal, &depth), 1);
    EXPECT_NEAR(depth, 0.1f, 1e-5);

    std::string path = shp_file("feet.shp", "2\n0 0 0 0.5 0.6 5000 50\n0 3 0 0.5 0.6 5000 50\n");
    CollisionShape* s = shape_instance(path.c_str());
    ASSERT_NE(s, nullptr);
    const float pos[3] = {30, 0.45f, 30};
    // The low sphere, centred at 0.45, sinks in by 0.05; the other is 3 ft higher and stays clear.
    // Without a body the hit is only reported.
    EXPECT_EQ(collide_shape_with_terrain(s, 0, pos, IDENTITY, t), 1);   // no body: no joint
    dBodyID b = body_at(30, 0.45f, 30);
    EXPECT_EQ(collide_shape_with_terrain(s, b, pos, IDENTITY, t), 1);
    auto joints = contacts_of(b);
    ASSERT_EQ(joints.size(), 1u);   // only the low sphere
    EXPECT_EQ(joints[0].first, b);
    EXPECT_EQ(joints[0].second, (dBodyID)0);
    const float high[3] = {30, 5, 30};
    EXPECT_EQ(collide_shape_with_terrain(s, b, high, IDENTITY, t), 0);
    free(s);
}

TEST_F(PhysicsCase, SphereDroppedOnTheGroundComesToRest) {
    // A ball on ground contacts tick by tick settles with a slight sink.
    std::string path = shp_file("ball.shp", "1\n0 0 0 0.5 0.6 5000 50\n");
    CollisionShape* s = shape_instance(path.c_str());
    ASSERT_NE(s, nullptr);
    dBodyID b = body_at(32, 2, 32);
    dMass m;
    dMassSetSphereTotal(&m, 0.5, 0.5);
    dBodySetMass(b, &m);
    // 512 ticks of 1/128 s make 4 seconds. In each tick the contacts are made for the current
    // pose, the world is stepped with them and the group is emptied; contacts left in it would act
    // again in the next step, on a pose they no longer fit.
    for (int tick = 0; tick < 512; tick++) {
        const dReal* p = dBodyGetPosition(b);
        const float pos[3] = {(float)p[0], (float)p[1], (float)p[2]};
        // The ball's only sphere is centred on the body, so the rotation makes no difference and
        // identity will do.
        collide_shape_with_terrain(s, b, pos, IDENTITY, flat_terrain());
        dWorldStep(world, 1.0 / 128);
        dJointGroupEmpty(contact_group);
    }
    const dReal* p = dBodyGetPosition(b);
    // The radius is 0.5, so the centre must end below that height, but by less than 0.1.
    EXPECT_GT(p[1], 0.4);
    EXPECT_LT(p[1], 0.5);
    EXPECT_NEAR(dBodyGetLinearVel(b)[1], 0.0, 0.05);
    free(s);
}

// ---- The shared shape files -------------------------------------------------

class FixedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        roots = make_fixture_roots(tmp_path("roots/"));
        // The last argument makes setenv replace a value that is already there. The file system is
        // reset after this, so its lookups start afresh with the new setting.
        setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
        reset_file_system_for_tests();
        // Starts as passed, so that a 0 after check_fixed_files can only come from the check.
        fixed_files_ok = 1;
    }
    void TearDown() override { reset_file_system_for_tests(); }
    // Reads a file through the game's own stream lookup. A file that can't be opened gives an
    // empty string, so callers have to check for that.
    std::string shipped(const char* name) {
        Stream* s = open_stream(name, "rb");
        std::string bytes;
        if (!s) return bytes;
        char buf[512];
        int n;
        while ((n = read_bytes(s, buf, sizeof buf)) > 0) bytes.append(buf, n);
        close_stream(s);
        return bytes;
    }
    FixtureRoots roots;
};

TEST_F(FixedFiles, ShippedFilesMatchTheCompiledDigest) {
    ASSERT_NE(expected_digests.fixed_files, nullptr);
    std::string all;
    for (const char* name : fixed_shape_files) {
        std::string bytes = shipped(name);
        ASSERT_FALSE(bytes.empty()) << name;
        // One digest covers all the files joined together, so their order in fixed_shape_files
        // matters as much as their bytes.
        all += bytes;
    }
    uint8_t digest[DIGEST_BYTES];
    digest_bytes(all.data(), all.size(), digest);
    EXPECT_EQ(digest_matches_hex(expected_digests.fixed_files, digest), 1);
    // 40 hex digits, two to a byte, spell out a digest of 20 bytes.
    EXPECT_EQ(strlen(expected_digests.fixed_files), 40u);
    check_fixed_files();
    EXPECT_EQ(fixed_files_ok, 1);
}

TEST_F(FixedFiles, ChangedOrMissingFileFailsTheCheck) {
    std::vector<std::string> bytes;
    // Every file is read while the lookup still leads to the shipped data; the folders set up
    // further down hold only what the test writes there.
    for (const char* name : fixed_shape_files) bytes.push_back(shipped(name));
    // A player's own copy of one file in the user's folder takes its place.
    std::string rider = bytes[6];
    ASSERT_FALSE(rider.empty());
    // Flips one bit in the middle, so the length stays the same and only the content can give the
    // change away.
    rider[rider.size() / 2] ^= 1;
    ASSERT_TRUE(write_fixture_file(roots.user + "generic_rider.shp", rider));
    // The reset makes the lookup start again, now with the new copy in place.
    reset_file_system_for_tests();
    check_fixed_files();
    EXPECT_EQ(fixed_files_ok, 0);

    // Game data holding six of the seven.
    FixtureRoots six = make_fixture_roots(tmp_path("six/"));
    for (int i = 0; i < FIXED_SHAPE_FILES; i++) {
        if (i == 3) continue;
        // The + 1 skips the leading '@' of the name, which isn't part of the name on disk.
        ASSERT_TRUE(write_fixture_file(six.game + (fixed_shape_files[i] + 1), bytes[i]));
    }
    // The first half left this at 0; without setting it again the next check would prove nothing.
    fixed_files_ok = 1;
    check_fixed_files();
    EXPECT_EQ(fixed_files_ok, 0);
    // With the seventh back, the loose copies pass.
    ASSERT_TRUE(write_fixture_file(six.game + (fixed_shape_files[3] + 1), bytes[3]));
    reset_file_system_for_tests();
    check_fixed_files();
    EXPECT_EQ(fixed_files_ok, 1);
}

// ---- The shipped bike shapes on the ground -----------------------------------

struct Part {
    const char* file;
    // Points into the bike definition, which therefore has to outlive the Part.
    const float* body_position;   // build frame
};

// The lowest point of a tyre torus leaned by angle about the bike's long axis.
float tyre_bottom(const float axle[3], float radius, float section, float lean, float lift) {
    // Height of the axle after the lean, plus the lift.
    const float y = sinf(lean) * axle[0] + cosf(lean) * axle[1] + lift;
    // The ring through the middle of the tyre reaches radius * cos(lean) below the axle, while the
    // round section adds its full radius at any lean. Upright this is simply y - radius - section.
    return y - radius * cosf(lean) - section;
}

class ShippedShapes : public FixedFiles {};

TEST_F(ShippedShapes, AtRestOnlyTheTyresTouchAndLeanedThePegsTouchFirst) {
    const BikeDefinition& d = *bike_definitions[0];
    // The frame has to stay first: the loop and the checks below treat index 0 as the frame.
    const Part parts[] = {
        {"@generic_frame.shp", d.frame_position},        {"@generic_fork_upper.shp", d.fork_upper_position},
        {"@generic_fork_lower.shp", d.fork_lower_position}, {"@generic_swingarm.shp", d.swingarm_position},
        {"@generic_rider.shp", d.rider_position},
    };
    CollisionShape* copies[5];
    for (int i = 0; i < 5; i++) {
        copies[i] = shape_instance(parts[i].file);
        ASSERT_NE(copies[i], nullptr) << parts[i].file;
    }
    for (const char* wheel : {"@front_wheel.shp", "@rear_wheel.shp"}) {
        CollisionShape* w = load_shape(wheel);
        ASSERT_NE(w, nullptr);
        EXPECT_GT(w->sphere_count, 0);
    }
    Terrain* ground = flat_terrain();
    // Puts the bike near the middle of the 64 ft terrain, so that every part stays over the map.
    const float sink = 0.05f, xz[2] = {32.0f, 28.0f};

    for (int side = -1; side <= 1; side += 2) {
        float first_touch[5];
        int first_frame_sphere = -1;
        // 999 means "hasn't touched yet". A part that never touches keeps it and so passes the
        // check that it comes down later than the frame.
        for (float& f : first_touch) f = 999;
        // 170 half-degree steps sweep the lean from 0 to 85 degrees.
        for (int step = 0; step <= 170; step++) {
            const float lean = side * step * 0.5f * (float)M_PI / 180.0f;
            // Rotation about z (the long axis); leaning toward +x for side 1.
            const float c = cosf(lean), s = sinf(lean);
            const float rot[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
            // Lift so that the tyres sit `sink` deep, on average.
            const float bottoms = tyre_bottom(d.front_axle, d.front_tyre_radius, d.front_tyre_section_radius, -lean, 0) +
                                  tyre_bottom(d.rear_axle, d.rear_tyre_radius, d.rear_tyre_section_radius, -lean, 0);
            // Example: if the tyres' lowest points are at -0.02 and 0.04, their sum is 0.02 and
            // the lift is -0.05 - 0.01 = -0.06. They end up at -0.08 and -0.02, which is 0.05 deep
            // on average. Working this out again at every lean keeps the bike on its tyres.
            const float lift = -sink - bottoms * 0.5f;
            for (int i = 0; i < 5; i++) {
                const float* b = parts[i].body_position;
                // Turns the part's build position about z in the same way as its spheres, then
                // adds the lift and the place on the map; z is unaffected by the lean.
                const float pos[3] = {rot[0][0] * b[0] + rot[0][1] * b[1] + xz[0],
                                      rot[1][0] * b[0] + rot[1][1] * b[1] + lift, b[2] + xz[1]};
                // Only the first contact counts, so a part that has touched is left out of the
                // remaining steps.
                if (first_touch[i] < 999) continue;
                if (!collide_shape_with_terrain(copies[i], 0, pos, rot, ground)) continue;
                first_touch[i] = step * 0.5f;
                if (i == 0) {
                    float p[3], n[3], depth;
                    for (int k = 0; k < copies[0]->sphere_count; k++)
                        if (sphere_terrain_query(ground, copies[0]->spheres[k].centre, copies[0]->spheres[k].radius,
                                                 p, n, &depth)) {
                            first_frame_sphere = k;
                            break;
                        }
                }
            }
        }
        SCOPED_TRACE(side < 0 ? "leaning left" : "leaning right");
        // Upright, nothing but the tyres touches; the frame gets down first, ...
        EXPECT_GT(first_touch[0], 45.0f);
        EXPECT_LT(first_touch[0], 85.0f);
        // Two degrees of margin, four steps of the sweep, keep the order from hanging on a single
        // step.
        for (int i = 1; i < 5; i++) EXPECT_GT(first_touch[i], first_touch[0] + 2.0f) << parts[i].file;
        // ... with the foot peg on the low side.
        ASSERT_GE(first_frame_sphere, 0);
        // The copy's own centres are in world space by now, so the comparison with the definition
        // uses the source, where the same index still holds the unposed centre.
        const ShapeSphere& peg = copies[0]->source->spheres[first_frame_sphere];
        // Side 1 leans toward +x, which brings the right peg down; side -1 brings down the left
        // one.
        const float* expected = side > 0 ? d.right_peg : d.left_peg;
        EXPECT_NEAR(peg.centre[0], expected[0], 1e-4);
        EXPECT_NEAR(peg.centre[1], expected[1], 1e-4);
        EXPECT_NEAR(peg.centre[2], expected[2], 1e-4);
    }
    for (CollisionShape* c : copies) free(c);
}

TEST_F(ShippedShapes, EveryBikeGetsItsSevenShapes) {
    init_physics_world();
    BikeInstance* bike = create_bike("crf450(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    // Listed in the order of fixed_shape_files, because the loop compares names index by index.
    CollisionShape* shapes[] = {bike->frame_shape,       bike->fork_upper_shape, bike->fork_lower_shape,
                                bike->swingarm_shape,    bike->front_wheel_shape, bike->rear_wheel_shape,
                                bike->rider_shape};
    for (int i = 0; i < 7; i++) {
        ASSERT_NE(shapes[i], nullptr) << i;
        EXPECT_STREQ(shape_name(shapes[i]), fixed_shape_files[i]);
        // A source shows that the bike holds a private copy, which it can pose without disturbing
        // another bike's shapes.
        EXPECT_NE(shapes[i]->source, nullptr);
    }
    free_bike(bike);
}

}  // namespace
