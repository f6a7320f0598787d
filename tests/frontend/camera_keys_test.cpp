// The camera path's keyframes: their order, which one a delete takes, the
// rotation kept for the free camera's aim, the listing, and the TV view
// flying through them.
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "frontend/camera_keys.h"
#include "frontend/option_records.h"
#include "frontend/views.h"
#include "race/race_options.h"

namespace {

// The free camera standing at (x, y, z), turned by yaw and pitch (radians).
TrackCamera camera_at(float x, float y, float z, float yaw, float pitch) {
    TrackCamera c{};
    c.x = x, c.y = y, c.z = z, c.yaw = yaw, c.pitch = pitch;
    return c;
}

// add_camera_keyframe takes no arguments: it reads the free camera, the field of view option and
// the race clock from globals. The fixture therefore sets all of them before each test.
struct CameraKeys : ::testing::Test {
    void SetUp() override {
        grow_array_clear(&camera_keys);
        default_camera = TrackCamera{};
        fov_option.value = 110;
        race_tick = 0;
        clear_message_ring();
    }
    // Clearing in SetUp only empties the list; this gives its storage back.
    void TearDown() override { grow_array_free(&camera_keys); }
    // A keyframe at the tick whose x marks it.
    static void add_at(int tick, float mark) {
        race_tick = tick;
        default_camera.x = mark;
        add_camera_keyframe();
    }
    // Reads the marks in array order, which shows both the sorting and which keyframes are left
    // after a delete.
    static std::vector<float> marks() {
        std::vector<float> out;
        for (int i = 0; i < camera_keys.count; i++) out.push_back(grow_array_item<CameraKeyframe>(&camera_keys, i)->position[0]);
        return out;
    }
};

TEST_F(CameraKeys, KeyframesStayInTickOrderAndEqualTicksInTheOrderAdded) {
    add_at(200, 1);
    add_at(100, 2);
    add_at(100, 3);
    add_at(300, 4);
    add_at(0, 5);
    add_at(200, 6);
    // A new keyframe goes behind those with the same tick: at 100 mark 3 follows 2, and at 200
    // mark 6 follows 1.
    EXPECT_EQ(marks(), (std::vector<float>{5, 2, 3, 1, 6, 4}));
    // Past the array's first capacity it keeps growing.
    for (int i = 0; i < 40; i++) add_at(1000 + i, 100.0f + i);
    // The six from above plus forty.
    EXPECT_EQ(camera_keys.count, 46);
    EXPECT_EQ(grow_array_item<CameraKeyframe>(&camera_keys, 45)->tick, 1039);
}

TEST_F(CameraKeys, DeleteTakesTheKeyframeNearestTheRaceClock) {
    struct Case {
        int clock;
        std::vector<float> left;   // keyframes 100 (mark 1) and 200 (mark 2) to start
    };
    // At clock 140 the keyframe at 100 is 40 ticks away and the one at 200 is 60, so the first
    // goes and mark 2 is left. A clock outside the pair takes the nearer end.
    const Case cases[] = {
        {140, {2}}, {160, {1}}, {150, {2}},   // a tie takes the earlier
        {50, {2}}, {100, {2}}, {200, {1}}, {250, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        grow_array_clear(&camera_keys);
        add_at(100, 1);
        add_at(200, 2);
        race_tick = c.clock;
        delete_camera_keyframe();
        EXPECT_EQ(marks(), c.left);
    }
    // Far-apart ticks don't wrap the comparison.
    grow_array_clear(&camera_keys);
    // From the clock at 1500000000 the first keyframe is 3500000000 ticks away, more than an int
    // holds. A wrapped difference would turn negative and could make it look nearer than the
    // second, which is 500000000 away.
    add_at(-2000000000, 1);
    add_at(2000000000, 2);
    race_tick = 1500000000;
    delete_camera_keyframe();
    EXPECT_EQ(marks(), (std::vector<float>{1}));
    // One keyframe, then none: the list empties and stays empty.
    delete_camera_keyframe();
    EXPECT_EQ(camera_keys.count, 0);
    // Deleting from an empty list must do nothing.
    delete_camera_keyframe();
    EXPECT_EQ(camera_keys.count, 0);
}

TEST_F(CameraKeys, AKeyframeHoldsTheFreeCamerasPositionAimFieldOfViewAndTick) {
    struct Case {
        float yaw_degrees, pitch_degrees;
        float x, y, z, w;
    };
    // The rotation is a quaternion in x, y, z, w order, with pitch applied first and then yaw,
    // each by its half angle. Yaw 90 alone gives y = sin 45 = 0.7071. With both turned, z is
    // -sin(yaw/2) * sin(pitch/2), so yaw -90 and pitch 20 give 0.7071 * 0.1736 = 0.1228.
    const Case cases[] = {
        {90, 0, 0, 0.70710678f, 0, 0.70710678f},
        {0, 30, 0.25881905f, 0, 0, 0.96592583f},
        {180, 0, 0, 1, 0, 0},
        {-90, 20, 0.12278780f, -0.69636424f, 0.12278780f, 0.69636424f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaw_degrees);
        grow_array_clear(&camera_keys);
        default_camera = camera_at(12.5f, 3, -7, c.yaw_degrees * 0.017453292f, c.pitch_degrees * 0.017453292f);
        fov_option.value = 75;
        race_tick = 640;
        add_camera_keyframe();
        const CameraKeyframe* k = grow_array_item<CameraKeyframe>(&camera_keys, 0);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->position[0], 12.5f);
        EXPECT_EQ(k->position[1], 3);
        EXPECT_EQ(k->position[2], -7);
        // The rotation goes through sines and cosines and needs a tolerance; position, field of
        // view and tick are plain copies and must match exactly.
        EXPECT_NEAR(k->rotation[0], c.x, 1e-6);
        EXPECT_NEAR(k->rotation[1], c.y, 1e-6);
        EXPECT_NEAR(k->rotation[2], c.z, 1e-6);
        EXPECT_NEAR(k->rotation[3], c.w, 1e-6);
        EXPECT_EQ(k->field_of_view, 75);
        EXPECT_EQ(k->tick, 640);
    }
}

TEST_F(CameraKeys, ListkeysShowsOneLinePerKeyframeWithItsTimeInSeconds) {
    default_camera = camera_at(1.234f, -5, 100, 1.5707963f, 0);
    // Added before the keyframe at tick 64 but listed after it, since the listing follows tick
    // order.
    race_tick = 256;
    add_camera_keyframe();
    default_camera = camera_at(0, 0, 0, 0, 0);
    race_tick = 64;
    add_camera_keyframe();
    // Emptied after the adds, so that the head counts only lines from the listing.
    clear_message_ring();
    list_camera_keyframes();
    ASSERT_EQ(message_head, 2);
    std::string first = message_ring[0], second = message_ring[1];
    // The check accepts a line with or without its newline.
    if (!first.empty() && first.back() == '\n') first.pop_back();
    if (!second.empty() && second.back() == '\n') second.pop_back();
    // Time is the tick divided by 128, so 64 gives 0.50. The -0.00 is a real negative zero from
    // the negated product in z, and printing keeps its sign.
    EXPECT_EQ(first, "pos = { 0.00, 0.00, 0.00 }, rot = { 0.00, 0.00, -0.00, 1.00 }, time = 0.50");
    EXPECT_EQ(second, "pos = { 1.23, -5.00, 100.00 }, rot = { 0.00, 0.71, -0.00, 0.71 }, time = 2.00");
}

TEST_F(CameraKeys, TheKeyframePathPassesThroughEachKeyAtItsTickLookingAsTheFreeCameraDid) {
    struct Key {
        int tick;
        TrackCamera camera;
        float fov;
    };
    // The gaps are uneven (128, 128 and 244 ticks), and the last yaw goes from 2.8 to -2.5, across
    // the half turn. The path must still meet each key exactly.
    const Key keys[] = {
        {100, camera_at(0, 10, 0, 0.3f, -0.1f), 90},
        {228, camera_at(40, 12, 25, 1.2f, -0.3f), 60},
        {356, camera_at(80, 20, 10, 2.8f, 0.2f), 100},
        {600, camera_at(60, 8, -30, -2.5f, 0.0f), 80},
    };
    for (const Key& k : keys) {
        default_camera = k.camera;
        fov_option.value = k.fov;
        race_tick = k.tick;
        add_camera_keyframe();
    }
    for (const Key& k : keys) {
        SCOPED_TRACE(k.tick);
        float position[3], rotation[9], fov;
        ASSERT_EQ(keyframe_camera(&camera_keys, k.tick, position, rotation, &fov), 1);
        EXPECT_NEAR(position[0], k.camera.x, 1e-4);
        EXPECT_NEAR(position[1], k.camera.y, 1e-4);
        EXPECT_NEAR(position[2], k.camera.z, 1e-4);
        EXPECT_NEAR(fov, k.fov, 1e-4);
        float aimed[9];
        // Takes pitch before yaw, the reverse of camera_at. Comparing matrices also avoids the
        // quaternion's sign, as q and -q are the same rotation.
        yaw_pitch_rotation(aimed, k.camera.pitch, k.camera.yaw);
        for (int i = 0; i < 9; i++) EXPECT_NEAR(rotation[i], aimed[i], 1e-5) << "element " << i;
    }
}

}  // namespace
