#include "race/line_plans.h"

#include <math.h>
#include <stdlib.h>

#include "engine/core_utils.h"
#include "engine/game_clock.h"
#include "platform/log_options.h"
#include "race/line_files.h"
#include "track/timing_gates.h"

namespace {

const int S = LINE_SLOTS_PER_SEGMENT;
const float FAILURE_COST = 640.0f;     // 5 s in ticks
const double CONTINUE_REACH = 2.5;     // ft off the circle the next line may begin
const double CONTINUE_TURN = 2.0;      // ft its second point may stray from that circle
const float CONTINUE_SPEED = 15.0f;    // ft/s faster the line may arrive than the next begins

double flat_distance(const PlanPoint& c, const LinePoint& p) {
    const double dx = p.x - c.x, dz = p.z - c.z;
    return sqrt(dx * dx + dz * dz);
}

// The end of every line of one segment: its circle and arriving speed.
struct LineEnd {
    bool usable;
    PlanPoint centre;
    double radius;
    float speed;
};

LineEnd line_end(const LineSlot& line) {
    LineEnd e = {};
    if (line.count < 3 || !line.points) return e;
    const LinePoint* p = line.points + line.count - 3;
    e.usable = true;
    e.centre = circle_centre(p[0], p[1], p[2]);
    e.radius = flat_distance(e.centre, p[2]);
    e.speed = fabsf(p[2].speed);
    return e;
}

bool end_continues(const LineEnd& e, const LineSlot& next) {
    if (!e.usable || next.count < 2 || !next.points) return false;
    const double d0 = flat_distance(e.centre, next.points[0]);
    const double d1 = flat_distance(e.centre, next.points[1]);
    const double lo = e.radius - CONTINUE_REACH > 0 ? e.radius - CONTINUE_REACH : 0;
    const double hi = e.radius + CONTINUE_REACH;
    if (d0 * d0 < lo * lo || d0 * d0 > hi * hi) return false;
    if (fabs(d1 - d0) > CONTINUE_TURN) return false;
    return e.speed <= fabsf(next.points[0].speed) + CONTINUE_SPEED;
}

int significant_bits(long long v) {
    int k = 0;
    for (; v > 0; v >>= 1) k++;
    return k;
}

// K between the slots of two store segments and the costs of the first's
// slots.  A missing segment has no lines.
void continuation_table(bool K[S][S], int cost[S], const LineSlot* from, const LineSlot* to, int type) {
    for (int i = 0; i < S; i++) {
        cost[i] = from ? plan_line_cost(from[i], type) : PLAN_NO_DATA;
        const LineEnd e = from ? line_end(from[i]) : LineEnd{};
        for (int j = 0; j < S; j++) K[i][j] = to && end_continues(e, to[j]);
    }
}

int line_id_for_plan(const LineSlot* slots, int x) {
    if (!slots || x < 0 || x >= S) return 0;
    return slots[x].count > 0 && slots[x].completions >= PLAN_MIN_COMPLETIONS ? slots[x].id : 0;
}

// Entries first .. first + steps - 1 of a plan from the chain that starts with
// line r and arrives at line x: the back pointers are walked from the end,
// and a walk that meets "no line" leaves the rest 0.
void walk_back(int* plan, const PlanBackPointers* back, int first, int steps, int r, int x) {
    for (int c = steps - 1; c >= 1; c--) {
        x = x < S ? (int)back[c - 1][r][x] : (int)PLAN_NO_LINE;
        plan[first + c] = line_id_for_plan(line_segment(store_segment(first + c)), x);
    }
    plan[first] = line_id_for_plan(line_segment(store_segment(first)), r);
}

}  // namespace

PlanPoint circle_centre(const LinePoint& p0, const LinePoint& p1, const LinePoint& p2) {
    const double dx = (double)p1.x - p0.x, dz = (double)p1.z - p0.z;
    const double hx = ((double)p2.x - p1.x) / 2, hz = ((double)p2.z - p1.z) / 2;
    const double m1x = p0.x + dx / 2, m1z = p0.z + dz / 2;
    const double m2x = p1.x + hx, m2z = p1.z + hz;
    const double D = dz * hx - dx * hz;
    double t = 1000000.0;   // in a line: the far point
    if (fabs(D) > 0.000001) t = (hx * m2x + hz * m2z - (hx * m1x + hz * m1z)) / D;
    return PlanPoint{m1x + t * dz, (double)p0.y, m1z - t * dx};
}

bool line_continues(const LineSlot& line, const LineSlot& next) { return end_continues(line_end(line), next); }

int plan_line_cost(const LineSlot& slot, int type) {
    const long long c = slot.completions, f = slot.failures;
    if (type == 3) {
        if (c + f > 5 && f > 4 * c) return 100000;
        const long long trials = c + 4 * f;
        return trials <= 0 ? 0 : 1000 * (significant_bits(trials) + 4);
    }
    if (c < (type == 2 ? 1 : PLAN_MIN_COMPLETIONS)) return PLAN_NO_DATA;
    float q = c + f > 0 ? (float)f / (float)(c + f) : 0.0f;
    if (type == 1) q *= 8.0f / 7.0f;
    if (type == 2) q *= 4.0f;
    q = q < 0 ? 0 : (q > 1 ? 1 : q);
    const float cost = (float)slot.sum1 / (float)c + q * FAILURE_COST;
    if (!(cost < (float)PLAN_UNREACHABLE)) return PLAN_UNREACHABLE;
    return cost > -(float)PLAN_UNREACHABLE ? (int)cost : -PLAN_UNREACHABLE;
}

void plan_segment_costs(PlanBackPointers* back, PlanCosts& P, int a, int b, int type) {
    static bool K[S][S];
    int cost[S];
    static PlanCosts next;
    for (int N = a; N < a + b; N++) {
        continuation_table(K, cost, line_segment(store_segment(N)), line_segment(store_segment(N + 1)), type);
        if (N == a) {
            for (int r = 0; r < S; r++)
                for (int x = 0; x < S; x++) P[r][x] = K[r][x] ? cost[r] : PLAN_UNREACHABLE;
            continue;
        }
        PlanBackPointers& bp = back[N - a - 1];
        // Only lines that continue into some line of the next segment can
        // be passed through; taken in ascending order with strict
        // improvement, the lowest line wins a tie.
        int through[S], count = 0;
        for (int k = 0; k < S; k++) {
            bool any = false;
            for (int x = 0; x < S && !any; x++) any = K[k][x];
            if (any) through[count++] = k;
        }
        for (int r = 0; r < S; r++) {
            int* best = next[r];
            uint8_t* taken = bp[r];
            for (int x = 0; x < S; x++) {
                best[x] = PLAN_UNREACHABLE;
                taken[x] = PLAN_NO_LINE;
            }
            for (int i = 0; i < count; i++) {
                const int k = through[i];
                const long long sum = (long long)cost[k] + P[r][k];
                if (sum >= PLAN_UNREACHABLE) continue;
                for (int x = 0; x < S; x++) {
                    if (K[k][x] && sum < best[x]) {
                        best[x] = (int)sum;
                        taken[x] = (uint8_t)k;
                    }
                }
            }
        }
        for (int r = 0; r < S; r++)
            for (int x = 0; x < S; x++) P[r][x] = next[r][x];
    }
}

void plan_best_lap(int* plan, int type) {
    const int FS = first_lap_segments, NS = normal_lap_segments;
    for (int i = 0; i < FS + NS; i++) plan[i] = 0;
    const int steps = FS > NS ? FS : NS;
    PlanBackPointers* back =
        (PlanBackPointers*)alloc_or_die(sizeof(PlanBackPointers) * (size_t)(steps > 1 ? steps : 1));
    static PlanCosts P;
    double normal_cost = PLAN_UNREACHABLE, first_cost = PLAN_UNREACHABLE;
    int b = 0;
    if (NS > 0) {
        plan_segment_costs(back, P, FS, NS, type);
        for (int r = 1; r < S; r++)
            if (P[r][r] < P[b][b]) b = r;
        normal_cost = P[b][b];
        // Without a loop there is no normal-lap plan (and no first lap to reach it).
        if (P[b][b] < PLAN_UNREACHABLE) walk_back(plan, back, FS, NS, b, b);
    }
    if (FS > 0) {
        plan_segment_costs(back, P, 0, FS, type);
        int m = 0;
        for (int r = 1; r < S; r++)
            if (P[r][b] < P[m][b]) m = r;
        first_cost = P[m][b];
        if (P[m][b] < PLAN_UNREACHABLE) walk_back(plan, back, 0, FS, m, b);
    }
    if (debug_level) {
        velk_log("First lap: %f\n", first_cost * tick_dt);
        velk_log("Normal lap: %f\n", normal_cost * tick_dt);
    }
    free(back);
}

void compute_line_plans() {
    const int total = first_lap_segments + normal_lap_segments;
    if (total <= 0 || !line_plans || total > line_store_segments) return;
    for (int t = 0; t < PLAN_COMPUTED_TYPES; t++) plan_best_lap(line_plans + (size_t)t * line_store_segments, t);
}
