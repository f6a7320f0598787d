// The title picture "title.png" (2048 x 1024 RGBA, in the base archive): a
// motocross track at dusk.  Layered hills under a low sun, a berm sweeping
// up on the left, a table-top in the middle ground with a rider in the air
// over it, silhouetted against the sun, and dust hanging in the light.  The
// "Dirtvale" wordmark is drawn from the generator's own letter outlines:
// bold, slanted, a dirt-brown fill with a pale outline and a soft shadow.
//
// The loading screen crops the 2:1 picture to its central 4:3 on 4:3
// windows and cuts top and bottom on windows wider than 2:1, so the
// wordmark and the rider stay inside the central 4:3 area (x 341..1707) and
// the middle 76 % of the height (y 123..901).
//
// Every shape is a signed distance in pixels (negative inside), so edges
// are smooth at any slope; all of it from fixed arithmetic and integer
// hashes, so every build writes the same bytes.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "datagen.h"
#include "engine/png_files.h"
#include "sample_track.h"   // det_sin, det_cos

namespace {

using sample::det_cos;
using sample::det_sin;

const int W = 2048, H = 1024;
const double PI = 3.14159265358979323846;

// ---- Small maths ---------------------------------------------------------------

struct V2 {
    double x, y;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double s) { return {a.x * s, a.y * s}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double length(V2 a) { return sqrt(dot(a, a)); }

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
double mix(double a, double b, double t) { return a + (b - a) * t; }
double smooth(double e0, double e1, double v) {
    double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

struct Rgb {
    double r, g, b;
};
Rgb mix(Rgb a, Rgb b, double t) { return {mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }
Rgb scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

uint32_t hash2(int x, int y, uint32_t seed) {
    uint32_t h = (uint32_t)x * 0x8da6b343u ^ (uint32_t)y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    return h ^ (h >> 15);
}
double hash01(int x, int y, uint32_t seed) { return (hash2(x, y, seed) >> 8) / 16777216.0; }

// Smooth lattice noise in 0..1 and its sum over octaves.
double lattice_noise(double x, double y, uint32_t seed) {
    int ix = (int)floor(x), iy = (int)floor(y);
    double fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    double c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return mix(mix(a, b, fx), mix(c, d, fx), fy);
}
double fbm(double x, double y, int octaves, uint32_t seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int o = 0; o < octaves; o++) {
        sum += amplitude * lattice_noise(x, y, seed + o * 101);
        total += amplitude;
        amplitude *= 0.5;
        x *= 2.03;
        y *= 2.03;
    }
    return sum / total;
}

// ---- Signed distances -------------------------------------------------------------

double sd_circle(V2 p, V2 c, double r) { return length(p - c) - r; }
double sd_ring(V2 p, V2 c, double r, double thickness) { return fabs(length(p - c) - r) - thickness / 2; }
double sd_capsule(V2 p, V2 a, V2 b, double r) {
    V2 pa = p - a, ba = b - a;
    double h = clamp01(dot(pa, ba) / dot(ba, ba));
    return length(pa - ba * h) - r;
}
// A box from (x0, y0) to (x1, y1) whose corners are rounded by radius[0]
// (x0, y0), [1] (x1, y0), [2] (x1, y1) and [3] (x0, y1).
double sd_round_box(V2 p, double x0, double y0, double x1, double y1, const double radius[4]) {
    V2 c = {(x0 + x1) / 2, (y0 + y1) / 2}, half = {(x1 - x0) / 2, (y1 - y0) / 2};
    V2 d = p - c;
    double r = radius[d.x < 0 ? (d.y < 0 ? 0 : 3) : (d.y < 0 ? 1 : 2)];
    V2 q = {fabs(d.x) - half.x + r, fabs(d.y) - half.y + r};
    V2 outside = {std::max(q.x, 0.0), std::max(q.y, 0.0)};
    return std::min(std::max(q.x, q.y), 0.0) + length(outside) - r;
}
double sd_box(V2 p, double x0, double y0, double x1, double y1, double r = 0) {
    const double radius[4] = {r, r, r, r};
    return sd_round_box(p, x0, y0, x1, y1, radius);
}
// A closed polygon (either winding).
double sd_polygon(V2 p, const V2* v, size_t n) {
    double d = dot(p - v[0], p - v[0]);
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i, i++) {
        V2 e = v[j] - v[i], w = p - v[i];
        V2 b = w - e * clamp01(dot(w, e) / dot(e, e));
        d = std::min(d, dot(b, b));
        bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) inside = !inside;
    }
    return (inside ? -1 : 1) * sqrt(d);
}
double sd_polygon(V2 p, const std::vector<V2>& v) { return sd_polygon(p, v.data(), v.size()); }
double sd_polygon(V2 p, std::initializer_list<V2> v) { return sd_polygon(p, v.begin(), v.size()); }

typedef std::function<double(V2)> Shape;

// The pixels a shape touched, to check where it landed.
struct Extent {
    int x0 = W, y0 = H, x1 = -1, y1 = -1;
    void add(int x, int y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    // Strictly inside the box (so a shape cut off by its painting box fails).
    bool inside(int bx0, int by0, int bx1, int by1) const {
        return x1 >= 0 && x0 > bx0 && y0 > by0 && x1 < bx1 && y1 < by1;
    }
};

// ---- The picture ---------------------------------------------------------------------

struct Canvas {
    std::vector<Rgb> px = std::vector<Rgb>((size_t)W * H, Rgb{0, 0, 0});
    Rgb& at(int x, int y) { return px[(size_t)y * W + x]; }
    void over(int x, int y, Rgb c, double alpha) {
        if (x < 0 || y < 0 || x >= W || y >= H || alpha <= 0) return;
        Rgb& p = at(x, y);
        p = mix(p, c, clamp01(alpha));
    }
    void add(int x, int y, Rgb c, double amount) {
        if (x < 0 || y < 0 || x >= W || y >= H || amount <= 0) return;
        Rgb& p = at(x, y);
        p = {p.r + c.r * amount, p.g + c.g * amount, p.b + c.b * amount};
    }
};

const V2 SUN = {1318, 552};
const double SUN_RADIUS = 62;
const Rgb SUN_CORE = {255, 246, 214}, SUN_GLOW = {255, 178, 92};

double sun_distance(double x, double y) { return length(V2{x, y} - SUN); }

// Sky: indigo overhead through violet and coral to amber at the horizon.
Rgb sky_colour(double y) {
    struct Stop {
        double y;
        Rgb c;
    } stops[] = {{0, {24, 20, 58}},      {230, {74, 42, 98}},   {400, {176, 80, 96}},
                 {520, {238, 130, 86}},  {610, {255, 184, 112}}, {700, {255, 206, 140}}};
    if (y <= stops[0].y) return stops[0].c;
    for (int i = 1; i < 6; i++)
        if (y <= stops[i].y) return mix(stops[i - 1].c, stops[i].c, smooth(stops[i - 1].y, stops[i].y, y));
    return stops[5].c;
}

void paint_sky(Canvas& c) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            Rgb col = sky_colour(y);
            double d = sun_distance(x, y);
            double glow = 0.55 * exp(-d / 260) + 0.35 * exp(-d / 90);
            col = mix(col, SUN_GLOW, clamp01(glow));
            // Long thin clouds, lit pink from below and gold near the sun.
            if (y > 150 && y < 520) {
                double band = smooth(150, 260, y) * (1 - smooth(430, 520, y));
                double n = fbm(x / 520.0, y / 34.0, 5, 11);
                double cloud = smooth(0.52, 0.72, n) * band;
                if (cloud > 0) {
                    double lit = clamp01(1.2 * exp(-d / 420));
                    Rgb under = mix(Rgb{120, 62, 104}, Rgb{255, 150, 120}, lit);
                    double underside = smooth(0.45, 0.75, fbm(x / 520.0, (y - 6) / 34.0, 5, 11));
                    Rgb cc = mix(scale(under, 0.78), mix(under, Rgb{255, 214, 160}, lit * 0.8), 1 - underside);
                    col = mix(col, cc, cloud * 0.8);
                }
            }
            double disc = clamp01(SUN_RADIUS + 0.5 - d);
            col = mix(col, SUN_CORE, disc);
            c.at(x, y) = col;
        }
}

// Ridge heights of the hill layers, far to near.
double ridge(int layer, double x) {
    switch (layer) {
    case 0:
        return 586 - 46 * fbm(x / 420.0, 0.5, 4, 31) - 18 * det_sin(x / 310.0 + 1.1);
    case 1:
        return 628 - 58 * fbm(x / 300.0, 3.5, 4, 37) - 22 * det_sin(x / 520.0 + 2.6);
    default:
        return 676 - 40 * fbm(x / 230.0, 7.5, 4, 41) - 14 * det_sin(x / 400.0);
    }
}

void paint_hills(Canvas& c) {
    const Rgb colours[3] = {{170, 96, 116}, {104, 58, 92}, {56, 34, 62}};
    const double haze[3] = {0.55, 0.3, 0.12};
    for (int layer = 0; layer < 3; layer++)
        for (int x = 0; x < W; x++) {
            double top = ridge(layer, x);
            for (int y = std::max(0, (int)top - 1); y < H; y++) {
                double cover = clamp01(y + 0.5 - top);
                double depth = clamp01((y - top) / 160);
                double d = sun_distance(x, y);
                Rgb col = mix(colours[layer], scale(colours[layer], 0.8), depth);
                // Haze toward the sun, and a warm rim along the ridge.
                col = mix(col, SUN_GLOW, clamp01(haze[layer] * (0.3 + exp(-d / 380))));
                double rim = exp(-(y - top) / 2.5) * clamp01(exp(-d / 300) * 1.6) * (1.0 - 0.3 * layer);
                col = mix(col, Rgb{255, 200, 130}, clamp01(rim));
                c.over(x, y, col, cover);
            }
        }
    // Pines on the nearest ridge, away from the sun and the rider.
    for (int i = 0; i < 26; i++) {
        double x = 40 + i * 79 + 30 * hash01(i, 1, 53);
        if (x > 900 && x < 1720) continue;
        double h = 60 + 70 * hash01(i, 2, 53), base = ridge(2, x) + 8;
        std::vector<V2> tree;
        for (int k = 0; k <= 4; k++) {
            double t = k / 4.0, y = base - h * t, half = (1 - t) * h * 0.36 + 1.5;
            tree.insert(tree.begin(), V2{x - half, y});
            tree.push_back(V2{x + half, y});
            if (k < 4) {
                tree.insert(tree.begin(), V2{x - half * 0.45, y - h * 0.12});
                tree.push_back(V2{x + half * 0.45, y - h * 0.12});
            }
        }
        for (int y = (int)(base - h) - 2; y <= (int)base + 2; y++)
            for (int xx = (int)(x - h * 0.4); xx <= (int)(x + h * 0.4); xx++)
                c.over(xx, y, Rgb{44, 26, 50}, clamp01(0.5 - sd_polygon({xx + 0.5, y + 0.5}, tree)));
    }
}

// The table-top: take-off face, deck and landing, in profile.
// Its ends run under the ground line.
const std::vector<V2> TABLE = {{700, 830},  {790, 790},  {860, 774},  {915, 742},  {962, 700},
                               {990, 664},  {1004, 656}, {1440, 656}, {1500, 684}, {1590, 740},
                               {1690, 780}, {1780, 798}, {1860, 830}};
const double GROUND = 780;

// Height of the berm's crest above the left foreground (y of its top edge).
double berm_crest(double x) {
    double t = x / 760;
    return 628 + 300 * t * t - 20 * det_sin(t * 3.1);
}

void paint_ground(Canvas& c) {
    std::vector<double> ground_line(W);
    for (int x = 0; x < W; x++) ground_line[x] = GROUND + 10 * det_sin(x / 230.0) + 12 * fbm(x / 90.0, 2, 3, 61);
    for (int y = 600; y < H; y++)
        for (int x = 0; x < W; x++) {
            V2 p = {x + 0.5, y + 0.5};
            double gline = ground_line[x];
            double d_ground = gline - p.y;                  // < 0 below the ground line
            double d_table = sd_polygon(p, TABLE);
            double d = std::min(d_ground, d_table);         // inside the ground or the table
            double cover = clamp01(0.5 - d);
            if (cover <= 0) continue;
            double top = -d;   // depth below the surface
            double far = clamp01((p.y - 650) / 374);
            Rgb dirt = mix(Rgb{104, 64, 50}, Rgb{52, 30, 28}, far);
            // Away from the lit surface the dirt falls into shadow.
            dirt = scale(dirt, 1 - 0.16 * smooth(0, 140, top));
            double grain = fbm(x / 7.0, y / 3.0, 3, 67) - 0.5;
            dirt = scale(dirt, 1 + 0.28 * grain);
            // The track comes toward us from the foot of the take-off, packed
            // lighter, its ruts widening with the view.
            if (d_ground < 0) {
                double centre = 800 + (p.y - 790) * 0.55, half = 30 + (p.y - 790) * 1.5;
                double lane = (p.x - centre) / half;
                double band = 1 - smooth(0.8, 1.05, fabs(lane));
                dirt = mix(dirt, scale(dirt, 1.22), band);
                for (double rut : {-0.55, -0.1, 0.38}) {
                    double r = (lane - rut - 0.05 * (fbm(p.y / 50.0, rut * 9, 2, 71) - 0.5)) * half;
                    double width = 2 + half * 0.035;
                    if (fabs(r) < width) dirt = scale(dirt, 1 - 0.4 * band * (1 - fabs(r) / width));
                    if (r >= width && r < width * 1.8) dirt = mix(dirt, Rgb{200, 128, 86}, 0.3 * band);
                }
            }
            // The sun grazes the top of every surface.
            double sunlit = exp(-top / 3.5) * clamp01(0.25 + exp(-sun_distance(x, y) / 500) * 1.3);
            dirt = mix(dirt, Rgb{255, 178, 104}, clamp01(sunlit * 0.9));
            c.over(x, y, dirt, cover);
        }
    // The berm sweeping up on the left, its face ribbed with ruts.
    for (int y = 560; y < H; y++)
        for (int x = 0; x < 900; x++) {
            double crest = berm_crest(x);
            double cover = clamp01(y + 0.5 - crest);
            if (cover <= 0) continue;
            double below = y - crest;
            Rgb dirt = mix(Rgb{96, 58, 44}, Rgb{40, 24, 24}, clamp01(below / 380));
            dirt = scale(dirt, 1 + 0.3 * (fbm(x / 6.0, y / 6.0, 3, 73) - 0.5));
            // Ruts carved along the bank, each a groove with a lit lower lip.
            double along = smooth(20, 260, x) * (1 - smooth(560, 820, x));
            for (int k = 0; k < 4; k++) {
                double offset = 44 + 36 * k + 10 * det_sin(x / 140.0 + k * 1.7);
                double r = below - offset;
                if (fabs(r) < 7) dirt = scale(dirt, 1 - 0.45 * (1 - fabs(r) / 7) * along);
                if (r > 7 && r < 12) dirt = mix(dirt, Rgb{214, 140, 92}, 0.35 * along * (1 - (r - 7) / 5));
            }
            double lip = exp(-below / 4.0) * (0.6 + 0.4 * clamp01(x / 700.0));
            dirt = mix(dirt, Rgb{255, 186, 112}, clamp01(lip));
            c.over(x, y, dirt, cover);
        }
    // Marker stakes along the deck.
    for (int i = 0; i < 5; i++) {
        double x = 1040 + i * 96;
        for (int y = 600; y < 660; y++)
            for (int xx = (int)x - 6; xx < (int)x + 30; xx++) {
                V2 p = {xx + 0.5, y + 0.5};
                double stake = sd_box(p, x - 2, 618, x + 2, 658);
                double flag = sd_polygon(p, {{x + 2, 618}, {x + 24, 624}, {x + 2, 631}});
                c.over(xx, y, Rgb{42, 24, 36}, clamp01(0.5 - stake));
                c.over(xx, y, Rgb{196, 64, 40}, clamp01(0.5 - flag) * 0.9);
            }
    }
}

// Dust: a cloud off the take-off lip and off the berm's exit, lit from
// behind, and motes hanging in the light.
void paint_dust(Canvas& c) {
    struct Cloud {
        V2 centre;
        double rx, ry;
        uint32_t seed;
        double strength;
    } clouds[] = {{{930, 640}, 260, 95, 83, 0.8}, {{520, 700}, 300, 120, 89, 0.6}, {{1300, 700}, 520, 80, 97, 0.35}};
    for (const Cloud& cl : clouds)
        for (int y = (int)(cl.centre.y - cl.ry * 1.6); y < cl.centre.y + cl.ry * 1.6; y++)
            for (int x = (int)(cl.centre.x - cl.rx * 1.6); x < cl.centre.x + cl.rx * 1.6; x++) {
                double dx = (x - cl.centre.x) / cl.rx, dy = (y - cl.centre.y) / cl.ry;
                double fall = exp(-(dx * dx + dy * dy) * 1.4);
                double n = fbm(x / 70.0, y / 50.0, 5, cl.seed);
                double density = clamp01(fall * smooth(0.35, 0.75, n) * cl.strength);
                if (density <= 0) continue;
                double light = clamp01(0.35 + exp(-sun_distance(x, y) / 420) * 1.5);
                c.over(x, y, mix(Rgb{178, 112, 90}, Rgb{255, 196, 128}, light), density * 0.75);
            }
    for (int i = 0; i < 420; i++) {
        double a = hash01(i, 3, 101) * 2 * PI, r = pow(hash01(i, 4, 101), 0.7);
        V2 p = {SUN.x + det_cos(a) * r * 820, SUN.y + 120 + det_sin(a) * r * 260};
        double size = 0.8 + 2.4 * hash01(i, 5, 101);
        double bright = 0.05 + 1.1 * exp(-sun_distance(p.x, p.y) / 360);
        for (int y = (int)(p.y - size - 2); y <= p.y + size + 2; y++)
            for (int x = (int)(p.x - size - 2); x <= p.x + size + 2; x++) {
                double cover = clamp01(size + 0.5 - length(V2{x + 0.5, y + 0.5} - p));
                c.add(x, y, Rgb{255, 200, 140}, cover * bright * 0.55);
            }
    }
}

// Paints a shape whose distance is in pixels within the box: a dark
// silhouette, rimmed with light on the side toward the sun.
Extent paint_silhouette(Canvas& c, const Shape& shape, int x0, int y0, int x1, int y1, Rgb body) {
    Extent extent;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            V2 p = {x + 0.5, y + 0.5};
            double d = shape(p);
            double cover = clamp01(0.5 - d);
            if (cover <= 0) continue;
            Rgb col = body;
            if (d > -8) {
                V2 n = {shape({p.x + 1, p.y}) - shape({p.x - 1, p.y}), shape({p.x, p.y + 1}) - shape({p.x, p.y - 1})};
                double nl = length(n);
                V2 to_sun = SUN - p;
                double sl = length(to_sun);
                double facing = nl > 0 && sl > 0 ? dot(n, to_sun) / (nl * sl) : 0;
                double rim = clamp01(facing) * exp(d / 2.2) * clamp01(0.35 + exp(-sl / 260) * 1.4);
                col = mix(col, Rgb{255, 196, 120}, clamp01(rim));
            }
            c.over(x, y, col, cover);
            extent.add(x, y);
        }
    return extent;
}

// The rider and bike in the air, flying right, nose a little up, drawn in
// a frame of their own: x forward, y down, origin between the axles.
double rider_and_bike(V2 local) {
    V2 p = local;
    const V2 rear = {-116, 40}, front = {118, 40};
    double d = 1e9;
    auto add = [&](double v) { d = std::min(d, v); };
    add(sd_capsule(p, rear, {-28, 16}, 7));                     // swingarm
    add(sd_capsule(p, {-34, 10}, {-54, -26}, 5));               // shock
    add(sd_polygon(p, {{-40, -10}, {34, -14}, {50, 22}, {-4, 34}, {-38, 16}}));        // engine
    add(sd_capsule(p, {-40, -30}, {60, -52}, 4));               // frame
    add(sd_capsule(p, front, {70, -58}, 8));                    // fork
    add(sd_capsule(p, {56, -76}, {84, -70}, 4));                // handlebar
    add(sd_polygon(p, {{68, -72}, {92, -64}, {86, -40}, {70, -46}}));                  // number plate
    add(sd_polygon(p, {{84, -28}, {154, -16}, {178, -4}, {156, -8}, {92, -18}}));      // front fender
    add(sd_polygon(p, {{-10, -36}, {50, -56}, {80, -34}, {60, -14}, {14, -8}}));       // tank
    add(sd_polygon(p, {{30, -40}, {72, -46}, {64, -6}, {36, -4}}));                    // radiator shroud
    add(sd_polygon(p, {{-122, -46}, {-6, -42}, {-2, -33}, {-114, -37}}));              // seat
    add(sd_polygon(p, {{-60, -40}, {-140, -56}, {-166, -66}, {-162, -52}, {-108, -32}, {-70, -26}}));   // rear fender
    add(sd_polygon(p, {{-96, -36}, {-48, -36}, {-40, -4}, {-84, -10}}));               // side plate
    add(sd_capsule(p, {-30, -4}, {-100, -30}, 6));              // exhaust
    add(sd_capsule(p, {-100, -30}, {-150, -42}, 8));            // silencer
    // The rider, standing on the pegs in the attack position, elbows up.
    const V2 peg = {-6, 20}, knee = {30, -46}, hip = {-34, -84}, shoulder = {18, -146}, elbow = {50, -124},
             hand = {70, -72};
    add(sd_capsule(p, peg, knee, 10));                          // shin and boot
    add(sd_polygon(p, {{-26, 14}, {14, 14}, {18, 26}, {-22, 28}}));                     // boot sole
    add(sd_capsule(p, knee, hip, 14));                          // thigh
    add(sd_capsule(p, hip, shoulder, 22));                      // torso
    add(sd_capsule(p, shoulder, elbow, 10));                    // upper arm
    add(sd_capsule(p, elbow, hand, 9));                         // forearm
    add(sd_circle(p, {44, -178}, 26));                          // helmet
    add(sd_polygon(p, {{30, -198}, {84, -192}, {90, -184}, {46, -182}}));               // peak
    add(sd_capsule(p, {52, -162}, {70, -156}, 9));              // chin bar
    // Knob and spoke directions, turned a little differently on each wheel.
    struct Spin {
        V2 knob[30], spoke[8];
    };
    static const std::vector<Spin> spins = [] {
        std::vector<Spin> s(2);
        for (int w = 0; w < 2; w++) {
            for (int k = 0; k < 30; k++) s[w].knob[k] = {det_cos(k * PI / 15 + 0.1 * w), det_sin(k * PI / 15 + 0.1 * w)};
            for (int k = 0; k < 8; k++) s[w].spoke[k] = {det_cos(k * PI / 4 + 0.3 * w), det_sin(k * PI / 4 + 0.3 * w)};
        }
        return s;
    }();
    for (int i = 0; i < 2; i++) {
        V2 w = i == 0 ? rear : front;
        const Spin& spin = spins[i];
        // Far from this wheel nothing of it can be nearest.
        double away = length(p - w) - 60;
        if (away > d) continue;
        add(sd_ring(p, w, 45, 17));   // knobby tyre
        for (const V2& k : spin.knob) add(sd_circle(p, w + k * 53.5, 3.2));
        add(sd_ring(p, w, 34, 3));    // rim
        add(sd_circle(p, w, 9));      // hub
        for (const V2& k : spin.spoke) add(sd_capsule(p, w, w + k * 34, 1.1));
    }
    return d;
}

Extent paint_rider(Canvas& c) {
    const V2 centre = {1318, 530};
    const double size = 0.95, angle = -0.11;   // nose up
    double ca = det_cos(angle), sa = det_sin(angle);
    Shape shape = [=](V2 p) {
        V2 q = (p - centre) * (1 / size);
        return rider_and_bike({q.x * ca + q.y * sa, -q.x * sa + q.y * ca}) * size;
    };
    Extent e = paint_silhouette(c, shape, 1100, 300, 1540, 650, Rgb{26, 16, 30});
    return e.inside(1100, 300, 1540, 650) ? e : Extent();
}

// ---- The wordmark ------------------------------------------------------------------------

// Letters of a bold sans in font units: cap height 1, baseline at y 0, y
// up; each returns its distance and advances the pen by its width.
struct Pen {
    double x;
    double d;
};

void letter(Pen& pen, V2 p, char ch) {
    V2 q = {p.x - pen.x, p.y};
    const double S = 0.25;   // stem width
    const double XH = 0.72;  // x height
    double d = 1e9, width = 0;
    switch (ch) {
    case 'D': {
        const double outer[4] = {0.04, 0.46, 0.46, 0.04}, inner[4] = {0, 0.2, 0.2, 0};
        d = std::max(sd_round_box(q, 0, 0, 0.92, 1, outer), -sd_round_box(q, S, S * 0.95, 0.92 - S, 1 - S * 0.95, inner));
        width = 0.92;
        break;
    }
    case 'i':
        d = std::min(sd_box(q, 0, 0, S, XH, 0.02), sd_box(q, 0, 0.82, S, 1.04, 0.05));
        width = S;
        break;
    case 'r': {
        // A stem and a shoulder that tapers under its round top right.
        const double shoulder[4] = {0.02, 0.02, 0.16, 0.02};
        double flag = std::max(sd_round_box(q, 0.1, 0.42, 0.6, XH, shoulder), -sd_circle(q, {0.64, 0.34}, 0.17));
        d = std::min(sd_box(q, 0, 0, S, XH, 0.02), flag);
        width = 0.6;
        break;
    }
    case 't':
        d = std::min(sd_box(q, 0.1, 0, 0.1 + S, 0.96, 0.02), sd_box(q, 0, 0.5, 0.54, XH, 0.02));
        width = 0.54;
        break;
    case 'v':
        d = sd_polygon(q, {{0, XH}, {0.27, XH}, {0.375, 0.27}, {0.48, XH}, {0.75, XH}, {0.5, 0}, {0.25, 0}});
        width = 0.75;
        break;
    case 'a':
        d = std::min(sd_ring(q, {0.35, 0.36}, 0.265, 0.2), sd_box(q, 0.47, 0, 0.47 + S, XH, 0.02));
        width = 0.47 + S;
        break;
    case 'l':
        d = sd_box(q, 0, 0, S, 1.0, 0.02);
        width = S;
        break;
    case 'e': {
        double ring = sd_ring(q, {0.37, 0.36}, 0.27, 0.2);
        ring = std::max(ring, -sd_polygon(q, {{0.37, 0.31}, {1.0, 0.31}, {1.0, -0.12}}));   // the aperture
        d = std::min(ring, sd_box(q, 0.12, 0.31, 0.64, 0.42));
        width = 0.74;
        break;
    }
    }
    pen.d = std::min(pen.d, d);
    pen.x += width + 0.075;
}

const char WORD[] = "Dirtvale";
const double CAP = 172, SLANT = 0.2;

double word_width() {
    Pen pen = {0, 1e9};
    for (const char* ch = WORD; *ch; ch++) letter(pen, {-100, -100}, *ch);
    return pen.x - 0.075;
}

// The wordmark's distance in pixels at a pixel, set centred on x = 1024
// with its baseline at y = 312.
double wordmark(V2 p) {
    static const double left = 1024 - (word_width() + SLANT * 0.5) * CAP / 2;
    double v = (312 - p.y) / CAP;
    V2 f = {(p.x - left) / CAP - SLANT * v, v};
    Pen pen = {0, 1e9};
    for (const char* ch = WORD; *ch; ch++) letter(pen, f, *ch);
    return pen.d * CAP;
}

Extent paint_wordmark(Canvas& c) {
    const int x0 = 480, x1 = 1570, y0 = 110, y1 = 350;
    Extent extent;
    const V2 shadow_offset = {10, 13};
    const double OUTLINE = 7;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            V2 p = {x + 0.5, y + 0.5};
            double s = wordmark(p - shadow_offset);
            double shade = 0.62 * (1 - smooth(-6, 20, s));
            c.over(x, y, Rgb{18, 8, 22}, shade);
            if (shade > 0.01) extent.add(x, y);
        }
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            V2 p = {x + 0.5, y + 0.5};
            double d = wordmark(p);
            if (d > OUTLINE + 3) continue;
            // A thin dark line outside the pale outline, then the fill.
            c.over(x, y, Rgb{34, 18, 20}, clamp01(OUTLINE + 2.2 - d));
            extent.add(x, y);
            c.over(x, y, Rgb{248, 234, 204}, clamp01(OUTLINE + 0.5 - d));
            double fill = clamp01(0.5 - d);
            if (fill <= 0) continue;
            double v = clamp01((312 - p.y) / CAP);
            Rgb dirt = mix(Rgb{102, 58, 32}, Rgb{184, 118, 62}, v);
            dirt = scale(dirt, 1 + 0.22 * (fbm(x / 5.0, y / 5.0, 3, 131) - 0.5));
            if (hash01(x, y, 137) < 0.03) dirt = scale(dirt, 0.7);   // grit
            // Light from above along the inner top edges.
            double above = wordmark({p.x, p.y - 3});
            dirt = mix(dirt, Rgb{226, 168, 104}, clamp01((above - d) / 3) * 0.5 * smooth(-8, 0, d));
            c.over(x, y, dirt, fill);
        }
    return extent.inside(x0, y0, x1, y1) ? extent : Extent();
}

// A last bloom of the sun over everything, and darker corners.
void finish(Canvas& c) {
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double d = sun_distance(x, y);
            c.add(x, y, SUN_GLOW, 0.22 * exp(-d / 70) + 0.06 * exp(-d / 300));
            double dx = (x - W / 2.0) / (W / 2.0), dy = (y - H / 2.0) / (H / 2.0);
            Rgb& p = c.at(x, y);
            p = scale(p, 1 - 0.28 * smooth(0.5, 1.6, dx * dx + dy * dy));
        }
}

bool write_title_art(const std::string&) {
    Canvas c;
    paint_sky(c);
    paint_hills(c);
    paint_ground(c);
    paint_dust(c);
    // Windows of 4:3 show the central 4:3 of the picture, windows wider
    // than 2:1 down to 21:9 its middle 76 %: the rider and the wordmark
    // stay inside both.
    const int SAFE_X0 = W / 6, SAFE_X1 = W - W / 6, SAFE_Y0 = H * 12 / 100, SAFE_Y1 = H - H * 12 / 100;
    const Extent shapes[2] = {paint_rider(c), paint_wordmark(c)};
    for (const Extent& e : shapes)
        if (!e.inside(SAFE_X0, SAFE_Y0, SAFE_X1, SAFE_Y1)) {
            fprintf(stderr, "datagen: title.png: a shape at %d,%d..%d,%d leaves the safe area\n", e.x0, e.y0, e.x1,
                    e.y1);
            return false;
        }
    finish(c);
    std::vector<unsigned char> rgba((size_t)W * H * 4);
    for (size_t i = 0; i < c.px.size(); i++) {
        const Rgb& p = c.px[i];
        const double v[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; k++) rgba[i * 4 + k] = (unsigned char)std::max(0.0, std::min(255.0, v[k] + 0.5));
        rgba[i * 4 + 3] = 255;
    }
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!encode_png(rgba.data(), W, H, 4, &bytes, &size)) {
        fprintf(stderr, "datagen: can't encode title.png\n");
        return false;
    }
    add_archive_member("title.png", std::string((const char*)bytes, size));
    free(bytes);
    return true;
}

}  // namespace

DATAGEN_STEP("title art", 70, write_title_art);
