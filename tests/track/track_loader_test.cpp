// Loading a track folder: the small level-7 test track, the track digest,
// what a load clears, and the broken folders that must fail cleanly.
#include <gtest/gtest.h>

#include <string>

#include "engine/digest.h"
#include "engine/shape_cache.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fakes.h"
#include "tests/support/track_fixture.h"
#include "track/lighting_cameras.h"
#include "track/line_store.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

namespace {

// Writes the high half of each byte first, in lower case, so the result can be compared with a
// pinned text.
std::string hex(const uint8_t* bytes, int count) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < count; i++) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Finds the text as part of any line still held in the ring, whichever call logged it.
bool message_logged(const char* text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) return true;
    return false;
}

// Fixture that writes the shape files and a full level-7 track, "fixture7", into a scratch game
// root. Tests point track_folder at it or at a changed copy, run load_track, and then look at the
// globals it fills or at the track digest. Loading leaves its results in globals, so TearDown
// frees the track.
class TrackLoader : public ::testing::Test {
protected:
    FixtureRoots roots;
    void SetUp() override {
        roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "loader/");
        install_fake_art_services();
        for (auto& f : track_fixture::shape_files()) write_fixture_file(roots.game + f.first, f.second);
        track_fixture::write_track(roots.game + "fixture7/", 7, true);
        // With an empty track list no display name is found, and track_name falls back to the
        // folder name, as the "bare" track shows.
        track_count = 0;
    }
    void TearDown() override {
        free_track();
        track_folder = nullptr;
        track_count = 0;
    }
    // A copy of the test track with files replaced ("" removes one).
    void make_variant(const char* folder,
                      std::vector<std::pair<std::string, std::string>> changes) {
        // The whole track is written first and the changes are laid over it, so a variant differs
        // from "fixture7" in the named files alone. Since empty text means removal, a variant
        // can't be given an empty file this way.
        std::string path = roots.game + folder + "/";
        track_fixture::write_track(path, 7, true);
        for (auto& c : changes) {
            if (c.second.empty())
                remove_fixture_tree(path + c.first);
            else
                write_fixture_file(path + c.first, c.second);
        }
    }
    // Frees the last track first, so the digest comes from a fresh load. "failed" is not hex text
    // and can't be equal to a digest.
    std::string load_digest(const char* folder) {
        free_track();
        track_folder = folder;
        if (!load_track()) return "failed";
        return hex(track_digest, DIGEST_BYTES);
    }
    static const Statue* statue(int i) { return grow_array_item<Statue>(&track_statues, i); }
    // Buckets hold statue indexes, not pointers, so the search compares numbers.
    static bool in_bucket(int row, int column, int statue_index) {
        const GrowArray* b = &object_grid[row][column];
        for (int k = 0; k < b->count; k++)
            if (*grow_array_item<int>(b, k) == statue_index) return true;
        return false;
    }
};

TEST_F(TrackLoader, TestTrackLoads) {
    // The wanted folder is second in the list, so the name must come from a match and not from the
    // first entry.
    const char* folders[] = {"other", "fixture7"};
    const char* names[] = {"Other", "Seven Hills"};
    track_folders = const_cast<char**>(folders);
    track_display_names = const_cast<char**>(names);
    track_count = 2;
    track_folder = "fixture7";
    ASSERT_EQ(load_track(), 1);
    EXPECT_STREQ(track_name, "Seven Hills");
    EXPECT_STREQ(track_folder, "fixture7");
    ASSERT_NE(current_terrain->heights, nullptr);
    EXPECT_EQ(current_terrain->level, 7);
    EXPECT_EQ(current_terrain->world_size, 512.0f);

    EXPECT_EQ(start_gate_count, 2);
    EXPECT_EQ(checkpoint_count, 3);
    EXPECT_EQ(first_lap_segments, 2);
    EXPECT_EQ(normal_lap_segments, 3);
    EXPECT_EQ(line_store_segments, 5);
    // The two starting gates put their statues at 0 and 1, and the three from the statues file
    // follow, which makes 5.
    EXPECT_EQ(first_file_statue, 2);
    EXPECT_EQ(track_statues.count, 5);
    // The order is the pool, then three flagger billboards (start, lap and one checkpoint), then
    // the two from the billboards file: 3 + 2 = 5 above the pool size. A change in the order of
    // loading would shift these indexes.
    EXPECT_EQ(first_file_billboard, ROOST_POOL_SIZE + 3);
    EXPECT_EQ(track_billboards.count, ROOST_POOL_SIZE + 5);
    // The order array needs two entries per billboard, including the pooled ones.
    EXPECT_EQ(billboard_order.count, 2 * track_billboards.count);
    for (int k : {0, 1999}) EXPECT_EQ(particle_billboards[k], k);
    EXPECT_EQ(track_flaggers.start.billboard, ROOST_POOL_SIZE);
    EXPECT_EQ(track_flaggers.lap.billboard, ROOST_POOL_SIZE + 1);
    ASSERT_EQ(checkpoint_flaggers.count, 1);
    EXPECT_EQ(grow_array_item<CheckpointFlagger>(&checkpoint_flaggers, 0)->gates[1], 1);
    EXPECT_EQ(track_cameras.count, 2);
    EXPECT_EQ(gate_cameras[1], 1);
    EXPECT_EQ(track_flares.count, 1);
    EXPECT_FLOAT_EQ(fog_density, 0.001f);

    // Things stand on the ground.
    const Statue* cone = statue(3);
    // The file gives the height above the ground, here 1, and the loader adds the terrain height
    // at that spot.
    EXPECT_FLOAT_EQ(cone->y, height_grid_sample(current_terrain, 160, 150) + 1.0f);
    // Above 1.5 means more than 0.5 of ground, so the check above can't pass on flat terrain at 0.
    EXPECT_GT(cone->y, 1.5f);
    const Billboard* tree = grow_array_item<Billboard>(&track_billboards, first_file_billboard);
    EXPECT_FLOAT_EQ(tree->y, height_grid_sample(current_terrain, 120, 80) + 2.0f);
    const TrackCamera* cam = grow_array_item<TrackCamera>(&track_cameras, 0);
    EXPECT_FLOAT_EQ(cam->y, height_grid_sample(current_terrain, 100, 100) + 10.0f);
    EXPECT_EQ(cam->fov, 70.0f);

    // Statues with a shape are in the grid, the one without is not.
    EXPECT_TRUE(in_bucket(1, 1, 2));
    EXPECT_TRUE(in_bucket(1, 1, 3));
    EXPECT_TRUE(in_bucket(1, 2, 3));
    EXPECT_FALSE(in_bucket(1, 2, 2));
    for (int r = 0; r < OBJECT_GRID_SIDE; r++)
        for (int c = 0; c < OBJECT_GRID_SIDE; c++) EXPECT_FALSE(in_bucket(r, c, 4));
    // Two gate statues and two file statues have a shape, and each holds its own copy.
    EXPECT_EQ(shape_copies_alive, 4);
}

TEST_F(TrackLoader, DigestOfTheTestTrackIsPinned) {
    std::string first = load_digest("fixture7");
    // The pinned value depends on the bytes of the fixture's files and on the order they are fed
    // in. Changing either one changes this text.
    EXPECT_EQ(first, "b05085ad5bc3cf8502c581b9d2ffb63c0aab62c0");
    // The second load must give the same digest, so nothing of the first may leak into it.
    EXPECT_EQ(load_digest("fixture7"), first);
}

TEST_F(TrackLoader, DigestCoversExactlyTheRacingFiles) {
    std::string base = load_digest("fixture7");
    // These files can differ, or be gone, without changing the digest, even though most of them
    // are read during a load.
    make_variant("looks", {{"billboards", "[1 0 1] 1 1 @other.png\n"},
                           {"cameras", "addcamera 5 5 5\n"},
                           {"lighting", "sun_vector [ 0 1 0 ]\n"},
                           {"flaggers", ""},
                           {"decals", "[10 10] 0 4 1 @fixture/patch.png\n"},
                           {"map.png", "not looked at"}});
    EXPECT_EQ(load_digest("looks"), base);

    // The plain height file is removed so that the packed one is used. The digests agree because
    // the unpacked bytes are what counts.
    make_variant("gz", {{"terrain.hf", ""},
                        {"terrain.hf.gz", make_gzip(track_fixture::terrain_hf(7))}});
    EXPECT_EQ(load_digest("gz"), base);

    // From here on each change must show in the digest: a moved statue, other gates, another
    // tilemap and finally another shape.
    make_variant("moved", {{"statues", "[150 0 150] 0.5 @fixture/cone.zm @fixture/cone.png "
                                       "@fixture/cone.shp\n"}});
    EXPECT_NE(load_digest("moved"), base);
    make_variant("laps", {{"timing_gates", "checkpoints:\n1 [0 0 0] [0 0 1]\n"}});
    EXPECT_NE(load_digest("laps"), base);
    make_variant("tiles", {{"tilemap", std::string(128 * 128, 1)}});
    EXPECT_NE(load_digest("tiles"), base);
    // This overwrites a shape file shared by the variants, so it has to come last. After it, base
    // no longer fits "fixture7". SetUp writes the file anew for the next test.
    write_fixture_file(roots.game + "fixture/cone.shp", "1\n0 0.5 0 0.75 1 5000 50\n");
    EXPECT_NE(load_digest("fixture7"), base);
}

TEST_F(TrackLoader, DigestFeedsEachShapeFileOnce) {
    std::string statues;
    // Five statues name the same shape file, which must enter the digest a single time.
    for (int i = 0; i < 5; i++)
        statues += "[" + std::to_string(100 + 10 * i) + " 0 100] 0 @fixture/cone.zm null @fixture/cone.shp\n";
    // This shape is not on disk. The load still succeeds, and the file adds nothing to the digest.
    statues += "[200 0 200] 0 @fixture/cone.zm null @fixture/gone.shp\n";
    make_variant("five", {{"statues", statues}});
    ASSERT_NE(load_digest("five"), "failed");

    // Builds the expected input by hand: height file, texture list, tilemap, timing gates,
    // statues, then the shape files in order of first use. The pieces are joined without
    // separators.
    std::string message;
    auto files = track_fixture::terrain_files(7);
    // The outer loop runs over the names, so the pieces follow the digest's order and not the
    // order of the fixture's list.
    for (const char* name : {"terrain.hf", "texturelist", "tilemap"})
        for (auto& f : files)
            if (f.first == name) message += f.second;
    for (auto& f : track_fixture::object_files())
        if (f.first == "timing_gates") message += f.second;
    message += statues;
    // The starting gates bring in this shape before the statues file is reached, so it comes ahead
    // of the cone.
    for (auto& f : track_fixture::shape_files())
        if (f.first == "startgate.shp") message += f.second;
    for (auto& f : track_fixture::shape_files())
        if (f.first == "fixture/cone.shp") message += f.second;
    uint8_t expected[DIGEST_BYTES];
    digest_bytes(message.data(), message.size(), expected);
    EXPECT_EQ(hex(track_digest, DIGEST_BYTES), hex(expected, DIGEST_BYTES));
}

TEST_F(TrackLoader, TrackWithoutObjectFiles) {
    track_fixture::write_track(roots.game + "bare/", 7, false);
    // Starting gates alone, without checkpoints or laps: three statues, but no timing gates.
    write_fixture_file(roots.game + "bare/timing_gates",
                       "startinggate:\n[50 0 50] 0\n[54 0 50] 0\n[58 0 50] 0\n");
    track_folder = "bare";
    ASSERT_EQ(load_track(), 1);
    EXPECT_EQ(track_billboards.count, ROOST_POOL_SIZE);
    EXPECT_EQ(track_statues.count, 3);
    EXPECT_EQ(start_gate_count, 3);
    EXPECT_EQ(checkpoint_count, 0);
    // -1 stands for no flagger, since 0 is a valid billboard index.
    EXPECT_EQ(track_flaggers.start.billboard, -1);
    EXPECT_EQ(track_cameras.count, 0);
    EXPECT_STREQ(track_name, "bare");
}

TEST_F(TrackLoader, NothingOfTheLastTrackSurvives) {
    track_fixture::write_track(roots.game + "bare/", 7, false);
    track_folder = "fixture7";
    ASSERT_EQ(load_track(), 1);
    // No free_track in between: the next load still starts from nothing.
    track_folder = "bare";
    ASSERT_EQ(load_track(), 1);
    EXPECT_EQ(start_gate_count, 0);
    EXPECT_EQ(checkpoint_count, 0);
    EXPECT_EQ(line_store, nullptr);
    EXPECT_EQ(track_statues.count, 0);
    // The pool belongs to every loaded track, so a track without objects still has that many
    // billboards.
    EXPECT_EQ(track_billboards.count, ROOST_POOL_SIZE);
    EXPECT_EQ(track_flaggers.start.billboard, -1);
    EXPECT_EQ(track_flaggers.lap.billboard, -1);
    EXPECT_EQ(checkpoint_flaggers.count, 0);
    EXPECT_EQ(track_cameras.count, 0);
    EXPECT_EQ(track_flares.count, 0);
    EXPECT_EQ(gate_cameras[0], -1);
    // "fixture7" leaves 4 copies alive, so 0 proves that the second load released them.
    EXPECT_EQ(shape_copies_alive, 0);

    free_track();
    EXPECT_EQ(current_terrain->heights, nullptr);
    // Unlike a load, free_track removes the pool as well and gives up the array's memory.
    EXPECT_EQ(track_billboards.count, 0);
    EXPECT_EQ(track_billboards.data, nullptr);
    EXPECT_EQ(object_grid[0][0].data, nullptr);
    free_track();   // twice is harmless
}

TEST_F(TrackLoader, BrokenFoldersFailCleanly) {
    struct Case {
        const char* folder;
        // File name and new text for make_variant. An empty text removes the file.
        std::vector<std::pair<std::string, std::string>> changes;
        const char* message;
    } cases[] = {
        {"no_hf", {{"terrain.hf", ""}}, "Can't open"},
        {"bad_hf", {{"terrain.hf", "seven\n"}}, "Bad height field parameters"},
        {"no_tilemap", {{"tilemap", ""}}, "Can't open"},
        {"zero_sun", {{"lighting", "sun_vector [ 0 0 0 ]\n"}}, "sun_vector has no direction"},
        {"nan_fog", {{"lighting", "fog [ 1 1 1 ] nan\n"}}, "Error reading lighting"},
        {"inf_gate", {{"timing_gates", "startinggate:\n[1e999 0 0] 0\n"}}, "Error reading timing_gates"},
        {"inf_checkpoint",
         {{"timing_gates", "checkpoints:\n1 [0 1e999 0] [0 0 1]\nfirstlap: 0\nnormallap: 0\n"}},
         "Error reading timing_gates"},
        {"inf_flagger", {{"flaggers", "[0 0 0] [0 0 0] 1e999 1 1 @a @b @c @d @e\n"}}, "Error reading flaggers"},
        {"inf_billboard", {{"billboards", "[0 0 -1e999] 1 1 @a.png\n"}}, "Error reading billboards"},
        {"inf_statue", {{"statues", "[0 1e999 0] 0 @a.zm null @fixture/cone.shp\n"}}, "Error reading statues"},
        {"nan_camera", {{"cameras", "addcamera nan 1 1\n"}}, "Error reading cameras"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each case has its own folder, so the changes of one case don't reach the next.
        make_variant(c.folder, c.changes);
        track_folder = c.folder;
        EXPECT_EQ(load_track(), 0);
        EXPECT_TRUE(message_logged(c.message));
        // A failed load resets track_folder itself, so the caller has to set it again before the
        // next try. Everything read before the bad file is dropped too.
        EXPECT_EQ(track_folder, nullptr);
        EXPECT_EQ(track_name, nullptr);
        EXPECT_EQ(current_terrain->heights, nullptr);
        EXPECT_EQ(track_statues.count, 0);
        EXPECT_EQ(start_gate_count, 0);
        EXPECT_EQ(checkpoint_count, 0);
        EXPECT_EQ(track_flaggers.start.billboard, -1);
        EXPECT_EQ(shape_copies_alive, 0);
        // The good track still loads afterwards.
        track_folder = "fixture7";
        ASSERT_EQ(load_track(), 1);
    }
    // A parent step, an empty name, an absolute path and an empty path part are turned down as
    // folder names.
    for (const char* folder : {"../fixture7", "", "/tmp", "a//b"}) {
        SCOPED_TRACE(folder);
        track_folder = folder;
        EXPECT_EQ(load_track(), 0);
        EXPECT_EQ(track_folder, nullptr);
    }
    EXPECT_TRUE(message_logged("refused folder name '../fixture7'"));
    // The name is acceptable but there is no such folder. A null folder fails in the same way.
    track_folder = "missing_folder";
    EXPECT_EQ(load_track(), 0);
    track_folder = nullptr;
    EXPECT_EQ(load_track(), 0);
}

}  // namespace
