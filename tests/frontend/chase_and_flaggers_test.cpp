// On the sample track, headless: where the chase camera stands behind a
// bike standing, rolling and riding fast, and with the rigid camera on a
// bike standing straight up; the checkpoint flaggers' alert for a rider
// down.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/chase_camera.h"
#include "frontend/option_records.h"
#include "frontend/spectator_cameras.h"
#include "frontend/world_renderer.h"
#include "physics/rider_slots.h"
#include "tests/support/sample_race.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

struct ChaseCamera : SampleRaceTest {
    BikeInstance* bike = nullptr;
    dBodyID frame = nullptr;
    void SetUp() override {
        SampleRaceTest::SetUp();
        if (IsSkipped()) return;
        start({LINEUP_ROBOT});
        bike = riders[0];
        ASSERT_NE(bike, nullptr);
        frame = frame_body(bike);
        rigid_camera_option.selected = 0;
        third_person_distance_option.value = 10;
        third_person_height_option.value = 5;
    }
    void TearDown() override { end_session(); }
    // The frame's z axis, horizontal part, unit.
    void rear_axis(float out[2]) {
        const dReal* r = dBodyGetRotation(frame);
        float l = hypotf((float)r[2], (float)r[10]);
        out[0] = (float)r[2] / l;
        out[1] = (float)r[10] / l;
    }
    // The eye's horizontal direction from the target, unit.
    void eye_direction(int local, float out[2], float eye[3], float target[3]) {
        chase_eye(bike, local, eye, target);
        float l = hypotf(eye[0] - target[0], eye[2] - target[2]);
        out[0] = (eye[0] - target[0]) / l;
        out[1] = (eye[2] - target[2]) / l;
        EXPECT_NEAR(l, local ? 10.0f : orbit_distance, 1e-3);
    }
};

TEST_F(ChaseCamera, StandsBehindTheBikeThenBehindItsTravel) {
    float back[2];
    rear_axis(back);
    // Sideways velocity (across the bike), so the blend is visible.
    const float side[2] = {back[1], -back[0]};
    struct Row {
        float speed;
        float f;   // share of the reversed velocity
    } rows[] = {{0, 0}, {10, 0}, {20, 0.5f}, {29.9f, 0.995f}, {30, 1}, {60, 1}};
    for (const Row& r : rows) {
        dBodySetLinearVel(frame, side[0] * r.speed, 0, side[1] * r.speed);
        float want[2] = {(1 - r.f) * back[0] - r.f * side[0] * r.speed, (1 - r.f) * back[1] - r.f * side[1] * r.speed};
        float l = hypotf(want[0], want[1]);
        float got[2], eye[3], target[3];
        eye_direction(1, got, eye, target);
        EXPECT_NEAR(got[0], want[0] / l, 1e-3) << r.speed;
        EXPECT_NEAR(got[1], want[1] / l, 1e-3) << r.speed;
        float ground = average_ground_height(current_terrain, eye[0], eye[2], 10);
        EXPECT_GE(eye[1], ground + 5 - 1e-3) << r.speed;
        EXPECT_GE(eye[1], target[1] + 5 - 1e-3) << r.speed;
    }
}

TEST_F(ChaseCamera, ARigidCameraOnABikeStandingUpKeepsItsLastDirection) {
    rigid_camera_option.selected = 1;
    float before[2], eye[3], target[3];
    eye_direction(1, before, eye, target);
    // The frame's z axis straight up: no horizontal direction left.
    dMatrix3 upright;
    dRFromAxisAndAngle(upright, 1, 0, 0, -M_PI / 2);
    dBodySetRotation(frame, upright);
    float after[2];
    eye_direction(1, after, eye, target);
    EXPECT_FLOAT_EQ(after[0], before[0]);
    EXPECT_FLOAT_EQ(after[1], before[1]);
    for (float v : eye) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ChaseCamera, ASpectatorsOrbitSetsBearingAndDistance) {
    orbit_angle = 1.0f;
    orbit_distance = 7;
    orbit_height = 30;
    float got[2], eye[3], target[3];
    eye_direction(0, got, eye, target);
    EXPECT_NEAR(got[0], sinf(1.0f), 1e-4);
    EXPECT_NEAR(got[1], cosf(1.0f), 1e-4);
    EXPECT_NEAR(eye[1], target[1] + 30, 1e-3);
    orbit_distance = 10;
    orbit_height = 5;
    orbit_angle = 0;
}

struct Checkpoints : ChaseCamera {};

TEST_F(Checkpoints, AFlaggerAlertsWhileARiderIsDownBeforeItsGate) {
    ASSERT_GT(checkpoint_count, 1);
    ASSERT_GT(first_lap_length, 1);
    // A flagger watching the gate of the rider's last position.
    int gate = passed_position_gate(1);
    ASSERT_GE(gate, 0);
    int billboard = add_billboard(0, 0, 0, 5, 0.5f, "");
    CheckpointFlagger flagger = {billboard, 11, 22, {-1, gate, -1, -1}};
    grow_array_append(&checkpoint_flaggers, &flagger);
    standings_count = 1;
    standings[0] = {0, 1, 0};
    bike->gates_passed = 1;
    bike->run_state = 0;
    update_flaggers();
    Billboard* b = grow_array_item<Billboard>(&track_billboards, billboard);
    EXPECT_EQ(b->texture, 11) << "riding: the normal texture";
    bike->run_state = 1;   // knocked down
    update_flaggers();
    EXPECT_EQ(track_checkpoints[gate].rider_down, 1);
    EXPECT_EQ(b->texture, 22) << "a rider down: the alert";
    bike->run_state = 0;
    update_flaggers();
    EXPECT_EQ(b->texture, 11);
    EXPECT_EQ(track_checkpoints[gate].rider_down, 0);
}

}  // namespace
