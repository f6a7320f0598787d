// Relighting after changes and the stale stamps it leaves: the textures
// flagged over a change, the low-detail refresh, the shading texture's
// mapping, and ruts that leave the same lighting as a fresh reshade.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <vector>

#include "track/track_settings.h"
#include "tests/support/ground_fixture.h"
#include "track/art_services.h"
#include "track/ground_shading.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_lighting.h"
#include "track/terrain_lod.h"

using namespace ground_fixture;

namespace {

// Makes a rough terrain and prepares its ground textures for one method. The check is EXPECT_TRUE
// because a failing ASSERT macro returns without a value, which a function returning a pointer
// can't do.
TerrainPtr prepared(int level, int method, int per_pixel = 0) {
    TerrainPtr t(new Terrain());
    EXPECT_TRUE(make_rough_terrain(t.get(), level));
    prepare_ground_textures(t.get(), method, per_pixel);
    return t;
}

// Only stamps above 0 count as stale. Both 0 (built and current) and -1 (not built yet) are left
// out, so a stamp made while frame_counter is 0 would not show here.
std::set<int> stale_blocks(const Terrain* t) {
    std::set<int> out;
    // Blocks per side: 8 at level 9, 16 at level 10. The level must be at least 6, or the shift
    // count turns negative.
    int b = 1 << (t->level - 6);
    for (int k = 0; k < b * b; k++)
        if (t->block_stamps[k] > 0) out.insert(k);
    return out;
}

std::set<int> stale_low_detail(const Terrain* t) {
    std::set<int> out;
    // One bit per texture, row by row: texture 35 is bit 3 of byte 4.
    for (int k = 0; k < t->low_detail_per_side * t->low_detail_per_side; k++)
        if (t->low_detail_stale[k >> 3] & (1 << (k & 7))) out.insert(k);
    return out;
}

void clear_stale(Terrain* t) {
    int b = 1 << (t->level - 6);
    memset(t->block_stamps, 0, (size_t)b * b * sizeof(int));
    memset(t->level_stamps, 0, sizeof t->level_stamps);
    // The byte count rounds up: 36 textures take (36 + 7) / 8 = 5 bytes.
    if (t->low_detail_stale)
        memset(t->low_detail_stale, 0, ((size_t)t->low_detail_per_side * t->low_detail_per_side + 7) / 8);
}

TEST(GroundShading, FlaggingStampsTheBlocksThatShowTheSamples) {
    // Level 9: 8 x 8 blocks of 128 samples.
    TerrainPtr t = prepared(9, TEXTURE_METHOD_SUBIMAGE);
    t->camera_cell[0] = t->camera_cell[1] = 1000000;   // windows in the far corner
    struct Case {
        int i0, j0, i1, j1;
        std::set<int> blocks;
    } cases[] = {
        {10, 10, 20, 20, {0}},
        {200, 10, 300, 20, {1, 2}},
        {128, 10, 128, 10, {0, 1}},          // a block's last sample is the next one's first
        {127, 10, 127, 10, {0}},
        {129, 129, 129, 129, {9}},
        {-50, -50, -10, -10, {0}},           // outside: the nearest edge
        {2000, 2000, 3000, 3000, {63}},
        {-5, 500, 5000, 500, {24, 25, 26, 27, 28, 29, 30, 31}},
    };
    // Blocks are numbered row by row, so sample (129, 129) is in block 1 * 8 + 1 = 9, and row 500
    // / 128 = 3 is blocks 24 to 31. Each case clears first because a stamp already set would keep
    // its old frame.
    for (const Case& c : cases) {
        clear_stale(t.get());
        t->frame_counter = 17;
        flag_ground_textures_stale(t.get(), c.i0, c.j0, c.i1, c.j1);
        EXPECT_EQ(stale_blocks(t.get()), c.blocks) << c.i0 << "," << c.j0;
        for (int k : c.blocks) EXPECT_EQ(t->block_stamps[k], 17);
    }
    // An older stamp stays.
    t->frame_counter = 30;
    flag_ground_textures_stale(t.get(), 10, 10, 20, 20);
    EXPECT_EQ(t->block_stamps[0], 30);
    // The stamp keeps the frame of the first change since the texture was current. Updates rebuild
    // the oldest stamp first, so restamping at each change could keep a busy block waiting behind
    // others.
    t->frame_counter = 40;
    flag_ground_textures_stale(t.get(), 10, 10, 20, 20);
    EXPECT_EQ(t->block_stamps[0], 30);
}

TEST(GroundShading, FlaggingStampsTheWindowSlotsOverTheChange) {
    TerrainPtr t = prepared(9, TEXTURE_METHOD_SUBIMAGE);
    // The camera stands on the sample that changes, so each level's window should contain it.
    t->camera_cell[0] = 300, t->camera_cell[1] = 400;
    ground_texture_level = 1;
    flag_ground_textures_stale(t.get(), 300, 400, 300, 400);
    // Level 0 is not used: left alone.
    for (int k = 0; k < 16; k++) EXPECT_EQ(t->level_stamps[0][k], 0);
    // This setting is global: left at 1, it would carry over into later tests.
    ground_texture_level = 0;
    flag_ground_textures_stale(t.get(), 300, 400, 300, 400);
    for (int l = 0; l < LEVEL_WINDOWS; l++) {
        int wx, wz, stale = 0;
        window_origin(t.get(), l, &wx, &wz);
        for (int k = 0; k < 16; k++) {
            int c = k & 3, r = k >> 2;
            // The window origin counts squares of 2^(l+1) samples, so at level 5 slot column c
            // starts at sample 64 * (wx + c). Both ends are inclusive because neighbouring squares
            // share their edge samples: at level 0, sample 300 ends one square and starts the
            // next.
            int x0 = (wx + c) << (l + 1), x1 = x0 + (2 << l), z0 = (wz + r) << (l + 1), z1 = z0 + (2 << l);
            bool meets = x0 <= 300 && x1 >= 300 && z0 <= 400 && z1 >= 400;
            EXPECT_EQ(t->level_stamps[l][k] > 0, meets) << l << " " << k;
            // Counts the slots expected to be stale. Without the check after the loop, a window
            // that missed the sample would pass with nothing stamped.
            stale += meets;
        }
        EXPECT_GE(stale, 1);
    }
}

TEST(GroundShading, FlaggingMarksEveryLowDetailTextureHoldingTheSamples) {
    // Level 10: 6 x 6 low-detail textures, 384 samples apart, each holding
    // 64 samples before and after its span.
    TerrainPtr t = prepared(10, TEXTURE_METHOD_COPY);
    ASSERT_EQ(t->low_detail_per_side, 6);
    struct Case {
        int i, j;
        std::set<int> textures;
    } cases[] = {
        {100, 100, {0}},
        {383, 100, {0, 1}},     // in texture 1's overlap before its span
        {447, 100, {0, 1}},     // texture 0's last texel
        {448, 100, {1}},
        {320, 100, {0, 1}},
        {319, 100, {0}},
        {383, 383, {0, 1, 6, 7}},
        {-9, 5000, {30}},       // outside: clamped to the edge texture
        {5000, 5000, {35}},
    };
    // Texture n of a row holds samples 384n - 64 to 384n + 447, so 383 is in texture 0 (up to 447)
    // and in texture 1 (from 320). Numbers are row * 6 + column: (-9, 5000) clamps to column 0 of
    // row 5, which is 30.
    for (const Case& c : cases) {
        clear_stale(t.get());
        flag_ground_textures_stale(t.get(), c.i, c.j, c.i, c.j);
        EXPECT_EQ(stale_low_detail(t.get()), c.textures) << c.i << "," << c.j;
        EXPECT_TRUE(stale_blocks(t.get()).empty());
    }
}

TEST(GroundShading, RefreshUploadsStaleTexturesInCursorOrderAndStampsTheGround) {
    TerrainPtr t = prepared(10, TEXTURE_METHOD_FRAMEBUFFER);
    // Static, so that the lambda can fill it without a capture. It outlives the test body, hence
    // the clear before use.
    static std::vector<std::vector<int>> uploads;
    uploads.clear();
    install_ground_art();
    ground_art.upload_ground_texture = [](int texture, int level, int w, int h, const uint8_t*) {
        uploads.push_back({texture, level, w, h});
    };
    // Nothing stale: the cursor goes once round and nothing is uploaded.
    t->low_detail_cursor = 4;
    refresh_low_lod_textures(t.get(), 1);
    EXPECT_EQ(t->low_detail_cursor, 4);
    EXPECT_TRUE(uploads.empty());

    // The fifth texture of a row ends at sample 4 * 384 + 447 = 1983, so 2000 is held by column 5
    // and row 5 alone.
    flag_ground_textures_stale(t.get(), 2000, 2000, 2000, 2000);   // the last texture only
    flag_ground_textures_stale(t.get(), 10, 10, 10, 10);          // the first
    // Set after both flagging calls, so the 9 found on the last block below comes from the
    // refresh, not from the flagging.
    t->frame_counter = 9;
    // The search starts at the cursor, 4, and so meets texture 35 before texture 0. After this one
    // upload the cursor steps past 35 and wraps to 0.
    refresh_low_lod_textures(t.get(), 1);
    ASSERT_EQ(uploads.size(), 1u);
    // The last texture has only samples 1920 to 2048 left to span: 64 + 128 + 64 = 256 texels,
    // against 64 + 384 + 64 = 512 for texture 0.
    EXPECT_EQ(uploads[0], (std::vector<int>{t->low_detail_textures[35], 0, 256, 256}));
    EXPECT_EQ(t->low_detail_cursor, 0);
    EXPECT_EQ(t->block_stamps[15 * 16 + 15], 9);
    refresh_low_lod_textures(t.get(), 0);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[1], (std::vector<int>{t->low_detail_textures[0], 0, 512, 512}));
    EXPECT_TRUE(stale_low_detail(t.get()).empty());
    // The texels: texture 0's first 64 texels repeat sample 0.
    EXPECT_EQ(memcmp(t->staging, t->shading, 3), 0);
    // Staging still holds the last upload, 3 bytes a texel. Texel 64 is sample 0 itself and texel
    // 65 is sample 1.
    EXPECT_EQ(memcmp(t->staging + 64 * 3, t->shading, 3), 0);
    EXPECT_EQ(memcmp(t->staging + 65 * 3, t->shading + 3, 3), 0);
    // Method 1 has no low-detail textures.
    set_art_services(nullptr);
}

TEST(GroundShading, ShadingTextureMappingCoversTheSquare) {
    TerrainPtr t = prepared(10, TEXTURE_METHOD_COPY);
    int texture;
    float translate[2], scale[2];
    // A block inside the first texture: samples 128..256 at texels 192..320.
    shading_texture_mapping(t.get(), 128, 0, 128, &texture, translate, scale);
    EXPECT_EQ(texture, t->low_detail_textures[0]);
    // Translate is the middle of the square and scale half its width, so their difference and sum
    // are its two ends. Sample 128 sits at texel 128 + 64 = 192, and the extra half reaches the
    // texel's centre.
    EXPECT_FLOAT_EQ(translate[0] - scale[0], 192.5f / 512);
    EXPECT_FLOAT_EQ(translate[0] + scale[0], 320.5f / 512);
    EXPECT_FLOAT_EQ(translate[1] - scale[1], 64.5f / 512);
    // The last texture of a row is 256 texels wide: 1/256 a texel.
    EXPECT_EQ(t->low_detail_scale, 1.0f / 256);
    shading_texture_mapping(t.get(), 1920, 1920, 128, &texture, translate, scale);
    EXPECT_EQ(texture, t->low_detail_textures[35]);
    EXPECT_FLOAT_EQ(translate[0] - scale[0], (1920 - 1920 + 64 + 0.5f) / 256);
    EXPECT_FLOAT_EQ(translate[1] + scale[1], (2048 - 1920 + 64 + 0.5f) / 256);
}

// Ruts relight the samples they change and their neighbours: after random
// deformations the lighting equals a full reshade, and every texture that
// shows a changed sample is stale.
TEST(GroundShading, RutsLeaveTheLightingOfAFullReshadeAndFlagWhatChanged) {
    for (int method : {TEXTURE_METHOD_SUBIMAGE, TEXTURE_METHOD_COPY}) {
        TerrainPtr t = prepared(9, method, method == TEXTURE_METHOD_COPY);
        int s = t->grid_size;
        // The baseline must come from the same lighting as the final reshade, or samples no rut
        // touched would count as changed. Clearing afterwards leaves only the flags raised by the
        // ruts.
        shade_terrain_rect(t.get(), &scene_lighting, 0, 0, s - 1, s - 1);
        clear_stale(t.get());
        std::vector<uint8_t> before(t->shading, t->shading + (size_t)s * s * 3);
        Rng rng(3);
        // Centres fall up to 20 units outside the field, so ruts cut by an edge are covered too;
        // the last argument both digs and raises.
        for (int k = 0; k < 300; k++)
            deform_terrain(t.get(), rng.uniform(-20, t->world_size + 20), rng.uniform(-20, t->world_size + 20),
                           rng.uniform(0.5f, 12), rng.uniform(-1.5f, 1.5f));
        // Copied now because the full reshade below overwrites the same arrays.
        std::vector<uint8_t> shading(t->shading, t->shading + (size_t)s * s * 3);
        std::vector<uint8_t> normals;
        if (t->normal_map) normals.assign(t->normal_map, t->normal_map + (size_t)s * s * 3);
        shade_terrain_rect(t.get(), &scene_lighting, 0, 0, s - 1, s - 1);
        ASSERT_TRUE(shading == std::vector<uint8_t>(t->shading, t->shading + (size_t)s * s * 3)) << method;
        if (t->normal_map) {
            ASSERT_TRUE(normals == std::vector<uint8_t>(t->normal_map, t->normal_map + (size_t)s * s * 3));
        }
        std::set<int> blocks = stale_blocks(t.get()), low = stale_low_detail(t.get());
        int changed = 0;
        for (int j = 0; j < s; j++)
            for (int i = 0; i < s; i++) {
                size_t at = ((size_t)j * s + i) * 3;
                if (!memcmp(&before[at], &shading[at], 3)) continue;
                changed++;
                if (method == TEXTURE_METHOD_SUBIMAGE) {
                    // The test runs one way only: a texture showing a changed sample must be
                    // stale, but a stale one need not show any change. A sample on a shared edge,
                    // such as 128, requires both blocks.
                    for (int bz = 0; bz < 8; bz++)
                        for (int bx = 0; bx < 8; bx++) {
                            bool shows = i >= 128 * bx && i <= 128 * bx + 128 && j >= 128 * bz &&
                                         j <= 128 * bz + 128;
                            if (shows) { ASSERT_TRUE(blocks.count(bz * 8 + bx)) << i << "," << j; }
                        }
                } else {
                    for (int gz = 0; gz < 3; gz++)
                        for (int gx = 0; gx < 3; gx++) {
                            bool holds = i >= 384 * gx - 64 && i <= 384 * gx + 447 && j >= 384 * gz - 64 &&
                                         j <= 384 * gz + 447;
                            if (holds) { ASSERT_TRUE(low.count(gz * 3 + gx)) << i << "," << j; }
                        }
                }
            }
        // Guards against ruts that change next to nothing, when the loops above would check
        // nothing.
        EXPECT_GT(changed, 1000);
    }
}

// Here prepare_ground_textures is not called, so deforming has to relight without that setup.
TEST(GroundShading, TerrainsMadeInMemoryRelightToo) {
    TerrainPtr t(new Terrain());
    ASSERT_EQ(make_terrain(t.get(), 7, 2.0f, 0.0f), 1);
    deform_terrain(t.get(), 100, 100, 8, 4);
    // The bump's sun-facing side is lit differently from the flat ground.
    int s = t->grid_size;
    int differs = 0;
    // Looks at the first of each sample's three bytes. The bump's radius of 8 is 4 samples at a
    // spacing of 2.
    for (int k = 0; k < s * s; k++) differs += t->shading[k * 3] != 128;
    EXPECT_GT(differs, 10);
}

}  // namespace
