// Loading, freeing and saving the Terrain of a track folder: the files as a
// track maker writes them, the broken ones a shared track may bring, and
// save -> load round trips.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core_utils.h"
#include "engine/png_files.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fixture.h"
#include "track/art_services.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/track_settings.h"

namespace {

// The tests load into terrain; other receives the reloaded copy in the save tests. TearDown frees
// both, including one that a test never filled.
Terrain terrain;
Terrain other;

bool posted(const char* text) {
    for (auto& line : message_ring)
        if (strstr(line, text)) return true;
    return false;
}

// Texture ids by name; names containing "missing" don't load.
std::vector<std::string> textures;
// Ids are positions in textures plus one, which keeps 0 for failure. A name seen before gets its
// old id, so decals from two loads can be compared by id.
int fake_load_texture(const char* name) {
    if (strstr(name, "missing")) return 0;
    for (size_t k = 0; k < textures.size(); k++)
        if (textures[k] == name) return (int)k + 1;
    textures.push_back(name);
    return (int)textures.size();
}
// The pointer leads into a string of the textures vector, so use it before another load can add a
// name.
const char* fake_texture_name(int id) {
    return id >= 1 && id <= (int)textures.size() ? textures[id - 1].c_str() : nullptr;
}

// Builds the text line of terrain.hf: level, cell size, lowest and highest height. A tail of ":"
// announces raw samples, an empty one leaves them out. %f writes six decimals, so cases with
// extreme numbers spell out their text instead.
std::string header(int level, float cell, float min, float max, const char* tail) {
    char text[128];
    snprintf(text, sizeof text, "%d %f %f %f\n%s", level, cell, min, max, tail);
    return text;
}

// A binary colour image with every channel of every pixel at value, three bytes per pixel.
std::string ppm(int w, int h, unsigned char value) {
    std::string s = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    s.append((size_t)w * h * 3, (char)value);
    return s;
}

// The grey counterpart, one byte per pixel.
std::string pgm(int w, int h, unsigned char value) {
    std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    s.append((size_t)w * h, (char)value);
    return s;
}

class TerrainFiles : public ::testing::Test {
protected:
    FixtureRoots roots;
    // The services are registered by address, so this must live until TearDown unregisters it. A
    // test can therefore change a hook here after SetUp and have it take effect.
    ArtServices art;
    std::string track;   // the track folder in the game data, ends in '/'
    // Tests change the global settings and textures, so each one starts from a newly written level
    // 7 track and the same values.
    void SetUp() override {
        roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "roots/");
        track = roots.game + "t/";
        ASSERT_TRUE(track_fixture::write_track(track, 7, false));
        textures.clear();
        art = ArtServices();
        art.load_texture = fake_load_texture;
        art.texture_name = fake_texture_name;
        set_art_services(&art);
        clear_message_ring();
        ground_texture_size = 512;
        per_pixel_lighting_allowed = 0;
        scene_lighting.dynamic_lighting = 0;
    }
    // The terrains are freed before the art services go, because freeing one may call
    // delete_framebuffer.
    void TearDown() override {
        free_terrain(&terrain);
        free_terrain(&other);
        set_art_services(nullptr);
    }
    // A failed ASSERT leaves only this helper; the calling test carries on.
    void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(write_fixture_file(track + name, bytes));
    }
    // Method is the requested way to render the ground texture; the loader may settle for another,
    // which it records in texture_method.
    int load(Terrain* t = &terrain, int method = 1) {
        return load_terrain(t, "@t", method);
    }
    // Heights are stored row by row: i is the column, j the row.
    float sample(const Terrain* t, int i, int j) {
        return t->heights[j * t->grid_size + i];
    }
};

TEST_F(TerrainFiles, LoadsATrackFolder) {
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(terrain.level, 7);
    // Level 7 gives 2^8 + 1 = 257 samples a side. The 256 cells between them, 2 wide each, make a
    // side of 512, and its 128 tiles are 4 wide.
    EXPECT_EQ(terrain.grid_size, 257);
    EXPECT_EQ(terrain.cell_size, 2.0f);
    EXPECT_EQ(terrain.tile_size, 4.0f);
    EXPECT_EQ(terrain.world_size, 512.0f);
    EXPECT_EQ(terrain.version, 1);
    EXPECT_EQ(terrain.min_height, 0.0f);
    EXPECT_EQ(terrain.max_height, 40.0f);
    // Raw samples, low byte first, scaled into the header's range.
    std::string raw = track_fixture::terrain_hf(7);
    // The samples begin right after the first colon, two bytes each.
    size_t start = raw.find(':') + 1;
    // Covers the first row, the second (300 is past 256), the centre and the last sample, so a
    // wrong row length or byte order would show.
    for (int k : {0, 1, 300, 257 * 128 + 128, 257 * 257 - 1}) {
        unsigned v = (unsigned char)raw[start + 2 * k] | ((unsigned char)raw[start + 2 * k + 1] << 8);
        EXPECT_FLOAT_EQ(terrain.heights[k], 40.0f * v / 65535.0f) << k;
    }
    EXPECT_EQ(terrain.shading[0], 80);          // shading.ppm 160, halved
    EXPECT_EQ(terrain.shadows[1000], 0);        // no shadows.pgm
    EXPECT_EQ(terrain.tile_count, 2);
    EXPECT_EQ(terrain.tile_map[7], 1);
    EXPECT_EQ(terrain.friction_value[1][0], 0.8f);
    EXPECT_EQ(terrain.texture_method, TEXTURE_METHOD_SUBIMAGE);
    EXPECT_EQ(terrain.texture_size, 256);
    EXPECT_TRUE(posted("Terrain texture rendering with TexSubImage"));
    ASSERT_NE(terrain.block_stamps, nullptr);
    EXPECT_EQ(terrain.block_stamps[3], -1);
    EXPECT_EQ(terrain.decal_list.data, nullptr);   // no decals file: no storage
    EXPECT_EQ(terrain.camera_cell[0], -1000000);

    free_terrain(&terrain);
    EXPECT_EQ(terrain.heights, nullptr);
    EXPECT_EQ(terrain.tile_count, 0);
    free_terrain(&terrain);   // a second free finds nothing
}

TEST_F(TerrainFiles, HeightsFromTerrainPng) {
    // Without a colon after the header the heights come from terrain.png, with 0 mapped to 10 and
    // 65535 to 20.
    put("terrain.hf", header(7, 2.0f, 10.0f, 20.0f, ""));
    // 100 x 50: the last column and row repeat.
    std::vector<uint16_t> small(100 * 50);
    // Each pixel has its own value, which tells exactly where a sample came from. The largest, 99
    // * 600 + 49 = 59449, still fits 16 bits.
    for (int j = 0; j < 50; j++)
        for (int i = 0; i < 100; i++) small[j * 100 + i] = (uint16_t)(i * 600 + j);
    ASSERT_EQ(write_png_gray16((track + "terrain.png").c_str(), small.data(), 100, 50), 1);
    ASSERT_EQ(load(), 1);
    EXPECT_FLOAT_EQ(sample(&terrain, 3, 4), 10.0f + 10.0f * (3 * 600 + 4) / 65535.0f);
    // Column 200 lies past the image, so it takes column 99; the corner sample below takes column
    // 99 of row 49.
    EXPECT_FLOAT_EQ(sample(&terrain, 200, 4), 10.0f + 10.0f * (99 * 600 + 4) / 65535.0f);
    EXPECT_FLOAT_EQ(sample(&terrain, 256, 256), 10.0f + 10.0f * (99 * 600 + 49) / 65535.0f);
    free_terrain(&terrain);

    // 300 x 300: cropped.
    std::vector<uint16_t> big(300 * 300, 0);
    // (256, 256) is the last pixel kept and (257, 257) the first one cut off on the diagonal.
    // Squeezing the image to fit instead of cropping it would move the bright pixel away from the
    // corner sample.
    big[256 * 300 + 256] = 65535;
    big[257 * 300 + 257] = 30000;
    ASSERT_EQ(write_png_gray16((track + "terrain.png").c_str(), big.data(), 300, 300), 1);
    ASSERT_EQ(load(), 1);
    EXPECT_FLOAT_EQ(sample(&terrain, 256, 256), 20.0f);
    EXPECT_FLOAT_EQ(sample(&terrain, 255, 256), 10.0f);
    free_terrain(&terrain);

    // Neither raw samples nor an image: flat at min.
    remove_fixture_tree(track + "terrain.png");
    ASSERT_EQ(load(), 1);
    for (int k = 0; k < 257 * 257; k += 97) ASSERT_EQ(terrain.heights[k], 10.0f);
}

TEST_F(TerrainFiles, ShadingShadowsNormalMapAndTileClamp) {
    // The track folder still has its shading.ppm, so the 255 below also shows that shadingx2.ppm
    // is preferred.
    put("shadingx2.ppm", ppm(257, 257, 255));
    put("shadows.pgm", pgm(257, 257, 255));
    // The track defines two tiles, so 1 is the highest valid index and both 2 and 255 are brought
    // down to it.
    std::string tiles(128 * 128, (char)0);
    tiles[5] = (char)1;
    tiles[6] = (char)2;
    tiles[7] = (char)255;
    put("tilemap", tiles);
    // Per-pixel lighting needs both settings and a method that supports it. They stay on for the
    // second load, where method 1 alone turns it off.
    per_pixel_lighting_allowed = 1;
    scene_lighting.dynamic_lighting = 1;
    ASSERT_EQ(load(&terrain, 2), 1);
    EXPECT_EQ(terrain.shading[77], 255);      // shadingx2.ppm as it is
    EXPECT_EQ(terrain.shadows[77], 0);        // 255 in the file is lit
    EXPECT_EQ(terrain.per_pixel_lighting, 1);
    ASSERT_NE(terrain.normal_map, nullptr);
    EXPECT_EQ(terrain.normal_map[3 * 77 + 1], 255);
    EXPECT_EQ(terrain.texture_method, TEXTURE_METHOD_COPY);
    EXPECT_EQ(terrain.texture_size, 256);
    EXPECT_EQ(terrain.low_detail_per_side, 1);
    EXPECT_FLOAT_EQ(terrain.low_detail_scale, 1.0f / 512.0f);
    EXPECT_EQ(terrain.tile_map[5], 1);
    EXPECT_EQ(terrain.tile_map[6], 1);
    EXPECT_EQ(terrain.tile_map[7], 1);
    free_terrain(&terrain);

    remove_fixture_tree(track + "shadingx2.ppm");
    put("shading.ppm", ppm(257, 257, 255));
    ASSERT_EQ(load(), 1);
    // Halving is done in whole numbers: 255 / 2 gives 127.
    EXPECT_EQ(terrain.shading[77], 127);
    EXPECT_EQ(terrain.per_pixel_lighting, 0);   // method 1 has none
}

TEST_F(TerrainFiles, GroundTextureMethod) {
    // Method 3 asks for framebuffer objects and falls back to TexSubImage when the services offer
    // none.
    ASSERT_EQ(load(&terrain, 3), 1);   // no framebuffer objects here
    EXPECT_EQ(terrain.texture_method, TEXTURE_METHOD_SUBIMAGE);
    EXPECT_TRUE(posted("Terrain texture rendering with TexSubImage"));
    free_terrain(&terrain);
    art.has_framebuffer_object = [] { return 1; };
    art.create_framebuffer = []() -> unsigned { return 9; };
    // Static because the hook's lambda captures nothing. It is set to 0 by hand, as the initial
    // value would not come back if the test ran again.
    static unsigned deleted;
    deleted = 0;
    art.delete_framebuffer = [](unsigned f) { deleted = f; };
    ASSERT_EQ(load(&terrain, 3), 1);
    EXPECT_EQ(terrain.texture_method, TEXTURE_METHOD_FRAMEBUFFER);
    // The framebuffer method uses the full ground_texture_size of 512, while the other methods got
    // 256 under the same setting.
    EXPECT_EQ(terrain.texture_size, 512);
    EXPECT_TRUE(posted("Terrain texture rendering with framebuffer objects"));
    free_terrain(&terrain);
    // 9 is the id that create_framebuffer handed out, so the terrain gives back the one it owns.
    EXPECT_EQ(deleted, 9u);
}

// One way to spoil a track: the file to replace, its new content, and a part of the message the
// load must post.
struct BrokenCase {
    const char* file;
    std::string bytes;     // "" removes the file
    const char* message;
};

TEST_F(TerrainFiles, BrokenFilesFailTheLoadWithAMessage) {
    // 1000 bytes are 500 samples of two bytes, where level 7 needs 257 * 257 = 66049.
    std::string short_raw = header(7, 2.0f, 0, 40, ":");
    short_raw.append(1000, 'x');
    // Each case damages one file and leaves the rest good, so the message can come from that file
    // alone. Among the overflow cases, 256 cells of 3e37 make a side of 7.68e39, and -3e38 to 3e38
    // spans 6e38; both exceed the largest float, about 3.4e38.
    const BrokenCase cases[] = {
        {"terrain.hf", "", "Can't open '@t/terrain.hf'"},
        {"terrain.hf", "7 2.0 0\n", "Bad height field parameters"},
        {"terrain.hf", "seven\n", "Error reading heights"},
        {"terrain.hf", header(6, 2.0f, 0, 40, ":"), "Bad height field level 6"},
        {"terrain.hf", header(40, 2.0f, 0, 40, ":"), "Bad height field level 40"},
        {"terrain.hf", header(-3, 2.0f, 0, 40, ":"), "Bad height field level -3"},
        {"terrain.hf", header(7, 0.0f, 0, 40, ":"), "Bad height field cell size"},
        {"terrain.hf", header(7, -2.0f, 0, 40, ":"), "Bad height field cell size"},
        {"terrain.hf", "7 nan 0 40\n:", "Bad height field parameters"},
        {"terrain.hf", "7 1e999 0 40\n:", "Bad height field cell size"},
        {"terrain.hf", header(7, 2.0f, 50, 40, ":"), "Bad height field range"},
        {"terrain.hf", "7 2 0 1e999\n:", "Bad height field range"},
        {"terrain.hf", "7 2 -1e999 0\n:", "Bad height field range"},
        // Finite numbers whose side or span overflows a float.
        {"terrain.hf", "7 3e37 0 40\n:", "Bad height field cell size"},
        {"terrain.hf", "7 1e-12 0 40\n:", "Bad height field cell size"},
        {"terrain.hf", "7 2 -3e38 3e38\n:", "Bad height field range"},
        {"terrain.hf", short_raw, "terrain.hf ends after 500 of 66049 samples"},
        {"shading.ppm", "", "Can't open '@t/shading.ppm'"},
        {"shading.ppm", ppm(10, 10, 1), "Bad shading dimensions (10x10)"},
        {"shading.ppm", ppm(257, 256, 1), "Bad shading dimensions (257x256)"},
        {"shading.ppm", "P6\n257 257\n255\nabc", "Error reading shading"},
        {"shadows.pgm", pgm(256, 257, 0), "Bad shadow dimensions (256x257)"},
        {"shadows.pgm", "P5 junk", "Error reading shadows"},
        {"texturelist", "", "Can't open '@t/texturelist'"},
        {"texturelist", "\n   \n", "defines none"},
        {"tilemap", "", "Can't open '@t/tilemap'"},
        {"tilemap", std::string(128 * 127, '\0'), "Error reading tile map: 16256 of 16384 bytes"},
        {"decals", "[ 1 2 ] 0 1e999 1 @d.png\n", "Bad decal '@d.png'"},
        {"decals", "[ 1 2 ] 0 0 1 @d.png\n", "Bad decal '@d.png'"},
        {"decals", "[ 1 2 ] 0 3 -1 @d.png\n", "Bad decal '@d.png'"},
        {"decals", "[ -1e999 2 ] 0 3 1 @d.png\n", "Bad decal '@d.png'"},
    };
    for (const BrokenCase& c : cases) {
        // Writes the whole track again, since the case before left one file damaged or removed.
        ASSERT_TRUE(track_fixture::write_track(track, 7, false));
        if (c.bytes.empty())
            remove_fixture_tree(track + c.file);
        else
            put(c.file, c.bytes);
        // Without this a message from an earlier case could satisfy the check, as several cases
        // share the same text.
        clear_message_ring();
        EXPECT_EQ(load(), 0) << c.message;
        EXPECT_TRUE(posted(c.message)) << c.message << " / got: " << message_ring[0];
        // A failed load must leave no half-filled terrain: whatever was allocated before the bad
        // file was found is released again.
        EXPECT_EQ(terrain.heights, nullptr) << c.message;
        EXPECT_EQ(terrain.shading, nullptr) << c.message;
        EXPECT_EQ(terrain.decal_list.data, nullptr) << c.message;
        if (c.bytes.empty()) remove_fixture_tree(track + c.file);
        // The written track has neither of these files, so writing it again wouldn't overwrite
        // them and the damage would reach the next case.
        if (std::string(c.file) == "decals" || std::string(c.file) == "shadows.pgm")
            remove_fixture_tree(track + c.file);
    }
}

TEST_F(TerrainFiles, Decals) {
    // Each line holds position, angle, size, aspect and texture name. A texture that fails to load
    // or is refused skips just its line, but the line without a name ends the reading, so
    // after.png is never added.
    put("decals",
        "[ 100 200 ] 0.5 8 2 @decals/mud.png\n"
        "[ 10 20 ] 0 4 1 @decals/missing.png\n"
        "[ 1 2 ] 0 4 1 @../../outside.png\n"
        "[ 50.5 60 ] -1 3 0.5 @decals/tyre.png\n"
        "[ 1 2 ] 0 4 1\n"
        "[ 3 4 ] 0 4 1 @decals/after.png\n");
    ASSERT_EQ(load(&terrain, 2), 1);
    ASSERT_NE(terrain.decal_list.data, nullptr);
    ASSERT_EQ(terrain.decal_list.count, 2);   // missing skipped, refused skipped, the nameless ends
    // Skipped decals take no slot, so the fourth line of the file becomes index 1.
    const Decal* d = grow_array_item<Decal>(&terrain.decal_list, 1);
    EXPECT_EQ(d->x, 50.5f);
    EXPECT_EQ(d->aspect, 0.5f);
    EXPECT_FLOAT_EQ(d->sin, sinf(-1.0f));
    EXPECT_FLOAT_EQ(d->cos, cosf(-1.0f));
    EXPECT_STREQ(fake_texture_name(d->texture), "@decals/tyre.png");
    EXPECT_TRUE(posted("refused decal texture name '@../../outside.png'"));
    // Both are indexed: each in the bucket of 64 ft under it.
    auto bucket = [&](int bx, int bz) {
        const GrowArray* b = &terrain.decal_buckets[bz * DECAL_BUCKETS_PER_SIDE + bx];
        return std::vector<int>(grow_array_items<int>(b), grow_array_items<int>(b) + b->count);
    };
    // 100 / 64 and 200 / 64 round down to bucket (1, 3). The second decal, at 50.5 and 60, is
    // below 64 both ways and lands in (0, 0).
    EXPECT_EQ(bucket(1, 3), (std::vector<int>{0}));
    EXPECT_EQ(bucket(0, 0), (std::vector<int>{1}));
    free_terrain(&terrain);

    put("decals", "");
    ASSERT_EQ(load(&terrain, 2), 1);
    EXPECT_NE(terrain.decal_list.data, nullptr);   // an empty file still gives storage
    EXPECT_EQ(terrain.decal_list.count, 0);
}

TEST_F(TerrainFiles, SaveThenLoadGivesTheSameTerrain) {
    put("decals", "[ 100 200 ] 0.5 8 2 @decals/mud.png\n[ 50 60 ] -1 3 0.5 @decals/tyre.png\n");
    ASSERT_EQ(load(&terrain, 2), 1);
    deform_terrain(&terrain, 256.0f, 256.0f, 30.0f, 60.0f);   // above the header's max
    // Two values on either side of the limit: shading.ppm stores double the shading, so 100 fits
    // as 200 but 200 would need 400.
    terrain.shading[0] = 200;
    terrain.shading[1] = 100;
    terrain.tile_map[9] = 1;
    // Finds the true range of the deformed heights, which the save has to write in place of the
    // loaded one.
    float min = terrain.heights[0], max = min;
    for (int k = 0; k < 257 * 257; k++) {
        min = fminf(min, terrain.heights[k]);
        max = fmaxf(max, terrain.heights[k]);
    }
    // Makes sure the deformation really passed the old maximum of 40; otherwise the check of
    // max_height would prove nothing.
    ASSERT_GT(max, 40.0f);
    ASSERT_EQ(save_terrain_to(&terrain, "@t"), 1);
    EXPECT_EQ(terrain.max_height, max);

    // Saved into the user's folder, which is read first.
    std::string hf = read_fixture_file(roots.user + "t/terrain.hf");
    // No colon means no raw samples: a save puts the heights in terrain.png.
    EXPECT_EQ(hf.find(':'), std::string::npos);
    EXPECT_EQ(hf.substr(0, 10), "7 2.000000");
    std::string shading = read_fixture_file(roots.user + "t/shading.ppm");
    // The pixels are the last 257 * 257 * 3 bytes. Counting back from the end avoids parsing the
    // image header, but needs the file to be long enough.
    ASSERT_GT(shading.size(), 20u);
    EXPECT_EQ((unsigned char)shading[shading.size() - 257 * 257 * 3], 255);   // 200 doubled, limited
    EXPECT_EQ((unsigned char)shading[shading.size() - 257 * 257 * 3 + 1], 200);
    // Files are written under a .new name first and renamed, so none may remain after a good save.
    EXPECT_FALSE(fixture_exists(roots.user + "t/terrain.hf.new"));

    ASSERT_EQ(load(&other, 2), 1);
    EXPECT_NEAR(other.min_height, min, 1e-5f);
    EXPECT_NEAR(other.max_height, max, 1e-4f);
    // Heights are rounded to 16 bits over the range, so a reloaded one may differ by up to one
    // such step.
    float step = (max - min) / 65535.0f;
    for (int k = 0; k < 257 * 257; k++) ASSERT_NEAR(other.heights[k], terrain.heights[k], step) << k;
    // An exact match is possible only from shadingx2.ppm: the limited 255 in shading.ppm would
    // come back as 127 instead of 200.
    EXPECT_EQ(memcmp(other.shading, terrain.shading, 257 * 257 * 3), 0);   // from shadingx2.ppm
    EXPECT_EQ(other.shading[0], 200);
    EXPECT_EQ(memcmp(other.tile_map, terrain.tile_map, 128 * 128), 0);
    ASSERT_EQ(other.decal_list.count, 2);
    for (int k = 0; k < 2; k++) {
        const Decal* a = grow_array_item<Decal>(&terrain.decal_list, k);
        const Decal* b = grow_array_item<Decal>(&other.decal_list, k);
        // Equal ids mean equal names, because fake_load_texture reuses the id of a known name.
        EXPECT_EQ(a->texture, b->texture);
        EXPECT_NEAR(a->x, b->x, 1e-4f);
        EXPECT_NEAR(a->angle, b->angle, 1e-5f);
        EXPECT_NEAR(a->size, b->size, 1e-5f);
    }
}

TEST_F(TerrainFiles, FlatTerrainSavesAndReloadsFlat) {
    // The lowest and highest heights are equal here, so scaling has a range of zero to deal with
    // and must still return exactly 12.5. Both 3 and 12.5 survive the header's six decimals
    // unchanged.
    ASSERT_EQ(make_terrain(&terrain, 7, 3.0f, 12.5f), 1);
    ASSERT_EQ(save_terrain_to(&terrain, "@t"), 1);
    EXPECT_EQ(terrain.min_height, 12.5f);
    EXPECT_EQ(terrain.max_height, 12.5f);
    EXPECT_FALSE(fixture_exists(roots.user + "t/decals"));   // no decal storage: no file
    ASSERT_EQ(load(&other), 1);
    EXPECT_EQ(other.cell_size, 3.0f);
    for (int k = 0; k < 257 * 257; k += 13) ASSERT_EQ(other.heights[k], 12.5f);
    // Again the value from shadingx2.ppm: through shading.ppm, 128 would double to 256, be limited
    // to 255 and return as 127.
    EXPECT_EQ(other.shading[5], 128);
}

TEST_F(TerrainFiles, AFailedSaveLeavesTheOldFiles) {
    // Loading comes before the user folder gets its "old header" below, which would be read first
    // and fail the load.
    ASSERT_EQ(load(), 1);
    deform_terrain(&terrain, 100.0f, 100.0f, 20.0f, 9.0f);
    // Something in the way of one staged file: nothing may be replaced.
    ASSERT_TRUE(write_fixture_file(roots.user + "t/tilemap.new/blocker", "x"));
    // The blocker turns tilemap.new into a folder, so that file can't be written. This text plays
    // the earlier save that has to survive.
    ASSERT_TRUE(write_fixture_file(roots.user + "t/terrain.hf", "old header"));
    EXPECT_EQ(save_terrain_to(&terrain, "@t"), 0);
    EXPECT_TRUE(posted("tilemap"));
    EXPECT_EQ(read_fixture_file(roots.user + "t/terrain.hf"), "old header");
    // terrain.png and shading.ppm had no earlier version in the user folder, so they must not
    // appear at all.
    EXPECT_FALSE(fixture_exists(roots.user + "t/terrain.png"));
    // Files staged before the failure are removed again, not left beside the old ones.
    EXPECT_FALSE(fixture_exists(roots.user + "t/terrain.hf.new"));
    EXPECT_FALSE(fixture_exists(roots.user + "t/terrain.png.new"));
    EXPECT_FALSE(fixture_exists(roots.user + "t/shading.ppm"));
}

}  // namespace
