// The course of the sample track: control points through a centripetal
// Catmull-Rom spline, resampled every foot; jumps, whoops and rollers laid
// along it as height profiles; berms and off-camber turns from its
// curvature; then the terrain: the field's gentle ground with the course
// cut into it, blended out over the shoulders, and the tile map.
#include <math.h>
#include <string.h>

#include <algorithm>

#include "sample_track.h"
#include "track/terrain.h"

namespace sample {
namespace {

const double PI = 3.14159265358979323846;

// Loop control points, clockwise seen from above (x right, z down): the main
// straight (where the start joins), two tight berms, the back straight with
// a table-top and a double, two more tight berms, whoops and the big double, an off-camber
// sweeper, rhythm rollers in the sand, a hairpin berm through the mud, the
// finish straight with its table-top, and an off-camber turn back onto the
// main straight.
const Point LOOP_POINTS[] = {
    {700, 400},   {1000, 400},  {1300, 400},  {1370, 405},  {1400, 440},  {1405, 520},
    {1400, 600},  {1370, 665},  {1300, 680},  {950, 680},   {720, 680},   {620, 690},
    {580, 740},   {575, 820},   {590, 900},   {640, 950},   {720, 960},   {1000, 960},
    {1300, 960},  {1470, 1000}, {1530, 1120}, {1470, 1240}, {1330, 1280}, {1050, 1280},
    {820, 1280},  {650, 1300},  {560, 1380},  {470, 1340},  {430, 1200},  {410, 1000},
    {400, 760},   {430, 560},   {520, 440},
};
const int LOOP_COUNT = sizeof LOOP_POINTS / sizeof LOOP_POINTS[0];

// The start straight: the gates near its beginning, joining the main
// straight before the first turn.
const Point START_POINTS[] = {
    {520, 300}, {600, 300}, {800, 300}, {1000, 308}, {1140, 350}, {1250, 394}, {1320, 400},
};
const int START_COUNT = sizeof START_POINTS / sizeof START_POINTS[0];

const float TRACK_WIDTH = 26.0f;
const float START_WIDTH = 72.0f;

double smooth01(double u) {
    u = u < 0 ? 0 : u > 1 ? 1 : u;
    return u * u * (3 - 2 * u);
}

Point lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t}; }
double dist(Point a, Point b) {
    double dx = b.x - a.x, dz = b.z - a.z;
    return sqrt(dx * dx + dz * dz);
}

// Centripetal Catmull-Rom between p1 and p2 (Barry and Goldman).
Point catmull_rom(Point p0, Point p1, Point p2, Point p3, double u) {
    double t0 = 0;
    double t1 = t0 + sqrt(std::max(dist(p0, p1), 1e-6));
    double t2 = t1 + sqrt(std::max(dist(p1, p2), 1e-6));
    double t3 = t2 + sqrt(std::max(dist(p2, p3), 1e-6));
    double t = t1 + (t2 - t1) * u;
    Point a1 = lerp(p0, p1, (t - t0) / (t1 - t0));
    Point a2 = lerp(p1, p2, (t - t1) / (t2 - t1));
    Point a3 = lerp(p2, p3, (t - t2) / (t3 - t2));
    Point b1 = lerp(a1, a2, (t - t0) / (t2 - t0));
    Point b2 = lerp(a2, a3, (t - t1) / (t3 - t1));
    return lerp(b1, b2, (t - t1) / (t2 - t1));
}

// Samples the spline through the points every STEP feet.
void make_path(CoursePath* path, const Point* points, int count, bool closed) {
    path->closed = closed;
    std::vector<Point> dense;
    std::vector<double> dense_s;
    std::vector<Point> pts(points, points + count);
    if (!closed) {   // extend the ends straight on
        pts.insert(pts.begin(), lerp(points[0], points[1], -1.0));
        pts.push_back(lerp(points[count - 1], points[count - 2], -1.0));
    }
    int n = (int)pts.size();
    int segments = closed ? n : n - 3;
    const int SUB = 200;
    double s = 0;
    path->control_s.clear();
    for (int k = 0; k < segments; k++) {
        int a = closed ? k : k + 1;
        Point p0 = pts[(a - 1 + n) % n], p1 = pts[a % n], p2 = pts[(a + 1) % n],
              p3 = pts[(a + 2) % n];
        path->control_s.push_back(s);
        for (int m = 0; m < SUB; m++) {
            Point p = catmull_rom(p0, p1, p2, p3, (double)m / SUB);
            if (!dense.empty()) s += dist(dense.back(), p);
            dense.push_back(p);
            dense_s.push_back(s);
        }
    }
    Point end = closed ? pts[0] : pts[n - 2];
    s += dist(dense.back(), end);
    dense.push_back(end);
    dense_s.push_back(s);
    if (!closed) path->control_s.push_back(s);
    path->length = s;

    int samples = (int)floor(s / STEP) + (closed ? 0 : 1);
    path->pos.resize(samples);
    size_t at = 0;
    for (int i = 0; i < samples; i++) {
        double want = i * STEP;
        while (at + 2 < dense.size() && dense_s[at + 1] < want) at++;
        double span = dense_s[at + 1] - dense_s[at];
        double t = span > 0 ? (want - dense_s[at]) / span : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        path->pos[i] = lerp(dense[at], dense[at + 1], t);
    }
    path->tangent.resize(samples);
    for (int i = 0; i < samples; i++) {
        int a = i - 1, b = i + 1;
        if (closed) {
            a = (a + samples) % samples;
            b = b % samples;
        } else {
            a = std::max(a, 0);
            b = std::min(b, samples - 1);
        }
        double dx = path->pos[b].x - path->pos[a].x, dz = path->pos[b].z - path->pos[a].z;
        double l = sqrt(dx * dx + dz * dz);
        path->tangent[i] = {dx / l, dz / l};
    }
    // Curvature: the turn of the heading per foot, smoothed over 21 ft.
    std::vector<float> raw(samples);
    for (int i = 0; i < samples; i++) {
        int a = i - 1, b = i + 1;
        if (closed) {
            a = (a + samples) % samples;
            b %= samples;
        } else {
            a = std::max(a, 0);
            b = std::min(b, samples - 1);
        }
        double ha = det_atan2(path->tangent[a].z, path->tangent[a].x);
        double hb = det_atan2(path->tangent[b].z, path->tangent[b].x);
        double d = hb - ha;
        while (d > PI) d -= 2 * PI;
        while (d < -PI) d += 2 * PI;
        raw[i] = (float)(d / ((b - a) * STEP));
    }
    path->curvature.assign(samples, 0.0f);
    for (int i = 0; i < samples; i++) {
        double sum = 0;
        int used = 0;
        for (int k = -10; k <= 10; k++) {
            int m = i + k;
            if (closed)
                m = (m % samples + samples) % samples;
            else if (m < 0 || m >= samples)
                continue;
            sum += raw[m];
            used++;
        }
        path->curvature[i] = (float)(sum / used);
    }
    path->width.assign(samples, TRACK_WIDTH);
    path->profile.assign(samples, 0.0f);
    path->bank.assign(samples, 0.0f);
    path->material.assign(samples, DIRT);
}

int wrap_index(const CoursePath& p, double s, double* frac) {
    double u = s / STEP;
    int n = p.count();
    if (p.closed) {
        u = fmod(u, (double)n);
        if (u < 0) u += n;
    } else {
        u = u < 0 ? 0 : u > n - 1 ? n - 1 : u;
    }
    int i = (int)floor(u);
    if (i >= n) i = n - 1;
    *frac = u - i;
    return i;
}

int next_index(const CoursePath& p, int i) {
    if (p.closed) return (i + 1) % p.count();
    return std::min(i + 1, p.count() - 1);
}

// Height profiles: piecewise cubic Hermite through knots (distance, height,
// slope).  Heights in feet, distances from the start of the feature.
struct Knot {
    double u, h, slope;
};

double hermite(const std::vector<Knot>& knots, double u) {
    if (u <= knots.front().u) return knots.front().h;
    for (size_t k = 0; k + 1 < knots.size(); k++) {
        const Knot& a = knots[k];
        const Knot& b = knots[k + 1];
        if (u > b.u) continue;
        double span = b.u - a.u;
        double t = (u - a.u) / span;
        double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * a.h + (t3 - 2 * t2 + t) * span * a.slope +
               (-2 * t3 + 3 * t2) * b.h + (t3 - t2) * span * b.slope;
    }
    return knots.back().h;
}

// A jump's height profile and where on it the take-off lip is and where a
// rider is meant to land (distances from its start).
struct JumpShape {
    std::vector<Knot> knots;
    double lip, land0, land1;
};

// Builds a profile from the ground up as straight ramps joined by
// parabolic blends (a Hermite span between two slopes whose rise is the
// mean slope times its length, so the slope changes evenly along it):
// every ramp a rider leaves from or lands on is a straight line, and the
// ground never curves more sharply than the blends say.
struct RampBuilder {
    std::vector<Knot> knots{{0, 0, 0}};
    double u() const { return knots.back().u; }
    double h() const { return knots.back().h; }
    double slope() const { return knots.back().slope; }
    // Turns from the current slope to `to` over `length` feet.
    void blend(double to, double length) {
        double rise = (slope() + to) / 2 * length;
        knots.push_back({u() + length, h() + rise, to});
    }
    // Straight on at the current slope for `length` feet.
    void straight(double length) { knots.push_back({u() + length, h() + slope() * length, slope()}); }
    // Blends into slope `to` and holds it until the height is `height`, the
    // blend `blend_length` long (the straight part must come out >= 0).
    void ramp_to(double height, double to, double blend_length) {
        blend(to, blend_length);
        double rest = (height - h()) / to;
        if (rest > 0) straight(rest);
    }
};

// A take-off face to a lip of `height` at `slope`, straight over its last
// `straight` feet: both wheels leave from one line, so the rear is not
// kicked up after the front has gone.
void take_off(RampBuilder* r, double height, double slope, double straight) {
    double blend_length = 2 * (height - r->h() - slope * straight) / slope;
    r->blend(slope, blend_length);
    r->straight(straight);
}

// A landing: from level ground over a rounded brow onto a straight
// down-slope to `bottom` (below the ground when negative: the run-out is
// dug in), and out onto the level again, climbing gently back to the
// ground from a dug-in run-out.  Returns where the landing ends.
double landing(RampBuilder* r, double slope, double brow, double foot, double bottom = 0) {
    r->blend(-slope, brow);
    double rest = (r->h() - bottom - slope * foot / 2) / slope;
    if (rest > 0) r->straight(rest);
    r->blend(0, foot);
    double end = r->u();
    if (r->h() < 0) {
        const double climb = 0.08;
        r->blend(climb, 10);
        r->ramp_to(-climb * 5, climb, 0);
        r->blend(0, 10);
    }
    return end;
}

// Every take-off: the slope of its lip and the straight before it (ft).
const double TAKE_OFF_SLOPE = 0.4;
const double TAKE_OFF_STRAIGHT = 7;
// The doubles' take-offs are lower and straight almost from their foot:
// a short, flat flight (0.4-1.2 s over the landing window), so that how
// the rider holds the throttle in the air changes the landing little, and
// the suspension has settled on the face before the lip.
const double DOUBLE_TAKE_OFF_SLOPE = 0.25;
const double DOUBLE_TAKE_OFF_STRAIGHT = 13.5;

// A table-top: a face to the lip, a short rounded edge, a level deck and a
// long straight landing.
JumpShape table_top(double lip, double deck, double landing_slope) {
    RampBuilder r;
    take_off(&r, lip, TAKE_OFF_SLOPE, TAKE_OFF_STRAIGHT);
    double lip_at = r.u();
    r.blend(0, 1.5);
    r.straight(deck);
    landing(&r, landing_slope, 12, 10);
    r.straight(10);
    return {r.knots, lip_at, lip_at + 2, r.u()};
}

// A double: a low take-off, a gap whose floor lies `floor` feet above the
// ground, and a landing mound whose top begins `gap` feet after the lip and
// whose far side is a long landing, `landing_length` feet from its top to
// the foot, dug in below the ground.
JumpShape double_jump(double lip, double gap, double landing_height, double landing_slope, double landing_length) {
    const double floor = 1.0, side = 0.7;
    RampBuilder r;
    take_off(&r, lip, DOUBLE_TAKE_OFF_SLOPE, DOUBLE_TAKE_OFF_STRAIGHT);
    double lip_at = r.u();
    r.blend(0, 1.5);
    r.blend(-side, 2);
    r.ramp_to(floor + side, -side, 0);
    r.blend(0, 2);
    // The floor, then the landing mound's near side: its top begins `gap`
    // feet after the lip.
    double mound = 4 + (landing_height - floor - 2 * side) / side;
    r.straight(std::max(0.0, lip_at + gap - mound - r.u()));
    r.blend(side, 2);
    r.ramp_to(landing_height - side, side, 0);
    r.blend(0, 2);
    double land0 = r.u();
    // The landing starts at `landing_slope` and steepens by 0.16 over its
    // middle: the faster a rider comes, the farther down he lands and the
    // longer he has flown, so the more nose-down he comes in.
    r.blend(-landing_slope, 3);
    r.straight(8);
    r.blend(-landing_slope - 0.16, 20);
    double bottom = r.h() - (landing_slope + 0.16) * (landing_length - 31);
    double land1 = landing(&r, landing_slope + 0.16, 1, 8, bottom);
    r.straight(10);
    return {r.knots, lip_at, land0, land1};
}

// A step-up: a face onto a plateau that runs gently back down.
JumpShape step_up(double height, double plateau) {
    RampBuilder r;
    take_off(&r, height, TAKE_OFF_SLOPE, TAKE_OFF_STRAIGHT);
    double lip_at = r.u();
    r.blend(0, 1.5);
    r.straight(plateau);
    r.blend(-0.07, 10);
    r.ramp_to(0.35, -0.07, 0);
    r.blend(0, 10);
    return {r.knots, lip_at, lip_at + 2, r.u()};
}

double knots_length(const std::vector<Knot>& k) { return k.back().u; }

// Adds a feature's heights to the loop from distance s0 on.
void add_profile(CoursePath* p, double s0, const std::vector<Knot>& knots) {
    double length = knots_length(knots);
    for (double u = 0; u <= length; u += STEP) {
        double f;
        int i = wrap_index(*p, s0 + u, &f);
        p->profile[i] += (float)hermite(knots, u);
    }
}

// count bumps of the height and spacing, a cosine each.
void add_bumps(CoursePath* p, double s0, int count, double spacing, double height) {
    for (double u = 0; u <= count * spacing; u += STEP) {
        double f;
        int i = wrap_index(*p, s0 + u, &f);
        p->profile[i] += (float)(height * 0.5 * (1 - det_cos(2 * PI * u / spacing)));
    }
}

void set_material(CoursePath* p, double s0, double s1, int material) {
    for (double s = s0; s <= s1; s += STEP) {
        double f;
        p->material[wrap_index(*p, s, &f)] = (uint8_t)material;
    }
}

// Berms and off-camber turns: the banking follows the curvature, smoothed
// so that it rolls in and out over about 50 ft.
void make_banking(CoursePath* p, const std::vector<std::pair<double, double>>& off_camber) {
    int n = p->count();
    std::vector<float> raw(n);
    for (int i = 0; i < n; i++) {
        double k = p->curvature[i];
        double sign = k > 0 ? 1 : k < 0 ? -1 : 0;
        double s = i * STEP;
        bool off = false;
        for (auto& r : off_camber) off |= s >= r.first && s <= r.second;
        double b = off ? -std::min(0.11, 9.0 * fabs(k)) : std::min(0.30, 14.0 * fabs(k));
        // Slow bends stay flat; the banking starts with the turn.
        if (fabs(k) < 1.0 / 600) b = 0;
        raw[i] = (float)(b * sign);
    }
    for (int i = 0; i < n; i++) {
        double sum = 0, weight = 0;
        for (int k = -25; k <= 25; k++) {
            int m = (i + k + n) % n;
            double w = 1 - fabs(k) / 26.0;
            sum += raw[m] * w;
            weight += w;
        }
        p->bank[i] = (float)(sum / weight);
    }
}

}  // namespace

double det_sin(double x) {
    // Into -pi..pi, then -pi/2..pi/2, then the Taylor series to x^19.
    double k = floor(x / (2 * PI) + 0.5);
    double r = x - k * (2 * PI);
    if (r > PI / 2) r = PI - r;
    if (r < -PI / 2) r = -PI - r;
    double r2 = r * r, term = r, sum = r;
    for (int n = 1; n <= 9; n++) {
        term *= -r2 / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

double det_cos(double x) { return det_sin(x + PI / 2); }

double det_atan2(double y, double x) {
    double ax = fabs(x), ay = fabs(y);
    if (ax == 0 && ay == 0) return 0;
    double a = ax >= ay ? ay / ax : ax / ay;   // 0..1
    // atan(a) = pi/4 + atan((a - 1) / (a + 1)) brings a to |t| <= tan(pi/8).
    double base = 0, t = a;
    if (a > 0.41421356237309503) {
        base = PI / 4;
        t = (a - 1) / (a + 1);
    }
    double t2 = t * t, term = t, sum = t;
    for (int n = 1; n <= 16; n++) {
        term *= -t2;
        sum += term / (2 * n + 1);
    }
    double r = base + sum;
    if (ay > ax) r = PI / 2 - r;
    if (x < 0) r = PI - r;
    return y < 0 ? -r : r;
}

Point path_point(const CoursePath& p, double s) {
    double f;
    int i = wrap_index(p, s, &f);
    return lerp(p.pos[i], p.pos[next_index(p, i)], f);
}

Point path_tangent(const CoursePath& p, double s) {
    double f;
    int i = wrap_index(p, s, &f);
    return p.tangent[i];
}

float path_width(const CoursePath& p, double s) {
    double f;
    int i = wrap_index(p, s, &f);
    return p.width[i];
}

double field_height(double x, double z) {
    // Gentle rolling meadow...
    double h = 20 + 1.6 * det_sin(x / 160 + 0.4) * det_cos(z / 190 - 0.2) +
               1.2 * det_sin((x + 0.6 * z) / 310) + 0.5 * det_sin((0.8 * x - z) / 95);
    // ...and hills towards the edges of the field.
    double hill = smooth01((330 - x) / 300) + smooth01((x - 1718) / 300) +
                  smooth01((330 - z) / 300) + smooth01((z - 1718) / 300);
    h += hill * (24 + 8 * det_sin(x / 120) * det_sin(z / 150 + 1));
    return h;
}

void build_course(Course* c) {
    // Centre the course in the field.
    double x0 = 1e9, x1 = -1e9, z0 = 1e9, z1 = -1e9;
    for (const Point& p : LOOP_POINTS) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
    }
    for (const Point& p : START_POINTS) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
    }
    double ox = floor(1024 - (x0 + x1) / 2), oz = floor(1024 - (z0 + z1) / 2);
    Point loop[LOOP_COUNT], start[START_COUNT];
    for (int i = 0; i < LOOP_COUNT; i++) loop[i] = {LOOP_POINTS[i].x + ox, LOOP_POINTS[i].z + oz};
    for (int i = 0; i < START_COUNT; i++)
        start[i] = {START_POINTS[i].x + ox, START_POINTS[i].z + oz};

    CoursePath& L = c->loop;
    make_path(&L, loop, LOOP_COUNT, true);
    CoursePath& S = c->start;
    make_path(&S, start, START_COUNT, false);

    // The start straight: wide at the gates, narrowing to the track's width
    // where it joins; hard-packed, flat.
    c->start_gate_s = S.control_s[1];
    for (int i = 0; i < S.count(); i++) {
        double s = i * STEP;
        double u = smooth01((s - c->start_gate_s - 150) / (S.control_s[5] - c->start_gate_s - 150));
        S.width[i] = (float)(START_WIDTH + (TRACK_WIDTH - START_WIDTH) * u);
        S.material[i] = HARDPACK;
    }
    // Where the start straight joins: its end's nearest loop point.
    Point end = S.pos.back();
    double best = 1e18;
    for (int i = 0; i < L.count(); i++) {
        double d = dist(L.pos[i], end);
        if (d < best) best = d, c->merge_s = i * STEP;
    }

    const std::vector<double>& cs = L.control_s;
    std::vector<std::pair<double, double>> off_camber = {
        {cs[18] + 60, cs[22] - 20},      // the sweeper after the big double
        {cs[30] + 60, cs[32] + 180},     // the turn back onto the main straight
    };
    make_banking(&L, off_camber);

    // Surfaces.
    set_material(&L, cs[0] - 60, cs[2] + 40, HARDPACK);          // main straight
    set_material(&L, cs[22] + 40, cs[23] + 220, SAND);            // rhythm rollers
    set_material(&L, cs[24] + 60, cs[27] + 10, MUD);              // the hairpin bottom
    set_material(&L, cs[28] + 30, cs[30] - 20, HARDPACK);         // finish straight

    // Features.
    struct Placed {
        int kind;
        double s0;
        JumpShape jump;
        int bumps;
        double spacing, height;
    };
    std::vector<Placed> placed = {
        {FEATURE_TABLE, cs[8] + 40, table_top(5.0, 30, 0.4), 0, 0, 0},
        {FEATURE_DOUBLE, cs[9] + 30, double_jump(3.5, 13, 3.5, 0.26, 44), 0, 0, 0},
        {FEATURE_WHOOPS, cs[16] + 40, {{}, 0, 0, 0}, 8, 14, 1.0},
        {FEATURE_DOUBLE, cs[17] + 40, double_jump(3.5, 13, 3.5, 0.26, 44), 0, 0, 0},
        {FEATURE_ROLLERS, cs[22] + 60, {{}, 0, 0, 0}, 5, 36, 3.0},
        {FEATURE_STEP_UP, cs[23] + 120, step_up(5.0, 30), 0, 0, 0},
        {FEATURE_TABLE, cs[28] + 60, table_top(4.5, 26, 0.4), 0, 0, 0},
    };
    for (const Placed& f : placed) {
        if (f.jump.knots.empty()) {
            add_bumps(&L, f.s0, f.bumps, f.spacing, f.height);
            double length = f.bumps * f.spacing;
            c->features.push_back({f.kind, f.s0, f.s0 + length, 0, 0, length});
        } else {
            add_profile(&L, f.s0, f.jump.knots);
            double length = knots_length(f.jump.knots);
            c->features.push_back({f.kind, f.s0, f.s0 + length, f.jump.lip, f.jump.land0, f.jump.land1});
        }
    }

    // Timing gates about every 200 ft, the last one the finish line just
    // after the finish table-top.
    const Feature& finish_table = c->features.back();
    c->finish_s = finish_table.s1 + 30;
    int gates = (int)floor(L.length / 200);
    for (int k = 1; k <= gates; k++) {
        double s = c->finish_s + L.length * k / gates;
        c->gate_s.push_back(fmod(s, L.length));
    }
}

namespace {

// Nearest centre line sample of a path for every terrain sample within its
// reach: distance along and across it.
struct Nearest {
    std::vector<float> d2;     // squared distance, large when out of reach
    std::vector<int> index;
};

void find_nearest(const CoursePath& p, const Terrain* t, Nearest* out) {
    int s = t->grid_size;
    out->d2.assign((size_t)s * s, 1e30f);
    out->index.assign((size_t)s * s, -1);
    float cell = t->cell_size;
    for (int k = 0; k < p.count(); k++) {
        double reach = p.width[k] / 2 + SHOULDER + 2;
        int i0 = std::max(0, (int)floor((p.pos[k].x - reach) / cell));
        int i1 = std::min(s - 1, (int)ceil((p.pos[k].x + reach) / cell));
        int j0 = std::max(0, (int)floor((p.pos[k].z - reach) / cell));
        int j1 = std::min(s - 1, (int)ceil((p.pos[k].z + reach) / cell));
        for (int j = j0; j <= j1; j++)
            for (int i = i0; i <= i1; i++) {
                double dx = i * cell - p.pos[k].x, dz = j * cell - p.pos[k].z;
                float d2 = (float)(dx * dx + dz * dz);
                size_t at = (size_t)j * s + i;
                if (d2 < out->d2[at]) {
                    out->d2[at] = d2;
                    out->index[at] = k;
                }
            }
    }
}

// What a path adds at a point whose nearest centre sample is k: the weight
// (1 on the track, falling to 0 over the shoulder) and the height.
void path_effect(const CoursePath& p, int k, double x, double z, double* weight, double* delta,
                 double* distance_out) {
    Point c = p.pos[k], t = p.tangent[k];
    double dx = x - c.x, dz = z - c.z;
    double along = dx * t.x + dz * t.z;
    double across = -dx * t.z + dz * t.x;   // + toward the left normal (-t.z, t.x)
    double half = p.width[k] / 2;
    double distance = sqrt(dx * dx + dz * dz);
    if (!p.closed && ((k == 0 && along < 0) || (k == p.count() - 1 && along > 0)))
        distance = std::max(fabs(across), half + fabs(along));   // square ends
    *distance_out = distance;
    *weight = 1 - smooth01((distance - half) / SHOULDER);
    // The profile at the exact distance along, the banking across.
    int k2 = p.closed ? (k + (along >= 0 ? 1 : -1) + p.count()) % p.count()
                      : std::max(0, std::min(p.count() - 1, k + (along >= 0 ? 1 : -1)));
    double f = std::min(1.0, fabs(along) / STEP);
    double profile = p.profile[k] + (p.profile[k2] - p.profile[k]) * f;
    double bank = p.bank[k] + (p.bank[k2] - p.bank[k]) * f;
    double d = across < -half ? -half : across > half ? half : across;
    // Curvature > 0 turns toward the left normal: the outside is on the right.
    *delta = profile - bank * d + fabs(bank) * half;
}

}  // namespace

bool build_terrain(Terrain* t, const Course& c) {
    if (!make_terrain(t, LEVEL, CELL, 0.0f)) return false;
    int s = t->grid_size;
    Nearest loop, start;
    find_nearest(c.loop, t, &loop);
    find_nearest(c.start, t, &start);
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            size_t at = (size_t)j * s + i;
            double x = i * (double)CELL, z = j * (double)CELL;
            double g = field_height(x, z);
            double sum_w = 0, sum = 0, w, delta, distance;
            if (loop.index[at] >= 0) {
                path_effect(c.loop, loop.index[at], x, z, &w, &delta, &distance);
                sum_w += w;
                sum += w * delta;
            }
            if (start.index[at] >= 0) {
                path_effect(c.start, start.index[at], x, z, &w, &delta, &distance);
                sum_w += w;
                sum += w * delta;
            }
            t->heights[at] = (float)(g + sum / std::max(1.0, sum_w));
        }
    // Tiles: the course's surfaces, a loose dirt edge, grass beyond; each
    // tile cell from the sample at its centre.
    int tiles = 1 << LEVEL;
    for (int tj = 0; tj < tiles; tj++)
        for (int ti = 0; ti < tiles; ti++) {
            size_t at = (size_t)(2 * tj + 1) * s + (2 * ti + 1);
            double x = (2 * ti + 1) * (double)CELL, z = (2 * tj + 1) * (double)CELL;
            int material = GRASS;
            double best = 1e30;
            const Nearest* nearest[2] = {&loop, &start};
            const CoursePath* paths[2] = {&c.loop, &c.start};
            for (int m = 0; m < 2; m++) {
                int k = nearest[m]->index[at];
                if (k < 0) continue;
                double w, delta, distance;
                path_effect(*paths[m], k, x, z, &w, &delta, &distance);
                double edge = distance - paths[m]->width[k] / 2;
                if (edge < best) {
                    best = edge;
                    material = edge <= 0 ? (int)paths[m]->material[k] : edge <= 3 ? (int)DIRT : (int)GRASS;
                }
            }
            t->tile_map[(size_t)tj * tiles + ti] = (uint8_t)material;
        }
    float lo = t->heights[0], hi = t->heights[0];
    for (size_t k = 0; k < (size_t)s * s; k++) {
        lo = std::min(lo, t->heights[k]);
        hi = std::max(hi, t->heights[k]);
    }
    t->min_height = lo;
    t->max_height = hi;
    t->version = 1;
    return true;
}

double course_distance(const Course& c, double x, double z, int* material) {
    double best = 1e30;
    *material = GRASS;
    const CoursePath* paths[2] = {&c.loop, &c.start};
    for (const CoursePath* p : paths) {
        for (int k = 0; k < p->count(); k += 1) {
            double dx = x - p->pos[k].x, dz = z - p->pos[k].z;
            if (fabs(dx) > 80 || fabs(dz) > 80) continue;
            double d = sqrt(dx * dx + dz * dz) - p->width[k] / 2;
            if (d < best) {
                best = d;
                *material = d <= 0 ? (int)p->material[k] : d <= 3 ? (int)DIRT : (int)GRASS;
            }
        }
    }
    return best;
}

}  // namespace sample
