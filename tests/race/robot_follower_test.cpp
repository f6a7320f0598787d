// The robot's line follower on flat ground, one tick at a time with the
// bike posed by hand: the lean target within the ground's grip, upright at
// walking pace, the rules for a jump ahead, the throttle after a grip cut,
// which riders count as traffic and how they slow the robot, and the
// throttle, clutch and brakes of the speed control on the ground and in
// the air.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "engine/game_clock.h"
#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_world.h"
#include "physics/rider_slots.h"
#include "race/line_following.h"
#include "track/line_store.h"
#include "track/terrain.h"

namespace {

const double PI = 3.14159265358979323846;
const float CENTRE = 256;       // the middle of the 512 ft flat field

void set_velocity(BikeInstance* bike, double vx, double vz) {
    for (int i = 0; i < BIKE_BODIES; i++) {
        dBodySetLinearVel(bike->bodies[i], vx, 0, vz);
        dBodySetAngularVel(bike->bodies[i], 0, 0, 0);
    }
}

// A bike of the field at (x, z) from the middle, riding at `speed` toward
// `heading` (radians from -z toward +x), leaned by `lean` (positive to the
// left).
BikeInstance* make_rider(int slot, float x, float z, float heading, float speed, float lean) {
    BikeInstance* bike = create_bike("450sxf(2016)", slot, "20", nullptr, nullptr, nullptr, nullptr);
    dMatrix3 r, yaw, roll;
    dRFromAxisAndAngle(yaw, 0, 1, 0, -heading);
    dRFromAxisAndAngle(roll, 0, 0, 1, lean);
    dMultiply0(r, yaw, roll, 3, 3, 3);
    const dReal* origin = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    const double o[3] = {origin[0], origin[1], origin[2]};
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal* p = dBodyGetPosition(bike->bodies[i]);
        const double d[3] = {p[0] - o[0], p[1] - o[1], p[2] - o[2]};
        double q[3];
        for (int k = 0; k < 3; k++) q[k] = r[k * 4] * d[0] + r[k * 4 + 1] * d[1] + r[k * 4 + 2] * d[2];
        dBodySetRotation(bike->bodies[i], r);
        dBodySetPosition(bike->bodies[i], CENTRE + x + q[0], o[1] + q[1], CENTRE + z + q[2]);
    }
    set_velocity(bike, speed * sin(heading), -speed * cos(heading));
    riders[slot] = bike;
    return bike;
}

struct Follower : ::testing::Test {
    BikeInstance* bike = nullptr;
    std::vector<BikeInstance*> others;

    void SetUp() override {
        init_physics_world();
        ASSERT_EQ(make_terrain(current_terrain, 7, 2.0f, 0.0f), 1);
        race_start_tick = 0;
        race_tick = 128 * 30;
    }
    void TearDown() override {
        for (BikeInstance* b : others) {
            riders[b->rider_id] = nullptr;
            free_bike(b);
        }
        drop_robot();
        free_terrain(current_terrain);
        race_tick = race_start_tick = 0;
    }
    // The robot at the middle riding along -z, both wheels on the ground.
    void robot(float speed, float lean = 0) {
        bike = make_rider(0, 0, 0, 0, speed, lean);
        set_autopilot_personality(bike, "dorn");
        bike->robot_state.last_progress_tick = race_tick;
        bike->front_contact.depth = bike->rear_contact.depth = 0.05f;
    }
    void drop_robot() {
        if (!bike) return;
        riders[0] = nullptr;
        free_bike(bike);
        bike = nullptr;
    }
    // One tick at `speed` into a hard bend on tiles of friction `mu`, the front
    // wheel sliding sideways at `slide` ft/s.
    FollowTrace bend_at(float speed, float mu, float direction, float slide) {
        robot(speed);
        friction(mu);
        hard_bend(direction);
        bike->front_contact.contact_velocity[0] = slide;
        return follow();
    }
    BikeInstance* rider(float x, float z, float heading, float speed) {
        BikeInstance* b = make_rider(1 + (int)others.size(), x, z, heading, speed, 0);
        others.push_back(b);
        return b;
    }
    // Active line points from 5 ft behind the frame, `step` ft apart ahead,
    // each `side(k)` ft to the right, at `speed` (negative in the air).
    template <class Side, class Speed>
    void line(int n, float step, Side side, Speed speed) {
        grow_array_clear(&bike->active_line);
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        for (int k = 0; k < n; k++) {
            LinePoint pt{(float)(p[0] + side(k)), (float)p[1], (float)(p[2] + 5 - step * k), speed(k), 0};
            grow_array_append(&bike->active_line, &pt);
        }
        bike->robot_state.point_index = n - 1;
    }
    // A bend that turns hard to the right (left for -1) at 150 ft/s.
    void hard_bend(float direction) {
        line(30, 10, [=](int k) { return direction * 2.0f * k * k; }, [](int) { return 150.0f; });
    }
    void friction(float mu) { current_terrain->friction_value[0][0] = mu; }
    FollowTrace follow() {
        FollowTrace t{};
        follow_line(bike, &t);
        return t;
    }
};

}  // namespace

// The lean target stays within the grip of the tile: atan of its friction,
// and never past 67.5 degrees; a negative friction gives no lean at all.
// Each clamp also cuts the target speed and stamps the grip cut.
TEST_F(Follower, LeanTargetWithinTheTilesGrip) {
    struct Case {
        float mu, direction;
        double lean;
    } cases[] = {
        {1, 1, -PI / 4},
        {1, -1, PI / 4},
        {10, 1, -3 * PI / 8},
        {10, -1, 3 * PI / 8},
        {-1, 1, 0},
    };
    for (const Case& c : cases) {
        const FollowTrace t = bend_at(100, c.mu, c.direction, 0);
        EXPECT_NEAR(t.lean_target, c.lean, 1e-6) << c.mu << " " << c.direction;
        EXPECT_EQ(bike->robot_state.grip_limit_tick, race_tick) << c.mu;
        EXPECT_TRUE(isfinite(t.target_speed) && t.target_speed >= 0 && t.target_speed < 150) << c.mu;
        drop_robot();
    }
}

// At walking pace the robot holds the bike upright with full throttle
// whatever the bend and the front slide; the slide's throttle cut fades in
// between 7.5 and 10 ft/s.
TEST_F(Follower, UprightAtWalkingPace) {
    struct Case {
        float speed;
        double grip;
        bool upright;
    } cases[] = {{0, 1, true}, {5, 1, true}, {7.4f, 1, true}, {8.75f, 0.5, false}, {30, 0, false}};
    for (const Case& c : cases) {
        const FollowTrace t = bend_at(c.speed, 1, 1, 20);
        EXPECT_NEAR(t.grip, c.grip, 1e-6) << c.speed;
        if (c.upright)
            EXPECT_EQ(t.lean_target, 0) << c.speed;
        else
            EXPECT_LT(t.lean_target, 0) << c.speed;
        drop_robot();
    }
}

// A jump ahead: from 3 s out the target speed moves toward max(v, the line's
// speed + 2) and the lean is limited ever more; from 1.5 s the aim follows
// the line past the take-off; at rest no jump is near.
TEST_F(Follower, JumpAhead) {
    struct Case {
        float speed;
        int take_off;           // index of the first airborne point
        double time, target_speed, lean_limit;
    } cases[] = {
        {20, 10, 2.5, 30.5, PI / 2 - 1.3744469 / 4},
        {20, 4, 1.0, 32, PI / 16},
        {20, 2, 0.5, 32, PI / 16},
        {40, 4, 0.875, 40, PI / 16},
        {20, 14, 3.5, 30, PI / 2},
        {0, 4, 1000000, 30, 0},
    };
    for (const Case& c : cases) {
        robot(c.speed);
        bike->gates_passed = 1;     // past the start, where the aim turns with the line
        friction(10);
        // Straight to the take-off, then 1 ft steps veering right in the air.
        grow_array_clear(&bike->active_line);
        const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
        float x = (float)p[0], z = (float)p[2] + 5;
        for (int k = 0; k < 40; k++) {
            const bool air = k >= c.take_off;
            LinePoint pt{x, (float)p[1], z, air ? -30.0f : 30.0f, 0};
            grow_array_append(&bike->active_line, &pt);
            x += air ? 1 : 0;
            z -= air ? 1 : 10;
        }
        bike->robot_state.point_index = 39;
        const FollowTrace t = follow();
        EXPECT_NEAR(t.jump_time, c.time, 1e-6) << c.take_off;
        EXPECT_NEAR(t.target_speed, c.target_speed, 1e-5) << c.take_off;
        EXPECT_LE(fabs(t.lean_target), c.lean_limit + 1e-6) << c.take_off;
        if (c.time <= 1) {
            EXPECT_NEAR(t.lean_target, -PI / 16, 1e-6) << "the aim follows the line in the air";
        }
        drop_robot();
    }
}

// Within 1/8 s of a grip cut the throttle opens by at most 1/32 a tick;
// once clear of it the throttle opens at once and closes by 1/32 a tick.
TEST_F(Follower, ThrottleRateAfterAGripCut) {
    robot(100);
    friction(1);
    hard_bend(1);
    bike->robot_state.last_throttle = 0;
    follow();
    const int cut = race_tick;
    EXPECT_EQ(bike->robot_state.grip_limit_tick, cut);
    EXPECT_EQ(bike->throttle, 0);       // too fast for the bend
    // A straight line at full speed: no cut, but the throttle stays capped for 1/8 s.
    line(30, 10, [](int) { return 0.0f; }, [](int) { return 150.0f; });
    for (race_tick = cut + 1; race_tick < cut + 16; race_tick++) {
        bike->robot_state.last_progress_tick = race_tick;
        follow();
        EXPECT_NEAR(bike->throttle, (race_tick - cut) / 32.0f, 1e-6) << race_tick - cut;
    }
    EXPECT_EQ(bike->robot_state.grip_limit_tick, cut);
    bike->robot_state.last_progress_tick = race_tick;
    follow();
    EXPECT_EQ(bike->throttle, 1);
    // Asked to stop, it closes by 1/32 a tick.
    line(30, 10, [](int) { return 0.0f; }, [](int) { return 0.0f; });
    race_tick++;
    bike->robot_state.last_progress_tick = race_tick;
    follow();
    EXPECT_NEAR(bike->throttle, 1 - 1.0f / 32, 1e-6);
    EXPECT_GT(bike->front_brake, 0);
}

// Riders on the robot's own heading never count as traffic (their boxes'
// sides are parallel); a rider crossing its path ahead does, the nearest
// first, and one behind does not.  The race step's table of the riders'
// boxes gives the same answers.
TEST_F(Follower, WhoIsTraffic) {
    robot(30);
    rider(0, -15, 0, 30);           // same heading, just ahead
    rider(1, -20, 0, 10);           // same heading, slower
    EXPECT_EQ(traffic_ahead(bike), nullptr);
    BikeInstance* crossing = rider(5, -15, -PI / 2, 30);    // from the right, across
    EXPECT_EQ(traffic_ahead(bike), crossing);
    BikeInstance* nearer = rider(3, -10, -PI / 4, 30);
    for (int table = 0; table < 2; table++) {
        if (table) begin_traffic_table();
        EXPECT_EQ(traffic_ahead(bike), nearer) << table;
        // The robot is traffic for neither of them: they lead.
        EXPECT_NE(traffic_ahead(crossing), bike) << table;
        EXPECT_NE(traffic_ahead(nearer), bike) << table;
    }
    end_traffic_table();
}

// A rider taken as traffic 15 ft ahead: at the robot's own speed it does not
// slow it right after the drop, but holds it to 3/4 of its speed once the
// caution is full; a slower rider brings the limit down to its speed and
// takes the line credit away.
TEST_F(Follower, TrafficSpeedLimit) {
    struct Case {
        double seconds;         // since the drop
        float other_speed;
        double limit;
        bool cleared;
    } cases[] = {
        {2, 30, 40, false},         // no caution, 12 ft gap, no overrun
        {4, 30, 26.25, false},      // half caution: 16 ft gap
        {10, 30, 22.5, false},      // full caution: 20 ft gap
        {20, 30, 22.5, false},
        {100, 30, 40, false},       // caution 0.2: 13.6 ft
        {2, 10, 10, true},          // slower: would overrun
        {2, -30, 0, true},          // coming the other way: stop
    };
    robot(30);
    const VelocityFrame f = velocity_frame(bike);
    for (const Case& c : cases) {
        race_tick = (int)(c.seconds * 128);
        BikeInstance* other = rider(0, -15, 0, c.other_speed);
        for (int i = 0; i < 4; i++) bike->robot_state.driven_line_ids[i] = 7;
        EXPECT_NEAR(traffic_speed_limit(bike, 1e6, f, 30, 40, other), c.limit, 1e-4) << c.seconds;
        EXPECT_EQ(bike->robot_state.driven_line_ids[2] == 0, c.cleared) << c.seconds;
        riders[other->rider_id] = nullptr;
        free_bike(other);
        others.clear();
    }
    // The other exactly at the centre of the robot's turn: its whole velocity counts.
    race_tick = 10 * 128;
    BikeInstance* other = rider(-15, 0, 0, 30);
    EXPECT_NEAR(traffic_speed_limit(bike, -15, f, 30, 40, other), 22.5, 1e-4);
}

// On the ground: full throttle with the brakes off below the target (after
// a tick of hard braking too), easing off within 1 ft/s of it, braking beyond; first gear's clutch follows the rpm up from 1000 below
// the shift-down rpm.  In the air: the rear brake with the clutch open pulls
// a high nose down; a low nose gets throttle.
TEST_F(Follower, SpeedControl) {
    robot(30);
    struct Ground {
        float v, u;
        int gear;
        float rpm_below_shift;      // rpm = shift-down rpm minus this
        float throttle, brakes, clutch;
    } ground[] = {
        {20, 30, 2, 2000, 1, 0, 1},
        {29, 30, 2, 2000, 1, 0, 1},
        {29.5f, 30, 2, 2000, 0.5f, 0, 1},
        {30, 30, 2, 2000, 0, 0, 1},
        {30.5f, 30, 2, 2000, 0, 0.5f, 1},
        {50, 30, 2, 2000, 0, 1, 1},
        {20, 30, 0, 0, 1, 0, 1},
        {20, 30, 0, 500, 1, 0, 0.5f},
        {20, 30, 0, 1000, 1, 0, 0},
        {20, 30, 0, 3000, 1, 0, 0},
    };
    bike->rear_contact.depth = 0.05f;
    for (const Ground& c : ground) {
        bike->gear = c.gear;
        bike->front_brake = bike->rear_brake = 1;     // braking hard the tick before
        bike->engine_speed = (float)((bike->definition.shift_down_rpm - c.rpm_below_shift) / 9.549296585513721);
        control_robot_speed(bike, c.v, c.u);
        EXPECT_NEAR(bike->throttle, c.throttle, 1e-5) << c.v << " " << c.gear;
        EXPECT_NEAR(bike->front_brake, c.brakes, 1e-5) << c.v;
        EXPECT_NEAR(bike->rear_brake, c.brakes, 1e-5) << c.v;
        EXPECT_NEAR(bike->clutch, c.clutch, 1e-4) << c.v << " " << c.gear;
    }
    struct Air {
        float nose;         // front wheel height over the rear, ft
        float pitch_rate;   // rad/s, nose up positive
        float throttle, clutch, rear_brake;
    } air[] = {
        {2, 0, 0, 0, 1},
        {2, 0.3f, 0, 0, 1},
        {2, -0.3f, 0, 0, 1},
        {2, -0.5f, 0, 0.125f, 0},       // already pitching down
        {0.5f, 0, 0, 0.125f, 0},
        {-1, 0.2f, 0, 0.125f, 0},
        {-1, -0.2f, 1, 0.125f, 0},      // nose low and dropping: the spinning wheel lifts it
        {2, -1, 1, 0.125f, 0},
    };
    bike->rear_contact.depth = 0;
    dBodyID front = bike->bodies[BODY_FRONT_WHEEL], rear = bike->bodies[BODY_REAR_WHEEL];
    const dReal* fp = dBodyGetPosition(front);
    const double fx = fp[0], fz = fp[2];
    const double rear_y = dBodyGetPosition(rear)[1];
    for (const Air& c : air) {
        bike->front_brake = bike->rear_brake = 1;
        dBodySetPosition(front, fx, rear_y + c.nose, fz);
        dBodySetAngularVel(bike->bodies[BODY_FRAME], c.pitch_rate, 0, 0);
        control_robot_speed(bike, 40, 50);
        EXPECT_EQ(bike->throttle, c.throttle) << c.nose << " " << c.pitch_rate;
        EXPECT_EQ(bike->clutch, c.clutch) << c.nose << " " << c.pitch_rate;
        EXPECT_EQ(bike->rear_brake, c.rear_brake) << c.nose << " " << c.pitch_rate;
        EXPECT_EQ(bike->front_brake, 0);
    }
}
