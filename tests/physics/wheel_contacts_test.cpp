// Tyres against the height field: where the contact is, how soft it is,
// the rolling resistance it adds and the arcade grip.
#include <gtest/gtest.h>
#include <math.h>

#include "physics/bike_controls.h"
#include "physics/contact_kernels.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/wheel_contacts.h"
#include "tests/support/ride_harness.h"
#include "track/terrain.h"

namespace {

// Both values climb from a light-touch floor to a full-section ceiling with the cube of m = depth
// / section, and m stops at 1. At half the section k = 1000 + 24000 / 8 = 4000 and c = 200 + 2300
// / 8 = 487.5.
TEST(WheelContacts, SoftnessStiffensAsTheTyreSinks) {
    struct Case {
        float depth, section, k, c;
    };
    const Case cases[] = {
        {0.1f, 0.2f, 4000.0f, 487.5f},       // half the section: m^3 = 1/8
        {0.0f, 0.2f, 1000.0f, 200.0f},       // a light touch
        {0.2f, 0.2f, 25000.0f, 2500.0f},     // the full section
        {0.5f, 0.2f, 25000.0f, 2500.0f},     // deeper stays at the full values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        double k, damping, erp, cfm;
        tyre_softness(c.depth, c.section, &k, &damping);
        EXPECT_NEAR(k, c.k, 1e-3);
        EXPECT_NEAR(damping, c.c, 1e-3);
        contact_softness(k, damping, &erp, &cfm);
        // The 128 is ticks per second. ODE's erp and cfm stand for a spring and damper only at one
        // step length, so a different tick rate changes both expected values.
        double hk = k / 128.0;
        EXPECT_NEAR(erp, hk / (hk + damping), 1e-12);
        EXPECT_NEAR(cfm, 1.0 / (hk + damping), 1e-12);
    }
    double erp, cfm;
    // Worked by hand: 4000 / 128 = 31.25, and 31.25 + 487.5 = 518.75.
    contact_softness(4000.0, 487.5, &erp, &cfm);
    EXPECT_NEAR(erp, 31.25 / 518.75, 1e-12);
    EXPECT_NEAR(cfm, 1.0 / 518.75, 1e-12);
    contact_softness(0.0, 0.0, &erp, &cfm);   // no spring, no damper: nothing, not a division by zero
    EXPECT_EQ(erp, 0.0);
    EXPECT_EQ(cfm, 0.0);
}

// A lone wheel body of a new bike, placed with its centre at (x, y, z).
struct LoneWheel {
    BikeInstance* bike;
    // Points into the bike, so it is dead once free_bike has run.
    WheelContact* wheel;
};

// Moves only the rear wheel's body and leaves the rest of the bike where it was created. That
// works because the tests using it never step the world, so no joint gets to pull the wheel back.
// The caller frees the bike.
LoneWheel lone_wheel(float x, float y, float z) {
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    WheelContact* w = &bike->rear_contact;
    dBodySetPosition(w->wheel_body, x, y, z);
    dBodySetLinearVel(w->wheel_body, 0, 0, 0);
    dBodySetAngularVel(w->wheel_body, 0, 0, 0);
    return {bike, w};
}

TEST(WheelContacts, DeepestContactOnTheGroundAndBeyondItsEdge) {
    ride_open_world();
    ASSERT_EQ(make_terrain(&terrain_store, 7, 2.0f, 3.0f), 1);
    // An upright tyre's lowest point is R + r below its centre, so a centre at ground + reach -
    // sink gives a depth of exactly sink.
    float reach = 0.75f + 0.3333333f;   // rear tyre R + r
    struct Case {
        const char* what;
        float x, z, sink;
        int touches;
    };
    const Case cases[] = {
        {"sunk 0.1 ft", 100, 100, 0.1f, 1},
        {"on a cell corner", 100, 102, 0.05f, 1},
        {"clear of the ground", 100, 100, -0.05f, 0},
        {"beyond the edge the edge height goes on", -40, 700, 0.1f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoneWheel lw = lone_wheel(c.x, 3.0f + reach - c.sink, c.z);
        // The -1 marks let the miss case prove that the query writes nothing when it returns 0.
        float point[3] = {-1, -1, -1}, normal[3] = {-1, -1, -1}, depth = -1;
        int hit = wheel_terrain_query(&terrain_store, lw.wheel, point, normal, &depth);
        EXPECT_EQ(hit, c.touches);
        if (hit) {
            EXPECT_NEAR(depth, c.sink, 1e-4f);
            EXPECT_NEAR(normal[1], 1.0f, 1e-5f);
            EXPECT_NEAR(point[0], c.x, 1e-3f);
            EXPECT_NEAR(point[2], c.z, 1e-3f);
            float first[3], first_normal[3], first_depth;
            EXPECT_EQ(wheel_terrain_first_contact(&terrain_store, lw.wheel, first, first_normal, &first_depth), 1);
            // The first contact found need not be the deepest, so only its sign is checked.
            EXPECT_GT(first_depth, 0.0f);
        } else {
            EXPECT_EQ(depth, -1.0f);   // outputs untouched
            EXPECT_EQ(point[0], -1.0f);
        }
        free_bike(lw.bike);
    }
    // A slope: the normal leans away from the rising ground.
    for (int j = 0; j < terrain_store.grid_size; j++)
        for (int i = 0; i < terrain_store.grid_size; i++)
            terrain_store.heights[j * terrain_store.grid_size + i] = 0.5f * (float)i * 2.0f;   // rises along +x
    // The ramp is 50 ft high here: x = 100 is column 50, and 0.5 * 50 * 2 = 50.
    LoneWheel lw = lone_wheel(100, 50 + reach - 0.1f, 100);
    float point[3], normal[3], depth;
    ASSERT_EQ(wheel_terrain_query(&terrain_store, lw.wheel, point, normal, &depth), 1);
    // A rise of 0.5 along x has the upward normal (-0.5, 1, 0) / sqrt(1.25), about -0.447 in x.
    EXPECT_NEAR(normal[0], -0.5f / sqrtf(1.25f), 1e-4f);
    EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1.0f, 1e-5f);
    free_bike(lw.bike);
}

// The best kernel depth over every triangle of the window, none skipped:
// what the query must find.
float unculled_depth(const Terrain* t, const WheelContact* w) {
    const dReal* p = dBodyGetPosition(w->wheel_body);
    dVector3 axle;
    // This gives the tip of the axle axis as a world point; taking the body's position off it
    // below leaves the turned direction alone.
    dBodyGetRelPointPos(w->wheel_body, w->axle_axis[0], w->axle_axis[1], w->axle_axis[2], axle);
    float centre[3], a[3];
    for (int k = 0; k < 3; k++) centre[k] = (float)p[k], a[k] = (float)(axle[k] - p[k]);
    float R = w->tyre_radius, r = w->tyre_section_radius, e = R + r, s = t->cell_size;
    auto corner = [&](float* out, int i, int j) {
        out[0] = (float)i * s;
        // Nothing is clamped to the grid, so the wheel has to stand far enough inside the terrain
        // for the whole window to have heights.
        out[1] = t->heights[j * t->grid_size + i];
        out[2] = (float)j * s;
    };
    float best = 0;
    // The window covers the centre plus and minus R + r, the farthest the tyre reaches whichever
    // way it leans.
    for (int z = (int)floorf((centre[2] - e) / s); z < (int)ceilf((centre[2] + e) / s); z++)
        for (int x = (int)floorf((centre[0] - e) / s); x < (int)ceilf((centre[0] + e) / s); x++) {
            // The diagonal alternates like a chessboard. Where x and z are both even or both odd
            // it joins (x, z) to (x+1, z+1), otherwise (x, z+1) to (x+1, z). Both triangles are
            // wound so that their normals point up. A different split would give other depths on
            // uneven ground.
            int q = ((x ^ z) & 1) == 0 ? 1 : 0;
            float tri[2][9];
            corner(tri[0], x, z), corner(tri[0] + 3, x, z + 1), corner(tri[0] + 6, x + 1, z + q);
            corner(tri[1], x + 1, z + 1), corner(tri[1] + 3, x + 1, z), corner(tri[1] + 6, x, z + 1 - q);
            for (const float* one : tri) {
                float point[3], normal[3];
                float d = torus_triangle_contact(point, normal, centre, a, R, r, one);
                if (d > best) best = d;
            }
        }
    return best;
}

TEST(WheelContacts, ALeaningWheelSunkUnderTheGroundIsPushedBackUp) {
    // Flat ground 3 ft up, 2-ft cells; the rear tyre (R 0.75, r 1/3) leans
    // about the direction of travel with its centre under the ground.
    ride_open_world();
    ASSERT_EQ(make_terrain(&terrain_store, 7, 2.0f, 3.0f), 1);
    for (float lean : {20.0f, 45.0f, 60.0f, 75.0f})
        for (float under : {0.25f, 0.5f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << lean << " deg, " << under << " ft under");
            LoneWheel lw = lone_wheel(101.0f, 3.0f - under, 100.5f);
            dMatrix3 turn;
            // The bike travels along -z and the axle lies along x, so a turn about z is a lean.
            dRFromAxisAndAngle(turn, 0, 0, 1, lean * M_PI / 180.0);
            dBodySetRotation(lw.wheel->wheel_body, turn);
            float expected = unculled_depth(&terrain_store, lw.wheel);
            float point[3], normal[3], depth = 0;
            ASSERT_EQ(wheel_terrain_query(&terrain_store, lw.wheel, point, normal, &depth), 1);
            // Exact equality is meant: skipping triangles may save work but must not change the
            // deepest result at all.
            EXPECT_EQ(depth, expected);
            // The whole diameter in the wheel plane under the ground: sunk.
            float R = lw.wheel->tyre_radius;
            // The top of the circle of radius R is R cos(lean) above the centre. At 45 degrees
            // that is 0.53 ft, so only 1 ft under counts as sunk; at 75 degrees it is 0.19 ft, so
            // all three depths do. The depth is then 2R = 1.5 ft, straight up.
            if (under >= R * cosf(lean * float(M_PI) / 180.0f)) {
                EXPECT_FLOAT_EQ(depth, 2.0f * R);
                EXPECT_NEAR(normal[1], 1.0f, 1e-6f);
                EXPECT_EQ(wheel_terrain_first_contact(&terrain_store, lw.wheel, point, normal, &depth), 1);
                EXPECT_FLOAT_EQ(depth, 2.0f * R);
            }
            free_bike(lw.bike);
        }
}

TEST(WheelContacts, ContactRecordsAndRollingResistance) {
    ride_open_world();
    ASSERT_EQ(make_terrain(&terrain_store, 7, 2.0f, 0.0f), 1);
    set_default_tile_materials(&terrain_store, 0, 1.0f, 10.0f, 30.0f);
    float reach = 0.75f + 0.3333333f, section = 0.3333333f;
    float sink = section / 2;   // m = 0.5: a + (b - a) m^1 = 20 lbf
    struct Case {
        const char* what;
        float speed, force;
    };
    const Case cases[] = {
        {"standing still", 0.0f, 0.0f},
        {"creeping at 0.5 ft/s: in proportion", 0.5f, 10.0f},
        {"rolling at 2 ft/s: the full force", 2.0f, 20.0f},
        {"fast", 40.0f, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoneWheel lw = lone_wheel(100, reach - sink, 100);
        // ODE adds forces up until a step, so clearing them first leaves only what wheel_contact
        // applies.
        dBodySetForce(lw.wheel->wheel_body, 0, 0, 0);
        // The wheel slides without spinning, so the contact point moves at the body's own speed.
        dBodySetLinearVel(lw.wheel->wheel_body, 0, 0, -c.speed);
        ASSERT_EQ(wheel_contact(&terrain_store, lw.wheel, 1.0f), 1);
        EXPECT_NEAR(lw.wheel->depth, sink, 1e-4f);
        EXPECT_NEAR(lw.wheel->contact_velocity[2], -c.speed, 1e-4f);
        const dReal* f = dBodyGetForce(lw.wheel->wheel_body);
        EXPECT_NEAR(f[2], c.force, 1e-3);   // against the motion along -z
        EXPECT_NEAR(f[0], 0.0, 1e-9);
        // No step runs here, so the contact joints are cleared by hand before the wheel they may
        // hold is freed.
        dJointGroupEmpty(contact_group);
        free_bike(lw.bike);
    }
    // Lifted clear: depth 0, the rest of the record kept.
    LoneWheel lw = lone_wheel(100, reach - sink, 100);
    ASSERT_EQ(wheel_contact(&terrain_store, lw.wheel, 1.0f), 1);
    dBodySetPosition(lw.wheel->wheel_body, 100, reach + 1, 100);
    EXPECT_EQ(wheel_contact(&terrain_store, lw.wheel, 1.0f), 0);
    EXPECT_EQ(lw.wheel->depth, 0.0f);
    EXPECT_NEAR(lw.wheel->contact_point[1], -sink, 1e-4f);   // the deepest point of the tyre
    dJointGroupEmpty(contact_group);
    free_bike(lw.bike);
}

// In arcade mode grip drops by lean / 120 on either side, held from 45 degrees on: 1 - 30 / 120 =
// 0.75 and 1 - 45 / 120 = 0.625.
TEST(WheelContacts, ArcadeGripFallsWithLean) {
    ride_open_world();
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    struct Case {
        int arcade;
        float lean_degrees, grip;
    };
    const Case cases[] = {{0, 30, 1.0f}, {1, 0, 1.0f}, {1, 30, 0.75f}, {1, -30, 0.75f}, {1, 45, 0.625f}, {1, 50, 0.625f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lean_degrees);
        // Without this reset each case's turn would add to the one before.
        reset_ride_state(bike);
        rotate_bike(bike, 0, 0, 1, c.lean_degrees * (float)M_PI / 180.0f);
        set_arcade_physics(bike, c.arcade);
        EXPECT_NEAR(wheel_grip_factor(bike), c.grip, 1e-4f);
    }
    free_bike(bike);
}

}  // namespace
