// Line plans: the circle a line ends on, which line continues which, the
// cost of a line under each plan type, and the planned first and normal lap
// over a small store of straight lanes (a lane continues only itself).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "race/line_plans.h"
#include "track/timing_gates.h"

namespace {

// A straight line of n points along x at lane z, 4 ft apart.
void lane(LineSlot* slot, int id, int n, float x0, float z, int completions, int ticks, int failures = 0) {
    free(slot->points);
    slot->points = (LinePoint*)malloc(sizeof(LinePoint) * (n > 0 ? n : 1));
    for (int i = 0; i < n; i++) slot->points[i] = LinePoint{x0 + 4.0f * i, 0, z, 40, 0};
    slot->count = n;
    slot->id = id;
    slot->completions = completions;
    slot->sum1 = completions * ticks;
    slot->failures = failures;
}

struct Plans : ::testing::Test {
    void SetUp() override {
        first_lap_segments = 1;
        normal_lap_segments = 2;
        make_line_store(3);
    }
    void TearDown() override {
        free_line_store();
        first_lap_segments = normal_lap_segments = 0;
    }
    LineSlot* slot(int g, int i) { return line_store + g * LINE_SLOTS_PER_SEGMENT + i; }
    // Lanes 0, 1, 2 at z = 0, 10, 20 in every segment, ids 100 g + lane + 1.
    void lanes(const int ticks[3][3], int completions = 5) {
        for (int g = 0; g < 3; g++)
            for (int l = 0; l < 3; l++) lane(slot(g, l), 100 * g + l + 1, 6, 40.0f * g, 10.0f * l, completions, ticks[g][l]);
    }
    int plan(int type, int g) { return line_plans[type * line_store_segments + g]; }
};

}  // namespace

TEST(CircleCentre, ThroughThreePointsAndTheFarPoint) {
    // On the circle of radius 10 about (5, 7).
    PlanPoint c = circle_centre(LinePoint{15, 2, 7, 0, 0}, LinePoint{5, 3, 17, 0, 0}, LinePoint{-5, 4, 7, 0, 0});
    EXPECT_NEAR(c.x, 5, 1e-9);
    EXPECT_NEAR(c.z, 7, 1e-9);
    EXPECT_EQ(c.y, 2);
    // In a line: 1000000 x (d.z, -d.x) from the middle of the first piece.
    c = circle_centre(LinePoint{0, 1, 0, 0, 0}, LinePoint{2, 1, 0, 0, 0}, LinePoint{4, 1, 0, 0, 0});
    EXPECT_DOUBLE_EQ(c.x, 1);
    EXPECT_DOUBLE_EQ(c.z, -2000000);
}

TEST(Continuation, CurveSpeedAndShortLines) {
    LineSlot a = {}, b = {};
    lane(&a, 1, 6, 0, 0, 0, 0);
    struct Case {
        int points;
        float z, speed;
        bool continues;
    } cases[] = {
        {6, 0, 40, true},
        {6, 2, 40, true},      // within 2.5 ft of the circle
        {6, 3, 40, false},
        {6, 0, 24, false},     // a arrives 16 ft/s faster
        {6, 0, 25, true},
        {2, 0, 40, true},      // two points may continue a line
        {1, 0, 40, false},     // one point cannot
    };
    for (const Case& k : cases) {
        lane(&b, 2, k.points, 30, k.z, 0, 0);
        for (int i = 0; i < k.points; i++) b.points[i].speed = k.speed;
        EXPECT_EQ(line_continues(a, b), k.continues) << k.points << " " << k.z << " " << k.speed;
    }
    lane(&a, 1, 2, 0, 0, 0, 0);
    lane(&b, 2, 6, 30, 0, 0, 0);
    EXPECT_FALSE(line_continues(a, b));     // a line of two points continues nothing
    free(a.points);
    free(b.points);
}

TEST(PlanCost, Types) {
    struct Case {
        int type, completions, sum1, failures, cost;
    } cases[] = {
        {0, 4, 400, 0, 1000000},        // too few completions however fast
        {0, 5, 5000, 0, 1000},
        {0, 5, 5000, 5, 1320},          // half failed: 320 ticks
        {1, 7, 7000, 1, 1091},          // 8/7 of 1/8
        {1, 1, 100, 7, 1000000},
        {2, 1, 1000, 0, 1000},          // one completion counts
        {2, 1, 1000, 1, 1640},          // 4 x 1/2 clamped to 1
        {2, 0, 0, 0, 1000000},
        {3, 0, 0, 0, 0},                // untried
        {3, 1, 0, 0, 5000},
        {3, 1, 0, 5, 100000},           // shunned
        {3, 1, 0, 4, 9000},             // 17: 5 bits
        {3, 20, 0, 2, 9000},            // 28: 5 bits
    };
    for (const Case& k : cases) {
        LineSlot s = {};
        s.completions = k.completions;
        s.sum1 = k.sum1;
        s.failures = k.failures;
        EXPECT_EQ(plan_line_cost(s, k.type), k.cost) << k.type << " " << k.completions << " " << k.failures;
    }
}

TEST_F(Plans, CheapestLoopAndAFirstLapThatArrivesAtIt) {
    // Lane 2 is fastest in the first-lap segment, lane 1 on the normal lap.
    const int ticks[3][3] = {{1000, 900, 700}, {1000, 800, 900}, {1000, 800, 900}};
    lanes(ticks);
    PlanCosts P;
    static PlanBackPointers back[2];
    plan_segment_costs(back, P, 1, 2, 0);
    EXPECT_EQ(P[1][1], 1600);
    EXPECT_EQ(P[0][0], 2000);
    EXPECT_EQ(P[0][1], PLAN_UNREACHABLE);
    EXPECT_EQ(back[0][1][1], 1);
    EXPECT_EQ(back[0][0][1], PLAN_NO_LINE);
    compute_line_plans();
    for (int t = 0; t < 3; t++) {
        EXPECT_EQ(plan(t, 0), 2) << t;      // lane 1, the one that reaches the loop
        EXPECT_EQ(plan(t, 1), 102) << t;
        EXPECT_EQ(plan(t, 2), 202) << t;
    }
}

TEST_F(Plans, FewCompletionsAndTypes) {
    const int ticks[3][3] = {{1000, 1000, 1000}, {1000, 800, 900}, {1000, 800, 900}};
    lanes(ticks);
    slot(2, 1)->completions = 1;            // lane 1 of segment 2: one fast ride
    slot(2, 1)->sum1 = 800;
    compute_line_plans();
    // Type 0: that line costs 1000000, so lane 2 wins the loop.
    EXPECT_EQ(plan(0, 1), 103);
    EXPECT_EQ(plan(0, 2), 203);
    EXPECT_EQ(plan(0, 0), 3);
    // Type 2 counts it: lane 1 wins, but the line is stored as 0.
    EXPECT_EQ(plan(2, 1), 102);
    EXPECT_EQ(plan(2, 2), 0);
    EXPECT_EQ(plan(2, 0), 2);
}

TEST_F(Plans, EqualLoopsStartAtTheLowestSlot) {
    const int ticks[3][3] = {{1000, 1000, 1000}, {900, 900, 900}, {900, 900, 900}};
    lanes(ticks);
    compute_line_plans();
    EXPECT_EQ(plan(0, 0), 1);
    EXPECT_EQ(plan(0, 1), 101);
    EXPECT_EQ(plan(0, 2), 201);
}

TEST_F(Plans, NoContinuationsOrNoLinesGiveNoPlan) {
    for (int g = 0; g < 3; g++)
        for (int l = 0; l < 3; l++) lane(slot(g, l), 100 * g + l + 1, 2, 40.0f * g, 10.0f * l, 9, 900);
    for (int i = 0; i < 3 * line_store_segments; i++) line_plans[i] = -1;
    compute_line_plans();
    for (int i = 0; i < 3 * line_store_segments; i++) EXPECT_EQ(line_plans[i], 0) << i;
    free_line_store();
    make_line_store(3);
    compute_line_plans();
    for (int i = 0; i < 3 * line_store_segments; i++) EXPECT_EQ(line_plans[i], 0) << i;
}
