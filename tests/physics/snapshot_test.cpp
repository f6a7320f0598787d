// The Snapshot: its exact bytes, the edges of every code, a bike's pose
// surviving pack and unpack, the old 26-byte records, the physics fade, and
// a remote bike following a stream of Snapshots.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "physics/snapshot.h"
#include "track/terrain.h"

namespace {

SnapshotScale test_scale() {
    SnapshotScale s;
    memset(&s, 0, sizeof s);
    s.world_size = 2048;
    s.min_height = -100;
    s.swingarm_travel = 0.5f;
    s.fork_travel = 1.0f;
    return s;
}

SnapshotPose upright_pose() {
    SnapshotPose p;
    memset(&p, 0, sizeof p);
    p.frame_quaternion[0] = 1;
    p.rider_quaternion[0] = 1;
    return p;
}

TEST(SnapshotCodec, GoldenRecord) {
    SnapshotPose p = upright_pose();
    p.frame_position[0] = 1024;    // half of W: 8388607.5
    p.frame_position[1] = 412;     // M + W/4: 4194303.75
    p.frame_position[2] = 0;
    p.frame_quaternion[0] = 0.6f;  // (0.6 + 1) / 2 x 65535 = 52428.0
    p.frame_quaternion[2] = 0.8f;  // 58981.5
    p.steering_angle = (float)(M_PI / 4);   // 254.99999: 254
    p.swingarm_angle = -0.25f;     // half of S: 127.5
    p.fork_position = -0.25f;      // 0.75 x 255 = 191.25
    p.rider_offset[1] = 2.5f;      // 18.5 / 32 x 65535 = 37887.47
    p.rider_offset[2] = 1.0f;      // 17 / 32 x 65535 = 34815.47
    p.front_wheel_angle = (float)M_PI;   // 254
    p.rear_wheel_angle = 0;        // 127.49999
    p.state = snapshot_state_byte(0, 2, 0.3f, 0.5f);
    p.engine_rpm = 8192;           // 16383.75
    const uint8_t expected[SNAPSHOT_BYTES] = {
        0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0x3F, 0x00, 0x00, 0x00,               // position
        0xCC, 0xCC, 0xFF, 0x7F, 0x65, 0xE6, 0xFF, 0x7F,                     // frame w x y z
        0xFE, 0x7F, 0xBF,                                                   // steering, swingarm, fork
        0xFF, 0x7F, 0xFF, 0x93, 0xFF, 0x87,                                 // rider offset
        0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F,                     // rider w x y z
        0xFE, 0x7F, 0x7A, 0xFF, 0x3F,                                       // wheels, state, engine
    };
    uint8_t out[SNAPSHOT_BYTES];
    SnapshotScale s = test_scale();
    encode_snapshot(&p, &s, out);
    for (int i = 0; i < SNAPSHOT_BYTES; i++) EXPECT_EQ(out[i], expected[i]) << "byte " << i;

    SnapshotPose back, six;
    memset(&back, 0, sizeof back);
    memset(&six, 0, sizeof six);
    ASSERT_EQ(decode_snapshot(expected, SNAPSHOT_FORMAT, &s, &back), 1);
    EXPECT_NEAR(back.frame_position[0], 1024.0f, 0.0002f);
    EXPECT_NEAR(back.frame_position[1], 412.0f, 0.0002f);
    EXPECT_NEAR(back.frame_quaternion[0], 0.6f, 1e-4);
    EXPECT_NEAR(back.frame_quaternion[2], 0.8f, 1e-4);
    EXPECT_NEAR(back.rider_offset[1], 2.5f, 0.001f);
    EXPECT_NEAR(back.fork_position, -0.2509804f, 1e-6);   // 191/255 - 1
    EXPECT_EQ(back.state, 0x7A);
    // Version-6 demos hand their version as the format: the same record.
    ASSERT_EQ(decode_snapshot(expected, SNAPSHOT_DEMO6_FORMAT, &s, &six), 1);
    EXPECT_EQ(memcmp(&six, &back, sizeof six), 0);
    EXPECT_EQ(decode_snapshot(expected, 7, &s, &back), 0);
    EXPECT_EQ(decode_snapshot(expected, 0, &s, &back), 0);
}

TEST(SnapshotCodec, EdgesOfTheCodes) {
    SnapshotScale s = test_scale();
    uint8_t out[SNAPSHOT_BYTES];
    SnapshotPose p = upright_pose(), back;

    // The far edge of the map packs to the largest code and comes back exactly.
    p.frame_position[0] = 2048;
    p.frame_position[2] = -1;
    p.steering_angle = 0;
    p.engine_rpm = 40000;
    p.rear_wheel_angle = 10;   // beyond pi
    encode_snapshot(&p, &s, out);
    EXPECT_EQ(out[0] | out[1] << 8 | out[2] << 16, 16777215);
    EXPECT_EQ(out[6] | out[7] << 8 | out[8] << 16, 0);
    EXPECT_EQ(out[9] | out[10] << 8, 65535);    // w = 1
    EXPECT_EQ(out[11] | out[12] << 8, 32767);   // x = 0
    EXPECT_EQ(out[17], 127);
    EXPECT_EQ(out[35], 254);
    EXPECT_EQ(out[37] | out[38] << 8, 0xFFFF);
    decode_snapshot(out, SNAPSHOT_FORMAT, &s, &back);
    EXPECT_EQ(back.frame_position[0], 2048.0f);
    EXPECT_EQ(back.frame_position[2], 0.0f);
    EXPECT_NEAR(back.frame_quaternion[0], 1.0f, 1e-6);
    EXPECT_NEAR(back.steering_angle, -0.00308f, 1e-5);
    EXPECT_EQ(back.engine_rpm, 32768.0f);

    // A quaternion component of -1 packs to 0.
    p.frame_quaternion[0] = 0;
    p.frame_quaternion[1] = -1;
    encode_snapshot(&p, &s, out);
    EXPECT_EQ(out[11] | out[12] << 8, 0);

    // Nothing from outside is unsafe: non-finite values pack to valid
    // codes, and a quaternion that decodes to almost nothing is a unit one.
    p.frame_position[1] = NAN;
    p.rider_offset[0] = INFINITY;
    p.frame_quaternion[2] = NAN;
    p.engine_rpm = NAN;
    encode_snapshot(&p, &s, out);
    EXPECT_EQ(out[3] | out[4] << 8 | out[5] << 16, 0);
    EXPECT_EQ(out[20] | out[21] << 8, 65535);
    EXPECT_EQ(out[37] | out[38] << 8, 0);
    uint8_t odd[SNAPSHOT_BYTES];
    memset(odd, 0, sizeof odd);
    for (int i = 9; i < 17; i += 2) {
        odd[i] = 0xFF;
        odd[i + 1] = 0x7F;   // 32767 each: -1.5e-5
    }
    decode_snapshot(odd, SNAPSHOT_FORMAT, &s, &back);
    double len2 = 0;
    for (float q : back.frame_quaternion) {
        EXPECT_TRUE(std::isfinite(q));
        len2 += q * q;
    }
    EXPECT_NEAR(len2, 1.0, 1e-5);
    // A zero box (no terrain) scales by 1 instead of dividing by zero.
    SnapshotScale none = s;
    none.world_size = 0;
    decode_snapshot(out, SNAPSHOT_FORMAT, &none, &back);
    EXPECT_TRUE(std::isfinite(back.frame_position[0]));
}

TEST(SnapshotCodec, StateByte) {
    struct Case {
        int knockout, gear;
        float crash, throttle;
        uint8_t expected;
    } cases[] = {
        {0, 2, 0.3f, 0.5f, 0x7A},   // gear 2, crash pose, throttle 7
        {0, 0, 0, 1.0f, 0xF0},
        {0, 9, 0, 2.0f, 0xF6},      // gear clamped to 6, throttle to 15
        {0, -3, 0, -1.0f, 0x00},
        {1, 4, 1, 1, 0x07},         // knocked out: 7, time 0
        {600, 0, 0, 0, 0xF7},       // saturates at 15
        {128, 0, 0, 0, 0xF7},
        {127, 0, 0, 0, 0xE7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapshot_state_byte(c.knockout, c.gear, c.crash, c.throttle), c.expected)
            << c.knockout << " " << c.gear << " " << c.throttle;
}

TEST(SnapshotCodec, AngularStep) {
    const float a[4] = {1, 0, 0, 0};
    float out[3];
    angular_step(a, a, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    // A tenth of a radian about y in one tick; -q is the same orientation.
    const float b[4] = {cosf(0.05f), 0, sinf(0.05f), 0};
    const float minus_b[4] = {-b[0], 0, -b[2], 0};
    for (const float* target : {b, minus_b}) {
        angular_step(a, target, out);
        EXPECT_NEAR(out[1], 0.1 * 128, 1e-3);
        EXPECT_NEAR(out[0], 0.0, 1e-6);
    }
}

// ---- Bikes ------------------------------------------------------------------

// Flat ground at height 5 over 1024 ft; min_height -50.
Terrain* flat_ground() {
    static Terrain* t = nullptr;
    static std::vector<float> heights;
    if (!t) {
        t = new Terrain();
        memset(t, 0, sizeof *t);
        t->level = 5;
        t->grid_size = 65;
        t->cell_size = 16;
        t->tile_size = 32;
        t->world_size = 1024;
        t->min_height = -50;
        t->max_height = 200;
        heights.assign(65 * 65, 5.0f);
        t->heights = heights.data();
    }
    return t;
}

class BikeSnapshots : public ::testing::Test {
protected:
    void SetUp() override {
        init_physics_world();
        saved_terrain = current_terrain;
        current_terrain = flat_ground();
        bike = create_bike("yz250f(2016)", 0, "7", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        free_bike(bike);
        dJointGroupEmpty(contact_group);
        current_terrain = saved_terrain;
    }
    // A record of a pose of this bike.
    std::vector<uint8_t> record(const SnapshotPose& p) {
        SnapshotScale s;
        snapshot_scale_of(bike, &s);
        std::vector<uint8_t> out(SNAPSHOT_BYTES);
        encode_snapshot(&p, &s, out.data());
        out[18] |= 1;
        return out;
    }
    SnapshotPose riding_pose(float x, float y, float z, float heading) {
        SnapshotPose p = upright_pose();
        p.frame_position[0] = x;
        p.frame_position[1] = y;
        p.frame_position[2] = z;
        p.frame_quaternion[0] = cosf(heading / 2);
        p.frame_quaternion[2] = sinf(heading / 2);
        // The rider on the seat, turned like the frame.
        const BikeDefinition& d = bike->definition;
        const float seat[3] = {d.rider_position[0] - d.frame_position[0], d.rider_position[1] - d.frame_position[1],
                               d.rider_position[2] - d.frame_position[2]};
        p.rider_offset[0] = cosf(heading) * seat[0] + sinf(heading) * seat[2];
        p.rider_offset[1] = seat[1];
        p.rider_offset[2] = -sinf(heading) * seat[0] + cosf(heading) * seat[2];
        memcpy(p.rider_quaternion, p.frame_quaternion, sizeof p.rider_quaternion);
        return p;
    }
    Terrain* saved_terrain = nullptr;
    BikeInstance* bike = nullptr;
};

TEST_F(BikeSnapshots, PackedPoseComesBackWithinOneCode) {
    struct Case {
        float heading, steer, swingarm, fork, front, rear, rpm;
        int gear;
        float throttle;
    } cases[] = {
        {0.0f, 0.0f, -0.1f, -0.3f, 0.5f, -2.0f, 6000, 1, 0.4f},
        {1.3f, 0.5f, -0.02f, -0.9f, -3.0f, 3.0f, 11000, 3, 1.0f},
        {-2.7f, -0.7f, -0.3f, 0.0f, 0.0f, 1.0f, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SnapshotPose p = riding_pose(300.5f, 12.25f, 700.75f, c.heading);
        p.steering_angle = c.steer;
        p.swingarm_angle = c.swingarm * bike->definition.swingarm_travel_angle / 0.3f;
        p.fork_position = c.fork * bike->definition.fork_travel;
        p.front_wheel_angle = c.front;
        p.rear_wheel_angle = c.rear;
        p.engine_rpm = c.rpm;
        p.state = snapshot_state_byte(0, c.gear, 0, c.throttle);
        std::vector<uint8_t> in = record(p);
        unpack_snapshot(bike, in.data(), SNAPSHOT_FORMAT);
        EXPECT_EQ(bike->gear, c.gear);
        EXPECT_NEAR(bike->throttle, (int)(c.throttle * 15) * 0.06666667f, 1e-6);
        uint8_t out[SNAPSHOT_BYTES];
        pack_snapshot(bike, out);
        // Fields of 1, 2 and 3 bytes, each within one code.
        const int fields[][2] = {{0, 3},  {3, 3},  {6, 3},  {9, 2},  {11, 2}, {13, 2}, {15, 2}, {17, 1},
                                 {18, 1}, {19, 1}, {20, 2}, {22, 2}, {24, 2}, {26, 2}, {28, 2}, {30, 2},
                                 {32, 2}, {34, 1}, {35, 1}, {36, 1}, {37, 2}};
        for (const auto& f : fields) {
            long a = 0, b = 0;
            for (int k = f[1] - 1; k >= 0; k--) {
                a = a << 8 | in[f[0] + k];
                b = b << 8 | out[f[0] + k];
            }
            EXPECT_LE(labs(a - b), 1) << "field at byte " << f[0] << ", heading " << c.heading;
        }
        EXPECT_EQ(out[18] & 1, 1);
    }
}

TEST_F(BikeSnapshots, UnpackedStateFields) {
    SnapshotPose p = riding_pose(100, 6, 100, 0);
    // Knocked out for 600 ticks: saturated code 15, back as 128 ticks, rider free.
    p.state = snapshot_state_byte(600, 0, 0, 0);
    EXPECT_EQ(p.state, 0xF7);
    unpack_snapshot(bike, record(p).data(), SNAPSHOT_FORMAT);
    EXPECT_EQ(bike->knockout_timer, 128);
    EXPECT_EQ(bike->throttle, 0.0f);
    EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 0), (dBodyID)0);
    // Riding again: back on the seat, joined to the frame; half throttle in
    // gear 2 comes back as 7/15.
    p.state = snapshot_state_byte(0, 2, 0.3f, 0.5f);
    unpack_snapshot(bike, record(p).data(), SNAPSHOT_FORMAT);
    EXPECT_EQ(bike->knockout_timer, 0);
    EXPECT_EQ(bike->gear, 2);
    EXPECT_NEAR(bike->throttle, 0.4666667f, 1e-6);
    EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 0), bike->bodies[BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(bike->joints[JOINT_RIDER], 1), bike->bodies[BODY_FRAME]);
    // A gear the bike doesn't have is lowered to one it has (yz250f: five).
    p.state = snapshot_state_byte(0, 6, 0, 0);
    unpack_snapshot(bike, record(p).data(), SNAPSHOT_FORMAT);
    EXPECT_EQ(bike->gear, 4);
    // 40000 rpm saturates at 32768 rpm.
    p.engine_rpm = 40000;
    unpack_snapshot(bike, record(p).data(), SNAPSHOT_FORMAT);
    EXPECT_NEAR(bike->engine_speed * 60 / (2 * M_PI), 32768, 0.01);
}

TEST_F(BikeSnapshots, OldRecordSeatsTheRiderOnTheSlideAxis) {
    std::vector<uint8_t> rec = record(riding_pose(200, 10, 300, 0.5f));
    uint8_t old[SNAPSHOT_FORMAT4_BYTES];
    memcpy(old, rec.data(), 20);
    old[20] = 255;   // the far end of the slide range
    memcpy(old + 21, rec.data() + 34, 5);
    unpack_snapshot(bike, old, SNAPSHOT_OLD_FORMAT);
    const BikeDefinition& d = bike->definition;
    const float len = sqrtf(d.rider_slide_axis[1] * d.rider_slide_axis[1] + d.rider_slide_axis[2] * d.rider_slide_axis[2]);
    const float u = d.rider_slide_max;
    const float local[3] = {d.rider_position[0] - d.frame_position[0] + u * d.rider_slide_axis[0] / len,
                            d.rider_position[1] - d.frame_position[1] + u * d.rider_slide_axis[1] / len,
                            d.rider_position[2] - d.frame_position[2] + u * d.rider_slide_axis[2] / len};
    dVector3 expected;
    dBodyGetRelPointPos(bike->bodies[BODY_FRAME], local[0], local[1], local[2], expected);
    const dReal* rider = dBodyGetPosition(bike->bodies[BODY_RIDER]);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(rider[i], expected[i], 1e-4);
    const dReal* rq = dBodyGetQuaternion(bike->bodies[BODY_RIDER]);
    const dReal* fq = dBodyGetQuaternion(bike->bodies[BODY_FRAME]);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(rq[i], fq[i], 1e-6);
}

TEST_F(BikeSnapshots, PhysicsFade) {
    disable_bike_physics(bike);
    EXPECT_EQ(bike->physics_fade, 0.0f);
    EXPECT_FALSE(dBodyIsEnabled(bike->bodies[BODY_FRAME]));
    fade_bike_physics(bike);   // nothing at 0
    EXPECT_EQ(bike->physics_fade, 0.0f);

    // A touched remote bike: simulated at once, corrections from the 33rd
    // tick, posed again from the 96th.
    dBodyAddForce(bike->bodies[BODY_FRAME], 10, 0, 0);
    wake_bike_physics(bike);
    EXPECT_EQ(bike->physics_fade, 1.0f);
    EXPECT_TRUE(dBodyIsEnabled(bike->bodies[BODY_RIDER]));
    EXPECT_EQ(dBodyGetForce(bike->bodies[BODY_FRAME])[0], 0.0);
    wake_bike_physics(bike);   // already active: nothing
    EXPECT_EQ(bike->physics_fade, 1.0f);
    for (int tick = 1; tick <= 96; tick++) {
        fade_bike_physics(bike);
        if (tick == 32) {
            EXPECT_EQ(bike->physics_fade, 0.75f);
        }
        if (tick == 95) {
            EXPECT_TRUE(bike_physics_active(bike));
        }
    }
    EXPECT_EQ(bike->physics_fade, 0.25f);
    EXPECT_FALSE(bike_physics_active(bike));
    EXPECT_FALSE(dBodyIsEnabled(bike->bodies[BODY_FRAME]));
    // Touched again while fading out below the line: held at 0.25, posed.
    fade_bike_physics(bike);
    wake_bike_physics(bike);
    EXPECT_EQ(bike->physics_fade, 0.25f);
    EXPECT_FALSE(dBodyIsEnabled(bike->bodies[BODY_FRAME]));
    enable_bike_physics(bike);
    EXPECT_EQ(bike->physics_fade, 1.0f);
    EXPECT_TRUE(dBodyIsEnabled(bike->bodies[BODY_SWINGARM]));
}

TEST_F(BikeSnapshots, CorrectionsWaitForTheFadeToFall) {
    std::vector<uint8_t> far = record(riding_pose(500, 20, 500, 0));
    unpack_snapshot(bike, record(riding_pose(480, 20, 500, 0)).data(), SNAPSHOT_FORMAT);
    struct Case {
        float fade;
        bool pulled;
    } cases[] = {{1.0f, false}, {0.76f, false}, {0.7f, true}, {0.3f, true}};
    for (const Case& c : cases) {
        bike->physics_fade = c.fade;
        dBodySetForce(bike->bodies[BODY_FRAME], 0, 0, 0);
        apply_remote_snapshots(bike, far.data(), far.data(), far.data(), 4, SNAPSHOT_FORMAT);
        const double fx = dBodyGetForce(bike->bodies[BODY_FRAME])[0];
        if (c.pulled) {
            EXPECT_GT(fx, 0) << c.fade;
            EXPECT_LE(fx, 2500.001) << c.fade;
        } else {
            EXPECT_EQ(fx, 0.0) << c.fade;
        }
    }
}

TEST_F(BikeSnapshots, RemoteBikeFollowsItsSnapshots) {
    // A rider 300 ft away rides along +x at 30 ft/s, sampled every 4 ticks.
    disable_bike_physics(bike);
    const float speed = 30, ground_clearance = 2.0f;
    auto pose_at = [&](int tick) {
        return riding_pose(100 + speed * tick * (float)tick_dt, 5 + ground_clearance, 400, -(float)M_PI / 2);
    };
    for (int tick = 4; tick < 200; tick++) {
        const int older = tick / 4 * 4, newer = older + 4;
        std::vector<uint8_t> cur = record(pose_at(tick)), prev = record(pose_at(older)), next = record(pose_at(newer));
        apply_remote_snapshots(bike, cur.data(), prev.data(), next.data(), 4, SNAPSHOT_FORMAT);
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        ASSERT_NEAR(p[0], 100 + speed * tick * tick_dt, 0.01) << tick;
        ASSERT_NEAR(p[2], 400, 0.01) << tick;
        const dReal* v = dBodyGetLinearVel(bike->bodies[BODY_FRAME]);
        ASSERT_NEAR(v[0], speed, 0.05) << tick;
        ASSERT_NEAR(v[2], 0, 0.05) << tick;
        ASSERT_TRUE(bike_state_finite(bike));
    }
    // The bike faces +x: its front (-z of the frame) points along +x.
    dVector3 front;
    dBodyVectorToWorld(bike->bodies[BODY_FRAME], 0, 0, -1, front);
    EXPECT_NEAR(front[0], 1.0, 1e-3);
}

TEST_F(BikeSnapshots, PosedBikeIsLiftedOutOfTheGround) {
    disable_bike_physics(bike);
    std::vector<uint8_t> sunk = record(riding_pose(300, 4, 300, 0));   // frame below the ground at 5
    apply_remote_snapshots(bike, sunk.data(), sunk.data(), sunk.data(), 0, SNAPSHOT_FORMAT);
    dVector3 down;
    dBodyVectorToWorld(bike->bodies[BODY_FRAME], 0, -bike->rear_contact.tyre_radius, 0, down);
    const dReal* rear = dBodyGetPosition(bike->bodies[BODY_REAR_WHEEL]);
    EXPECT_NEAR(rear[1] + down[1], 5.0, 1e-3);
    // Every body went up with it: the rider still sits above the frame.
    const dReal* frame = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const dReal* rider = dBodyGetPosition(bike->bodies[BODY_RIDER]);
    EXPECT_NEAR(rider[1] - frame[1], bike->definition.rider_position[1] - bike->definition.frame_position[1], 1e-3);
}

TEST_F(BikeSnapshots, KnockOutStartsTheFeetAndTheCrashPose) {
    disable_bike_physics(bike);
    SnapshotPose p = riding_pose(300, 7, 300, 0);
    std::vector<uint8_t> riding = record(p);
    apply_remote_snapshots(bike, riding.data(), riding.data(), riding.data(), 1, SNAPSHOT_FORMAT);
    EXPECT_EQ(bike->crash_pose_blend, 0.0f);
    p.state = snapshot_state_byte(300, 0, 0, 0);
    std::vector<uint8_t> down = record(p);
    apply_remote_snapshots(bike, down.data(), down.data(), down.data(), 1, SNAPSHOT_FORMAT);
    EXPECT_GT(bike->knockout_timer, 0);
    EXPECT_NEAR(bike->crash_pose_blend, 8 * tick_dt, 1e-6);
    // The feet start at the pegs' height, well above the ground, not at 0.
    EXPECT_GT(bike->left_foot.position[1], 5.0f);
    EXPECT_GT(bike->right_foot.position[1], 5.0f);
    EXPECT_LT(bike->left_foot.position[0], bike->right_foot.position[0]);
    for (int i = 0; i < 20; i++) apply_remote_snapshots(bike, down.data(), down.data(), down.data(), 1, SNAPSHOT_FORMAT);
    EXPECT_EQ(bike->crash_pose_blend, 1.0f);
}

TEST_F(BikeSnapshots, WokenBikeIsPulledBackOntoItsTrack) {
    // Simulated (fade 0.4: full pull), in the air: the frame is drawn to the
    // recorded pose 2 ft away and turned to its heading.
    unpack_snapshot(bike, record(riding_pose(300, 30, 300, 0)).data(), SNAPSHOT_FORMAT);
    std::vector<uint8_t> target = record(riding_pose(302, 30, 300, 0.3f));
    for (int tick = 0; tick < 256; tick++) {
        bike->physics_fade = 0.4f;
        apply_remote_snapshots(bike, target.data(), target.data(), target.data(), 4, SNAPSHOT_FORMAT);
        dWorldStep(world, tick_dt);
        dJointGroupEmpty(contact_group);
    }
    ASSERT_TRUE(bike_state_finite(bike));
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    EXPECT_NEAR(p[0], 302, 0.3);
    EXPECT_NEAR(p[1], 30, 0.5);
    EXPECT_NEAR(p[2], 300, 0.3);
    dVector3 front;
    dBodyVectorToWorld(bike->bodies[BODY_FRAME], 0, 0, -1, front);
    EXPECT_NEAR(atan2(-front[0], -front[2]), 0.3, 0.05);
}

}  // namespace
