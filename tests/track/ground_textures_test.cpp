// The build order of ground textures, seen through a recording build: the
// first update builds every block and one level-5 window texture, windows
// slide by permuting their texture objects, stale textures are rebuilt
// oldest first, and a failed build is tried again.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>

#include <tuple>
#include <vector>

#include "track/track_settings.h"
#include "tests/support/ground_fixture.h"
#include "track/art_services.h"
#include "track/ground_shading.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

using namespace ground_fixture;

namespace {

// The arguments of one build call. Comparing all five lets a test check the texture, its kind and
// its place together.
struct Build {
    int texture, kind, x, z, count;
    bool operator==(const Build& o) const {
        return std::tie(texture, kind, x, z, count) == std::tie(o.texture, o.kind, o.x, o.z, o.count);
    }
};
// Global because the recording lambda has no captures; SetUp empties it so that no test sees
// another's builds.
std::vector<Build> builds;
int failing_texture = -1;

class GroundTextures : public ::testing::Test {
protected:
    TerrainPtr t{new Terrain()};
    void SetUp() override {
        ASSERT_TRUE(make_rough_terrain(t.get(), 9));   // 8 x 8 blocks
        prepare_ground_textures(t.get(), TEXTURE_METHOD_FRAMEBUFFER, 0);
        // As loaded: nothing built yet.
        for (int k = 0; k < 64; k++) t->block_stamps[k] = -1;
        // With no slot ready, all 96 window textures (6 levels of 16) are waiting to be built.
        memset(t->level_ready, 0, sizeof t->level_ready);
        t->camera_cell[0] = t->camera_cell[1] = -1000000;
        builds.clear();
        failing_texture = -1;
        ground_texture_level = 0;
        // -1 means not decided yet. The answer is kept in a global, so without this reset it would
        // pass from one test to the next.
        radeon_x1270_workaround = -1;
        install_ground_art();
        // Replaces the build hook after install_ground_art, so that the recording version is the
        // one in place.
        ground_art.build_ground_texture = [](Terrain*, int texture, int kind, int x, int z, int count) {
            builds.push_back({texture, kind, x, z, count});
            // Returning 0 reports a failed build. The attempt has been recorded by then, so tests
            // can count retries.
            return texture == failing_texture ? 0 : 1;
        };
    }
    void TearDown() override {
        set_art_services(nullptr);
        // One test raises the level to 6; left there, it would stop other tests from stamping or
        // building window textures.
        ground_texture_level = 0;
    }
    void place_camera(float x, float z) {
        t->camera_pos[0] = x, t->camera_pos[1] = 10, t->camera_pos[2] = z;
    }
    void update_until_ready() {
        // Each update builds one window texture, so the 96 slots need 96 updates; 200 leaves room
        // for stale textures as well.
        for (int k = 0; k < 200; k++) update_ground_textures(t.get());
    }
};

TEST_F(GroundTextures, FirstUpdateBuildsEveryBlockThenOneLevelFiveTexture) {
    place_camera(700, 900);
    update_ground_textures(t.get());
    ASSERT_EQ(builds.size(), 65u);
    for (int k = 0; k < 64; k++) {
        // Positions and counts are in steps of two samples: a block of 128 samples has count 64,
        // and block 9 starts at (64, 64).
        EXPECT_EQ(builds[k], (Build{t->block_textures[k], GROUND_COLOUR, 64 * (k % 8), 64 * (k / 8), 64}));
        EXPECT_EQ(t->block_stamps[k], 0);
    }
    int wx, wz;
    window_origin(t.get(), 5, &wx, &wz);
    // Same units: the square starts at sample wx << 6, which is wx << 5 in steps of two samples.
    EXPECT_EQ(builds[64], (Build{t->level_textures[5][0], GROUND_COLOUR, wx << 5, wz << 5, 32}));
    EXPECT_EQ(t->level_ready[5][0], 1);
    // Then one texture per update, coarsest level first, slots in order.
    builds.clear();
    for (int n = 0; n < 96 - 1; n++) update_ground_textures(t.get());
    ASSERT_EQ(builds.size(), 95u);
    for (int n = 0; n < 95; n++) {
        // Slot 0 of level 5 is already built, hence n + 1: n = 0 gives level 5 slot 1, n = 15
        // gives level 4 slot 0, and n = 94 gives level 0 slot 15.
        int l = 5 - (n + 1) / 16, k = (n + 1) % 16;
        EXPECT_EQ(builds[n].texture, t->level_textures[l][k]) << n;
        EXPECT_EQ(builds[n].count, 1 << l);
    }
    // Nothing stale: nothing built.
    builds.clear();
    update_ground_textures(t.get());
    EXPECT_TRUE(builds.empty());
}

TEST_F(GroundTextures, WindowsSlideByPermutingTheirTextures) {
    for (int l = 0; l < LEVEL_WINDOWS; l++)
        for (int squares : {1, -1, 5, -5}) {
            // Well inside the field, so no clamp stops the window.
            place_camera(1024, 1024);
            // Also finishes what the previous pass left unbuilt, so each slide starts with all
            // slots ready.
            update_until_ready();
            int before[16], wx, wz;
            memcpy(before, t->level_textures[l], sizeof before);
            window_origin(t.get(), l, &wx, &wz);
            // For level 5 one square is 4 << 5 = 128 ft, so five squares move the camera 640 ft,
            // still inside the field.
            place_camera(1024 + squares * (4 << l) * 1.0f, 1024);   // a square is 2^(l+1) cells of 2 ft
            builds.clear();
            update_ground_textures(t.get());
            int nx, nz;
            window_origin(t.get(), l, &nx, &nz);
            ASSERT_EQ(nx - wx, squares) << l;
            // Sorted copies compare the two sets of objects whatever their order, so a lost or
            // doubled texture shows up.
            std::vector<int> objects(t->level_textures[l], t->level_textures[l] + 16);
            std::sort(objects.begin(), objects.end());
            std::vector<int> old(before, before + 16);
            std::sort(old.begin(), old.end());
            EXPECT_EQ(objects, old);   // the same objects, permuted
            int kept = 0;
            for (int k = 0; k < 16; k++) {
                // When the window moves one square towards +x, column c shows what column c + 1
                // showed before. Column 3 then has no source and must be rebuilt.
                int c = k & 3, from = c + squares;
                bool inside = from >= 0 && from <= 3;
                if (inside) {
                    // k & ~3 is the first slot of the row, which a move along x leaves unchanged.
                    EXPECT_EQ(t->level_textures[l][k], before[(k & ~3) + from]);
                    kept++;
                }
                // The slot built in this update (if any) is ready again.
                bool built_now = !builds.empty() && builds.back().texture == t->level_textures[l][k];
                // Slots that slid in from outside are not ready. The update's single build may go
                // to a coarser level that slid too, so a rebuilt slot here is allowed for but not
                // required.
                EXPECT_EQ(t->level_ready[l][k], inside || built_now ? 1 : 0) << l << " " << squares << " " << k;
            }
            // A move by one square keeps 3 columns of 4 rows, 12 slots; a move by five passes the
            // window's whole width.
            EXPECT_EQ(kept, squares == 1 || squares == -1 ? 12 : 0);
        }
}

TEST_F(GroundTextures, StaleTexturesAreRebuiltOldestFirstInScanOrder) {
    place_camera(1024, 1024);
    update_until_ready();
    builds.clear();
    // The stamps are set in a different order from the rebuilds expected below, so the result
    // can't follow from the order of setting.
    t->level_stamps[3][5] = 9;
    t->block_stamps[10] = 9;
    t->level_stamps[1][2] = 9;
    t->block_stamps[3] = 4;
    update_ground_textures(t.get());
    update_ground_textures(t.get());
    update_ground_textures(t.get());
    update_ground_textures(t.get());
    // The fifth update finds nothing stale, so the count stays at four.
    update_ground_textures(t.get());
    ASSERT_EQ(builds.size(), 4u);
    EXPECT_EQ(builds[0].texture, t->block_textures[3]);          // oldest
    EXPECT_EQ(builds[1].texture, t->level_textures[1][2]);       // ties: lowest level first
    EXPECT_EQ(builds[2].texture, t->level_textures[3][5]);
    EXPECT_EQ(builds[3].texture, t->block_textures[10]);         // then blocks
}

TEST_F(GroundTextures, LevelSixBuildsAndStampsBlocksOnly) {
    ground_texture_level = 6;
    place_camera(1024, 1024);
    update_ground_textures(t.get());
    // Level 6 is above the window levels 0 to 5, so once the blocks are built a second update adds
    // nothing.
    update_ground_textures(t.get());
    EXPECT_EQ(builds.size(), 64u);
    t->frame_counter = 5;
    flag_ground_textures_stale(t.get(), 0, 0, 2048, 2048);   // method 3: low-detail bits only
    // With this method flagging stamps blocks directly, so the missing window stamps below are due
    // to the level setting.
    t->texture_method = TEXTURE_METHOD_SUBIMAGE;
    flag_ground_textures_stale(t.get(), 0, 0, 2048, 2048);
    for (int l = 0; l < LEVEL_WINDOWS; l++)
        for (int k = 0; k < 16; k++) EXPECT_EQ(t->level_stamps[l][k], 0);
    builds.clear();
    update_ground_textures(t.get());
    // All 64 blocks carry the same stamp, yet one update rebuilds a single one, the first in index
    // order.
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].texture, t->block_textures[0]);
}

TEST_F(GroundTextures, AFullUpdateRebuildsEveryWindowCoarsestFirst) {
    place_camera(1024, 1024);
    update_until_ready();
    terrain_full_update(t.get());
    builds.clear();
    for (int n = 0; n < 96; n++) update_ground_textures(t.get());
    ASSERT_EQ(builds.size(), 96u);
    // Counts run from 32 down to 1, 16 builds each. A block would show 64, so the full update
    // leaves the blocks alone.
    for (int n = 0; n < 96; n++) EXPECT_EQ(builds[n].count, 1 << (5 - n / 16)) << n;
}

TEST_F(GroundTextures, AFailedBuildLeavesTheTextureToBeBuiltAgain) {
    place_camera(1024, 1024);
    failing_texture = t->block_textures[7];
    // The failed block keeps its -1 and does not stop the update: the first level-5 slot is still
    // built.
    update_ground_textures(t.get());
    EXPECT_EQ(t->block_stamps[7], -1);
    EXPECT_EQ(t->level_ready[5][0], 1);
    // Looked up after the first update, since an update can permute a level's texture objects.
    failing_texture = t->level_textures[5][1];
    builds.clear();
    update_ground_textures(t.get());
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds[0].texture, t->block_textures[7]);
    EXPECT_EQ(t->block_stamps[7], 0);
    EXPECT_EQ(builds[1].texture, t->level_textures[5][1]);
    EXPECT_EQ(t->level_ready[5][1], 0);
    // The same slot again, not the next one.
    builds.clear();
    failing_texture = -1;
    update_ground_textures(t.get());
    ASSERT_EQ(builds.size(), 1u);
    EXPECT_EQ(builds[0].texture, t->level_textures[5][1]);
    EXPECT_EQ(t->level_ready[5][1], 1);
}

TEST_F(GroundTextures, PerPixelLightingBuildsAllThreeKinds) {
    prepare_ground_textures(t.get(), TEXTURE_METHOD_FRAMEBUFFER, 1);
    // Stamped as unbuilt again after the second prepare, so that the next update builds the
    // blocks.
    for (int k = 0; k < 64; k++) t->block_stamps[k] = -1;
    update_ground_textures(t.get());
    ASSERT_GE(builds.size(), 3u);
    EXPECT_EQ(builds[0], (Build{t->block_textures[0], GROUND_COLOUR, 0, 0, 64}));
    // A block's three textures are built one after another over the same square, before the next
    // block.
    EXPECT_EQ(builds[1], (Build{t->block_normal_textures[0], GROUND_NORMALS, 0, 0, 64}));
    EXPECT_EQ(builds[2], (Build{t->block_specular_textures[0], GROUND_SPECULAR, 0, 0, 64}));
}

TEST_F(GroundTextures, TheRendererWorkaroundIsDecidedOnce) {
    install_ground_art();
    ground_art.renderer_string = [] { return "ATI Radeon X1270 (fake)"; };
    update_ground_textures(t.get());
    EXPECT_EQ(radeon_x1270_workaround, 1);
    // Deciding again would see a name without X1270; the value staying 1 shows that the first
    // answer is kept.
    ground_art.renderer_string = [] { return "llvmpipe"; };
    update_ground_textures(t.get());
    EXPECT_EQ(radeon_x1270_workaround, 1);
}

TEST(GroundTextureMemory, SizeIsHalvedToFitTheBudget) {
    EXPECT_EQ(ground_texture_size_within_budget(256, 9, 0), 256);
    EXPECT_EQ(ground_texture_size_within_budget(1024, 9, 1), 512);   // (96 + 64) x 3 x 1024^2 x 4 x 4/3 > 1 GiB
    // Level 11 has 32 x 32 blocks: (96 + 1024) x 3 textures take 1120 MiB at 256, just over the
    // budget, and 280 MiB at 128.
    EXPECT_EQ(ground_texture_size_within_budget(1024, 11, 1), 128);
    EXPECT_EQ(ground_texture_size_within_budget(64, 11, 1), 64);
    uint8_t pixels[8 * 8 * 3 * 2] = {};
    placeholder_ground_pixels(pixels, 8, 2, 170);
    EXPECT_EQ(pixels[0], 0);
    // The buffer starts at zero, so this is the check that shows pixels were written. The three
    // texels fit a chequerboard of 2-texel squares: one square across is 170, one across and one
    // down is 0 again.
    EXPECT_EQ(pixels[2 * 3], 170);
    EXPECT_EQ(pixels[(2 * 8 + 2) * 3], 0);
}

}  // namespace
