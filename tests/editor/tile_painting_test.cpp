// Painting tiles: the painted tile and its variants, the eight neighbours
// re-picked from the blend tiles, and the edges of the map.
#include <stdlib.h>
#include <string.h>

#include <map>

#include "tests/editor/editor_fixture.h"

using namespace editor_fixture;

namespace {

constexpr int SIDE = 128;   // tiles per side of the level-7 map

// Materials 0, 1 and 2 (types 0-2), two more variants of material 1
// (types 3 and 4), then the blends of materials 0 and 1 for every mixed
// corner mask except 10 (types 5-17).
class TilePainting : public MemoryTerrain {
protected:
    void SetUp() override {
        MemoryTerrain::SetUp();
        int codes[] = {0x000000, 0x010100, 0x020200, 0x010100, 0x010100};
        int n = 0;
        for (int code : codes) terrain_store.blend_codes[n++] = code;
        for (int mask = 1; mask < 15; mask++)
            if (mask != 10) terrain_store.blend_codes[n++] = 0x000100 | mask;
        terrain_store.tile_count = n;
        editor_free();
        editor_init(nullptr, &terrain_store);
        srand(1);
    }
    static int blend_type(int mask) {
        for (int k = 0; k < terrain_store.tile_count; k++)
            if (terrain_store.blend_codes[k] == (0x000100 | mask)) return k;
        return -1;
    }
    static uint8_t& tile(int tx, int tz) { return terrain_store.tile_map[tz * SIDE + tx]; }
    // Paints the tile (tx, tz) alone.
    static void paint(int tx, int tz, int material) {
        tile_option.value = material;
        float x = (2 * tx + 1) * terrain_store.cell_size, z = (2 * tz + 1) * terrain_store.cell_size;
        paint_tiles(x, z, x, z, 0.5f);
    }
};

TEST_F(TilePainting, VariantsAreChosenEvenly) {
    EXPECT_EQ(tile_option.max, 2) << "three leading materials";
    for (int k = 0; k < 100; k++) {
        paint(10, 10, 0);
        ASSERT_EQ(tile(10, 10), 0) << "one variant";
    }
    std::map<int, int> counts;
    for (int k = 0; k < 3000; k++) {
        paint(10, 10, 1);
        counts[tile(10, 10)]++;
    }
    ASSERT_EQ(counts.size(), 3u);
    for (int type : {1, 3, 4}) {
        EXPECT_GT(counts[type], 850) << type;
        EXPECT_LT(counts[type], 1150) << type;
    }
    EXPECT_EQ(terrain_store.dirty, TERRAIN_CHANGED | TERRAIN_UNSAVED);
}

TEST_F(TilePainting, NeighboursTakeTheBlendOfTheirTouchingCorners) {
    memset(terrain_store.tile_map, 0, SIDE * SIDE);
    tile(21, 20) = 2;   // a pure tile of a material without blends
    tile(19, 19) = 1;   // already the painted material
    paint(20, 20, 1);
    struct Case {
        int dx, dz, type;
        const char* what;
    } cases[] = {
        {-1, -1, 1, "already pure 1: left alone"},
        {0, -1, blend_type(3), "above: its two lower corners"},
        {1, -1, blend_type(2), "above right: its lower left corner"},
        {-1, 0, blend_type(5), "left: its two right corners"},
        {1, 0, 2, "material 2 has no blend with 1: unchanged"},
        {-1, 1, blend_type(4), "below left: its upper right corner"},
        {0, 1, blend_type(12), "below: its two upper corners"},
        {1, 1, blend_type(8), "below right: its upper left corner"},
        {2, 0, 0, "two tiles away: untouched"},
    };
    for (const Case& c : cases) EXPECT_EQ(tile(20 + c.dx, 20 + c.dz), c.type) << c.what;
    // The blend the set lacks: the neighbour stays pure 0.
    memset(terrain_store.tile_map, 0, SIDE * SIDE);
    paint(40, 40, 1);
    EXPECT_EQ(tile(41, 40), 0) << "no tile with mask 10";
    // Painting 0 back next to a blend turns its corners back.
    paint(41, 41, 0);
    EXPECT_EQ(tile(41, 41), 0);
}

TEST_F(TilePainting, RadiusEdgesAndMaterialsBeyondTheSet) {
    memset(terrain_store.tile_map, 0, SIDE * SIDE);
    // A radius under half a tile reaches only centres within it.
    tile_option.value = 2;
    paint_tiles(80, 80, 80, 80, 0.5f);   // a tile corner: nearest centres 2.8 ft off
    for (int k = 0; k < SIDE * SIDE; k++) ASSERT_EQ(terrain_store.tile_map[k], 0);
    paint_tiles(80, 80, 80, 80, 3);
    EXPECT_EQ(tile(19, 19), 2);
    EXPECT_EQ(tile(20, 20), 2);
    EXPECT_EQ(tile(21, 21), 0);
    // The last row and column paint like any other.
    paint(SIDE - 1, SIDE - 1, 2);
    EXPECT_EQ(tile(SIDE - 1, SIDE - 1), 2);
    paint(0, SIDE - 1, 2);
    EXPECT_EQ(tile(0, SIDE - 1), 2);
    // Far outside nothing is written; blend codes naming materials past
    // the tile count never give a type that does not exist.
    terrain_store.blend_codes[5] = 0x070100 | 3;
    paint_tiles(-1e9f, 1e9f, 1e9f, -1e9f, 50);
    tile_option.value = 1;
    for (int k = 0; k < 200; k++) paint((k * 37) % SIDE, (k * 91) % SIDE, k % 3);
    for (int k = 0; k < SIDE * SIDE; k++) ASSERT_LT(terrain_store.tile_map[k], terrain_store.tile_count);
    // A locked terrain keeps its tiles.
    std::vector<uint8_t> before(terrain_store.tile_map, terrain_store.tile_map + SIDE * SIDE);
    terrain_store.locked = 1;
    paint(60, 60, 1);
    EXPECT_EQ(std::vector<uint8_t>(terrain_store.tile_map, terrain_store.tile_map + SIDE * SIDE), before);
}

TEST_F(TilePainting, HeldInTilemapEditPaintsAlongTheStroke) {
    memset(terrain_store.tile_map, 0, SIDE * SIDE);
    editor_state.mode = MODE_TILEMAP_EDIT;
    tile_option.value = 2;
    radius_option.value = 2;   // 0.7 ft at Zoom 1
    point_at(42, 42);
    press(KEY_CURSOR_LEFT);
    ticks(1);
    point_at(62, 42);
    ticks(BRUSH_PACE_TICKS);
    release(KEY_CURSOR_LEFT);
    for (int tx = 10; tx <= 15; tx++) EXPECT_EQ(tile(tx, 10), 2) << tx;
    EXPECT_EQ(tile(16, 10), 0);
    EXPECT_LT(editor_state.anchor_x, 0) << "the release clears the anchor";
}

}  // namespace
