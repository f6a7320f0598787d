// The default files of the base archive that the track readers fall back on
// when a track names none of its own: each opens through the file system
// and reads with the game's own reader, the sky faces join without seams,
// and a starting gate that names nothing gets a gate that lies on the
// ground when dropped.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/file_system.h"
#include "engine/images.h"
#include "engine/png_files.h"
#include "engine/shape_cache.h"
#include "engine/streams.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fakes.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

class DefaultData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        use_game_data(DV_TEST_DATA_DIR, std::string(DV_TEST_TMP_DIR) + "user");
    }
};

struct Rgb {
    std::vector<unsigned char> pixels;   // level 0 only
    int width = 0, height = 0;
    const unsigned char* at(int x, int y) const { return &pixels[((size_t)y * width + x) * 3]; }
};

// Reads a default image the way the texture loader does for a PPM name.
bool read_default_rgb(const char* name, Rgb* out) {
    Stream* s = open_stream(name, "rb");
    if (!s) return false;
    unsigned char* pixels = nullptr;
    int ok = read_rgb_image(s, &pixels, &out->width, &out->height);
    close_stream(s);
    if (!ok) return false;
    out->pixels.assign(pixels, pixels + (size_t)out->width * out->height * 3);
    free(pixels);
    return true;
}

// Mean absolute difference per channel between two columns (or rows) of
// n pixels.
double line_difference(const Rgb& a, int ax, int ay, const Rgb& b, int bx, int by, int n,
                       bool vertical) {
    double sum = 0;
    for (int i = 0; i < n; i++) {
        const unsigned char* p = vertical ? a.at(ax, ay + i) : a.at(ax + i, ay);
        const unsigned char* q = vertical ? b.at(bx, by + i) : b.at(bx + i, by);
        for (int k = 0; k < 3; k++) sum += fabs((double)p[k] - q[k]);
    }
    return sum / (3.0 * n);
}

TEST_F(DefaultData, EveryDefaultImageReads) {
    const char* const PPMS[] = {START_GATE_TEXTURE, "@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm",
                                "@sky-w.ppm",       "@sky-u.ppm", "@sky-env.ppm"};
    for (const char* name : PPMS) {
        Rgb image;
        ASSERT_TRUE(read_default_rgb(name, &image)) << name << ": " << image_error;
        EXPECT_GE(image.width, 32) << name;
        EXPECT_EQ(image.width, image.height) << name;
        // Not one flat colour: each is a picture.
        double spread = line_difference(image, 0, 0, image, 0, image.height / 2, image.width, false) +
                        line_difference(image, 0, 0, image, image.width / 2, 0, image.height, true);
        EXPECT_GT(spread, 1.0) << name;
    }

    // The roost speck: a round clump, solid in the middle, clear at the
    // corners, so particles show no square edges.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0, channels = 0;
    char* text = nullptr;
    ASSERT_EQ(read_png("@roost.png", &pixels, &w, &h, &channels, &text), 1);
    ASSERT_EQ(channels, 4);
    ASSERT_GE(w, 8);
    auto alpha = [&](int x, int y) { return pixels[((size_t)y * w + x) * 4 + 3]; };
    EXPECT_GT(alpha(w / 2, h / 2), 200);
    for (int c = 0; c < 4; c++) EXPECT_EQ(alpha(c & 1 ? w - 1 : 0, c & 2 ? h - 1 : 0), 0) << c;
    free(pixels);
    free(text);
}

TEST_F(DefaultData, SkyFacesJoinWithoutSeams) {
    Rgb side[4], up;
    const char* const SIDES[4] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm"};
    for (int f = 0; f < 4; f++) ASSERT_TRUE(read_default_rgb(SIDES[f], &side[f])) << SIDES[f];
    ASSERT_TRUE(read_default_rgb("@sky-u.ppm", &up));
    int n = up.width;
    for (int f = 0; f < 4; f++) {
        const Rgb &a = side[f], &b = side[(f + 1) % 4];
        ASSERT_EQ(a.width, n);
        // The right edge of a face meets the left edge of the next one round.
        EXPECT_LT(line_difference(a, n - 1, 0, b, 0, 0, n, true), 2.0) << SIDES[f];
        // The top row of every side is the colour at the edges of the sky overhead.
        EXPECT_LT(line_difference(a, 0, 0, up, 0, 0, n, false), 2.0) << SIDES[f];
        // Blue sky above, darker ground (hills) at the bottom.
        const unsigned char* top = a.at(n / 2, 0);
        const unsigned char* bottom = a.at(n / 2, n - 1);
        EXPECT_GT(top[2], top[0] + 60) << SIDES[f];
        EXPECT_LT(bottom[0] + bottom[1] + bottom[2], top[0] + top[1] + top[2]) << SIDES[f];
    }
    EXPECT_LT(line_difference(up, 0, 0, up, 0, n - 1, n, false), 2.0);
}

// The start gate's model and shape: a well formed text model that lies
// flat on the ground from the hinge toward the rider (+z), and spheres
// within it that leave a dropped gate a low bump to ride over.
TEST_F(DefaultData, StartGateModelAndShapeRead) {
    Stream* s = open_stream(START_GATE_MODEL, "rb");
    ASSERT_NE(s, nullptr);
    int version = 0, vertices = 0, triangles = 0;
    float head[5];
    ASSERT_EQ(scan_formatted(s, "ZM%d", &version), 1);
    EXPECT_EQ(version, 1);
    ASSERT_EQ(scan_formatted(s, "%f %f %f %f %f %d %d", &head[0], &head[1], &head[2], &head[3],
                             &head[4], &vertices, &triangles),
              7);
    EXPECT_GE(head[0], 0.0f);   // an ordinary lit part
    ASSERT_GT(vertices, 0);
    ASSERT_GT(triangles, 0);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < vertices; i++) {
        float f[8];
        ASSERT_EQ(scan_formatted(s, "%f %f %f %f %f %f %f %f", &f[0], &f[1], &f[2], &f[3], &f[4],
                                 &f[5], &f[6], &f[7]),
                  8)
            << i;
        EXPECT_NEAR(f[3] * f[3] + f[4] * f[4] + f[5] * f[5], 1.0f, 1e-4f);
        EXPECT_TRUE(f[6] >= 0 && f[6] <= 1 && f[7] >= 0 && f[7] <= 1);
        for (int k = 0; k < 3; k++) lo[k] = fminf(lo[k], f[k]), hi[k] = fmaxf(hi[k], f[k]);
    }
    for (int t = 0; t < triangles; t++) {
        int v[3] = {-1, -1, -1};
        ASSERT_EQ(scan_formatted(s, "%d %d %d", &v[0], &v[1], &v[2]), 3) << t;
        for (int i : v) EXPECT_TRUE(i >= 0 && i < vertices);
    }
    float extra;
    EXPECT_NE(scan_formatted(s, "%f", &extra), 1) << "nothing after the last triangle";
    close_stream(s);
    EXPECT_EQ(lo[1], 0.0f);
    EXPECT_LT(hi[1], 0.4f);                       // lies flat when down
    EXPECT_GT(hi[2], 2.0f);                       // reaches back toward the rider
    EXPECT_GT(hi[0] - lo[0], 2.5f);               // as wide as a bike's gate slot
    EXPECT_LT(hi[0] - lo[0], 4.0f);

    CollisionShape* shape = load_shape(START_GATE_SHAPE);
    ASSERT_NE(shape, nullptr);
    ASSERT_GT(shape->sphere_count, 0);
    for (int i = 0; i < shape->sphere_count; i++) {
        const ShapeSphere& b = shape->spheres[i];
        EXPECT_TRUE(b.centre[0] >= lo[0] && b.centre[0] <= hi[0] && b.centre[2] >= lo[2] &&
                    b.centre[2] <= hi[2])
            << "sphere " << i << " lies within the plate";
        EXPECT_LT(b.centre[1] + b.radius, 0.5f) << "sphere " << i;
    }
}

// A starting gate line with only a position and an angle gets the default
// gate, whose shape file now opens.
TEST_F(DefaultData, AGateThatNamesNothingGetsTheDefaultGate) {
    install_fake_art_services();
    std::string path = std::string(DV_TEST_TMP_DIR) + "timing_gates";
    ASSERT_TRUE(write_fixture_file(path, "startinggate:\n[10 0 20] 0.5\ncheckpoints:\n"));
    clear_message_ring();
    ASSERT_EQ(load_timing_gates(path.c_str()), 1);
    ASSERT_EQ(start_gate_count, 1);
    const Statue* st = grow_array_item<Statue>(&track_statues, start_gates.statue[0]);
    ASSERT_NE(st, nullptr);
    EXPECT_NE(st->shape, nullptr);
    EXPECT_EQ(fake_texture_name(st->texture), "@startgate.ppm");
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        EXPECT_EQ(strstr(message_ring[i], "missing"), nullptr) << message_ring[i];
    clear_timing_gates();
    clear_track_objects();
}

}  // namespace
