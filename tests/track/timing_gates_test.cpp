// The timing gates file: starting gate, timing gates and laps, the empty
// racing-line store it makes, and saving it back.
#include <gtest/gtest.h>
#include <math.h>

#include <string>

#include "engine/shape_cache.h"
#include "tests/support/file_fixtures.h"
#include "tests/support/track_fakes.h"
#include "track/line_store.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

namespace {

// Fixture for the gate file tests. A test hands its text to load, which writes it as the
// timing_gates file of folder "t" in a scratch user root and runs load_timing_gates on it. The
// results land in globals: gates, laps, statues and the racing-line store. Those globals outlive a
// test, so they are cleared both before and after it.
class TimingGates : public ::testing::Test {
protected:
    FixtureRoots roots;
    void SetUp() override {
        roots = make_fixture_roots(std::string(DV_TEST_TMP_DIR) + "gates/");
        install_fake_art_services();
        clear_track_objects();
        clear_timing_gates();
        // save_timing_gates takes no path and writes into the folder named here, so it must match
        // the "t/" that load and saved use.
        track_folder = "t";
    }
    void TearDown() override {
        clear_timing_gates();
        clear_track_objects();
        track_folder = nullptr;
    }
    // Starting gates add statues, so the statues are cleared first and track_statues.count then
    // speaks for this file alone. The timing gates are left as they were on purpose: a second load
    // in one test shows that load_timing_gates itself drops the old ones.
    int load(const std::string& text) {
        clear_track_objects();
        write_fixture_file(roots.user + "t/timing_gates", text);
        return load_timing_gates("@t/timing_gates");
    }
    std::string saved() { return read_fixture_file(roots.user + "t/timing_gates"); }
};

std::string gate_lines(int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += "[" + std::to_string(i) + " 0 5] 0\n";
    return text;
}

// Five gates, numbered 0 to 4 by their place in the list. The first number of a line is the
// radius. The text ends in a newline so that a lap section can follow directly.
const std::string checkpoints =
    "checkpoints:\n"
    "5 [10 0 10] [0 0 1]\n"
    "5 [20 0 10] [1 0 0]\n"
    "5 [30 0 10] [1 0 0]\n"
    "5 [40 0 10] [0 0 -1]\n"
    "5 [50 0 10] [0 0 -1]\n";

TEST_F(TimingGates, SectionsAndLimits) {
    struct Case {
        const char* name;
        std::string file;
        // Lengths count every entry of a lap, segments leave out entries of 100000 and above. "0 1
        // 100002 3" therefore has length 4 but 3 segments.
        int start_gates, gates, first_length, normal_length, first_segments, normal_segments;
    } cases[] = {
        {"whole course", "startinggate:\n[1 2 3] 0.5\n[4 5 6] 0.5\n" + checkpoints +
                             "firstlap:\n0 1 100002 3\nnormallap:\n4 0\n",
         2, 5, 4, 2, 3, 2},
        {"no starting gate", checkpoints + "firstlap: 0 1 normallap: 2\n", 0, 5, 2, 1, 2, 1},
        {"170 gate lines", "startinggate:\n" + gate_lines(170) + checkpoints +
                               "firstlap:\n0\nnormallap:\n1\n",
         160, 5, 1, 1, 1, 1},
        {"no normal lap", "startinggate:\n[1 2 3] 0\n" + checkpoints + "firstlap:\n0 1\n", 1, 0,
         0, 0, 0, 0},
        {"a lap without a counted gate", checkpoints + "firstlap:\n0 1\nnormallap:\n100001\n", 0,
         0, 0, 0, 0, 0},
        {"no gates", "startinggate:\n[1 2 3] 0\ncheckpoints:\nfirstlap:\n0\nnormallap:\n0\n", 1,
         0, 0, 0, 0, 0},
        // A blank line ends the starting gate; without a "checkpoints:"
        // line nothing else is read.
        {"blank line in the starting gate", "startinggate:\n[1 2 3] 0\n\n[4 5 6] 0\n" +
                                                checkpoints + "firstlap:\n0\nnormallap:\n0\n",
         1, 0, 0, 0, 0, 0},
        {"empty file", "", 0, 0, 0, 0, 0, 0},
    };
    // The cases run on one fixture without clearing the gates, so a case that expects 0 also
    // proves that the counts of the case before it are gone.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An incomplete file is not an error. If a lap is missing or has no counted gate, the
        // gates and both laps are dropped together, but the starting gates stay.
        ASSERT_EQ(load(c.file), 1);
        EXPECT_EQ(start_gate_count, c.start_gates);
        // One statue per starting gate, so the limit of 160 shows in both counts.
        EXPECT_EQ(track_statues.count, c.start_gates);
        EXPECT_EQ(checkpoint_count, c.gates);
        EXPECT_EQ(first_lap_length, c.first_length);
        EXPECT_EQ(normal_lap_length, c.normal_length);
        EXPECT_EQ(first_lap_segments, c.first_segments);
        EXPECT_EQ(normal_lap_segments, c.normal_segments);
        // One store serves both laps: 3 + 2 = 5 segments for the whole course.
        EXPECT_EQ(line_store_segments, c.first_segments + c.normal_segments);
        EXPECT_EQ(track_checkpoints == nullptr, checkpoint_count == 0);
    }
}

TEST_F(TimingGates, TwoHundredFiftySixGatesAreKept) {
    std::string t = "checkpoints:\n";
    // The radius equals the gate's number, which lets a later check tell the records apart.
    for (int i = 0; i < 300; i++) t += std::to_string(i) + " [0 0 0] [0 0 1]\n";
    ASSERT_EQ(load(t), 1);
    // The 257th record is read as the next section's word: no laps follow.
    EXPECT_EQ(checkpoint_count, 0);
    // Cutting before record 256 leaves records 0 to 255, exactly the limit, so the lap sections
    // are found. Entry 255 names the last gate and is kept as it is.
    ASSERT_EQ(load(t.substr(0, t.find("256 [")) + "firstlap:\n255\nnormallap:\n7\n"), 1);
    EXPECT_EQ(checkpoint_count, 256);
    EXPECT_EQ(track_checkpoints[255].radius, 255.0f);
    EXPECT_EQ(lap_sequence[0], 255);
}

TEST_F(TimingGates, StartGatesAndTheirStatues) {
    // The default shape must exist, or the first gate's statue would have none. "@gate2.shp" is
    // left out deliberately.
    write_fixture_file(roots.game + "startgate.shp", "1\n0 1 0 1 1 1 1\n");
    ASSERT_EQ(load("startinggate:\n"
                   "[10 1 20] 4\n"
                   "[12 1 20] -0.5 @gate2.zm null @gate2.shp\n"
                   "[14 1 20] 1 @gate3.zm\n" +
                   checkpoints + "firstlap:\n0\nnormallap:\n0\n"),
              1);
    ASSERT_EQ(start_gate_count, 3);
    // An angle of 4 is more than half a turn, so one full turn is taken off: 4 - 6.283185 =
    // -2.283185. The -0.5 of the second gate is already in range.
    EXPECT_FLOAT_EQ(start_gates.angle[0], (float)(4 - 2 * M_PI));
    EXPECT_EQ(start_gates.position[0][0], 10.0f);
    EXPECT_EQ(start_gates.angle[1], -0.5f);
    const Statue* s0 = grow_array_item<Statue>(&track_statues, start_gates.statue[0]);
    float a = start_gates.angle[0];
    // The statue stands 3 units behind the gate along its angle, not on it. For this angle that
    // gives x = 10 + 2.27 = 12.27 and z = 20 + 1.96 = 21.96.
    EXPECT_FLOAT_EQ(s0->x, 10 - 3 * sinf(a));
    EXPECT_FLOAT_EQ(s0->z, 20 - 3 * cosf(a));
    EXPECT_EQ(s0->y_offset, 1.0f);
    EXPECT_STREQ((const char*)s0->model, "@startgate.zm");
    EXPECT_EQ(fake_texture_name(s0->texture), "@startgate.ppm");
    EXPECT_STREQ(shape_name(s0->shape), "@startgate.shp");
    const Statue* s1 = grow_array_item<Statue>(&track_statues, start_gates.statue[1]);
    EXPECT_STREQ((const char*)s1->model, "@gate2.zm");
    EXPECT_EQ(s1->texture, 0);          // "null"
    EXPECT_EQ(s1->shape, nullptr);      // no such file
    const Statue* s2 = grow_array_item<Statue>(&track_statues, start_gates.statue[2]);
    EXPECT_EQ(fake_texture_name(s2->texture), "@startgate.ppm");

    // The saved text differs from the loaded one: the angle is written after wrapping, a shape
    // that did not load becomes "null", and a gate with any name of its own gets all three names
    // written out.
    ASSERT_EQ(save_timing_gates(), 1);
    std::string text = saved();
    EXPECT_NE(text.find("[10.000000 1.000000 20.000000] -2.283185\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[12.000000 1.000000 20.000000] -0.500000 @gate2.zm null null\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("1.000000 @gate3.zm @startgate.ppm @startgate.shp\n"), std::string::npos)
        << text;
}

TEST_F(TimingGates, LapEntriesAreBroughtToTheGates) {
    ASSERT_EQ(load(checkpoints + "firstlap:\n100003 7 -2 100009 1\nnormallap:\n250001 4\n"), 1);
    ASSERT_EQ(checkpoint_count, 5);
    // With gates 0 to 4, 7 becomes 4 and -2 becomes 0. Entries from 100000 up are limited in the
    // same way above their base: 100009 and 250001 both become 100004. The normal lap follows the
    // first lap in the same array.
    int expected[] = {100003, 4, 0, 100004, 1, 100004, 4};
    ASSERT_EQ(first_lap_length + normal_lap_length, 7);
    for (int i = 0; i < 7; i++) EXPECT_EQ(lap_sequence[i], expected[i]) << i;
    EXPECT_EQ(first_lap_segments, 3);
    EXPECT_EQ(normal_lap_segments, 1);
}

TEST_F(TimingGates, RacingLineStoreStartsEmpty) {
    ASSERT_EQ(load(checkpoints + "firstlap:\n0 1 100002\nnormallap:\n3 4 0\n"), 1);
    ASSERT_EQ(line_store_segments, 5);
    ASSERT_NE(line_plans, nullptr);
    // A value other than 0 is planted so that the check below proves the reset by the second load.
    line_serial = 9;
    ASSERT_EQ(load(checkpoints + "firstlap:\n0 1 100002\nnormallap:\n3 4 0\n"), 1);
    EXPECT_EQ(line_serial, 0);
    for (int i = 0; i < 5 * LINE_SLOTS_PER_SEGMENT; i++) {
        const LineSlot& s = line_store[i];
        ASSERT_EQ(s.points, nullptr);
        ASSERT_EQ(s.count, 0);
        ASSERT_EQ(s.time1, 1000000);
        ASSERT_EQ(s.time2, 1000000);
        ASSERT_EQ(s.best1, 1000000);
        ASSERT_EQ(s.best2, 1000000);
        ASSERT_EQ(s.completions + s.sum1 + s.sum2 + s.failures + s.id, 0);
    }
    for (int i = 0; i < 15; i++) EXPECT_EQ(line_plans[i], 0);
    clear_timing_gates();
    EXPECT_EQ(line_store, nullptr);
    EXPECT_EQ(line_plans, nullptr);
}

TEST_F(TimingGates, SaveAndLoadBack) {
    write_fixture_file(roots.game + "startgate.shp", "1\n0 1 0 1 1 1 1\n");
    // Written just as the writer formats it, with six decimals and a space after each lap entry,
    // so the texts can be compared whole. Gates with the three default names are saved without
    // names.
    const std::string file =
        "startinggate:\n"
        "[100.000000 0.000000 60.000000] 0.000000\n"
        "[104.500000 0.250000 60.000000] 1.500000\n"
        "checkpoints:\n"
        "6.000000 [128.000000 0.000000 100.000000] [0.000000 0.000000 1.000000]\n"
        "7.500000 [200.000000 1.000000 128.000000] [1.000000 0.000000 0.000000]\n"
        "firstlap:\n"
        "0 100001 1 \n"
        "normallap:\n"
        "1 0 \n";
    ASSERT_EQ(load(file), 1);
    ASSERT_EQ(save_timing_gates(), 1);
    EXPECT_EQ(saved(), file);
    ASSERT_EQ(load(saved()), 1);
    EXPECT_EQ(start_gate_count, 2);
    EXPECT_EQ(checkpoint_count, 2);
    EXPECT_EQ(track_checkpoints[1].radius, 7.5f);
    EXPECT_EQ(first_lap_segments, 2);

    // A track without gates writes an empty file.
    clear_timing_gates();
    ASSERT_EQ(save_timing_gates(), 1);
    EXPECT_EQ(saved(), "");
    track_folder = nullptr;
    EXPECT_EQ(save_timing_gates(), 0);
}

TEST_F(TimingGates, NumbersThatAreNotFiniteRefuseTheFile) {
    EXPECT_EQ(load("startinggate:\n[1e999 0 0] 0\n"), 0);
    EXPECT_EQ(load("startinggate:\n[0 0 0] nan\n"), 0);
    // The bad line comes after five good gates, and still none of them is kept.
    EXPECT_EQ(load(checkpoints + "1e999 [0 0 0] [0 0 1]\nfirstlap:\n0\nnormallap:\n0\n"), 0);
    EXPECT_EQ(checkpoint_count, 0);
    // A missing file counts as a track without gates, not as a failure.
    EXPECT_EQ(load_timing_gates("@t/none"), 1);
}

}  // namespace
