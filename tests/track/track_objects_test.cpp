// Billboards, statues and flaggers: the three readers, the two writers and
// the records they fill.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "engine/core_utils.h"
#include "engine/shape_cache.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fakes.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"
#include "track/track_objects.h"
#include "track/track_settings.h"

namespace {

// Fixture for the object files. Tests write a file with put and read it with one of the load
// functions, or build records with add_billboard and add_statue and write them with one of the
// save functions, then look at the global arrays. No terrain is loaded here, so the ground is at
// height 0.
class TrackObjects : public ::testing::Test {
protected:
    FixtureRoots roots;
    void SetUp() override {
        roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "objects/");
        install_fake_art_services();
        clear_track_objects();
        track_folder = "t";
        // The flagger reader limits gate numbers by this count, so a value left by another test
        // would change its results.
        checkpoint_count = 0;
        shaders_active = 0;
    }
    void TearDown() override {
        clear_track_objects();
        track_folder = nullptr;
        shaders_active = 0;
    }
    // Writes the file into the track folder and returns its "@" path.
    std::string put(const char* name, const std::string& text) {
        write_fixture_file(roots.user + "t/" + name, text);
        return std::string("@t/") + name;
    }
    std::string saved(const char* name) { return read_fixture_file(roots.user + "t/" + name); }
    const Billboard* billboard(int i) { return grow_array_item<Billboard>(&track_billboards, i); }
    const Statue* statue(int i) { return grow_array_item<Statue>(&track_statues, i); }
};

// Matches a part of a line, so a test can name the fixed words of a message and leave out the
// rest.
bool message_logged(const char* text) {
    for (int i = 0; i < MESSAGE_RING_LINES; i++)
        if (strstr(message_ring[i], text)) return true;
    return false;
}

TEST_F(TrackObjects, BillboardRecordsAndColourPrefixes) {
    // A colour prefix is six hex digits between two # signs, in either case: "#ff8000#" gives 255,
    // 128, 0. A word that isn't one leaves the billboard white. A refused name costs the billboard
    // its texture, but the record itself still counts.
    struct Case {
        const char* file;
        int count;
        unsigned char r, g, b;
        const char* texture;    // of the first billboard, "" for none
    } cases[] = {
        {"[1 2 3] 4 5 @cone.png\n", 1, 255, 255, 255, "@cone.png"},
        {"[ 1 2 3 ] 4 5 #ff8000#@cone.png", 1, 255, 128, 0, "@cone.png"},
        {"[1 2 3] 4 5 #FF8000#@cone.png", 1, 255, 128, 0, "@cone.png"},
        // Not a colour prefix: the whole word is the name, which is no "@" name.
        {"[1 2 3] 4 5 #ff80#@cone.png", 1, 255, 255, 255, ""},
        {"[1 2 3] 4 5 #gg8000#@cone.png", 1, 255, 255, 255, ""},
        // Names that could leave the data folders are refused.
        {"[1 2 3] 4 5 @../../etc/passwd", 1, 255, 255, 255, ""},
        {"[1 2 3] 4 5 /etc/passwd", 1, 255, 255, 255, ""},
        // The first record that does not read ends the file.
        {"[1 2 3] 4 5 @a.png\n[1 2] 4 5 @b.png\n[7 8 9] 1 1 @c.png\n", 1, 255, 255, 255, "@a.png"},
        {"[1 2 3] 4 5 @a.png [4 5 6] 1 1 @b.png", 2, 255, 255, 255, "@a.png"},
        {"", 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        clear_track_objects();
        // Emptied for each case, so that the check at the end sees the names asked for by this
        // file alone.
        fake_art.textures_loaded.clear();
        ASSERT_EQ(load_billboards(put("billboards", c.file).c_str()), 1);
        ASSERT_EQ(track_billboards.count, c.count);
        EXPECT_EQ(billboard_order.count, 2 * c.count);
        // The empty file has no first record to look at.
        if (!c.count) continue;
        const Billboard* b = billboard(0);
        EXPECT_EQ(b->x, 1.0f);
        // The middle number of the position is the height above the ground. It is kept apart from
        // y, which has the ground added.
        EXPECT_EQ(b->y_offset, 2.0f);
        EXPECT_EQ(b->y, 2.0f);   // no terrain: the ground is at 0
        EXPECT_EQ(b->z, 3.0f);
        EXPECT_EQ(b->height, 4.0f);
        EXPECT_EQ(b->width_ratio, 5.0f);
        EXPECT_EQ(b->r, c.r);
        EXPECT_EQ(b->g, c.g);
        EXPECT_EQ(b->b, c.b);
        EXPECT_EQ(b->a, 255);
        EXPECT_EQ(fake_texture_name(b->texture), c.texture);
        if (!*c.texture) {
            // The name was turned down before the texture loader was asked for it.
            EXPECT_TRUE(fake_art.textures_loaded.empty());
        }
    }
}

TEST_F(TrackObjects, ReadersRefuseNumbersThatAreNotFinite) {
    // 1e999 is well formed but too large for a float, and it makes the reader return 0. That
    // differs from a malformed record, which quietly ends the file with a result of 1.
    EXPECT_EQ(load_billboards(put("billboards", "[1e999 0 0] 1 1 @a.png\n").c_str()), 0);
    EXPECT_TRUE(message_logged("Error reading billboards"));
    EXPECT_EQ(load_billboards(put("billboards", "[0 0 0] 1 -1e999 @a.png\n").c_str()), 0);
    EXPECT_EQ(load_statues(put("statues", "[0 0 0] 1e400 @m.zm null null\n").c_str()), 0);
    EXPECT_EQ(load_flaggers(put("flaggers", "[0 0 0] [0 0 0] 1 1 1e999 @a @b @c @d @e\n").c_str()), 0);
    // The refused statue must not stay behind as a half-filled record.
    EXPECT_EQ(track_statues.count, 0);
    // A missing file is no error.
    EXPECT_EQ(load_billboards("@t/none"), 1);
    EXPECT_EQ(load_statues("@t/none"), 1);
    EXPECT_EQ(load_flaggers("@t/none"), 1);
}

TEST_F(TrackObjects, BillboardsSaveAndLoadBack) {
    add_billboard(0, 0, 0, 1, 1, nullptr);          // a pooled one: not in the file
    // The writer starts at this index, which keeps the billboard added above out of the file.
    first_file_billboard = 1;
    add_billboard(10.5f, 2, -3.25f, 4, 5, "@tree.png");
    // One step away from white, so the prefix has to be written. A pure white billboard such as
    // the first is saved without one.
    add_billboard(1, 0.5f, 2, 3, 3, "#fffffe#@bush.png");
    add_billboard(7, 0, 7, 1, 1, "@missing.png");   // no texture: skipped
    add_billboard(8, 1, 9, 2, 6, "#00ff10#@rock.png");
    ASSERT_EQ(save_billboards(), 1);
    EXPECT_EQ(saved("billboards"),
              "[10.500000 2.000000 -3.250000] 4.000000 5.000000 @tree.png\n"
              "[1.000000 0.500000 2.000000] 3.000000 3.000000 #fffffe#@bush.png\n"
              "[8.000000 1.000000 9.000000] 2.000000 6.000000 #00ff10#@rock.png\n");

    clear_track_objects();
    ASSERT_EQ(load_billboards("@t/billboards"), 1);
    // Of the five billboards added, the pooled one and the one without a texture are gone.
    ASSERT_EQ(track_billboards.count, 3);
    EXPECT_EQ(billboard(0)->x, 10.5f);
    EXPECT_EQ(billboard(0)->z, -3.25f);
    EXPECT_EQ(fake_texture_name(billboard(1)->texture), "@bush.png");
    // The prefix is read as hex: fe is 254, and below 00ff10 gives 0, 255 and 16.
    EXPECT_EQ(billboard(1)->b, 254);
    EXPECT_EQ(billboard(2)->r, 0);
    EXPECT_EQ(billboard(2)->g, 255);
    EXPECT_EQ(billboard(2)->b, 16);
    EXPECT_EQ(billboard(2)->width_ratio, 6.0f);
}

TEST_F(TrackObjects, StatueRecords) {
    // Switched on because this test looks at the normal and specular maps as well.
    shaders_active = 1;
    // The sixth record lacks its third name, so it ends the file and five statues remain. The path
    // made by put is a temporary that lives until the whole statement ends, long enough for the
    // call.
    ASSERT_EQ(load_statues(put("statues",
                               "[1 0.5 2] 0 @cone.zm @cone.png @cone.shp\n"
                               "[3 0 4] 4 @cone.zm null null\n"
                               "[5 0 6] 0 null @cone.png null\n"
                               "[7 0 8] 0 @rock.zm @rock-repeat.png @missing.shp\n"
                               "[9 0 9] -7 @rock.zm @plain null\n"
                               "[1 1 1] 0 @x.zm @x.png\n")
                               .c_str()),
              1);
    // Written after the load on purpose: the shape is looked for while the file is read, so statue
    // 0 stays without one.
    write_fixture_file(roots.user + "cone.shp", "1\n0 0 0 1 1 1 1\n");
    ASSERT_EQ(track_statues.count, 5);

    // Shape file missing on disk when read: no shape, and a warning.
    EXPECT_EQ(statue(0)->shape, nullptr);
    EXPECT_TRUE(message_logged("Warning: missing shape file @cone.shp"));
    EXPECT_EQ(fake_texture_name(statue(0)->texture), "@cone.png");
    // The map names are built from the texture name, with "_norm" or "_spec" put in place of the
    // extension and ".seq" added.
    EXPECT_EQ(fake_texture_name(statue(0)->normal_map), "@cone_norm.seq");
    EXPECT_EQ(fake_texture_name(statue(0)->specular_map), "@cone_spec.seq");
    EXPECT_EQ(statue(0)->y, 0.5f);
    EXPECT_EQ(statue(0)->angle_power, 0.0f);

    // "null" texture: the model, but no texture, normal or specular map.
    EXPECT_NE(statue(1)->model, nullptr);
    EXPECT_EQ(statue(1)->texture, 0);
    EXPECT_EQ(statue(1)->normal_map, 0);
    EXPECT_EQ(statue(1)->specular_map, 0);
    // Angle 4: unrotated, angle power 16.
    EXPECT_FLOAT_EQ(statue(1)->angle_power, 16.0f);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(statue(1)->orientation[r][c], r == c ? 1.0f : 0.0f);

    // No model: no textures at all.
    EXPECT_EQ(statue(2)->model, nullptr);
    // The record does name a texture, but without a model it is not loaded.
    EXPECT_EQ(statue(2)->texture, 0);

    // The addition goes in front of "-repeat", not at the end: "@rock-repeat.png" gives
    // "@rock_norm-repeat.seq".
    EXPECT_EQ(fake_texture_name(statue(3)->normal_map), "@rock_norm-repeat.seq");
    EXPECT_EQ(fake_texture_name(statue(3)->specular_map), "@rock_spec-repeat.seq");
    EXPECT_TRUE(message_logged("Warning: missing shape file @missing.shp"));
    // A texture name without an extension: the maps come from the model's name.
    EXPECT_EQ(fake_texture_name(statue(4)->normal_map), "@rock_norm.seq");
    // Angle -7: a turn about the vertical only (flat ground here anyway).
    EXPECT_NEAR(statue(4)->orientation[1][1], 1.0f, 1e-6);
    EXPECT_NEAR(statue(4)->orientation[0][0], cosf(-7.0f), 1e-6);
}

TEST_F(TrackObjects, StatuesSaveAndLoadBack) {
    write_fixture_file(roots.user + "cone.shp", "1\n0 0 0 1 1 1 1\n");
    add_statue(0, 0, 0, 0, "@gate.zm", "@gate.ppm", "@cone.shp");   // a gate statue
    // Leaves the gate statue at index 0 out of the saved file, since the gate file brings it back.
    first_file_statue = 1;
    add_statue(1.5f, 0.25f, 2, 0.75f, "@cone.zm", "@cone.png", "@cone.shp");
    add_statue(3, 0, 4, 4, "@rock.zm", nullptr, nullptr);
    add_statue(5, 1, 6, -1, nullptr, nullptr, "@cone.shp");
    // The gate, the first and the third file statue use the same shape file, yet each has a copy
    // of its own.
    ASSERT_EQ(shape_copies_alive, 3);
    ASSERT_EQ(save_statues(), 1);
    // A name passed as nullptr is written as the word "null", which keeps three names on every
    // line. The reader turns it back into a missing model or shape.
    EXPECT_EQ(saved("statues"),
              "[1.500000 0.250000 2.000000] 0.750000 @cone.zm @cone.png @cone.shp\n"
              "[3.000000 0.000000 4.000000] 4.000000 @rock.zm null null\n"
              "[5.000000 1.000000 6.000000] -1.000000 null null @cone.shp\n");
    clear_track_objects();
    EXPECT_EQ(shape_copies_alive, 0);   // the track's shape copies are freed

    // After the clear, the file's statues start at index 0, so the old index 1 is now 0.
    ASSERT_EQ(load_statues("@t/statues"), 1);
    ASSERT_EQ(track_statues.count, 3);
    EXPECT_EQ(statue(0)->x, 1.5f);
    EXPECT_EQ(statue(0)->y_offset, 0.25f);
    EXPECT_EQ(statue(0)->angle, 0.75f);
    EXPECT_NE(statue(0)->shape, nullptr);
    EXPECT_EQ(statue(1)->angle, 4.0f);
    EXPECT_EQ(statue(2)->model, nullptr);
    EXPECT_NE(statue(2)->shape, nullptr);
}

TEST_F(TrackObjects, WritersReportWhatTheyCouldNotDo) {
    track_folder = nullptr;
    // Without a folder there is nowhere to write. The writer returns 0 and logs the file it could
    // not open.
    EXPECT_EQ(save_billboards(), 0);
    EXPECT_TRUE(message_logged("Can't open 'billboards'"));
    EXPECT_EQ(save_statues(), 0);
    EXPECT_TRUE(message_logged("Can't open 'statues'"));
    // A folder that is a file in both data roots: nothing can be created,
    // and the writer says so.
    write_fixture_file(roots.user + "blocked", "x");
    write_fixture_file(roots.game + "blocked", "x");
    track_folder = "blocked";
    add_statue(1, 0, 1, 0, "@cone.zm", nullptr, nullptr);
    EXPECT_EQ(save_statues(), 0);
    // The failed save must leave the file that stands in the way untouched.
    EXPECT_EQ(read_fixture_file(roots.user + "blocked"), "x");
}

TEST_F(TrackObjects, FlaggersFile) {
    // Two points, height and width ratio, the duration and five textures.
    const std::string start =
        "[110 0 70] [110 5 70] 4 6 1.5 @fa.png @fb.png @fc.png @fd.png @fe.png\n";
    // The lap flagger has a single point, no duration and four textures. The lines have no
    // keywords, so their order decides what they are: start, lap, then the checkpoints.
    const std::string lap = "[130 1 90] 4 6 @l1.png @l2.png @l3.png @l4.png\n";
    // Must be set before the load, because gate numbers are brought into range while the file is
    // read. With 20 gates the highest number is 19.
    checkpoint_count = 20;
    ASSERT_EQ(load_flaggers(put("flaggers", start + lap +
                                                "[140 0 100] 2 3 300 -5 2 -1 @c1.png @c2.png\n"
                                                "[150 0 100] 2 3 0 1 2 3 @c3.png @c4.png\n"
                                                "[160 0 100] 2 3 0 1 @c5.png\n")
                                    .c_str()),
              1);
    const TrackFlaggers& f = track_flaggers;
    // Start, lap and two checkpoint flaggers have a billboard each. The last checkpoint line has
    // one texture name instead of two and is dropped.
    ASSERT_EQ(track_billboards.count, 4);
    EXPECT_EQ(f.start.billboard, 0);
    EXPECT_EQ(billboard(0)->y_offset, 0.0f);
    EXPECT_EQ(billboard(0)->width_ratio, 6.0f);
    EXPECT_EQ(fake_texture_name(f.start.textures[0]), "@fa.png");
    EXPECT_EQ(fake_texture_name(f.start.textures[4]), "@fe.png");
    EXPECT_EQ(f.start.point_b[1], 5.0f);
    EXPECT_EQ(f.start.duration, 1.5f);
    EXPECT_EQ(f.lap.billboard, 1);
    EXPECT_EQ(billboard(1)->y_offset, 1.0f);
    EXPECT_EQ(fake_texture_name(f.lap.textures[3]), "@l4.png");
    ASSERT_EQ(checkpoint_flaggers.count, 2);
    const CheckpointFlagger* c = grow_array_item<CheckpointFlagger>(&checkpoint_flaggers, 0);
    EXPECT_EQ(c->billboard, 2);
    // 300 is cut to the last gate, 19, while -5 becomes -1 and not 0. The 2 and the -1 stay as
    // they are.
    EXPECT_EQ(c->gates[0], 19);
    EXPECT_EQ(c->gates[1], -1);
    EXPECT_EQ(c->gates[2], 2);
    EXPECT_EQ(c->gates[3], -1);
    EXPECT_EQ(fake_texture_name(c->normal_texture), "@c1.png");
    EXPECT_EQ(fake_texture_name(c->alert_texture), "@c2.png");

    // A start flagger that does not read: no flaggers at all.
    clear_track_objects();
    // The duration is missing, so a texture name stands where a number is due. The lap line after
    // it is complete but is not used either.
    ASSERT_EQ(load_flaggers(put("flaggers", "[110 0 70] [110 5 70] 4 6 @fa.png\n" + lap).c_str()), 1);
    EXPECT_EQ(track_flaggers.start.billboard, -1);
    EXPECT_EQ(track_flaggers.lap.billboard, -1);
    // The value that clearing leaves when no start flagger was read.
    EXPECT_EQ(track_flaggers.start.duration, 1.0f);
    EXPECT_EQ(track_billboards.count, 0);

    // An incomplete lap flagger keeps the start flagger only.
    ASSERT_EQ(load_flaggers(put("flaggers", start + "[130 1 90] 4 6 @l1.png @l2.png\n").c_str()), 1);
    EXPECT_EQ(track_flaggers.start.billboard, 0);
    EXPECT_EQ(track_flaggers.lap.billboard, -1);
    // The dropped lap flagger must not leave a billboard behind.
    EXPECT_EQ(track_billboards.count, 1);

    // Without timing gates every gate number becomes -1.
    checkpoint_count = 0;
    clear_track_objects();
    ASSERT_EQ(load_flaggers(put("flaggers", start + lap + "[1 0 1] 2 3 5 0 -1 7 @c1 @c2\n").c_str()), 1);
    ASSERT_EQ(checkpoint_flaggers.count, 1);
    for (int g : grow_array_item<CheckpointFlagger>(&checkpoint_flaggers, 0)->gates) EXPECT_EQ(g, -1);
}

}  // namespace
