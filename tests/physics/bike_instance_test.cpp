// Building, placing, resetting and freeing bikes headless: every definition
// gives a bike ODE accepts, its bodies where the definition puts them, and a
// bike that survives a few world steps standing in the air.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "engine/shape_cache.h"
#include "engine/texture_counters.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "track/art_services.h"

namespace {

// Gives each test its own physics world and no art services, so bikes are built without textures
// or drawing. Clearing the services again in TearDown keeps a test that installs its own from
// affecting the next one.
class BikeInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_physics_world();
        set_art_services(nullptr);
    }
    void TearDown() override {
        set_art_services(nullptr);
        close_physics_world();
    }
};

void expect_at(dBodyID body, const float p[3]) {
    const dReal* q = dBodyGetPosition(body);
    EXPECT_NEAR(q[0], p[0], 1e-6);
    EXPECT_NEAR(q[1], p[1], 1e-6);
    EXPECT_NEAR(q[2], p[2], 1e-6);
}

// ODE stores quaternions with the scalar part first, so an unrotated body reads 1, 0, 0, 0.
void expect_identity(dBodyID body) {
    const dReal* q = dBodyGetQuaternion(body);
    EXPECT_NEAR(q[0], 1, 1e-9);
    EXPECT_NEAR(q[1], 0, 1e-9);
    EXPECT_NEAR(q[2], 0, 1e-9);
    EXPECT_NEAR(q[3], 0, 1e-9);
}

// Returns the mass and also fills the caller's dMass, so the inertia can be read from it
// afterwards.
double body_mass(dBodyID body, dMass* m) {
    dBodyGetMass(body, m);
    return m->mass;
}

}  // namespace

// Builds each row of the table in turn and checks the bodies against the numbers in that row,
// which catches a definition that would give ODE an unusable mass.
TEST_F(BikeInstanceTest, EveryDefinitionBuildsAtItsBuildPose) {
    for (int i = 0; bike_definitions[i]; i++) {
        const BikeDefinition* d = bike_definitions[i];
        SCOPED_TRACE(d->name);
        BikeInstance* bike = create_bike(d->name, 3, "12", nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(bike);
        EXPECT_STREQ(bike->definition.name, d->name);
        EXPECT_EQ(bike->rider_id, 3);
        dBodyID* b = bike->bodies;
        expect_at(b[BODY_FRAME], d->frame_position);
        expect_at(b[BODY_FRONT_WHEEL], d->front_axle);
        expect_at(b[BODY_REAR_WHEEL], d->rear_axle);
        expect_at(b[BODY_FORK_UPPER], d->fork_upper_position);
        expect_at(b[BODY_FORK_LOWER], d->fork_lower_position);
        expect_at(b[BODY_SWINGARM], d->swingarm_position);
        expect_at(b[BODY_RIDER], d->rider_position);
        double total = 0;
        // Sums the masses of the bodies while checking them, to compare with the stored total_mass
        // below.
        for (int k = 0; k < BIKE_BODIES; k++) {
            expect_identity(b[k]);
            dMass m;
            total += body_mass(b[k], &m);
            EXPECT_TRUE(std::isfinite(m.mass) && m.mass > 0);
            // ODE needs a body's centre of mass at the body's own origin, so the offset must be
            // exactly zero.
            EXPECT_EQ(m.c[0], 0);
            EXPECT_EQ(m.c[1], 0);
            EXPECT_EQ(m.c[2], 0);
            // ODE keeps the 3 by 3 inertia in rows of four, hence 12 entries, padding included.
            for (int e = 0; e < 12; e++) EXPECT_TRUE(std::isfinite(m.I[e]));
            // Tests that the mass is positive and the inertia matrix positive definite.
            EXPECT_TRUE(dMassCheck(&m));
        }
        EXPECT_NEAR(bike->total_mass, total, 1e-5);
        // Rider split 2/3 on the frame, 1/3 in the rider sphere; wheel and
        // fork masses as the definition lists them.
        dMass m;
        EXPECT_NEAR(body_mass(b[BODY_FRAME], &m), d->frame_mass + d->rider_mass * 2 / 3, 1e-5);
        EXPECT_NEAR(body_mass(b[BODY_RIDER], &m), d->rider_mass / 3, 1e-5);
        EXPECT_NEAR(body_mass(b[BODY_FRONT_WHEEL], &m), d->front_hub_mass + d->front_tyre_mass, 1e-6);
        EXPECT_NEAR(body_mass(b[BODY_REAR_WHEEL], &m), d->rear_hub_mass + d->rear_tyre_mass, 1e-6);
        EXPECT_NEAR(body_mass(b[BODY_FORK_LOWER], &m), d->fork_mass, 1e-6);
        // The swingarm body weighs twice the listed swingarm_mass.
        EXPECT_NEAR(body_mass(b[BODY_SWINGARM], &m), 2 * d->swingarm_mass, 1e-6);
        // The wheel ring turns freely about the axle: axle inertia largest.
        body_mass(b[BODY_FRONT_WHEEL], &m);
        // Entries 0, 5 and 10 are the diagonal, for the x, y and z axes. The axle lies along x,
        // and the other two must match because a wheel is symmetric about its axle.
        EXPECT_GT(m.I[0], m.I[5]);
        EXPECT_NEAR(m.I[5], m.I[10], 1e-9);
        EXPECT_EQ(bike->front_contact.wheel_body, b[BODY_FRONT_WHEEL]);
        EXPECT_FLOAT_EQ(bike->rear_contact.tyre_radius, d->rear_tyre_radius);
        EXPECT_FLOAT_EQ(bike->front_contact.axle_axis[0], 1);
        EXPECT_EQ(bike->setup_flags, SETUP_STOCK_FLAGS);
        EXPECT_FLOAT_EQ(bike->physics_fade, 1);
        EXPECT_EQ(bike->robot_state.grip_limit_tick, -1000000);
        EXPECT_EQ(bike->gate_ticks.capacity, 16);
        EXPECT_EQ(bike->active_line.element_size, 20);
        // Freed inside the loop so that bikes do not pile up in the one world this test uses.
        free_bike(bike);
    }
}

TEST_F(BikeInstanceTest, JointsHoldTheBuildPoseAndItsStops) {
    BikeInstance* bike = create_bike("yz250f(2016)", 0, "7", nullptr, nullptr, nullptr, nullptr);
    dJointID* j = bike->joints;
    EXPECT_EQ(dJointGetType(j[JOINT_FRONT_AXLE]), dJointTypeHinge);
    EXPECT_EQ(dJointGetType(j[JOINT_FORK]), dJointTypeSlider);
    EXPECT_EQ(dJointGetType(j[JOINT_RIDER]), dJointTypeHinge2);
    // The order of the two bodies matters: swapping them would turn the sign of the steering angle
    // and so exchange its stops.
    EXPECT_EQ(dJointGetBody(j[JOINT_STEERING], 0), bike->bodies[BODY_FORK_UPPER]);
    EXPECT_EQ(dJointGetBody(j[JOINT_STEERING], 1), bike->bodies[BODY_FRAME]);
    EXPECT_EQ(dJointGetBody(j[JOINT_RIDER], 0), bike->bodies[BODY_RIDER]);
    // Steering stops at 45 degrees. The swingarm's low stop below, -0.5303 radians, is about -30.4
    // degrees.
    EXPECT_NEAR(dJointGetHingeParam(j[JOINT_STEERING], dParamHiStop), M_PI / 4, 1e-9);
    EXPECT_NEAR(dJointGetSliderParam(j[JOINT_FORK], dParamLoStop), -1.0, 1e-9);
    EXPECT_NEAR(dJointGetHingeParam(j[JOINT_SWINGARM], dParamLoStop), -0.53030407, 1e-6);
    // Joint positions are measured from the pose in which the joint was set up, so zero here means
    // the build pose is the reference for the stops above.
    EXPECT_NEAR(dJointGetSliderPosition(j[JOINT_FORK]), 0, 1e-9);
    EXPECT_NEAR(dJointGetHingeAngle(j[JOINT_SWINGARM]), 0, 1e-9);
    // The steering axis leans back 26.77 degrees.
    dVector3 axis;
    dJointGetHingeAxis(j[JOINT_STEERING], axis);
    // The arc cosine of the vertical part gives the lean from upright. The absolute value makes
    // the result the same whether the axis points up or down.
    EXPECT_NEAR(acos(fabs(axis[1])) * 180 / M_PI, 26.77, 0.01);
    // Each joint reports its forces into its own slot of joint_feedback, in joint order.
    for (int k = 0; k < BIKE_JOINTS; k++) EXPECT_EQ(dJointGetFeedback(j[k]), &bike->joint_feedback[k]);
    free_bike(bike);
}

TEST_F(BikeInstanceTest, BikeFallsFreelyAndStaysWhole) {
    BikeInstance* bike = create_bike("crf450(2016)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    // Lifted well above the origin; nothing here creates contacts, so gravity and the joints alone
    // move the bike.
    translate_bike(bike, 100, 50, 100);
    for (int step = 0; step < 64; step++) {
        dWorldStep(world, tick_dt);
        // Contact joints are valid for a single step, so the group is emptied after each one.
        dJointGroupEmpty(contact_group);
    }
    ASSERT_TRUE(bike_state_finite(bike));
    // Half a second of free fall (ODE's stepping: 32 h^2 n (n+1) / 2 =
    // 4.0625 ft), the bodies still together.
    const dReal* frame = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    // The frame starts at 50 + 1.98 = 51.98 and should end near 47.9175.
    EXPECT_NEAR(frame[1], 50 + 1.98 - 4.0625, 0.01);
    const dReal* front = dBodyGetPosition(bike->bodies[BODY_FRONT_WHEEL]);
    // The front wheel is built at z 1.11 and the frame at 3.6, so they stay 2.49 apart if the
    // joints hold. The shared shift of 100 cancels out.
    EXPECT_NEAR(front[2] - frame[2], 1.11 - 3.6, 0.02);
    free_bike(bike);
}

// Spoils setup, pose, speeds, ride state and joints, then checks that the reset restores the ride
// part and leaves the setup part alone.
TEST_F(BikeInstanceTest, ResetPutsTheBikeBackButKeepsTheSetup) {
    BikeInstance* bike = create_bike("kx125", 2, "55", nullptr, nullptr, nullptr, nullptr);
    // Roll damping, automatic shifting and the rider id belong to the setup and must survive the
    // reset.
    set_roll_damping(bike, 90);
    set_auto_shift(bike, 1);
    rotate_bike(bike, 0, 1, 0, 1.0f);
    translate_bike(bike, 10, 3, -7);
    dBodySetLinearVel(bike->bodies[BODY_FRAME], 5, 5, 5);
    // From here on the values belong to the ride; each is moved off its starting value so that a
    // field the reset misses would show.
    bike->throttle = 1;
    bike->gear = 3;
    bike->knockout_timer = 40;
    bike->physics_fade = 0.1f;
    bike->rut_write = 17;
    bike->joint_feedback[2].f1[0] = 9;
    int tick = 12;
    grow_array_append(&bike->gate_ticks, &tick);
    dJointAttach(bike->joints[JOINT_RIDER], nullptr, nullptr);   // a crash detaches the rider

    reset_ride_state(bike);
    const BikeDefinition& d = bike->definition;
    expect_at(bike->bodies[BODY_FRAME], d.frame_position);
    expect_at(bike->bodies[BODY_RIDER], d.rider_position);
    expect_identity(bike->bodies[BODY_SWINGARM]);
    const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(bike->throttle, 0);
    EXPECT_EQ(bike->gear, 0);
    EXPECT_EQ(bike->knockout_timer, 0);
    EXPECT_FLOAT_EQ(bike->physics_fade, 1);
    EXPECT_EQ(bike->rut_write, 0);
    EXPECT_EQ(bike->joint_feedback[2].f1[0], 0);
    EXPECT_EQ(bike->gate_ticks.count, 0);
    EXPECT_EQ(bike->last_rider_contact_tick, -1);
    // The detached rider must be joined again, with the bodies in the same order as when the bike
    // was built.
    EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 0), bike->bodies[BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 1), bike->bodies[BODY_FRAME]);
    EXPECT_FLOAT_EQ(bike->roll_damping, 90);
    EXPECT_TRUE(get_auto_shift(bike));
    EXPECT_EQ(bike->rider_id, 2);
    free_bike(bike);
}

TEST_F(BikeInstanceTest, RotateTurnsAboutTheOriginAndIgnoresBadAxes) {
    BikeInstance* bike = create_bike("cr125", 0, "", nullptr, nullptr, nullptr, nullptr);
    // The turn is about the world origin, not the bike's own centre, so it moves the frame as well
    // as turning it.
    rotate_bike(bike, 0, 2, 0, (float)(M_PI / 2));   // axis length does not matter
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    EXPECT_NEAR(p[0], 3.6, 1e-5);   // (x, z) = (0, 3.6) turned a quarter about +y
    EXPECT_NEAR(p[1], 1.98, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-5);
    // A zero-length axis, a NaN axis and an infinite angle: each must leave the bike exactly where
    // it was.
    float cases[][4] = {{0, 0, 0, 1}, {NAN, 1, 0, 1}, {0, 1, 0, INFINITY}};
    for (auto& c : cases) {
        // Puts the bike back in the build pose first, so the checks below can tell an ignored
        // rotation from a wrong one.
        reset_ride_state(bike);
        rotate_bike(bike, c[0], c[1], c[2], c[3]);
        EXPECT_TRUE(bike_state_finite(bike));
        expect_at(bike->bodies[BODY_FRAME], bike->definition.frame_position);
        expect_identity(bike->bodies[BODY_FRAME]);
    }
    translate_bike(bike, NAN, 0, 0);
    EXPECT_TRUE(bike_state_finite(bike));
    free_bike(bike);
}

TEST_F(BikeInstanceTest, NonFiniteBikeIsResetNotKept) {
    BikeInstance* bike = create_bike("rs50yz", 0, "9", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(reset_bike_if_not_finite(bike), 0);
    // Moved away and given throttle so that the later checks prove a reset really took place.
    translate_bike(bike, 5, 5, 5);
    bike->throttle = 1;
    // ODE would abort on such a state in the next step.
    dBodySetLinearVel(bike->bodies[BODY_SWINGARM], NAN, 0, 0);
    EXPECT_FALSE(bike_state_finite(bike));
    EXPECT_EQ(reset_bike_if_not_finite(bike), 1);
    EXPECT_TRUE(bike_state_finite(bike));
    expect_at(bike->bodies[BODY_FRAME], bike->definition.frame_position);
    EXPECT_EQ(bike->throttle, 0);
    // Steps once more to show that the restored state can be simulated, not just that it reads as
    // finite.
    dWorldStep(world, tick_dt);
    EXPECT_TRUE(bike_state_finite(bike));
    free_bike(bike);
}

TEST_F(BikeInstanceTest, NumberIsCutAndShapesAreFreedWhenPresent) {
    // Counts from the current number instead of zero, so copies already alive do not disturb the
    // test.
    const int alive = shape_copies_alive;
    // Numbers keep at most seven characters, and a null number becomes an empty string.
    const char* numbers[][2] = {{"123456789", "1234567"}, {"42", "42"}, {nullptr, ""}};
    for (auto& n : numbers) {
        BikeInstance* bike = create_bike("yz125", 0, n[0], nullptr, nullptr, nullptr, nullptr);
        EXPECT_STREQ(bike_number(bike), n[1]);
        const CollisionShape* shapes[] = {bike->frame_shape,     bike->fork_upper_shape, bike->fork_lower_shape,
                                          bike->swingarm_shape,  bike->rider_shape,      bike->front_wheel_shape,
                                          bike->rear_wheel_shape};
        int present = 0;
        // Any of these shapes may be null, so the expected number of live copies is counted from
        // the bike itself.
        for (const CollisionShape* s : shapes) present += s != nullptr;
        EXPECT_EQ(shape_copies_alive - alive, present);
        free_bike(bike);
        EXPECT_EQ(shape_copies_alive, alive);   // every copy the bike had is freed
    }
    // Freeing a null bike must do nothing.
    free_bike(nullptr);
}

TEST_F(BikeInstanceTest, NumberTextureIsReleasedWithTheBike) {
    // Static, so it stays valid for as long as the pointer handed to set_art_services is in use.
    static ArtServices art;
    // Stands in for the art loader: it gives the bike a texture and counts its bytes as the
    // loader's side of the bargain.
    art.load_bike_visuals = [](BikeInstance* b, const char*, const char*, const char*, const char*) {
        b->number_texture = 77;
        texture_memory += NUMBER_TEXTURE_BYTES;
    };
    // A lambda without captures can be stored as a function pointer; it can still write this
    // variable because it is static.
    static int released = 0;
    // Records the texture the bike holds at this moment, which proves the release runs before the
    // bike's data is gone. It leaves texture_memory alone, so the balance checked below has to be
    // restored elsewhere in free_bike.
    art.release_bike_visuals = [](BikeInstance* b) { released = b->number_texture; };
    set_art_services(&art);
    int before = texture_memory;
    BikeInstance* bike = create_bike("yz125", 0, "1", nullptr, nullptr, nullptr, nullptr);
    free_bike(bike);
    EXPECT_EQ(released, 77);
    EXPECT_EQ(texture_memory, before);
}

TEST(SkinVariantPath, CutsTheFileAndAddsTheVariant) {
    // The file name is cut at its first dash or its extension, then the part between the skin's
    // dashes and the new ending are added: "-team-blue" supplies "-team". Dashes and dots in the
    // directory do not count, so "@my-dir/file.zm" is cut at ".zm" and "@dir.v2/noext" has no
    // extension and gives null.
    struct Case {
        const char* file;
        const char* skin;
        const char* ending;
        const char* result;   // NULL = none
    } cases[] = {
        {"@yz250fv2014_frame.zm", "@yz250fv2014-team-blue.png", ".zm", "@yz250fv2014_frame-team.zm"},
        {"@yz250fv2014_frame.zm", "skins/yz250fv2014-team-blue.png", ".zm", "@yz250fv2014_frame-team.zm"},
        {"@yz250fv2014_frame.zm", "@yz250fv2014-team.png", ".zm", nullptr},   // one '-' only
        {"@rider_body-red-x.png", "@rider_body-blue-y.png", ".foo", "@rider_body-blue.foo"},
        {"@noext", "@a-b-c.png", ".zm", nullptr},
        {"@dir.v2/noext", "@a-b-c.png", ".zm", nullptr},
        {"@my-dir/file.zm", "@a-b-c.png", ".zm", "@my-dir/file-b.zm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The result is allocated on the heap and belongs to the caller, who must free it; null
        // means no variant.
        char* got = skin_variant_path(c.file, c.skin, c.ending);
        if (c.result) {
            ASSERT_TRUE(got);
            EXPECT_STREQ(got, c.result);
        } else {
            EXPECT_EQ(got, nullptr);
        }
        free(got);
    }
}

TEST(NumberColours, ParsesClampsAndKeepsBadEntries) {
    // Each channel is clamped to 0..1, multiplied by 255 and cut to a whole number: 1.5 gives 255,
    // 0.5 gives 127 and 0.2 gives 51. An entry with too few values leaves the colour as it was,
    // and a NaN channel ends as 0.
    struct Case {
        const char* text;
        uint8_t bg[3], fg[3];
    } cases[] = {
        {"[numberbackground:1.5,0.5,-1]", {255, 127, 0}, {0, 0, 0}},
        {"x [numberforeground:0,0,1] [numberbackground:0.2,0.2,0.2]", {51, 51, 51}, {0, 0, 255}},
        {"[numberbackground:0.5,0.5]", {255, 255, 255}, {0, 0, 0}},
        {"[numberforeground:nan,1,1]", {255, 255, 255}, {0, 255, 255}},
        {"", {255, 255, 255}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Set afresh for each case, because the parser leaves a colour untouched when its entry is
        // absent or bad.
        uint8_t bg[3] = {255, 255, 255}, fg[3] = {0, 0, 0};
        parse_number_colours(c.text, bg, fg);
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(bg[k], c.bg[k]);
            EXPECT_EQ(fg[k], c.fg[k]);
        }
    }
}

TEST_F(BikeInstanceTest, ResetBikeRidesExactlyLikeANewOne) {
    // The same start after a reset gives bit-identical motion: nothing of
    // the earlier ride survives in the bodies, joints or feedback.
    auto ride = [](BikeInstance* bike, dReal out[BIKE_BODIES][7]) {
        // Rotation is about the world origin, so turning before moving matters; the other order
        // would swing the bike to another place.
        rotate_bike(bike, 0, 1, 0, 0.5f);
        translate_bike(bike, 20, 10, 30);
        // The spinning wheel and the pushed rider load the joints, so leftovers in them would
        // change the result.
        dBodySetAngularVel(bike->bodies[BODY_REAR_WHEEL], 40, 0, 0);
        dBodySetLinearVel(bike->bodies[BODY_RIDER], 0, 2, -3);
        for (int step = 0; step < 96; step++) {
            dWorldStep(world, tick_dt);
            dJointGroupEmpty(contact_group);
        }
        for (int k = 0; k < BIKE_BODIES; k++) {
            const dReal* p = dBodyGetPosition(bike->bodies[k]);
            const dReal* q = dBodyGetQuaternion(bike->bodies[k]);
            for (int i = 0; i < 3; i++) out[k][i] = p[i];
            for (int i = 0; i < 4; i++) out[k][3 + i] = q[i];
        }
    };
    BikeInstance* bike = create_bike("kx450f(2016)", 0, "3", nullptr, nullptr, nullptr, nullptr);
    dReal first[BIKE_BODIES][7], second[BIKE_BODIES][7];
    // The first ride starts from a newly built bike and the second from the same bike after a
    // reset.
    ride(bike, first);
    reset_ride_state(bike);
    ride(bike, second);
    // Compares raw bytes with no tolerance, so even a difference in the last bit fails.
    EXPECT_EQ(memcmp(first, second, sizeof first), 0);
    free_bike(bike);
}
