// Line plans: a racing line only helps when the line of the next segment
// continues it, so the lines of consecutive segments are chained into the
// cheapest run under a plan type (0-2 weigh failures ever more heavily,
// 3 explores seldom-tried lines) by dynamic programming over segments.
// compute_line_plans fills line_plans at race start with the best first lap
// and the best repeating normal lap for types 0-2; the robot driver runs
// plan_segment_costs over the next eight segments when it picks a line.
#pragma once
#include <cstdint>

#include "track/line_store.h"

enum {
    PLAN_TYPES = 4,
    PLAN_COMPUTED_TYPES = 3,               // rows of line_plans
    PLAN_NO_LINE = LINE_SLOTS_PER_SEGMENT, // back pointer: no line
    PLAN_UNREACHABLE = 100000000,
    PLAN_NO_DATA = 1000000,
    PLAN_MIN_COMPLETIONS = 5,              // fewer: the plan stores 0
};

struct PlanPoint {
    double x, y, z;
};

// One step's back pointers: [start line][arriving line] -> line of the
// step's segment on the cheapest chain, PLAN_NO_LINE for none.
typedef uint8_t PlanBackPointers[LINE_SLOTS_PER_SEGMENT][LINE_SLOTS_PER_SEGMENT];
typedef int PlanCosts[LINE_SLOTS_PER_SEGMENT][LINE_SLOTS_PER_SEGMENT];

// The centre in x and z of the circle through the three points (y is p0's);
// for points in a line a far point 1000000 times the first piece turned a
// quarter to the right from the middle of that piece.
PlanPoint circle_centre(const LinePoint& p0, const LinePoint& p1, const LinePoint& p2);
// 1 when line `next` (of the following segment) picks up the curve that
// line `line` ends on, and `line` does not arrive much faster than `next`
// begins.
bool line_continues(const LineSlot& line, const LineSlot& next);
// A line's cost in ticks under a plan type (PLAN_NO_DATA for too few
// completions under types 0-2).
int plan_line_cost(const LineSlot& slot, int type);
// Fills P and the b - 1 back pointer tables for the run of raw segments
// a .. a + b - 1 (each taken from its store segment) arriving in segment
// a + b: P[r][x] is the cheapest chain from line r of segment a to line x
// of segment a + b, counting every line but x; PLAN_UNREACHABLE for none.
void plan_segment_costs(PlanBackPointers* back, PlanCosts& P, int a, int b, int type);
// Fills the first_lap_segments + normal_lap_segments entries of one plan
// type (ids, 0 where the plan has no line with 5 completions).
void plan_best_lap(int* plan, int type);
// Fills line_plans for types 0-2; nothing without segments.
void compute_line_plans();
