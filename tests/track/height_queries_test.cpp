// The ground surface as the physics, the camera and the renderer see it:
// heights and normals of the chequerboard triangles, the smoothed height,
// and ruts dug by deformation.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "track/art_services.h"
#include "track/terrain.h"

namespace {

Terrain terrain;   // static: the record is large

float& sample(int i, int j) {
    return terrain.heights[j * terrain.grid_size + i];
}

// A level-2 terrain (9 x 9 samples) whose heights follow h = a x + b z + c.
void make_plane(float cell, float a, float b, float c) {
    ASSERT_EQ(make_terrain(&terrain, 2, cell, 0.0f), 1);
    for (int j = 0; j < terrain.grid_size; j++)
        for (int i = 0; i < terrain.grid_size; i++) sample(i, j) = a * i * cell + b * j * cell + c;
    terrain.min_height = terrain.max_height = c;
}

struct PlaneCase {
    float cell, a, b, c;
};

TEST(HeightQueries, AnyPointOfAPlaneReproducesItsHeightAndNormal) {
    const PlaneCase cases[] = {
        {2.0f, 0.0f, 0.0f, 7.5f},    {2.0f, 0.25f, -0.5f, 3.0f}, {1.0f, -1.0f, 2.0f, -10.0f},
        {3.5f, 0.125f, 0.75f, 0.0f}, {0.5f, 3.0f, 0.0f, 100.0f},
    };
    for (const PlaneCase& p : cases) {
        make_plane(p.cell, p.a, p.b, p.c);
        float w = terrain.world_size;
        for (int k = 0; k <= 40; k++)
            for (int m = 0; m <= 40; m++) {
                // Points on a fine lattice with irrational-ish offsets, cell
                // edges and diagonals included.
                float x = w * k / 40.0f + (k % 3) * 0.0137f * p.cell;
                float z = w * m / 40.0f + (m % 5) * 0.0291f * p.cell;
                if (x > w) x = w;
                if (z > w) z = w;
                float expect = p.a * x + p.b * z + p.c;
                float tolerance = 1e-4f * (1.0f + fabsf(expect));
                ASSERT_NEAR(height_grid_sample(&terrain, x, z), expect, tolerance)
                    << "plane " << p.a << " " << p.b << " at " << x << ", " << z;
                // On the far edges the triangle found lies beyond the field,
                // where the edge extends flat.
                if (x >= w || z >= w) continue;
                float n[3];
                terrain_normal_at(&terrain, x, z, n);
                ASSERT_GT(n[1], 0.0f);
                ASSERT_NEAR(n[0] / n[1], -p.a, 1e-4f);
                ASSERT_NEAR(n[2] / n[1], -p.b, 1e-4f);
            }
    }
}

TEST(HeightQueries, FlatGroundNormalHasLengthCellSquared) {
    make_plane(2.5f, 0, 0, 4.0f);
    float n[3];
    terrain_normal_at(&terrain, 3.3f, 7.1f, n);
    EXPECT_FLOAT_EQ(n[0], 0.0f);
    EXPECT_FLOAT_EQ(n[1], 6.25f);
    EXPECT_FLOAT_EQ(n[2], 0.0f);
}

// One raised sample tells which triangle of a cell a point falls in.
TEST(HeightQueries, DiagonalsAlternateLikeAChequerboard) {
    struct Case {
        int bump_i, bump_j;
        float x, z;         // in cells
        float expect;
    } cases[] = {
        // Cell (0, 0), even: (0.9, 0.1) lies in (1,0), (0,0), (1,1).
        {1, 1, 0.9f, 0.1f, 0.1f},
        {0, 0, 0.9f, 0.1f, 0.1f},
        {0, 1, 0.9f, 0.1f, 0.0f},
        // Its other triangle (0,1), (1,1), (0,0).
        {0, 1, 0.1f, 0.2f, 0.1f},
        {1, 0, 0.1f, 0.2f, 0.0f},
        // Cell (1, 0), odd: (1.1, 0.1) lies in (1,0), (2,0), (1,1).
        {1, 1, 1.1f, 0.1f, 0.1f},
        {2, 1, 1.1f, 0.1f, 0.0f},
        // Cell (1, 1), even again.
        {2, 2, 1.9f, 1.1f, 0.1f},
        {1, 2, 1.9f, 1.1f, 0.0f},
    };
    for (const Case& c : cases) {
        make_plane(2.0f, 0, 0, 0);
        sample(c.bump_i, c.bump_j) = 1.0f;
        EXPECT_NEAR(height_grid_sample(&terrain, c.x * 2.0f, c.z * 2.0f), c.expect, 1e-5f)
            << "bump " << c.bump_i << "," << c.bump_j << " point " << c.x << "," << c.z;
    }
}

TEST(HeightQueries, SamplesAndDiagonalsOfARoughField) {
    ASSERT_EQ(make_terrain(&terrain, 2, 1.5f, 0.0f), 1);
    for (int j = 0; j < terrain.grid_size; j++)
        for (int i = 0; i < terrain.grid_size; i++) sample(i, j) = (float)((i * 7 + j * 13) % 11) - 3.0f;
    for (int j = 0; j < terrain.grid_size; j++)
        for (int i = 0; i < terrain.grid_size; i++)
            ASSERT_EQ(height_grid_sample(&terrain, i * 1.5f, j * 1.5f), sample(i, j)) << i << "," << j;
    // Along a cell's diagonal both triangles agree: approach it from both sides.
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++)
            for (float t = 0.1f; t < 1.0f; t += 0.2f) {
                bool even = ((i + j) & 1) == 0;
                float x = (i + (even ? t : 1 - t)) * 1.5f, z = (j + t) * 1.5f;
                float e = 1e-4f;
                ASSERT_NEAR(height_grid_sample(&terrain, x + e, z), height_grid_sample(&terrain, x - e, z),
                            1e-2f);
            }
}

TEST(HeightQueries, OutsideTheFieldTheEdgesExtendFlat) {
    make_plane(2.0f, 0.5f, 0.25f, 1.0f);
    float w = terrain.world_size;
    struct Case {
        float x, z, edge_x, edge_z;
    } cases[] = {
        {-10.0f, 5.0f, 0.0f, 5.0f},   {w + 50.0f, 5.0f, w, 5.0f},  {3.0f, -1.0f, 3.0f, 0.0f},
        {3.0f, w + 1e6f, 3.0f, w},    {-1e9f, -1e9f, 0.0f, 0.0f},  {w * 3, -7.0f, w, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(height_grid_sample(&terrain, c.x, c.z), 0.5f * c.edge_x + 0.25f * c.edge_z + 1.0f,
                    1e-4f)
            << c.x << "," << c.z;
    }
    // Not a number never reads outside the samples.
    float h = height_grid_sample(&terrain, NAN, 3.0f);
    EXPECT_TRUE(h >= terrain.heights[0] - 1 && h <= 20.0f);
}

TEST(HeightQueries, AverageGroundHeight) {
    make_plane(2.0f, 0, 0, 5.5f);
    for (float r : {0.0f, 0.7f, 2.0f, 6.0f, 40.0f})
        EXPECT_FLOAT_EQ(average_ground_height(&terrain, 7.3f, 4.1f, r), 5.5f) << r;
    // On a slope the symmetric weights around a sample give the plane's value there.
    make_plane(2.0f, 0.5f, -0.25f, 2.0f);
    EXPECT_NEAR(average_ground_height(&terrain, 8.0f, 8.0f, 3.0f), 2.0f + 4.0f - 2.0f, 1e-4f);
    // A negative radius has no samples: the clamped sample at the range's start.
    EXPECT_FLOAT_EQ(average_ground_height(&terrain, 8.0f, 8.0f, -4.0f), sample(6, 6));
}

TEST(HeightQueries, DeformationDigsASmoothBump) {
    make_plane(2.0f, 0, 0, 10.0f);
    terrain.dirty = 0;
    int version = terrain.version;
    // Which samples were relit: shading 0 everywhere first.
    int s = terrain.grid_size;
    memset(terrain.shading, 0, (size_t)s * s * 3);
    auto relit = [&](int i, int j) { return terrain.shading[((size_t)j * s + i) * 3] != 0; };

    deform_terrain(&terrain, 8.0f, 8.0f, 4.0f, 0.0f);
    EXPECT_EQ(terrain.version, version);
    EXPECT_FALSE(relit(4, 4));

    deform_terrain(&terrain, 8.0f, 8.0f, 4.0f, 1.5f);   // sample (4, 4), radius 2 samples
    EXPECT_EQ(sample(4, 4), 11.5f);
    EXPECT_NEAR(sample(5, 4), 10.75f, 1e-5f);            // t = 1/2: factor 1/2
    EXPECT_EQ(sample(6, 4), 10.0f);                      // at the radius: nothing
    EXPECT_EQ(sample(2, 4), 10.0f);
    EXPECT_EQ(sample(6, 6), 10.0f);
    EXPECT_EQ(terrain.dirty, 3);
    EXPECT_EQ(terrain.max_height, 11.5f);
    EXPECT_EQ(terrain.version, version + 1);
    // Samples 2..6 changed or border the change; 7 borders sample 6, whose
    // height changed: relit one further on +x and +z.
    ASSERT_GE(s, 9);
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) EXPECT_EQ(relit(i, j), i >= 2 && i <= 7 && j >= 2 && j <= 7) << i << "," << j;

    deform_terrain(&terrain, 8.0f, 8.0f, 4.0f, -3.0f);
    EXPECT_EQ(sample(4, 4), 8.5f);
    EXPECT_EQ(terrain.min_height, 8.5f);
}

TEST(HeightQueries, DeformationLockedOffFieldOrNotFinite) {
    make_plane(2.0f, 0, 0, 10.0f);
    terrain.locked = 1;
    terrain.dirty = 0;
    int version = terrain.version;
    deform_terrain(&terrain, 8.0f, 8.0f, 4.0f, 2.0f);
    EXPECT_EQ(sample(4, 4), 10.0f);
    EXPECT_EQ(terrain.dirty, 0);
    EXPECT_EQ(terrain.max_height, 10.0f);
    EXPECT_EQ(terrain.version, version + 1);

    terrain.locked = 0;
    // A bump half over the edge changes the inside samples only (ASan checks
    // the outside ones are never touched); far outside nothing changes.
    deform_terrain(&terrain, 0.0f, 0.0f, 6.0f, 1.0f);
    EXPECT_EQ(sample(0, 0), 11.0f);
    deform_terrain(&terrain, -500.0f, 9000.0f, 1e7f, 1.0f);
    deform_terrain(&terrain, -500.0f, -500.0f, 4.0f, 1.0f);
    EXPECT_NEAR(sample(8, 8), 11.0f, 1e-5f);   // the huge one reaches every sample once
    // A non-finite bump would poison the physics: refused.
    float before = sample(4, 4);
    deform_terrain(&terrain, 8.0f, 8.0f, 4.0f, NAN);
    deform_terrain(&terrain, 8.0f, 8.0f, INFINITY, 1.0f);
    EXPECT_EQ(sample(4, 4), before);
    for (int k = 0; k < terrain.grid_size * terrain.grid_size; k++) ASSERT_TRUE(isfinite(terrain.heights[k]));
}

}  // namespace
