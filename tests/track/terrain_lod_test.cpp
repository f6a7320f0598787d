// Level of detail of the ground mesh: the resumable radius pass gives the
// same radii under any budget, follows the version cycle, and the active set
// of any camera is a restricted quadtree holding the forced nodes.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/digest.h"
#include "engine/file_system.h"
#include "track/track_settings.h"
#include "tests/support/ground_fixture.h"
#include "tests/support/track_fakes.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

using namespace ground_fixture;

namespace {


TerrainPtr rough() {
    TerrainPtr t(new Terrain());
    EXPECT_TRUE(make_rough_terrain(t.get()));
    return t;
}

TerrainPtr sample() {
    std::string tmp = std::string(DV_TEST_TMP_DIR) + "user";
    setenv("XDG_DATA_HOME", tmp.c_str(), 1);
    setenv("DV_HOME", DV_TEST_DATA_DIR, 1);
    reset_file_system_for_tests();
    install_fake_art_services();
    terrain_detail = GAME_DETAIL;
    TerrainPtr t(new Terrain());
    EXPECT_EQ(load_sample_terrain(t.get(), TEXTURE_METHOD_SUBIMAGE), 1);
    return t;
}

std::vector<float> radii(const Terrain* t) {
    return std::vector<float>(t->node_radius2, t->node_radius2 + lod_node_count(t->level));
}

// Starts a fresh pass for a new version and runs it with the budget; the
// number of calls it took.
long long pass_with_budget(Terrain* t, int budget) {
    raise_terrain_version(t);
    long long calls = 1;
    while (!update_lod_radii(t, budget)) calls++;
    return calls;
}

long long index_of(int d, int a, int b) { return level_offsets[d] + ((long long)b << d) + a; }

TEST(TerrainLod, TablesFollowTheirRules) {
    for (int d = 0; d < LOD_MAX_LEVELS; d++) {
        EXPECT_EQ(level_offsets[d], (int)(((1LL << (2 * d)) - 1) / 3));
        EXPECT_EQ(level_scales[d], ldexpf(1.0f, -d));
    }
    EXPECT_EQ(lod_node_count(9), 349525);
}

TEST(TerrainLod, AnyBudgetGivesTheRadiiOfOneUnlimitedPass) {
    TerrainPtr terrains[2] = {rough(), sample()};
    for (TerrainPtr& t : terrains) {
        pass_with_budget(t.get(), LOD_UNLIMITED_BUDGET);
        std::vector<float> whole = radii(t.get());
        for (int budget : {7, 100, 8000, 1}) {
            // Budget 1: the first call scans one row of the first triangle.
            raise_terrain_version(t.get());
            EXPECT_EQ(update_lod_radii(t.get(), budget), 0);
            if (budget == 1) {
                EXPECT_EQ(t->lod_update_state.lod_resume_row, 1);
                EXPECT_EQ(t->lod_update_state.lod_resume_half, 0);
                EXPECT_EQ(t->lod_update_state.lod_resume_x, 0);
                EXPECT_EQ(t->lod_update_state.lod_resume_level, t->level);
            }
            while (!update_lod_radii(t.get(), budget)) {}
            EXPECT_EQ(t->lod_update_state.lod_pass_version, t->version);
            EXPECT_TRUE(radii(t.get()) == whole) << "budget " << budget;
            // Nothing to do now, whatever the budget.
            EXPECT_EQ(update_lod_radii(t.get(), 1), 1);
        }
    }
}

// The radii are plain float arithmetic: the same bytes in every build.
TEST(TerrainLod, RadiiArePinned) {
    struct Case {
        TerrainPtr (*make)();
        const char* digest;
    } cases[] = {{rough, "9a5c2053a66ba3ed183ab0de5e9c88b9e3093070"}, {sample, "d31ade37aceaa325dd517fa233cd37723179948b"}};
    for (const Case& c : cases) {
        TerrainPtr t = c.make();
        std::vector<float> r = radii(t.get());
        uint8_t d[DIGEST_BYTES];
        digest_bytes(r.data(), r.size() * sizeof(float), d);
        char hex[2 * DIGEST_BYTES + 1];
        for (int k = 0; k < DIGEST_BYTES; k++) snprintf(hex + 2 * k, 3, "%02x", d[k]);
        EXPECT_STREQ(hex, c.digest);
    }
}

TEST(TerrainLod, AChangeMidPassInstallsThePassUnderTheOldVersion) {
    TerrainPtr t = rough();
    raise_terrain_version(t.get());
    int old_version = t->version;
    EXPECT_EQ(update_lod_radii(t.get(), 5000), 0);
    EXPECT_EQ(t->lod_update_state.lod_pass_version, -old_version);
    deform_terrain(t.get(), 100, 100, 10, 3);
    EXPECT_EQ(t->version, old_version + 1);
    while (!update_lod_radii(t.get(), 5000)) {}
    EXPECT_EQ(t->lod_update_state.lod_pass_version, old_version);
    // The next call starts a whole new pass for the new version.
    EXPECT_EQ(update_lod_radii(t.get(), 5000), 0);
    EXPECT_EQ(t->lod_update_state.lod_pass_version, -(old_version + 1));
    while (!update_lod_radii(t.get(), 5000)) {}
    EXPECT_EQ(t->lod_update_state.lod_pass_version, old_version + 1);
}

TEST(TerrainLod, VersionWrapsToOne) {
    TerrainPtr t = rough();
    t->version = 2147483647;
    raise_terrain_version(t.get());
    EXPECT_EQ(t->version, 1);
    EXPECT_EQ(update_lod_radii(t.get(), LOD_UNLIMITED_BUDGET), 1);
    EXPECT_EQ(t->lod_update_state.lod_pass_version, 1);
}

// Checks the restricted-quadtree rule on the radii: a node reaches at least
// as far as each child and as any finer node beside it plus the distance
// between their centres.
void expect_neighbour_rule(const Terrain* t) {
    int n = t->level;
    for (int d = 0; d < n; d++)
        for (int b = 0; b < (1 << d); b++)
            for (int a = 0; a < (1 << d); a++) {
                float r = sqrtf(t->node_radius2[index_of(d, a, b)]);
                for (const int* c : child_offsets)
                    ASSERT_GE(r * r, t->node_radius2[index_of(d + 1, 2 * a + c[0], 2 * b + c[1])]);
                float half = t->world_size * level_scales[d + 1] * 0.5f;
                for (const int* o : outer_neighbours) {
                    int x = 2 * a + o[0], z = 2 * b + o[1];
                    if (x < 0 || z < 0 || x >= (2 << d) || z >= (2 << d)) continue;
                    float dx = (x + 0.5f) * 2 * half - (2 * a + 1) * 2 * half;
                    float dz = (z + 0.5f) * 2 * half - (2 * b + 1) * 2 * half;
                    float reach = sqrtf(t->node_radius2[index_of(d + 1, x, z)]) + sqrtf(dx * dx + dz * dz);
                    ASSERT_GE(r, reach * 0.99999f) << d << " " << a << " " << b;
                }
            }
}

TEST(TerrainLod, FlatFieldRadiiComeFromTheNeighbourRule) {
    TerrainPtr t(new Terrain());
    ASSERT_EQ(make_terrain(t.get(), 7, 2.0f, 3.0f), 1);
    t->detail = GAME_DETAIL;
    update_lod_radii(t.get(), LOD_UNLIMITED_BUDGET);
    float finest = sqrtf(2.0f) * 2.0f;
    for (long long k = level_offsets[7]; k < lod_node_count(7); k++)
        ASSERT_NEAR(sqrtf(t->node_radius2[k]), finest, 1e-4f);
    expect_neighbour_rule(t.get());
    expect_neighbour_rule(rough().get());
}

TEST(TerrainLod, DetailOfZeroOrNotANumberNeverGivesANaNRadius) {
    for (float detail : {0.0f, -1.0f, NAN, INFINITY}) {
        TerrainPtr t = rough();
        t->detail = detail;
        pass_with_budget(t.get(), LOD_UNLIMITED_BUDGET);
        for (float r2 : radii(t.get())) ASSERT_FALSE(isnan(r2)) << detail;
        // A rough terrain at full detail activates every node near anything rough.
        EXPECT_TRUE(isinf(t->node_radius2[0])) << detail;
    }
    TerrainPtr flat(new Terrain());
    ASSERT_EQ(make_terrain(flat.get(), 7, 2.0f, 3.0f), 1);
    flat->detail = 0.0f;
    update_lod_radii(flat.get(), LOD_UNLIMITED_BUDGET);
    for (float r2 : radii(flat.get())) ASSERT_TRUE(isfinite(r2));
}

// The restricted quadtree on the active bits: an active node's edge
// neighbours one depth up are active too, so two drawn neighbours differ by
// at most one depth.
void expect_restricted_and_forced(Terrain* t) {
    int n = t->level;
    for (int d = 2; d <= n; d++)
        for (int b = 0; b < (1 << d); b++)
            for (int a = 0; a < (1 << d); a++) {
                if (!node_active(t, index_of(d, a, b))) continue;
                ASSERT_TRUE(node_active(t, index_of(d - 1, a / 2, b / 2))) << d << " " << a << " " << b;
                const int edges[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
                for (const auto& e : edges) {
                    int x = a + e[0], z = b + e[1];
                    if (x < 0 || z < 0 || x >= (1 << d) || z >= (1 << d)) continue;
                    ASSERT_TRUE(node_active(t, index_of(d - 1, x / 2, z / 2)))
                        << "depth " << d << " node " << a << "," << b << " camera " << t->camera_pos[0]
                        << "," << t->camera_pos[2];
                }
            }
    for (long long k = 0; k <= level_offsets[n - 5]; k++) ASSERT_TRUE(node_active(t, k));
    for (int l = 0; l <= 5; l++) {
        int wx, wz;
        window_origin(t, l, &wx, &wz);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) ASSERT_TRUE(node_active(t, index_of(n - l, wx + c, wz + r)));
    }
}

TEST(TerrainLod, RandomCamerasGiveARestrictedQuadtreeWithTheWindows) {
    TerrainPtr t = rough();
    Rng rng(7);
    for (int k = 0; k < 10000; k++) {
        random_camera(rng, t.get(), k % 4);
        set_camera_cell(t.get());
        find_active_nodes(t.get());
        expect_restricted_and_forced(t.get());
        if (HasFatalFailure()) return;
    }
    TerrainPtr s = sample();
    for (int k = 0; k < 400; k++) {
        random_camera(rng, s.get(), k % 4);
        set_camera_cell(s.get());
        find_active_nodes(s.get());
        expect_restricted_and_forced(s.get());
        if (HasFatalFailure()) return;
    }
}

TEST(TerrainLod, HeightOfTheCameraPlaysNoPart) {
    TerrainPtr t = rough();
    size_t bytes = (size_t)(lod_node_count(t->level) + 7) / 8;
    t->camera_pos[0] = 200, t->camera_pos[2] = 300;
    std::vector<uint8_t> sets[2];
    for (int k = 0; k < 2; k++) {
        t->camera_pos[1] = k ? 9000.0f : 2.0f;
        set_camera_cell(t.get());
        find_active_nodes(t.get());
        sets[k].assign(t->active_nodes, t->active_nodes + bytes);
    }
    EXPECT_TRUE(sets[0] == sets[1]);
    // A camera at 1e30 ft keeps a clamped cell and the windows along the edge.
    t->camera_pos[0] = 1e30f, t->camera_pos[2] = -1e30f;
    set_camera_cell(t.get());
    EXPECT_EQ(t->camera_cell[0], 16777216);
    EXPECT_EQ(t->camera_cell[1], -16777216);
    find_active_nodes(t.get());
    expect_restricted_and_forced(t.get());
}

}  // namespace
