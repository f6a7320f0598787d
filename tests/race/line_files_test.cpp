// The racing-line store: how lines are judged and evicted, the lines files
// read back as written (and what a damaged file keeps), and the clean-up of
// crowded first-lap segments.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "race/line_files.h"
#include "race/race_options.h"
#include "tests/support/file_fixtures.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace {

// A line of n points along x from (x0, 0, z) with the statistics given.
void fill_line(LineSlot* slot, int n, float x0, float z, float dz = 0) {
    // The slot owns its points, so a refill frees the old ones first; a slot still holding null is
    // fine too, since free ignores null.
    free(slot->points);
    slot->points = (LinePoint*)malloc(sizeof(LinePoint) * n);
    for (int i = 0; i < n; i++) slot->points[i] = LinePoint{x0 + 4.0f * i, 1.5f, z + dz * i, 30.0f + i, -0.1f};
    slot->count = n;
    // Every line gets the same two times, so a test that wants one line to stand out changes time2
    // or the statistics afterwards. Those statistics are left alone here and survive a refill.
    slot->time1 = 500;
    slot->time2 = 1000;
}

struct Lines : ::testing::Test {
    FixtureRoots roots;
    void SetUp() override {
        roots = make_fixture_roots(DV_TEST_TMP_DIR "lines/");
        // The 2 first-lap and 3 normal-lap segments add up to the 5 of the store, which is also
        // the number the header "ct03 5" must carry.
        first_lap_segments = 2;
        normal_lap_segments = 3;
        make_line_store(5);
        track_folder = "course";
        learn_lines = 1;
    }
    // These globals outlive a test, so they go back to their idle values for whichever test runs
    // next.
    void TearDown() override {
        free_line_store();
        first_lap_segments = normal_lap_segments = 0;
        track_folder = nullptr;
        learn_lines = 0;
        lines_file_index = -1;
    }
    void write_lines(const std::string& text) { write_fixture_file(roots.user + "course/lines_expert", text); }
};

}  // namespace

TEST(LineJudging, ExpectedTime) {
    // Zeroed, with no points: the expected time follows from the statistics alone. Untried, time2
    // counts 5/4, so 1000 gives 1250. Once completed, the mean of sum2 replaces it, as 3000 / 2 =
    // 1500. Failures add their share of 640 ticks. The last case would reach 2500000000 and stops
    // at the largest int.
    LineSlot s = {};
    struct Case {
        int time2, completions, sum2, failures, expected;
    } cases[] = {
        {1000, 0, 0, 0, 1250},
        {1000, 0, 0, 3, 1250 + 640},          // untried with failures
        {1000, 4, 4000, 1, 1000 + 128},       // 4 completions and 1 failure add 640 / 5
        {1000, 2, 3000, 0, 1500},
        {2000000000, 0, 0, 0, 2147483647},    // no overflow from a stored time
    };
    for (const Case& c : cases) {
        s.time2 = c.time2;
        s.completions = c.completions;
        s.sum2 = c.sum2;
        s.failures = c.failures;
        EXPECT_EQ(expected_line_time(&s), c.expected) << c.time2 << " " << c.completions << " " << c.failures;
    }
}

TEST(LineJudging, Eviction) {
    LineSlot slots[LINE_SLOTS_PER_SEGMENT] = {};
    for (LineSlot& s : slots) s.time2 = LINE_EMPTY_TIME;
    // With every slot empty there is nothing to evict, and the answer is -1 instead of a slot.
    EXPECT_EQ(pick_line_to_evict(slots), -1);
    // 45 lines sharing their starts in pairs; all proven: the slowest goes.
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        // The integer division gives slots 0 and 1 z 0, slots 2 and 3 z 10, and so on. Slot 44 is
        // left alone at z 220 until it is moved below.
        fill_line(&slots[i], 3, 0, (float)(i / 2) * 10);
        slots[i].completions = 2;
        slots[i].sum2 = 2000 + 10 * (i % 7);
    }
    fill_line(&slots[44], 3, 0, 210);           // pairs with 42 and 43 at z 210
    // A mean of 1500, against at most 2060 / 2 = 1030 for the others.
    slots[20].sum2 = 3000;
    EXPECT_EQ(pick_line_to_evict(slots), 20);
    // 22 proven (slots 0-21): they are spared even when slowest.
    for (int i = 22; i < LINE_SLOTS_PER_SEGMENT; i++) slots[i].completions = 0;
    // Slot 20 still expects 1500, more than the 1250 of any untried line, yet it is passed over
    // because it is proven.
    EXPECT_EQ(pick_line_to_evict(slots), 22);   // untried lines tie at 1250: the lowest slot
    // A start nobody shares counts 3/4: slot 22 moved away, and 23 whose
    // start it shared, are both spared.
    fill_line(&slots[22], 3, 500, 500);
    // Slots 22 and 23 now count 1250 x 3/4 = 937.5 each, while 24 still shares its start with 25
    // and keeps the full 1250.
    EXPECT_EQ(pick_line_to_evict(slots), 24);
    for (LineSlot& s : slots) free(s.points);
}

TEST(LineJudging, SegmentsCross) {
    // Crossing is judged in the x-z plane. The first segment runs along z = 0, and the other
    // points lie over its middle at z 5, -5 and 0.
    LinePoint a0{0, 0, 0, 0, 0}, a1{10, 0, 0, 0, 0};
    LinePoint up{5, 0, 5, 0, 0}, down{5, 0, -5, 0, 0}, on{5, 0, 0, 0, 0};
    EXPECT_TRUE(segments_cross(a0, a1, up, down));
    EXPECT_FALSE(segments_cross(a0, a1, up, up));
    // A point exactly on the line sides with up, so touching the line from below is a crossing and
    // touching it from above is not.
    EXPECT_TRUE(segments_cross(a0, a1, on, down));  // 0 is not negative
    EXPECT_FALSE(segments_cross(a0, a1, on, up));
}

TEST_F(Lines, SaveAndLoadBack) {
    LineSlot* g0 = line_segment(0);
    LineSlot* g3 = line_segment(3);
    // Slot 4, with the slots before it empty, shows whether saving skips gaps.
    fill_line(&g0[4], 5, 10, 20);
    g0[4].completions = 3;
    g0[4].sum1 = 1200;
    g0[4].sum2 = 2700;
    g0[4].best1 = 390;
    g0[4].best2 = 880;
    g0[4].failures = 1;
    fill_line(&g3[0], 2, -3.25f, 7.125f);
    fill_line(&g3[9], 3, 0.000001f, 1e6f);
    g3[9].sum2 = 300000000;     // comes back clamped
    g3[9].completions = 3;
    save_lines("lines_expert");
    std::string text = read_fixture_file(roots.user + "course/lines_expert");
    // Five segments, then one line in segment 0, then the 5 points of that line.
    EXPECT_EQ(text.substr(0, 10), "ct03 5\n1\n5");
    // Emptied first, so that whatever is found afterwards came from the file.
    clear_line_store();
    load_lines(2);
    EXPECT_EQ(lines_file_index, 2);
    const LineSlot& a = line_segment(0)[0];     // packed into the first slots
    ASSERT_EQ(a.count, 5);
    EXPECT_EQ(a.completions, 3);
    EXPECT_EQ(a.sum1, 1200);
    EXPECT_EQ(a.sum2, 2700);
    EXPECT_EQ(a.best1, 390);
    EXPECT_EQ(a.failures, 1);
    // The fifth point: x is 10 + 4 x 4 and speed is 30 + 4.
    EXPECT_FLOAT_EQ(a.points[4].x, 26.0f);
    EXPECT_FLOAT_EQ(a.points[4].speed, 34.0f);
    // The file has no field for an id, so loading has to give the line one.
    EXPECT_NE(a.id, 0);
    EXPECT_EQ(line_segment(0)[4].count, 0);
    EXPECT_EQ(line_segment(3)[0].count, 2);
    ASSERT_EQ(line_segment(3)[1].count, 3);
    // The sum was too large, so completions drop from 3 to 1 and the sum becomes the mean,
    // 300000000 / 3.
    EXPECT_EQ(line_segment(3)[1].completions, 1);
    EXPECT_EQ(line_segment(3)[1].sum2, 100000000);
    EXPECT_EQ(line_segment(1)[0].count, 0);
    // Not learning: nothing is written.
    learn_lines = 0;
    // The file of the first save must go, or its presence would hide that the second one wrote
    // nothing.
    remove_fixture_tree(roots.user + "course/lines_expert");
    save_lines("lines_expert");
    EXPECT_FALSE(fixture_exists(roots.user + "course/lines_expert"));
}

TEST_F(Lines, Rescaling) {
    // A line reads as point count, time1, time2, completions, the two bests, sum1, sum2 and
    // failures. Each point follows as x, y and z in brackets, then speed and one more value. The
    // four closing zeros are the other segments, without lines.
    write_lines(
        "ct03 5\n2\n"
        "1 500 1000 70000 400 900 7000000 14000000 10\n[1 2 3] 4 5\n"
        "1 500 1000 3 400 900 900 300000000 4\n[1 2 3] 4 5\n"
        "0\n0\n0\n0\n");
    load_lines(2);
    const LineSlot* g = line_segment(0);
    // Both counts halve and the sums follow, so the means stay: 7000000 / 70000 and 3500000 /
    // 35000 are both 100.
    EXPECT_EQ(g[0].completions, 35000);
    EXPECT_EQ(g[0].failures, 5);
    EXPECT_EQ(g[0].sum1, 3500000);
    EXPECT_EQ(g[0].sum2, 7000000);
    // Here 3 completions become 1 and 4 failures become 2, and each sum turns into its old mean:
    // 900 / 3 = 300.
    EXPECT_EQ(g[1].completions, 1);
    EXPECT_EQ(g[1].failures, 2);
    EXPECT_EQ(g[1].sum1, 300);
    EXPECT_EQ(g[1].sum2, 100000000);
}

TEST_F(Lines, BadFilesKeepWhatWasRead) {
    // A complete, untried line of one point, used as the good part of each text.
    std::string one = "1 500 1000 0 1000000 1000000 0 0 0\n[1 2 3] 4 5\n";
    // A wrong header loads nothing. A cut-off line, an impossible point count or a value that is
    // not finite ends the reading there, so a good segment 1 after it is not reached. A negative
    // statistic costs only its own line, and reading goes on.
    struct Case {
        const char* what;
        std::string text;
        int lines_in_segment0, lines_in_segment1;
    } cases[] = {
        {"no header", "ct02 5\n1\n" + one, 0, 0},
        {"other segment count", "ct03 4\n1\n" + one, 0, 0},
        {"truncated", "ct03 5\n2\n" + one + "1 500 1000 0 1000000 1000000 0 0 0\n[1 2", 1, 0},
        {"huge point count", "ct03 5\n2\n" + one + "99999999 1 1 0 1 1 0 0 0\n[1 2 3] 4 5\n1\n" + one, 1, 0},
        {"not finite", "ct03 5\n2\n" + one + "1 500 1000 0 1 1 0 0 0\n[1 nan 3] 4 5\n1\n" + one, 1, 0},
        {"negative statistic", "ct03 5\n2\n1 500 -1000 0 1 1 0 0 0\n[1 2 3] 4 5\n" + one + "1\n" + one, 1, 1},
        {"huge line count", "ct03 5\n99999999\n" + one + one, 2, 0},
        {"free white space", "ct03 5 1 1 500 1000 0 1000000 1000000 0 0 0 [ 1 2 3 ] 4 5 1\n" + one, 1, 1},
    };
    for (const Case& c : cases) {
        // Lines of the previous case must not be counted in this one.
        clear_line_store();
        write_lines(c.text);
        load_lines(2);
        int n0 = 0, n1 = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            n0 += line_segment(0)[i].count > 0;
            n1 += line_segment(1)[i].count > 0;
        }
        EXPECT_EQ(n0, c.lines_in_segment0) << c.what;
        EXPECT_EQ(n1, c.lines_in_segment1) << c.what;
    }
}

TEST_F(Lines, FortySevenLinesKeepFortyFive) {
    std::string text = "ct03 5\n47\n";
    for (int i = 0; i < 47; i++) text += "1 " + std::to_string(100 + i) + " 1000 0 1 1 0 0 0\n[1 2 3] 4 5\n";
    text += "1\n1 7 7 0 1 1 0 0 0\n[1 2 3] 4 5\n";
    write_lines(text);
    load_lines(2);
    // Times run from 100, so 144 is the 45th line: the first ones are kept, not the last.
    EXPECT_EQ(line_segment(0)[44].time1, 144);
    // The two surplus lines were still read past, or segment 1 would have started in the wrong
    // place.
    EXPECT_EQ(line_segment(1)[0].time1, 7);
}

TEST_F(Lines, PruningCrowdedFirstLapSegments) {
    // Segment 0: 44 parallel lines, none crossing: only the evicted one goes.
    // Segment 1: 45 lines, one crossing all others: it goes with the evicted.
    // Segment 2 (a normal-lap segment): 45 lines stay.
    for (int i = 0; i < 44; i++) fill_line(&line_segment(0)[i], 4, 0, 3.0f * i);
    // An untried line expects 5/4 of time2, so this one stands at 6250 against 1250 and is the one
    // evicted.
    line_segment(0)[7].time2 = 5000;
    for (int i = 0; i < 45; i++) fill_line(&line_segment(1)[i], 4, 0, 3.0f * i);
    // Its z runs -10, 50, 110, 170 over the same x range as the others, which lie between 0 and
    // 132, so it cuts through each of them.
    fill_line(&line_segment(1)[30], 4, 0, -10, 60);
    for (int i = 0; i < 45; i++) fill_line(&line_segment(2)[i], 4, 0, 3.0f * i);
    // The same crossing line as in segment 1; it stays because only segments 0 and 1 belong to the
    // first lap.
    fill_line(&line_segment(2)[30], 4, 0, -10, 60);
    prune_lines();
    auto lines = [](int g) {
        int n = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += line_segment(g)[i].count > 0;
        return n;
    };
    // 44 lines already count as crowded, although one slot was still free.
    EXPECT_EQ(lines(0), 43);
    EXPECT_EQ(line_segment(0)[7].count, 0);
    EXPECT_EQ(lines(1), 43);
    EXPECT_EQ(line_segment(1)[30].count, 0);
    EXPECT_EQ(lines(2), 45);
}
