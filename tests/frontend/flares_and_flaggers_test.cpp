// Headless rules of the world drawing: when a lens flare shows (from given
// pixels), the flaggers' textures by race time and laps, the sky box inside
// the far plane, and gate positions on a track without a normal lap.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/game_clock.h"
#include "frontend/lens_flares.h"
#include "frontend/option_records.h"
#include "frontend/views.h"
#include "frontend/world_renderer.h"
#include "physics/rider_slots.h"
#include "race/timing.h"
#include "track/lighting_cameras.h"
#include "track/timing_gates.h"

namespace {

// The pixel every read returns.
unsigned char pixel_rgb[3];
// Set by a test before it asks for a visibility. Reads at different positions return the same
// value, so a row in a table fully decides what lies under the light.
float pixel_depth;
int pixel_x, pixel_y;
// Keeps the position asked for, so that a test can check which pixel was sampled as well as what
// came of it.
void table_colour(int x, int y, unsigned char rgb[3]) {
    pixel_x = x;
    pixel_y = y;
    for (int c = 0; c < 3; c++) rgb[c] = pixel_rgb[c];
}
float table_depth(int, int) { return pixel_depth; }
const FlarePixelSource table_pixels = {table_colour, table_depth};

// The depth-buffer value of a linear depth (the inverse of depth_to_linear).
float buffer_depth(float linear, float n, float f) {
    // Turns the linear depth into a distance z first, then applies the perspective depth formula:
    // linear 0 gives z = n and the result 0, linear 1 gives z = f and the result 1. Between them
    // it is far from even: with n = 0.25 and f = 5000, linear 0.1 is z = 500.2 and already about
    // 0.99955 in the buffer.
    float z = n + linear * (f - n);
    return (f - f * n / z) / (f - n);
}

// Starts from the conditions in which a flare shows, a white pixel at the far depth, so a test
// changes just what it is about. The lighting is a global shared with other tests, hence the reset
// in TearDown.
struct Flares : ::testing::Test {
    float rotation[9];
    const float eye[3] = {0, 0, 0};
    void SetUp() override {
        yaw_pitch_rotation(rotation, 0, 0);   // looking along +z
        scene_lighting.near_plane = 0.25f;
        scene_lighting.far_plane = 5000;
        pixel_rgb[0] = pixel_rgb[1] = pixel_rgb[2] = 255;
        pixel_depth = 1;
    }
    void TearDown() override { scene_lighting = default_lighting; }
    LensFlare flare(int kind, float x, float y, float z) {
        LensFlare f = {};
        f.kind = kind;
        f.point[0] = x;
        f.point[1] = y;
        f.point[2] = z;
        return f;
    }
    // Takes the flare by value because flare_visibility writes the projected position into it. The
    // extents 1 and 0.75 with 800 x 600 make a 90 degree wide view, in which a direction (x, y, 1)
    // leaves the picture at |x| = 1.
    float visibility(LensFlare f) { return flare_visibility(&f, eye, rotation, 1.0f, 0.75f, 800, 600, table_pixels); }
};

TEST_F(Flares, ASunOnBrightFarSkyShowsAndAnythingElseHidesIt) {
    const float near_depth = buffer_depth(0.1f, 0.25f, 5000);
    const float far_terrain = buffer_depth(0.45f, 0.25f, 5000);
    struct Row {
        const char* what;
        int kind;
        float point[3];
        unsigned char grey;
        float depth;
        float visible;
    } rows[] = {
        {"sun ahead over white sky", FLARE_VECTOR, {0, 0.2f, 1}, 255, 1, 1},
        {"sun over distant terrain", FLARE_VECTOR, {0, 0.2f, 1}, 240, far_terrain, 1},
        {"sun behind a near hill", FLARE_VECTOR, {0, 0.2f, 1}, 255, near_depth, 0},
        {"sun over a dark pixel", FLARE_VECTOR, {0, 0.2f, 1}, 223, 1, 0},
        {"sun behind the camera", FLARE_VECTOR, {0, 0.2f, -1}, 255, 1, 0},
        {"sun outside the view", FLARE_VECTOR, {5, 0, 1}, 255, 1, 0},
        {"lamp 100 ft ahead, sky behind", FLARE_POINT, {0, 0, 100}, 255, 1, 1},
        {"lamp at the eye", FLARE_POINT, {0, 0, 0}, 255, 1, 0},
        {"lamp behind a near post", FLARE_POINT, {0, 0, 4000}, 255, buffer_depth(0.5f, 0.25f, 5000), 0},
        {"flare exactly on the right edge", FLARE_VECTOR, {-1, 0, 1}, 255, 1, 0},
        {"flare near the right edge fades", FLARE_VECTOR, {-0.99f, 0, 1}, 255, 1, 0.01f / (0.75f / 32)},
    };
    for (const Row& r : rows) {
        pixel_rgb[0] = pixel_rgb[1] = pixel_rgb[2] = r.grey;
        pixel_depth = r.depth;
        EXPECT_NEAR(visibility(flare(r.kind, r.point[0], r.point[1], r.point[2])), r.visible, 1e-3) << r.what;
    }
}

TEST_F(Flares, TheTestPixelIsWhereTheLightProjects) {
    // The extents scale the position to -1..1 before the pixels: -0.5 / 1 gives (1 - 0.5) / 2 *
    // 800 = 200, and -0.375 / 0.75 gives (1 - 0.5) / 2 * 600 = 150, counted from the bottom row as
    // GL does.
    LensFlare f = flare(FLARE_VECTOR, 0.5f, -0.375f, 1);
    flare_visibility(&f, eye, rotation, 1.0f, 0.75f, 800, 600, table_pixels);
    // Looking along +z the camera's right is -x.
    EXPECT_FLOAT_EQ(f.screen[0], -0.5f);
    EXPECT_FLOAT_EQ(f.screen[1], -0.375f);
    EXPECT_EQ(pixel_x, 200);
    EXPECT_EQ(pixel_y, 150);
}

TEST_F(Flares, NoUsableDepthRangeShowsNothing) {
    // Equal planes leave a range of zero to divide by; the result has to be a plain 0, not a NaN
    // or infinity.
    scene_lighting.far_plane = scene_lighting.near_plane;
    EXPECT_EQ(visibility(flare(FLARE_VECTOR, 0, 0, 1)), 0);
    EXPECT_EQ(depth_to_linear(0.5f, 1, 1), 0);
    EXPECT_NEAR(depth_to_linear(buffer_depth(0.3f, 0.25f, 5000), 0.25f, 5000), 0.3f, 1e-3);
}

TEST_F(Flares, SwitchedOffReadsNoPixel) {
    LensFlare f = flare(FLARE_VECTOR, 0, 0, 1);
    grow_array_init(&track_flares, sizeof(LensFlare));
    // A flare straight ahead must be in the list, or the read count would stay the same for want
    // of anything to test.
    grow_array_append(&track_flares, &f);
    lens_flare_option.selected = 0;
    int before = flare_pixel_reads;
    draw_lens_flares(eye, rotation);
    EXPECT_EQ(flare_pixel_reads, before);
    grow_array_free(&track_flares);
}

TEST(Flaggers, StartFlaggerTexturesAndWalkByTime) {
    // Flagger started at s = 10 s, a walk of 2 s.
    struct Row {
        float t;
        int state;
        float walk;
    } rows[] = {{9.0f, 0, 0},  {10.05f, 0, 0}, {10.2f, 1, 0},   {10.5f, 2, 0},
                {11.0f, 3, 0}, {12.0f, 3, 0.5f}, {12.99f, 3, 0.995f}, {13.0f, 4, 1}, {40, 4, 1}};
    for (const Row& r : rows) {
        EXPECT_EQ(start_flagger_state(r.t, 10, 2), r.state) << r.t;
        EXPECT_NEAR(start_flagger_walk(r.t, 10, 2), r.walk, 1e-4) << r.t;
    }
    EXPECT_EQ(start_flagger_walk(11.5f, 10, 0), 1) << "a walk of no time ends at once";
}

struct LapTrack : ::testing::Test {
    // The first four entries are the first lap; the last two are the normal lap, repeated for as
    // long as the race goes on. The global lap_sequence points into this member, so TearDown must
    // clear it before the fixture goes.
    int sequence[6] = {0, 1, 2, 3, 1, 2};
    void SetUp() override {
        checkpoint_count = 4;
        lap_sequence = sequence;
        first_lap_length = 4;
        normal_lap_length = 2;
        finish_lap = 3;
        halfway_lap = 1;
    }
    void TearDown() override {
        checkpoint_count = 0;
        lap_sequence = nullptr;
        first_lap_length = normal_lap_length = 0;
        finish_lap = halfway_lap = 1000000;
    }
};

TEST_F(LapTrack, LapFlaggerFollowsTheLeadersLaps) {
    // The leader's gate positions passed: lap 1 closes on crossing
    // position 3, lap 2 on 5, lap 3 on 7.
    struct Row {
        int passed, texture;
    } rows[] = {{0, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {30, 3}};
    // With the halfway lap at 1 and the finish at 3, the three closed laps give textures 1, 2 and
    // 3. A count between two closings, such as 4 or 6, keeps the earlier texture, and going on
    // past the finish keeps 3.
    for (const Row& r : rows) {
        StandingsEntry leader = {0, r.passed, 0};
        EXPECT_EQ(lap_flagger_state(&leader), r.texture) << r.passed;
    }
    EXPECT_EQ(lap_flagger_state(nullptr), 0) << "no standings: no laps";
}

TEST_F(LapTrack, GatePositionsWithAndWithoutANormalLap) {
    // Position 6 is past the six stored entries and wraps within the normal lap: 4 + (6 - 4) % 2 =
    // 4, which holds gate 1.
    const int gates[] = {0, 1, 2, 3, 1, 2, 1, 2};
    for (int p = 0; p < 8; p++) EXPECT_EQ(passed_position_gate(p), gates[p]) << p;
    normal_lap_length = 0;
    for (int p = 3; p < 8; p++) EXPECT_EQ(passed_position_gate(p), 3) << "stays at the first lap's last";
    StandingsEntry leader = {0, 10, 0};
    EXPECT_EQ(lap_flagger_state(&leader), 1) << "one lap (the halfway one) and no division by 0";
}

// A cube's corner is sqrt(3) times its half size from the centre, so it is the corner that the far
// plane would cut first. The whole cube reaches 2886 * 1.732 = 4998.7, just inside 5000. The lower
// bound of 0.98 keeps the box from being shrunk more than needed.
TEST(SkyBox, CornersStayInsideTheFarPlane) {
    EXPECT_FLOAT_EQ(sky_box_half_size(6000), 2886) << "a far plane beyond the cube leaves it whole";
    for (float far : {0.25f, 10.0f, 1000.0f, 5000.0f}) {
        float corner = sky_box_half_size(far) * sqrtf(3.0f);
        EXPECT_LT(corner, far) << far;
        EXPECT_GT(corner, 0.98f * far) << far;
    }
}

}  // namespace
