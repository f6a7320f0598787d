// The racing lines shipped with the sample track: five lanes per segment
// (one line per second starting gate in the first, two to a lane), each lane
// continuing itself and no other across every gate, points at a ridden
// bike's height, and the slower skills slower.
#include <gtest/gtest.h>
#include <math.h>

#include "race/line_files.h"
#include "race/line_plans.h"
#include "tests/support/sample_race.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace {

struct ShippedLines : SampleRaceTest {
    void SetUp() override {
        SampleRaceTest::SetUp();
        if (IsSkipped()) return;
        start({LINEUP_ROBOT});
    }
};

int lines_in(int g) {
    int n = 0;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += line_segment(g)[i].count > 0;
    return n;
}

}  // namespace

TEST_F(ShippedLines, LanesContinueAcrossEveryGate) {
    const int FS = first_lap_segments, NS = normal_lap_segments;
    for (int skill = 0; skill < LINE_FILE_SKILLS; skill++) {
        clear_line_store();
        load_lines(skill);
        ASSERT_EQ(lines_in(0), 10) << skill;
        for (int g = 1; g < FS + NS; g++) ASSERT_EQ(lines_in(g), 5) << skill << " " << g;
        // Every lane goes on in itself at the next segment and in no other
        // lane, so a plan follows whole lanes; the start lines go on in the
        // lane they merge into.
        for (int g = 0; g < FS + NS; g++) {
            int next = g + 1 < FS + NS ? g + 1 : FS;
            for (int i = 0; i < lines_in(g); i++) {
                int lane = g == 0 ? i / 2 : i;     // two start lines to a lane, in order
                for (int j = 0; j < 5; j++)
                    EXPECT_EQ(line_continues(line_segment(g)[i], line_segment(next)[j]), j == lane)
                        << "skill " << skill << " segment " << g << " line " << i << " -> " << j;
            }
        }
    }
}

TEST_F(ShippedLines, PointsRideAtTheFramesHeight) {
    clear_line_store();
    load_lines(2);
    int grounded = 0, airborne = 0;
    double lowest = 1e9, highest = -1e9;
    for (int g = 0; g < line_store_segments; g++)
        for (int i = 0; i < lines_in(g); i++) {
            const LineSlot& l = line_segment(g)[i];
            for (int k = 0; k < l.count; k++) {
                const LinePoint& p = l.points[k];
                if (p.speed < 0) {
                    airborne++;
                    continue;
                }
                grounded++;
                double above = p.y - height_grid_sample(current_terrain, p.x, p.z);
                lowest = fmin(lowest, above);
                highest = fmax(highest, above);
                EXPECT_LE(fabs(p.lean), 0.9f);
            }
        }
    EXPECT_GT(airborne, 0);     // the jumps are flown
    EXPECT_GT(grounded, 10 * airborne);
    EXPECT_GT(lowest, 1.0);
    EXPECT_LT(highest - lowest, 0.01);
    // Segment 0 counts from the race clock's start with the drop at 14 s.
    EXPECT_GT(line_segment(0)[0].time1, 14 * 128);
}

TEST_F(ShippedLines, SlowerSkillsRideSlower) {
    std::vector<double> mean(LINE_FILE_SKILLS);
    for (int skill = 0; skill < LINE_FILE_SKILLS; skill++) {
        clear_line_store();
        load_lines(skill);
        double sum = 0;
        for (int g = first_lap_segments; g < line_store_segments; g++) sum += line_segment(g)[2].time1;
        mean[skill] = sum;
    }
    EXPECT_NEAR(mean[2] / mean[0], 0.8, 0.05);
    EXPECT_NEAR(mean[2] / mean[1], 0.9, 0.04);
}
