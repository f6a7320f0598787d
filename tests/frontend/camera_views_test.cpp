// The camera arithmetic of the views, headless: rotations from yaw and
// pitch, quaternions and look-at, the keyframe path, the trackside aim, and
// the spectator's chase orbit and free camera.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "frontend/camera_keys.h"
#include "frontend/option_records.h"
#include "frontend/spectator_cameras.h"
#include "frontend/views.h"
#include "physics/bike_instance.h"
#include "race/race_options.h"
#include "track/lighting_cameras.h"

namespace {

// Checks camera math by calling it with plain numbers. Matrices are nine floats stored by rows
// with the right, up and back axes in the columns, so the tests read the view direction as minus
// the third column. The path tests pass a key list from their fixture to keyframe_camera. The
// aiming and spectator tests call a control function once per simulation step and read the result
// from a camera struct or from globals. Their fixtures set globals before a test, because speeds,
// angles and button state carry over from call to call.
const float PI = 3.14159265358979f;

void column(const float r[9], int c, float out[3]) {
    for (int row = 0; row < 3; row++) out[row] = r[row * 3 + c];
}

// Columns of unit length, at right angles, right x up = back.
void expect_rotation(const float r[9], const char* what) {
    float right[3], up[3], back[3];
    column(r, 0, right);
    column(r, 1, up);
    column(r, 2, back);
    auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    EXPECT_NEAR(dot(right, right), 1, 1e-4) << what;
    EXPECT_NEAR(dot(up, up), 1, 1e-4) << what;
    EXPECT_NEAR(dot(back, back), 1, 1e-4) << what;
    EXPECT_NEAR(dot(right, up), 0, 1e-4) << what;
    EXPECT_NEAR(dot(up, back), 0, 1e-4) << what;
    // The cross product settles handedness: a mirrored matrix would pass the length and
    // right-angle checks above and fail only here.
    EXPECT_NEAR(right[1] * up[2] - right[2] * up[1], back[0], 1e-4) << what;
    EXPECT_NEAR(right[2] * up[0] - right[0] * up[2], back[1], 1e-4) << what;
    EXPECT_NEAR(right[0] * up[1] - right[1] * up[0], back[2], 1e-4) << what;
}

TEST(CameraRotation, YawAndPitchTurnTheViewDirection) {
    struct Row {
        float pitch, yaw, look[3];
    } rows[] = {
        {0, 0, {0, 0, 1}},                     // yaw 0 looks along +z
        {0, PI / 2, {1, 0, 0}},                // positive yaw turns toward +x
        {0, PI, {0, 0, -1}},
        {PI / 2, 0, {0, 1, 0}},                // positive pitch looks up
        {-PI / 4, PI / 2, {0.7071068f, -0.7071068f, 0}},
    };
    for (const Row& r : rows) {
        float m[9], back[3];
        yaw_pitch_rotation(m, r.pitch, r.yaw);
        expect_rotation(m, "yaw/pitch");
        column(m, 2, back);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(-back[c], r.look[c], 1e-5) << r.pitch << " " << r.yaw;
        // Element 3 is the y part of the right axis, so zero means the camera has no roll.
        EXPECT_NEAR(m[3], 0, 1e-6) << "the right axis stays level";
    }
}

TEST(CameraRotation, QuaternionsGiveTheirRotation) {
    float m[9];
    quaternion_rotation(m, 1, 0, 0, 0);
    // Indices 0, 4 and 8 are the diagonal, the ones divisible by 4.
    for (int i = 0; i < 9; i++) EXPECT_FLOAT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f);
    // A quarter turn about y takes x to -z.
    float h = sqrtf(0.5f);
    // The scalar part comes first in these arguments, whereas a CameraKeyframe holds it last, in
    // rotation[3].
    quaternion_rotation(m, h, 0, h, 0);
    expect_rotation(m, "quarter turn");
    EXPECT_NEAR(m[0], 0, 1e-6);
    EXPECT_NEAR(m[6], -1, 1e-6);
    EXPECT_NEAR(m[2], 1, 1e-6);
}

TEST(CameraRotation, LookAtFacesTheTargetAndSurvivesTheEyeAboveIt) {
    const float target[3] = {10, 2, -5};
    // One eye is above and to the side, one level with the target, and one almost overhead but
    // still with a small horizontal offset to take a heading from.
    const float eyes[][3] = {{10, 7, 5}, {-20, 2, -5}, {11, 40, -6}};
    for (const auto& eye : eyes) {
        float m[9], back[3];
        look_at_rotation(m, eye, target);
        expect_rotation(m, "look-at");
        column(m, 2, back);
        float d[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int c = 0; c < 3; c++) EXPECT_NEAR(-back[c], d[c] / length, 1e-5);
    }
    // Straight above: the right axis of the last view is kept.
    float before[9], above[9];
    const float east[3] = {30, 2, -5};
    // This call must come directly before the overhead one, which has no horizontal offset and
    // takes its right axis from the view computed last.
    look_at_rotation(before, east, target);
    const float over[3] = {10, 50, -5};
    look_at_rotation(above, over, target);
    expect_rotation(above, "straight above");
    for (int row = 0; row < 3; row++) EXPECT_NEAR(above[row * 3], before[row * 3], 1e-6);
    // Element 5 is the y part of the back axis; back pointing up means the view points down.
    EXPECT_NEAR(above[5], 1, 1e-6) << "looking straight down";
}

// Builds a key whose x and z quaternion parts are zero, so it can only turn about y. The height is
// 5 in every key, which lets a test see that a coordinate equal at both ends doesn't drift.
CameraKeyframe key(int tick, float x, float qy, float qw, float fov) {
    CameraKeyframe k = {};
    k.position[0] = x;
    k.position[1] = 5;
    k.rotation[1] = qy;
    k.rotation[3] = qw;
    k.field_of_view = fov;
    k.tick = tick;
    return k;
}

struct KeyframePath : ::testing::Test {
    GrowArray keys = {};
    void SetUp() override { grow_array_init(&keys, sizeof(CameraKeyframe)); }
    void TearDown() override { grow_array_free(&keys); }
    void add(const CameraKeyframe& k) { grow_array_append(&keys, &k); }
};

TEST_F(KeyframePath, OneKeyHoldsAtEveryTick) {
    add(key(100, 3, 0, 1, 60));
    // Ticks before, at and after the only key, so there is no span to interpolate in any of them.
    for (int tick : {0, 100, 5000}) {
        float p[3], m[9], fov;
        ASSERT_EQ(keyframe_camera(&keys, tick, p, m, &fov), 1);
        EXPECT_FLOAT_EQ(p[0], 3);
        EXPECT_FLOAT_EQ(fov, 60);
        // The identity quaternion with the first and third rows turned over.
        EXPECT_FLOAT_EQ(m[0], -1);
        EXPECT_FLOAT_EQ(m[4], 1);
        EXPECT_FLOAT_EQ(m[8], -1);
    }
    float p[3], m[9], fov;
    grow_array_clear(&keys);
    EXPECT_EQ(keyframe_camera(&keys, 0, p, m, &fov), 0);
}

// Position is eased while field of view is linear. At tick 32 of 128, t is 0.25: 3t² - 2t³ gives
// 0.15625, so x is 1.5625, while the field of view is 40 + 0.25 * 40 = 50. The middle alone would
// not tell the two apart, since both give one half there.
TEST_F(KeyframePath, ValuesAtTheEndsAndMiddleOfASpan) {
    add(key(0, 0, 0, 1, 40));
    add(key(128, 10, 0, 1, 80));
    struct Row {
        int tick;
        float x, fov;
    } rows[] = {{0, 0, 40}, {64, 5, 60}, {128, 10, 80}, {32, 10 * 0.15625f, 50}};
    for (const Row& r : rows) {
        float p[3], m[9], fov;
        keyframe_camera(&keys, r.tick, p, m, &fov);
        EXPECT_NEAR(p[0], r.x, 1e-4) << r.tick;
        EXPECT_NEAR(fov, r.fov, 1e-4) << r.tick;
        EXPECT_FLOAT_EQ(p[1], 5);
    }
}

TEST_F(KeyframePath, QuaternionSignFlipsTakeTheShortWay) {
    // Turns of 0, 20 and 40 degrees about y, the middle one stored negated.
    float a = 10 * PI / 180;
    add(key(0, 0, 0, 1, 90));
    // A quaternion holds half the turn, so a = 10 degrees makes a 20 degree turn. Negating all its
    // parts leaves the rotation the same, but blending towards it unadjusted would go the long way
    // round.
    add(key(100, 0, -sinf(a), -cosf(a), 90));
    add(key(200, 0, sinf(2 * a), cosf(2 * a), 90));
    float last = -1;
    for (int tick = 0; tick <= 200; tick += 10) {
        float p[3], m[9], fov;
        keyframe_camera(&keys, tick, p, m, &fov);
        expect_rotation(m, "interpolated");
        // The turn about y grows steadily from 0 to 40 degrees.
        float turned = atan2f(-m[2], -m[8]);
        // The minus signs in the atan2f undo the turned-over first and third rows, so the angle
        // starts at 0. The small slack allows for rounding.
        EXPECT_GE(turned, last - 1e-5f) << tick;
        EXPECT_LE(turned, 4 * a + 1e-4f) << tick;
        // Exact angles are checked only on the keys, 0, 20 and 40 degrees; between them only
        // steady growth within the range is required.
        if (tick % 100 == 0) {
            EXPECT_NEAR(turned, 4 * a * tick / 200.0f, 1e-4) << tick;
        }
        last = turned;
    }
}

TEST_F(KeyframePath, AVanishingQuaternionBecomesTheIdentity) {
    add(key(0, 0, 0, 1, 90));
    CameraKeyframe k = key(100, 0, 0, -1, 90);
    k.rotation[3] = 0;   // a zero quaternion stored in the list
    add(k);
    k.tick = 200;
    add(k);
    float p[3], m[9], fov;
    // Tick 150 lies between two zero quaternions, so the blend has no length and plain normalising
    // would divide by zero.
    keyframe_camera(&keys, 150, p, m, &fov);
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
    EXPECT_FLOAT_EQ(m[4], 1);
}

struct TrackAim : ::testing::Test {
    ControlInputs controls = {};
    TrackCamera camera = {};
    void SetUp() override {
        auto_camera = 1;
        camera.fov = 90;
    }
    void TearDown() override { auto_camera = 0; }
};

TEST_F(TrackAim, SnapTurnsOntoTheBikeInOneStep) {
    const float targets[][3] = {{30, 0, 40}, {-50, 10, -5}, {0, -3, -20}};
    const float still[3] = {0, 0, 0};
    for (const auto& t : targets) {
        // Both angles start well off the target and are reset for each one, so a single call has
        // to make the whole turn.
        camera.yaw = 2.5f;
        camera.pitch = -1;
        aim_trackside_camera(&camera, controls, t, still, 1);
        EXPECT_NEAR(camera.yaw, atan2f(t[0], t[2]), 1e-5);
        EXPECT_NEAR(camera.pitch, atan2f(t[1], hypotf(t[0], t[2])), 1e-5);
    }
}

TEST_F(TrackAim, FollowsAMovingBikeWithoutSnap) {
    float target[3] = {0, 0, 50};
    const float velocity[3] = {30, 0, 0};
    // The snap puts the camera on the bike first, so the loop measures only how well it keeps up.
    aim_trackside_camera(&camera, controls, target, velocity, 1);
    for (int step = 0; step < 512; step++) {
        for (int c = 0; c < 3; c++) target[c] += velocity[c] * (float)tick_dt;
        aim_trackside_camera(&camera, controls, target, velocity, 0);
    }
    EXPECT_NEAR(camera.yaw, atan2f(target[0], target[2]), 0.02f);
}

TEST_F(TrackAim, AutomaticFieldOfViewStaysWithinTheFrustumRange) {
    const float still[3] = {0, 0, 0};
    camera.autofovsize = 20;
    const float far[3] = {0, 0, 400};
    aim_trackside_camera(&camera, controls, far, still, 1);
    // The angle is twice atan(size / distance), in degrees: 20 at 400 gives about 5.72.
    EXPECT_NEAR(camera.fov, atan2f(20, 400) * 114.59155902616465f, 1e-3);
    // So close to the lens the same formula comes to nearly 180 degrees, which the limit must cut.
    const float at_lens[3] = {0, 0, 0.001f};
    aim_trackside_camera(&camera, controls, at_lens, still, 1);
    EXPECT_FLOAT_EQ(camera.fov, MAX_FIELD_OF_VIEW);
    // A field of view from the cameras file beyond the range.
    camera.autofovsize = 0;
    camera.fov = -400;
    aim_trackside_camera(&camera, controls, far, still, 0);
    EXPECT_FLOAT_EQ(camera.fov, MAX_FIELD_OF_VIEW);
}

TEST_F(TrackAim, SteeringTurnsAManualCameraAtARisingRate) {
    auto_camera = 0;
    controls.steer = 1;
    const float zero[3] = {0, 0, 0};
    const float dt = (float)tick_dt;
    aim_trackside_camera(&camera, controls, zero, zero, 0);
    EXPECT_NEAR(camera.yaw_rate, PI * dt, 1e-6) << "at most pi/s per second of change";
    for (int i = 0; i < 128; i++) aim_trackside_camera(&camera, controls, zero, zero, 0);
    // The rate has stopped rising: 129 steps gaining pi * dt each would otherwise have taken it
    // just past pi.
    EXPECT_NEAR(camera.yaw_rate, 3 * PI / 8, 1e-5);
    controls.steer = 0;
    controls.shift = 1;
    for (int i = 0; i < 1024; i++) aim_trackside_camera(&camera, controls, zero, zero, 0);
    EXPECT_FLOAT_EQ(camera.pitch, PI / 2) << "pitch stops looking straight up";
    EXPECT_GE(camera.yaw, -PI);
    EXPECT_LE(camera.yaw, PI);
}

struct SpectatorControls : ::testing::Test {
    ControlInputs controls = {};
    void SetUp() override {
        orbit_distance = 10;
        orbit_angle = 0;
        orbit_height = 5;
        free_camera_speed = 0;
        previous_dab_value = 0;
        auto_camera = 0;
        camera_index = -1;
        viewed_slot = 0;
        default_camera = {};
    }
};

TEST_F(SpectatorControls, ThrottleBringsTheOrbitInAndSteerTurnsItRound) {
    controls.throttle = 1;
    for (int i = 0; i < 128; i++) chase_camera_controls(controls);
    EXPECT_NEAR(orbit_distance, 8, 1e-4) << "2 ft per second of simulation";
    // Ten more seconds would take 20 ft off the remaining 8, so the orbit has to stop at its
    // minimum.
    for (int i = 0; i < 128 * 10; i++) chase_camera_controls(controls);
    EXPECT_FLOAT_EQ(orbit_distance, 0.25f);
    controls = {};
    controls.steer = 1;
    // A full turn takes 1024 steps, so 1280 steps make 2.5 pi, which wraps to pi / 2.
    for (int i = 0; i < 1024 + 256; i++) chase_camera_controls(controls);
    EXPECT_NEAR(orbit_angle, PI / 2, 1e-3) << "a turn and a quarter, wrapped";
    controls = {};
    controls.shift = 1;
    for (int i = 0; i < 128; i++) chase_camera_controls(controls);
    EXPECT_NEAR(orbit_height, 6, 1e-4);
}

TEST_F(SpectatorControls, FreeCameraSpeedsUpAndStops) {
    fov_option.value = 75;
    controls.throttle = 1;
    for (int i = 0; i < 128; i++) tv_camera_controls(controls);
    EXPECT_NEAR(free_camera_speed, 20, 1e-3);
    // Gaining 20 per second for one second covers about 20 / 2 = 10; the tolerance covers the
    // error of summing in steps.
    EXPECT_NEAR(default_camera.z, 10, 0.2f) << "yaw 0 moves along +z";
    EXPECT_FLOAT_EQ(default_camera.fov, 75);
    controls.throttle = 0;
    // Slowing by 60 per second takes about 0.47 off per step, so 20 needs 42.7 steps. The 43rd
    // must land on exactly 0 and not run on into reverse.
    for (int i = 0; i < 43; i++) tv_camera_controls(controls);
    EXPECT_EQ(free_camera_speed, 0) << "released, it stops within a third of a second";
    controls.front_brake = 1;
    for (int i = 0; i < 128 * 20; i++) tv_camera_controls(controls);
    // Twenty seconds of braking runs into the limit of -100, and the settled speed is one slowing
    // step short of it, about -99.53.
    EXPECT_FLOAT_EQ(free_camera_speed, -100 + 60 * (float)tick_dt);
}

// The toggle depends on the change from released to pressed, tracked between calls. Toggling on
// all ten held steps would end back at 0. The call with sit_dab at 0 is needed to register the
// release, after which 0.6 counts as a new press.
TEST_F(SpectatorControls, SitDabHeldTogglesTheAutomaticCameraOnce) {
    controls.sit_dab = 1;
    for (int i = 0; i < 10; i++) tv_camera_controls(controls);
    EXPECT_EQ(auto_camera, 1);
    controls.sit_dab = 0;
    tv_camera_controls(controls);
    controls.sit_dab = 0.6f;
    tv_camera_controls(controls);
    EXPECT_EQ(auto_camera, 0);
}

}  // namespace
