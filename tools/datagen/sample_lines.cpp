// The sample track's shipped racing lines, so that robots race on it before
// anyone has ridden it: per line-store segment five lanes 3.3 ft apart across
// the racing line (here the course's centre line), and in the first segment
// one line from every second starting gate, spread across the track through
// the first turn and merging into the lanes, two to a lane, before the first
// gate.  Points come every 0.25 s of travel, as the line recorder takes them,
// at the height a settled bike's frame rides above the ground.  Speeds follow
// from curvature, banking and the tiles' grip under acceleration and braking
// limits a bike reaches, with the take-off speed of every jump that can't be
// rolled, held over a run-up before it; points in flight carry negative
// speed.  The store is written by the race code's own lines writer.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "physics/bike_controls.h"
#include "physics/bike_instance.h"
#include "physics/physics_step.h"
#include "physics/physics_world.h"
#include "race/line_files.h"
#include "race/race_options.h"
#include "race/race_start.h"
#include "sample_track.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_loader.h"

namespace sample {
namespace {

const double G = 32.0;                  // ft/s^2
const double TOP_SPEED = 60.0;          // ft/s
const double ACCELERATION = 10.0;       // ft/s^2, what a bike reaches out of a turn
const double BRAKING = 10.0;            // ft/s^2
const double GRIP_SHARE = 0.3;          // of the tile's friction used in a turn
const double POINT_SECONDS = 0.25;      // the recorder's spacing
const int DROP_TICKS = 14 * 128;        // the gate drop the lines were "recorded" with
const double TICKS = 128.0;
// A line continues another when it picks up the curve the other ends on
// within 2.5 ft, so lanes closer than that continue their neighbours and a
// plan hops lanes at every gate, onto lanes the field seldom rides.  3.3 ft
// apart, with room for the curve fitted through a line's last three points,
// each lane continues only itself and a plan follows whole lanes (at 2.8 ft
// some still continue their neighbours).
const double LANE_OFFSETS[5] = {-6.6, -3.3, 0, 3.3, 6.6};
// The start lines spread across the track through the first turn, then
// join the lanes over the last feet before the first gate.
const double START_BAND_SPACING = 2.0;
const int START_LANE_MERGE_FEET = 60;
const double START_TURN_SHARE = 0.8;     // of the lap's pace, the whole field off the start together
const double SKILL_SPEEDS[LINE_FILE_SKILLS] = {0.8, 0.9, 1.0};
// Jumps that are rolled: at most these speeds over them (ft/s).
const double TABLE_SPEED = 40.0, WHOOPS_SPEED = 22.0, ROLLERS_SPEED = 28.0, STEP_UP_SPEED = 35.0;
const double CLEAR_MARGIN = 1.04;       // over the least speed that clears a jump
const int LANDING_REACH = 4;            // ft down the landing the least speed reaches
const double RUN_UP_SECONDS = 3.5;      // at the take-off speed before each take-off

// Speed limits the jumps set, per foot of the loop.
struct JumpSpeeds {
    std::vector<std::pair<int, double>> takeoffs;   // doubles
    std::vector<std::pair<int, double>> caps;       // at most this speed
    std::vector<int> soaked;                        // whoops and rollers: the suspension soaks them up
};

// One foot of a route: where, which way, and what the bike meets there.
struct RoutePoint {
    double x, z;
    double tx, tz;          // unit tangent
    double curvature;       // > 0 turns toward the left normal (-tz, tx)
    double bank;            // > 0 raises the outside of the turn
    int material;
    double lane_blend;      // start route: 0 at the gate, 1 where the lanes begin
};

std::vector<RoutePoint> loop_route(const Course& c) {
    const CoursePath& L = c.loop;
    std::vector<RoutePoint> r(L.count());
    for (int i = 0; i < L.count(); i++)
        r[i] = {L.pos[i].x, L.pos[i].z, L.tangent[i].x, L.tangent[i].z, L.curvature[i], L.bank[i],
                L.material[i], 1};
    return r;
}

// The start straight from the gates, then the loop from the merge to the
// first gate of the first lap (loop distance first_gate_s).  Over the start
// straight's last MERGE_FEET the route eases from the straight onto the loop,
// so the lines meet the loop's lanes without a kink.
const int MERGE_FEET = 60;

std::vector<RoutePoint> start_route(const Course& c, double first_gate_s) {
    const CoursePath& S = c.start;
    const CoursePath& L = c.loop;
    const int n = L.count();
    const int m = (int)(c.merge_s / STEP), end = (int)(first_gate_s / STEP);
    std::vector<RoutePoint> r;
    int i0 = (int)(c.start_gate_s / STEP);
    for (int i = i0; i < S.count(); i++) {
        double u = (double)(i - i0) / std::max(1, S.count() - 1 - i0);
        RoutePoint p = {S.pos[i].x, S.pos[i].z, S.tangent[i].x, S.tangent[i].z, S.curvature[i], 0,
                        S.material[i], u * u * (3 - 2 * u)};
        int left = S.count() - 1 - i;
        if (left < MERGE_FEET) {
            int k = ((m - left) % n + n) % n;
            double w = 1 - (double)left / MERGE_FEET;
            w = w * w * (3 - 2 * w);
            p.x += (L.pos[k].x - p.x) * w;
            p.z += (L.pos[k].z - p.z) * w;
            double tx = p.tx + (L.tangent[k].x - p.tx) * w, tz = p.tz + (L.tangent[k].z - p.tz) * w;
            double len = sqrt(tx * tx + tz * tz);
            p.tx = tx / len;
            p.tz = tz / len;
            p.curvature += (L.curvature[k] - p.curvature) * w;
        }
        r.push_back(p);
    }
    for (int k = (m + 1) % n; k != end; k = (k + 1) % n)
        r.push_back({L.pos[k].x, L.pos[k].z, L.tangent[k].x, L.tangent[k].z, L.curvature[k], L.bank[k],
                     L.material[k], 1});
    return r;
}

double ground(const Terrain* t, double x, double z) { return height_grid_sample(t, (float)x, (float)z); }

// The fastest a bike takes each foot of the route through its turns.
std::vector<double> corner_speeds(const std::vector<RoutePoint>& r) {
    std::vector<double> v(r.size());
    for (size_t i = 0; i < r.size(); i++) {
        double k = fabs(r[i].curvature), mu = GRIP_SHARE * material_grip(r[i].material);
        double tan_bank = r[i].bank;
        double top = TOP_SPEED;
        if (k > 1e-6) {
            double num = G / k * (mu + tan_bank), den = 1 - mu * tan_bank;
            top = den > 0.05 && num > 0 ? std::min(TOP_SPEED, sqrt(num / den)) : TOP_SPEED;
        }
        v[i] = std::max(8.0, top);
    }
    return v;
}

// Where a bike at speed v leaving foot i of the centre line comes down
// again: the first foot whose ground reaches its path (i itself when it
// never leaves the ground).
int landing_of(const std::vector<double>& height, int i, double v, bool closed, std::vector<double>* flight_y) {
    int n = (int)height.size();
    auto at = [&](int k) { return height[closed ? ((k % n) + n) % n : std::min(std::max(k, 0), n - 1)]; };
    double slope = at(i) - at(i - 1);
    double c2 = 1 / (1 + slope * slope);
    if (!(v > 1)) return i;
    for (int d = 1; d < 400; d++) {
        double y = at(i) + slope * d - G * d * d / (2 * v * v * c2);
        if (y <= at(i + d) + 0.05) return i + d - 1;
        if (flight_y) flight_y->push_back(y);
    }
    return i;
}

// Speeds along a route: corner limits (times the skill's share), the
// take-off speed where a jump can't be rolled, then acceleration from the
// start speed forwards and braking backwards.
std::vector<double> route_speeds(const std::vector<RoutePoint>& r, const JumpSpeeds& jumps, double share,
                                 bool closed, double start_speed, const std::vector<double>* run_up = nullptr) {
    const int n = (int)r.size();
    std::vector<double> cap = corner_speeds(r);
    for (double& v : cap) v *= share;
    if (run_up)
        for (int i = 0; i < n && i < (int)run_up->size(); i++) cap[i] = std::min(cap[i], (*run_up)[i]);
    for (auto& c : jumps.caps)
        if (c.first < n) cap[c.first] = std::min(cap[c.first], share * c.second);
    // A slower rider also opens and closes the throttle more gently.
    const double acceleration = ACCELERATION * share * share, braking = BRAKING * share * share;
    std::vector<char> fixed(n, 0);
    for (auto& t : jumps.takeoffs) {
        cap[t.first] = t.second;
        fixed[t.first] = 1;
    }
    std::vector<double> v = cap;
    const int rounds = closed ? 2 : 1;
    for (int round = 0; round < rounds; round++)
        for (int i = 0; i < n; i++) {
            int prev = closed ? (i + n - 1) % n : i - 1;
            double from = prev < 0 ? start_speed : v[prev];
            double reach = sqrt(from * from + 2 * acceleration * STEP);
            if (!fixed[i] || prev < 0) v[i] = std::min(cap[i], reach);
            if (prev < 0 && !closed) v[i] = start_speed;
        }
    for (int round = 0; round < rounds; round++)
        for (int i = n - 1; i >= 0; i--) {
            int next = closed ? (i + 1) % n : i + 1;
            if (next >= n) continue;
            double stop = sqrt(v[next] * v[next] + 2 * braking * STEP);
            if (v[i] > stop) v[i] = stop;
        }
    return v;
}

// The foot where a bike leaving foot i of a closed route at speed v and
// climbing at `slope` comes down on the ground again.
int flight_end(const std::vector<double>& height, int i, double v, double slope) {
    const int n = (int)height.size();
    const double c2 = 1 / (1 + slope * slope);
    for (int d = 1; d < 400; d++) {
        const double y = height[i % n] + slope * d - G * d * d / (2 * v * v * c2);
        if (y <= height[(i + d) % n] + 0.05) return i + d - 1;
    }
    return i;
}

// Each double's take-off (a speed the bike must reach: it can't be rolled),
// in feet of the loop; table-tops, whoops, rollers and step-ups are rolled.

JumpSpeeds jump_speeds(const Course& c, const std::vector<double>& height) {
    const CoursePath& L = c.loop;
    const int n = L.count();
    JumpSpeeds out;
    for (const Feature& f : c.features) {
        const int s0 = (int)(f.s0 / STEP), s1 = (int)(f.s1 / STEP);
        if (f.kind != FEATURE_DOUBLE) {
            double rolled = f.kind == FEATURE_TABLE      ? TABLE_SPEED
                            : f.kind == FEATURE_WHOOPS   ? WHOOPS_SPEED
                            : f.kind == FEATURE_ROLLERS  ? ROLLERS_SPEED
                                                         : STEP_UP_SPEED;
            for (int i = s0; i <= s1; i++) {
                out.caps.push_back({i % n, rolled});
                if (f.kind == FEATURE_WHOOPS || f.kind == FEATURE_ROLLERS) out.soaked.push_back(i % n);
            }
            continue;
        }
        // The take-off: the top of the ramp near its lip (the ground rounds
        // the edge), leaving at the slope of the face's last feet; the
        // landing's down slope begins at land0.
        const int lip_at = (int)((f.s0 + f.lip) / STEP), landing = (int)((f.s0 + f.land0) / STEP);
        int lip = lip_at;
        for (int i = lip_at - 4; i <= lip_at + 6; i++)
            if (height[i % n] > height[lip % n]) lip = i;
        const double face = (height[lip % n] - height[(lip - 4) % n]) / 4;
        for (double v = 10; v < TOP_SPEED; v += 0.5)
            if (flight_end(height, lip, v, face) >= landing + LANDING_REACH) {
                out.takeoffs.push_back({lip % n, v * CLEAR_MARGIN});
                break;
            }
    }
    return out;
}

// Ground heights of a route's centre.
std::vector<double> route_heights(const Terrain* t, const std::vector<RoutePoint>& r) {
    std::vector<double> h(r.size());
    for (size_t i = 0; i < r.size(); i++) h[i] = ground(t, r[i].x, r[i].z);
    return h;
}

// What the bike does on each foot: airborne or not, and the flying height.
struct Flight {
    std::vector<char> airborne;
    std::vector<double> y;
};

Flight flights(const std::vector<double>& height, const std::vector<double>& v, bool closed,
               const std::vector<int>& soaked = {}) {
    const int n = (int)height.size();
    Flight f{std::vector<char>(n, 0), height};
    std::vector<char> skip(n, 0);
    for (int i : soaked)
        if (i < n) skip[i] = 1;
    for (int i = 1; i < n; i++) {
        if (skip[i]) continue;
        std::vector<double> ys;
        int land = landing_of(height, i, v[i], closed, &ys);
        if (land <= i + 1) continue;
        for (int d = 1; d <= land - i && d <= (int)ys.size(); d++) {
            int k = closed ? (i + d) % n : i + d;
            if (!closed && k >= n) break;
            f.airborne[k] = 1;
            f.y[k] = ys[d - 1];
        }
        i = land;
    }
    return f;
}

// A robot that sees a take-off coming within 3 s no longer slows for it, so
// the line reaches each take-off's speed RUN_UP_SECONDS before the lip and
// holds it from there: the speed cap of every foot of those run-ups.
std::vector<double> run_up_caps(const std::vector<double>& v, const Flight& fl, bool closed) {
    const int n = (int)v.size();
    std::vector<double> cap(n, 1e9);
    for (int i = 0; i < n; i++) {
        const int next = closed ? (i + 1) % n : i + 1;
        if (next >= n || fl.airborne[i] || !fl.airborne[next]) continue;
        double t = 0;
        for (int d = 1; d < n && t < RUN_UP_SECONDS; d++) {
            const int k = closed ? (i - d + n) % n : i - d;
            if (k < 0 || fl.airborne[k]) break;
            cap[k] = std::min(cap[k], v[i]);
            t += STEP / std::max(1.0, v[i]);
        }
    }
    return cap;
}

LinePoint line_point(const RoutePoint& p, double offset, double y, double v, bool airborne) {
    LinePoint out;
    out.x = (float)(p.x - p.tz * offset);
    out.z = (float)(p.z + p.tx * offset);
    out.y = (float)y;
    out.speed = (float)(airborne ? -v : v);
    // Leaning into the turn: a turn toward the left normal is the rider's
    // right, which bike_lean_angle counts negative.
    double lean = airborne ? 0 : -det_atan2(v * v * p.curvature, G);
    out.lean = (float)std::max(-0.9, std::min(0.9, lean));
    return out;
}

// Points every 0.25 s along a route from foot `from` for `feet` feet at
// lateral offset offset(i); *clock runs on in seconds, first_point says
// when the next point falls due.  Returns the points.
template <class Offset>
std::vector<LinePoint> sample_points(const Terrain* t, const std::vector<RoutePoint>& r, const std::vector<double>& v,
                                     const Flight& fl, int from, int feet, Offset offset, double frame_height,
                                     double* clock, double* next_point) {
    std::vector<LinePoint> out;
    const int n = (int)r.size();
    for (int d = 0; d < feet; d++) {
        int i = (from + d) % n, j = (from + d + 1) % n;
        while (*clock >= *next_point) {
            const RoutePoint& p = r[i];
            double o = offset(i);
            double base = fl.airborne[i] ? fl.y[i] : ground(t, p.x - p.tz * o, p.z + p.tx * o);
            out.push_back(line_point(p, o, base + frame_height, v[i], fl.airborne[i]));
            *next_point += POINT_SECONDS;
        }
        double mean = std::max(1.0, 0.5 * (v[i] + v[j]));
        *clock += STEP / mean;
    }
    return out;
}

// The height of a settled bike's frame above the ground: the default bike
// left to settle on the start straight.
double settled_frame_height(const Terrain* t) {
    init_physics_world();
    BikeInstance* bike = create_bike(bike_names[0], 0, "1", nullptr, nullptr, nullptr, nullptr);
    const float* gate = start_gates.position[0];
    place_bike_at(bike, gate[0], gate[2], start_gates.angle[0]);
    for (int tick = 0; tick < 384; tick++) {
        set_sit_dab(bike, 1);
        set_front_brake(bike, 1);
        set_rear_brake(bike, 1);
        step_physics_tick(&bike, 1);
    }
    const dReal* p = dBodyGetPosition(bike->bodies[BODY_FRAME]);
    double h = p[1] - ground(t, p[0], p[2]);
    free_bike(bike);
    close_physics_world();
    return h;
}

void store_line(int segment, int slot, const std::vector<LinePoint>& points, int time1, int time2) {
    LineSlot* s = line_segment(segment) + slot;
    clear_line_slot(s);
    s->points = (LinePoint*)alloc_or_die(points.size() * sizeof(LinePoint));
    memcpy(s->points, points.data(), points.size() * sizeof(LinePoint));
    s->count = (int)points.size();
    s->time1 = time1;
    s->time2 = time2;
    s->id = ++line_serial;
}

// Foot index of a loop distance.
int foot(double s, int n) { return ((int)floor(s / STEP) % n + n) % n; }

}  // namespace

bool make_racing_lines(const Course& c, const Terrain* t, double frame_height) {
    const int n_loop = c.loop.count();
    const int F = first_lap_length, L = normal_lap_length;
    if (F <= 0 || L <= 0 || first_lap_segments != F || normal_lap_segments != L) return false;
    make_line_store(F + L);
    std::vector<RoutePoint> loop = loop_route(c);
    std::vector<double> loop_height = route_heights(t, loop);
    JumpSpeeds jumps = jump_speeds(c, loop_height);
    // Gate feet of the normal lap, in lap order (the finish last).
    std::vector<int> gate_foot(L);
    for (int j = 0; j < L; j++) gate_foot[j] = foot(c.gate_s[lap_sequence[F + j]], n_loop);
    const int first_gate = lap_sequence[0];
    bool ok = true;
    for (int skill = 0; skill < LINE_FILE_SKILLS && ok; skill++) {
        clear_line_store();
        const double share = SKILL_SPEEDS[skill];
        std::vector<double> v = route_speeds(loop, jumps, share, true, 0);
        Flight fl = flights(loop_height, v, true, jumps.soaked);
        const std::vector<double> run_up = run_up_caps(v, fl, true);
        v = route_speeds(loop, jumps, share, true, 0, &run_up);
        fl = flights(loop_height, v, true, jumps.soaked);
        // Normal-lap segments: the stretch from the gate before to each gate,
        // sampled in one run over the lap so the lanes run on across gates.
        for (int lane = 0; lane < 5; lane++) {
            double clock = 0, next = 0;
            std::vector<std::vector<LinePoint>> pieces(L);
            std::vector<int> ticks(L);
            int from = gate_foot[L - 1];
            for (int j = 0; j < L; j++) {
                int feet = ((gate_foot[j] - from) % n_loop + n_loop) % n_loop;
                double start_clock = clock;
                pieces[j] = sample_points(t, loop, v, fl, from, feet, [&](int) { return LANE_OFFSETS[lane]; },
                                          frame_height, &clock, &next);
                ticks[j] = (int)lround((clock - start_clock) * TICKS);
                from = gate_foot[j];
            }
            for (int j = 0; j < L; j++) {
                int time2 = ticks[j] + ticks[(j + 1) % L];
                store_line(F + j, lane, pieces[j], ticks[j], time2);
                // The first lap's segments after the first cover the same
                // stretches of the loop.
                for (int s = 1; s < F; s++)
                    if (lap_sequence[s] == lap_sequence[F + j])
                        store_line(s, lane, pieces[j], ticks[j], ticks[j] + ticks[(j + 1) % L]);
            }
        }
        // Segment 0: from every second starting gate down the start straight,
        // merging into the lanes, to the first gate; timed from the race
        // clock's start with the drop at 14 s.
        std::vector<RoutePoint> start = start_route(c, c.gate_s[first_gate]);
        std::vector<double> start_height = route_heights(t, start);
        // The whole field rides these lines at once, into the first turn
        // together: at START_TURN_SHARE of the pace.
        std::vector<double> sv = route_speeds(start, JumpSpeeds{}, share * START_TURN_SHARE, false, 0);
        // Arrive no faster than the lap's lines go on.
        int join = foot(c.gate_s[first_gate], n_loop);
        for (int i = (int)start.size() - 1, carry = 0; i >= 0; i--, carry++) {
            double limit = sqrt(v[join] * v[join] + 2 * BRAKING * carry);
            if (sv[i] > limit) sv[i] = limit;
        }
        Flight sfl = flights(start_height, sv, false);
        int next_segment = -1;
        for (int j = 0; j < L; j++)
            if (lap_sequence[F + j] == lap_sequence[F > 1 ? 1 : 0]) next_segment = j;
        for (int g = 0, slot = 0; g < start_gate_count && slot < LINE_SLOTS_PER_SEGMENT; g += 2, slot++) {
            // From its gate the line runs to its own place across the track
            // (the gates' order kept) and through the first turn there, and
            // only over the last feet before the first gate into its lane:
            // two lines to a lane, in order, so no two lines cross.
            const double side = (g - (start_gate_count - 1) / 2.0) * 3.25;
            const double band = (slot - 4.5) * START_BAND_SPACING;
            const double lane = LANE_OFFSETS[std::min(slot / 2, 4)];
            const int merge_from = (int)start.size() - 1 - START_LANE_MERGE_FEET;
            double clock = DROP_TICKS / TICKS, next = clock;
            auto offset = [&](int i) {
                if (i < merge_from) return side + (band - side) * start[i].lane_blend;
                double w = std::min(1.0, (double)(i - merge_from) / START_LANE_MERGE_FEET);
                return band + (lane - band) * w * w * (3 - 2 * w);
            };
            std::vector<LinePoint> points = sample_points(t, start, sv, sfl, 0, (int)start.size() - 1, offset,
                                                          frame_height, &clock, &next);
            int time1 = (int)lround(clock * TICKS);
            int after = next_segment >= 0 ? (int)lround(line_segment(F + next_segment)[0].time1) : 0;
            store_line(0, slot, points, time1, time1 + after);
        }
        learn_lines = 1;
        save_lines(lines_file_names[skill]);
        learn_lines = 0;
    }
    free_line_store();
    return ok;
}

double measure_frame_height(const Terrain* t) { return settled_frame_height(t); }

}  // namespace sample
