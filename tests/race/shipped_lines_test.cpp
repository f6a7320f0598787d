// The racing lines shipped with the sample track: five lanes per segment
// (one line per second starting gate in the first, two to a lane), each lane
// continuing itself and no other across every gate, points at a ridden
// bike's height, and the slower skills slower.
#include <gtest/gtest.h>
#include <math.h>

#include "race/line_files.h"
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

// The centre in x and z of the circle through three points (the far point
// for points in a line).
void circle_centre(const LinePoint& p0, const LinePoint& p1, const LinePoint& p2, double* cx, double* cz) {
    double dx = p1.x - p0.x, dz = p1.z - p0.z, hx = (p2.x - p1.x) / 2, hz = (p2.z - p1.z) / 2;
    double m1x = p0.x + dx / 2, m1z = p0.z + dz / 2, m2x = p1.x + hx, m2z = p1.z + hz;
    double D = dz * hx - dx * hz;
    double t = fabs(D) > 0.000001 ? (hx * m2x + hz * m2z - hx * m1x - hz * m1z) / D : 1000000;
    *cx = m1x + t * dz;
    *cz = m1z - t * dx;
}

// Whether line j continues line i: it picks up the curve i ends on.
bool continues(const LineSlot& i, const LineSlot& j) {
    if (i.count < 3 || j.count < 2) return false;
    double cx, cz;
    const LinePoint* a = i.points + i.count - 3;
    circle_centre(a[0], a[1], a[2], &cx, &cz);
    double R = hypot(a[2].x - cx, a[2].z - cz);
    double d0 = hypot(j.points[0].x - cx, j.points[0].z - cz), d1 = hypot(j.points[1].x - cx, j.points[1].z - cz);
    double lo = fmax(R - 2.5, 0);
    return lo * lo <= d0 * d0 && d0 * d0 <= (R + 2.5) * (R + 2.5) && fabs(d1 - d0) <= 2 &&
           fabs(a[2].speed) <= fabs(j.points[0].speed) + 15;
}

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
                    EXPECT_EQ(continues(line_segment(g)[i], line_segment(next)[j]), j == lane)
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
