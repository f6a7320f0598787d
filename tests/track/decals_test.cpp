// The decal buckets: what each bucket lists after placing, crossing borders
// and leaving the field, the editor's insert, delete and move keeping the
// drawing order, the merged query, and the stamps a change leaves.
#include <gtest/gtest.h>
#include <math.h>

#include <set>
#include <vector>

#include "tests/support/ground_fixture.h"
#include "track/art_services.h"
#include "track/decals.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

using namespace ground_fixture;

namespace {

// Level 9, 2 ft cells: 2048 ft a side, buckets of 256 ft.
TerrainPtr decal_terrain() {
    TerrainPtr t(new Terrain());
    EXPECT_TRUE(make_rough_terrain(t.get(), 9));
    prepare_ground_textures(t.get(), TEXTURE_METHOD_SUBIMAGE, 0);
    give_decal_storage(t.get());
    return t;
}

std::vector<int> list_of(const GrowArray* a) {
    const int* e = grow_array_items<int>(a);
    return std::vector<int>(e, e + a->count);
}

std::vector<int> bucket(const Terrain* t, int bx, int bz) { return list_of(&t->decal_buckets[bz * 8 + bx]); }

// The bucket column of a position in feet (256 ft buckets), clamped.
int bucket_at(float v) { return (int)fminf(fmaxf(floorf(v / 256), 0), 7); }

// What every bucket must hold: the decals whose bounding box meets it.
void expect_index_matches_brute_force(const Terrain* t) {
    int count = t->decal_list.count;
    for (int bz = 0; bz < 8; bz++)
        for (int bx = 0; bx < 8; bx++) {
            std::vector<int> want;
            for (int i = 0; i < count; i++) {
                const Decal* d = grow_array_item<Decal>(&t->decal_list, i);
                float ex, ez;
                decal_half_extents(d, &ex, &ez);
                int x0 = bucket_at(d->x - ex), x1 = bucket_at(d->x + ex);
                int z0 = bucket_at(d->z - ez), z1 = bucket_at(d->z + ez);
                if (bx >= x0 && bx <= x1 && bz >= z0 && bz <= z1) want.push_back(i);
            }
            ASSERT_EQ(bucket(t, bx, bz), want) << bx << "," << bz;
        }
}

TEST(Decals, BucketsListEveryDecalTheirSquareMeets) {
    TerrainPtr t = decal_terrain();
    Decal a = make_decal(100, 100, 0, 20, 1);            // inside bucket (0, 0)
    Decal b = make_decal(256, 500, 0, 40, 2);            // across the border of columns 0 and 1
    Decal c = make_decal(-30, 2100, 0.3f, 100, 1);       // partly outside: the border bucket
    Decal d = make_decal(-5000, -5000, 0, 10, 1);        // wholly outside: clamped in, drawn nowhere
    Decal e = make_decal(1e30f, 3, 1, 1e30f, 1e30f);     // huge values clamp before converting
    for (const Decal* x : {&a, &b, &c, &d, &e}) ASSERT_EQ(insert_decal(t.get(), t->decal_list.count, x), 1);
    EXPECT_EQ(bucket(t.get(), 0, 0), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(bucket(t.get(), 0, 1), (std::vector<int>{1, 4}));
    EXPECT_EQ(bucket(t.get(), 1, 1), (std::vector<int>{1, 4}));
    EXPECT_EQ(bucket(t.get(), 0, 7), (std::vector<int>{2, 4}));
    expect_index_matches_brute_force(t.get());

    // Insert at 1: the later decals move up and keep their order everywhere.
    Decal f = make_decal(120, 120, 0, 10, 1);
    ASSERT_EQ(insert_decal(t.get(), 1, &f), 1);
    EXPECT_EQ(bucket(t.get(), 0, 0), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(bucket(t.get(), 1, 1), (std::vector<int>{2, 5}));
    // Delete 0: what was 1 is 0 in every bucket.
    delete_decal(t.get(), 0);
    EXPECT_EQ(bucket(t.get(), 0, 0), (std::vector<int>{0, 3, 4}));
    EXPECT_EQ(bucket(t.get(), 1, 1), (std::vector<int>{1, 4}));
    // Move decal 0 to the far corner.
    move_decal(t.get(), 0, 1900, 1900, 0.5f, 30, 1);
    EXPECT_EQ(bucket(t.get(), 0, 0), (std::vector<int>{3, 4}));
    EXPECT_EQ(bucket(t.get(), 7, 7), (std::vector<int>{0, 4}));
    expect_index_matches_brute_force(t.get());
}

TEST(Decals, QueriesGiveTheOneBucketOrTheMergedList) {
    TerrainPtr t = decal_terrain();
    Rng rng(11);
    for (int k = 0; k < 200; k++) {
        Decal d = make_decal(rng.uniform(0, 2048), rng.uniform(0, 2048), rng.uniform(0, 6.3f),
                             rng.uniform(2, 300), rng.uniform(0.2f, 3));
        insert_decal(t.get(), t->decal_list.count, &d);
    }
    // Inside one bucket: that bucket's own list.
    EXPECT_EQ(decals_in_rect(t.get(), 300, 300, 400, 400), &t->decal_buckets[1 * 8 + 1]);
    for (int k = 0; k < 200; k++) {
        float x0 = rng.uniform(-100, 2100), z0 = rng.uniform(-100, 2100);
        float x1 = x0 + rng.uniform(0, 900), z1 = z0 + rng.uniform(0, 900);
        std::set<int> want;
        for (int bz = 0; bz < 8; bz++)
            for (int bx = 0; bx < 8; bx++) {
                bool meets = bx >= bucket_at(x0) && bx <= bucket_at(x1) && bz >= bucket_at(z0) &&
                             bz <= bucket_at(z1);
                if (meets)
                    for (int i : bucket(t.get(), bx, bz)) want.insert(i);
            }
        std::vector<int> got = list_of(decals_in_rect(t.get(), x0, z0, x1, z1));
        EXPECT_EQ(got, std::vector<int>(want.begin(), want.end()));
    }
}

TEST(Decals, ThousandRandomEditsKeepTheIndexRight) {
    TerrainPtr t = decal_terrain();
    Rng rng(5);
    for (int k = 0; k < 1000; k++) {
        int count = t->decal_list.count;
        int op = count < 5 ? 0 : rng.below(3);
        Decal d = make_decal(rng.uniform(-200, 2250), rng.uniform(-200, 2250), rng.uniform(0, 6.3f),
                             rng.uniform(1, 400), rng.uniform(0.1f, 4));
        if (op == 0) {
            ASSERT_EQ(insert_decal(t.get(), rng.below(count + 1), &d), 1);
        }
        if (op == 1) delete_decal(t.get(), rng.below(count));
        if (op == 2) move_decal(t.get(), rng.below(count), d.x, d.z, d.angle, d.size, d.aspect);
    }
    expect_index_matches_brute_force(t.get());
}

TEST(Decals, AChangeStampsTheGroundUnderIt) {
    TerrainPtr t = decal_terrain();
    t->camera_cell[0] = t->camera_cell[1] = 100;
    t->frame_counter = 12;
    Decal d = make_decal(300, 100, 0, 20, 1);     // cells 145..155 x 45..55: block 1
    insert_decal(t.get(), 0, &d);
    for (int k = 0; k < 64; k++) EXPECT_EQ(t->block_stamps[k], k == 1 ? 12 : 0) << k;
    // Level-5 window squares are 64 cells wide: cells 145..155 lie in square 2,
    // and only that slot is stamped.
    int wx, wz;
    window_origin(t.get(), 5, &wx, &wz);
    for (int k = 0; k < 16; k++) EXPECT_EQ(t->level_stamps[5][k], k == 4 * (0 - wz) + (2 - wx) ? 12 : 0);
    // Without decal storage nothing happens.
    TerrainPtr bare(new Terrain());
    ASSERT_TRUE(make_rough_terrain(bare.get(), 9));
    EXPECT_EQ(insert_decal(bare.get(), 0, &d), 0);
    EXPECT_EQ(decals_in_rect(bare.get(), 0, 0, 2048, 2048)->count, 0);
}

struct DrawnDecal {
    int texture, quads;
    std::vector<float> corners;
};
std::vector<DrawnDecal> drawn;

TEST(Decals, TheGraphicsCardGetsEachDecalsQuadsAndTheWorkaroundCutsLargeOnes) {
    TerrainPtr t = decal_terrain();
    install_ground_art();
    ground_art.draw_decal_quads = [](int texture, const float (*c)[2], const float (*)[2], int quads) {
        drawn.push_back({texture, quads, std::vector<float>(&c[0][0], &c[0][0] + quads * 8)});
    };
    // An upright decal in the middle of the level-9 block (0, 0): 256 ft a side.
    Decal d = make_decal(128, 128, 0, 64, 0.5f);
    d.texture = 7;
    insert_decal(t.get(), 0, &d);
    Decal no_normal = make_decal(40, 40, 0.3f, 10, 1);
    no_normal.texture = 8;
    insert_decal(t.get(), 1, &no_normal);
    radeon_x1270_workaround = 0;
    drawn.clear();
    draw_decals_gpu(t.get(), 0, 0, 64, GROUND_COLOUR);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].texture, 7);
    EXPECT_EQ(drawn[0].quads, 1);
    // Texture (0, 0) at the quad's corner (-1/8, -1/4) of the square's -1..1.
    std::vector<float> want = {-0.125f, -0.25f, 0.125f, -0.25f, 0.125f, 0.25f, -0.125f, 0.25f};
    for (int k = 0; k < 8; k++) EXPECT_FLOAT_EQ(drawn[0].corners[k], want[k]);
    // Normal maps: the decal without one is skipped.
    drawn.clear();
    grow_array_item<Decal>(&t->decal_list, 0)->normal_texture = 9;
    draw_decals_gpu(t.get(), 0, 0, 64, GROUND_NORMALS);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].texture, 9);

    // A faked renderer string turns the workaround on: a decal of 300 ft is
    // drawn in 2 x 2 pieces, one of 600 ft in 4 x 4, 256 ft stays one quad.
    ground_art.renderer_string = [] { return "ATI Radeon X1270"; };
    radeon_x1270_workaround = -1;
    update_ground_textures(t.get());
    EXPECT_EQ(radeon_x1270_workaround, 1);
    for (auto [size, quads] : {std::pair<float, int>{256, 1}, {300, 4}, {600, 16}}) {
        move_decal(t.get(), 0, 128, 128, 0, size, 1);
        drawn.clear();
        draw_decals_gpu(t.get(), 0, 0, 64, GROUND_COLOUR);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0].quads, quads) << size;
    }
    radeon_x1270_workaround = -1;
    set_art_services(nullptr);
}

}  // namespace
