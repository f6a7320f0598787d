// The terrain's baked lighting: smooth sample normals, shading from sun and
// ambient light with the shadow mask, and the shadows a height field casts.
#include <gtest/gtest.h>
#include <math.h>

#include <memory>

#include "tests/support/ground_fixture.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_lighting.h"

namespace {

using ground_fixture::TerrainPtr;

// A level-4 field (33 x 33 samples, 2 ft apart) with heights from f(x, z).
template <class F>
TerrainPtr field(F f) {
    TerrainPtr t(new Terrain());
    EXPECT_EQ(make_terrain(t.get(), 4, 2.0f, 0.0f), 1);
    int s = t->grid_size;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) t->heights[j * s + i] = f(i * 2.0f, j * 2.0f);
    return t;
}

SceneLighting light(float sx, float sy, float sz, float sun, float ambient) {
    SceneLighting l = default_lighting;
    float n = sqrtf(sx * sx + sy * sy + sz * sz);
    l.sun_vector[0] = sx / n, l.sun_vector[1] = sy / n, l.sun_vector[2] = sz / n;
    for (int k = 0; k < 3; k++) l.sun_color[k] = sun, l.ambient[k] = ambient;
    return l;
}

TEST(TerrainLighting, NormalsOfPlanes) {
    struct Case {
        float slope_x, slope_z;
    } cases[] = {{0, 0}, {0.5f, 0}, {0, -0.25f}, {1, 1}};
    for (const Case& c : cases) {
        TerrainPtr t = field([&](float x, float z) { return 3 + c.slope_x * x + c.slope_z * z; });
        float n[3];
        vertex_normal(t.get(), 16, 16, n);
        float len = sqrtf(c.slope_x * c.slope_x + c.slope_z * c.slope_z + 1);
        EXPECT_NEAR(n[0], -c.slope_x / len, 1e-5f);
        EXPECT_NEAR(n[1], 1 / len, 1e-5f);
        EXPECT_NEAR(n[2], -c.slope_z / len, 1e-5f);
        // At the corner the missing neighbours repeat the edge: still a unit normal.
        vertex_normal(t.get(), 0, 0, n);
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0f, 1e-5f);
        EXPECT_GT(n[1], 0.0f);
    }
}

TEST(TerrainLighting, ShadingFromSunAmbientAndShadow) {
    struct Case {
        SceneLighting l;
        int shadow;
        int expected;
    } cases[] = {
        {light(0, 1, 0, 1, 0), 0, 127},        // full sun on flat ground: half intensity
        {light(0, 1, 0, 1, 0.2f), 255, 25},    // full shadow: the ambient term alone
        {light(0, 1, 0, 1, 0), 51, 102},       // a fifth shadowed
        {light(1, 1, 0, 1, 0), 0, 90},         // sun at 45 degrees: cos 45
        {light(0, -1, 0, 1, 0.1f), 0, 12},     // sun below: ambient only
        {light(0, 1, 0, 2, 1), 0, 255},        // brighter than double: clamped
    };
    for (const Case& c : cases) {
        TerrainPtr t = field([](float, float) { return 5.0f; });
        memset(t->shadows, c.shadow, t->grid_size * t->grid_size);
        shade_terrain_rect(t.get(), &c.l, 0, 0, 32, 32);
        for (int k = 0; k < 3; k++) EXPECT_EQ(t->shading[(16 * 33 + 16) * 3 + k], c.expected);
    }
}

TEST(TerrainLighting, ShadingStaysInsideItsClampedRectangle) {
    TerrainPtr t = field([](float, float) { return 0.0f; });
    t->per_pixel_lighting = 1;
    t->normal_map = (uint8_t*)calloc(33 * 33, 3);
    t->shadows[2 * 33 + 30] = 55;
    SceneLighting l = light(0, 1, 0, 1, 0);
    shade_terrain_rect(t.get(), &l, 28, -5, 40, 2);   // x 28..32, z 0..2 after clamping
    EXPECT_EQ(t->shading[(0 * 33 + 32) * 3], 127);
    EXPECT_EQ(t->shading[(2 * 33 + 28) * 3], 127);
    EXPECT_EQ(t->shading[(3 * 33 + 28) * 3], 128) << "row 3 untouched";
    EXPECT_EQ(t->shading[(0 * 33 + 27) * 3], 128) << "column 27 untouched";
    const uint8_t* n = &t->normal_map[(2 * 33 + 30) * 3];
    EXPECT_EQ(n[0], 128);
    EXPECT_EQ(n[1], 200);   // 255 - shadow
    EXPECT_EQ(n[2], 128);
}

// A wall 8 ft high across the field at x = 30..34 ft: with the sun low in +x
// it shades the ground on its -x side for about 8 / tan(elevation) feet.
TEST(TerrainLighting, ShadowsFallAwayFromTheSun) {
    TerrainPtr t = field([](float x, float) { return x >= 30 && x <= 34 ? 8.0f : 0.0f; });
    float sun[3] = {1, 1, 0};   // 45 degrees: 8 ft of shadow
    compute_terrain_shadows(t.get(), sun);
    int row = 16 * 33;
    EXPECT_EQ(t->shadows[row + 14], 255) << "x = 28 ft, just before the wall";
    EXPECT_EQ(t->shadows[row + 12], 255) << "x = 24 ft";
    EXPECT_EQ(t->shadows[row + 9], 0) << "x = 18 ft, beyond the shadow";
    EXPECT_EQ(t->shadows[row + 16], 0) << "the top of the wall";
    EXPECT_EQ(t->shadows[row + 20], 0) << "the sunny side";

    float from_west[3] = {-1, 1, 0};
    compute_terrain_shadows(t.get(), from_west);
    EXPECT_EQ(t->shadows[row + 14], 0);
    EXPECT_EQ(t->shadows[row + 19], 255);

    float overhead[3] = {0, 1, 0}, below[3] = {1, -0.1f, 0};
    compute_terrain_shadows(t.get(), overhead);
    for (int k = 0; k < 33 * 33; k++) ASSERT_EQ(t->shadows[k], 0);
    compute_terrain_shadows(t.get(), below);
    for (int k = 0; k < 33 * 33; k++) ASSERT_EQ(t->shadows[k], 255);
}

}  // namespace
