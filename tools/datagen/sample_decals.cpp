// The sample track's decals: paint at the start (a stripe along the gates,
// chalk lane marks in the drop zone), a chequered finish band, tyre tracks
// leaving the tightest corners, dark wet patches along the mud, our
// "Dirtvale" wordmark on the flat infield, a line of tyre tread chained
// through the first turns, braking skids before the berms, dark roost
// sprayed out of the turns and painted arrows on the start straight.  The
// tread comes first in the file: it is what a track maker's first stamp
// copies, and its copies chained head to tail continue one another.  Each
// image comes with a normal
// map ("_tnorm.png": x and z of the normal in red and blue as the ground's
// normal map keeps them, green 255, alpha the decal's) and a specular map
// ("_tspec.png": red the gloss, green and blue 255, alpha the decal's) for
// per-pixel lighting.  Positions follow the course, whatever its shape.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sample_track.h"
#include "track/terrain.h"

namespace sample {
namespace {

const double PI = 3.14159265358979323846;

struct Rgba {
    int width, height;
    std::vector<uint8_t> px;            // colour, RGBA
    std::vector<float> relief;          // height of the paint or tread, 0..1
    std::vector<uint8_t> gloss;         // specular strength
    bool wraps = false;                 // the last row continues into the first
    Rgba(int w, int h) : width(w), height(h), px((size_t)w * h * 4, 0), relief((size_t)w * h, 0), gloss((size_t)w * h, 0) {}
    void set(int x, int y, int r, int g, int b, int a, float height = 0, int shine = 0) {
        size_t k = (size_t)y * width + x;
        uint8_t* p = &px[k * 4];
        p[0] = (uint8_t)std::clamp(r, 0, 255), p[1] = (uint8_t)std::clamp(g, 0, 255);
        p[2] = (uint8_t)std::clamp(b, 0, 255), p[3] = (uint8_t)std::clamp(a, 0, 255);
        relief[k] = height;
        gloss[k] = (uint8_t)std::clamp(shine, 0, 255);
    }
    // A pixel of dark earth of brightness v: tyre marks, skids, roost.
    void earth(int x, int y, int v, int a, float height, int shine) { set(x, y, v, v * 3 / 4, v / 2, a, height, shine); }
};

bool encode(std::vector<File>* files, const std::string& name, const std::vector<uint8_t>& rgba, int w, int h) {
    return encode_pixels(files, name, rgba.data(), w, h, 4);
}

// The image and its two companions: the normal from the relief's slope.
bool encode_decal(std::vector<File>* files, const std::string& stem, const Rgba& im, float relief_scale) {
    std::vector<uint8_t> normals(im.px.size()), specular(im.px.size());
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            size_t k = (size_t)y * im.width + x;
            auto h = [&](int i, int j) {
                j = im.wraps ? (j + im.height) % im.height : std::clamp(j, 0, im.height - 1);
                return im.relief[(size_t)j * im.width + std::clamp(i, 0, im.width - 1)];
            };
            double gx = (h(x + 1, y) - h(x - 1, y)) * relief_scale, gz = (h(x, y + 1) - h(x, y - 1)) * relief_scale;
            double len = sqrt(gx * gx + 1 + gz * gz);
            uint8_t a = im.px[k * 4 + 3];
            normals[k * 4 + 0] = (uint8_t)(std::clamp((int)(-gx / len * 127), -127, 127) + 128);
            normals[k * 4 + 1] = 255;
            normals[k * 4 + 2] = (uint8_t)(std::clamp((int)(-gz / len * 127), -127, 127) + 128);
            normals[k * 4 + 3] = a;
            specular[k * 4 + 0] = im.gloss[k];
            specular[k * 4 + 1] = specular[k * 4 + 2] = 255;
            specular[k * 4 + 3] = a;
        }
    return encode(files, stem + ".png", im.px, im.width, im.height) &&
           encode(files, stem + "_tnorm.png", normals, im.width, im.height) &&
           encode(files, stem + "_tspec.png", specular, im.width, im.height);
}

// Worn white paint across the image, ragged at its ends.
Rgba paint_stripe() {
    Rgba im(512, 64);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double wear = fractal(x, y, 512, 71);
            double edge = std::min(y, im.height - 1 - y) / 10.0;
            int a = (int)(std::min(1.0, edge) * (wear > 0.32 ? 235 : 90));
            im.set(x, y, 236, 236, 228, a, a / 255.0f * 0.4f, 60);
        }
    return im;
}

// A chalk line along the image, dusty at the sides.
Rgba chalk_line() {
    Rgba im(128, 512);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double d = fabs(x + 0.5 - 64) / 40.0;
            double dust = noise01(x, y, 73);
            int a = d < 1 ? (int)(220 * (1 - d * d) * (0.7 + 0.3 * dust)) : 0;
            im.set(x, y, 245, 245, 240, a, (float)(a / 255.0 * 0.2), 20);
        }
    return im;
}

// Black and white squares, two rows of eight.
Rgba chequers() {
    Rgba im(512, 128);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            bool white = ((x / 64) + (y / 64)) % 2 == 0;
            int v = white ? 240 : 24;
            im.set(x, y, v, v, v, 235, 0.3f, white ? 70 : 40);
        }
    return im;
}

// A tyre's track: a dark band with a knobbly tread, pressed into the dirt.
Rgba tyre_track() {
    Rgba im(128, 512);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double across = fabs(x + 0.5 - 64) / 56.0;
            if (across >= 1) continue;
            bool knob = ((y / 16) % 2 == 0) != (x < 64) && fabs(x + 0.5 - 64) > 10;
            double fade = std::min(1.0, std::min(y, im.height - 1 - y) / 80.0);
            int a = (int)((knob ? 170 : 110) * (1 - across * across) * fade);
            int v = knob ? 52 : 70;
            im.earth(x, y, v, a, knob ? 0.0f : 1.0f, 10);
        }
    return im;
}

// A dark, glossy wet patch with a soft ragged edge.
Rgba wet_patch() {
    Rgba im(256, 256);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double dx = (x + 0.5) / 128 - 1, dy = (y + 0.5) / 128 - 1;
            double r = sqrt(dx * dx + dy * dy) + 0.35 * (fractal(x, y, 256, 77) - 0.5);
            int a = r < 0.6 ? 150 : r < 0.9 ? (int)(150 * (0.9 - r) / 0.3) : 0;
            im.set(x, y, 38, 28, 20, a, 0, r < 0.7 ? 190 : 90);
        }
    return im;
}

// "Dirtvale" in block letters of 5 x 7 cells, glossy paint.
Rgba wordmark() {
    static const char* const GLYPHS[8][7] = {
        {"11110", "10001", "10001", "10001", "10001", "10001", "11110"},   // D
        {"00100", "00000", "01100", "00100", "00100", "00100", "01110"},   // i
        {"00000", "00000", "10110", "11001", "10000", "10000", "10000"},   // r
        {"01000", "01000", "11110", "01000", "01000", "01001", "00110"},   // t
        {"00000", "00000", "10001", "10001", "10001", "01010", "00100"},   // v
        {"00000", "00000", "01110", "00001", "01111", "10001", "01111"},   // a
        {"01100", "00100", "00100", "00100", "00100", "00100", "01110"},   // l
        {"00000", "00000", "01110", "10001", "11111", "10000", "01110"},   // e
    };
    Rgba im(512, 128);
    const int CELL = 10, LEFT = (512 - (8 * 6 - 1) * CELL) / 2, TOP = (128 - 7 * CELL) / 2;
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            int cx = (x - LEFT) / CELL, cy = (y - TOP) / CELL;
            bool ink = false;
            if (x >= LEFT && y >= TOP && cy < 7 && cx < 8 * 6 && cx % 6 < 5) ink = GLYPHS[cx / 6][cy][cx % 6] == '1';
            if (ink) im.set(x, y, 250, 196, 40, 240, 0.5f, 230);
        }
    return im;
}

// A knobby tyre's print, a length of it: the knob rows repeat four times
// down the image and the dirt's noise tiles over its height, so that the
// last row runs on into the first and copies laid head to tail make one
// unbroken track.
Rgba tread_segment() {
    Rgba im(128, 256);
    im.wraps = true;
    const int ROW = 64;     // the knob pattern repeats every ROW pixels
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double across = (x + 0.5 - 64) / 52.0;
            if (fabs(across) >= 1) continue;
            // Chevron knobs: two staggered rows, bent back toward the tail.
            double v = fmod(y + ROW - fabs(across) * 18 + ROW, (double)ROW);
            bool knob = (v < 14 || (v >= 32 && v < 46)) && fabs(across) > 0.12 && ((v < 32) == (across < 0));
            knob |= fabs(across) <= 0.12 && fmod(v, 32.0) < 10;
            double dirt = fractal(x, y, 256, 79);
            double edge = 1 - pow(fabs(across), 6);
            int a = (int)((knob ? 180 : 120) * edge * (0.75 + 0.25 * dirt));
            int c = (knob ? 46 : 66) + (int)(16 * (dirt - 0.5));
            im.earth(x, y, c, a, knob ? 0.0f : 0.8f, knob ? 30 : 12);
        }
    return im;
}

// A braking skid: a narrow dark streak, faint where the brake went on (the
// tail) and darkest at the head, where the wheel stopped ploughing.
Rgba braking_skid() {
    Rgba im(64, 512);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double across = fabs(x + 0.5 - 32) / 26.0;
            double head = std::min(1.0, (im.height - 1 - y) / 24.0);
            double onset = std::min(1.0, y / 300.0);
            double streak = noise01(x / 3, y / 40, 83) * 0.5 + noise01(x, y / 6, 84) * 0.5;
            if (across >= 1) continue;
            int a = (int)(200 * (1 - across * across) * sqrt(head) * onset * (0.6 + 0.4 * streak));
            int c = 40 + (int)(20 * streak);
            im.earth(x, y, c, a, (float)(0.3 * (1 - across)), 25);
        }
    return im;
}

// Roost thrown by a spinning rear wheel: a fan of dark clods and spray,
// narrow and dense at the head (the wheel) and thinning out toward the tail.
Rgba roost_spray() {
    Rgba im(256, 256);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double dx = (x + 0.5 - 128) / 128, reach = (im.height - 0.5 - y) / im.height;
            if (reach <= 0.02) continue;
            double spread = fabs(dx) / (0.1 + reach * 0.75);
            if (spread >= 1) continue;
            double clod = noise01(x / 3, y / 3, 85), fine = noise01(x, y, 86);
            double density = (1 - spread * spread) * (1 - reach * 0.8);
            int a = 0;
            if (clod > 1 - 0.45 * density) a = 230;                      // clods
            else if (fine > 1 - 0.6 * density) a = (int)(150 * density);  // spray
            if (!a) continue;
            int c = 34 + (int)(24 * fine);
            im.earth(x, y, c, a, a > 200 ? 1.0f : 0.3f, 40);
        }
    return im;
}

// A painted arrow pointing along the decal's heading (the image's bottom),
// worn white paint.
Rgba painted_arrow() {
    Rgba im(128, 256);
    for (int y = 0; y < im.height; y++)
        for (int x = 0; x < im.width; x++) {
            double cx = fabs(x + 0.5 - 64);
            bool shaft = y >= 16 && y < 150 && cx < 16;
            bool head = y >= 150 && y < 244 && cx < (244 - y) * 0.62;
            if (!shaft && !head) continue;
            double wear = fractal(x, y, 256, 87);
            int a = wear > 0.3 ? 235 : 110;
            im.set(x, y, 240, 240, 232, a, a / 255.0f * 0.4f, 70);
        }
    return im;
}

struct Placed {
    double x, z, angle, size, aspect;
    const char* image;
};

// The angle that lays a decal's v axis (its size) along the direction (tx, tz).
double along(Point t) { return det_atan2(t.x, t.z); }

}  // namespace

// Segments of length `size` laid head to tail along the line `side` feet
// left of the loop's centre line from s0 to s1: each joint is the head of
// one segment and the tail of the next, so that the copies meet exactly.
void chain_along(std::vector<Placed>* decals, const CoursePath& path, double s0, double s1, double side, double size,
                 double aspect, const char* image) {
    auto at = [&](double s) {
        Point c = path_point(path, s), t = path_tangent(path, s);
        return Point{c.x - t.z * side, c.z + t.x * side};
    };
    Point joint = at(s0);
    Point last = joint;
    for (double s = s0 + 0.25; s <= s1; s += 0.25) {
        Point p = at(s);
        double dx = p.x - joint.x, dz = p.z - joint.z;
        if (dx * dx + dz * dz < size * size) {
            last = p;
            continue;
        }
        // Between last (inside the circle of `size` round the joint) and p
        // (on or outside it): the point at exactly `size` from the joint.
        double lo = 0, hi = 1;
        for (int k = 0; k < 40; k++) {
            double m = (lo + hi) / 2;
            double x = last.x + (p.x - last.x) * m - joint.x, z = last.z + (p.z - last.z) * m - joint.z;
            (x * x + z * z < size * size ? lo : hi) = m;
        }
        Point next = {last.x + (p.x - last.x) * hi, last.z + (p.z - last.z) * hi};
        decals->push_back({(joint.x + next.x) / 2, (joint.z + next.z) / 2, along({next.x - joint.x, next.z - joint.z}),
                           size, aspect, image});
        joint = last = next;
    }
}

// Where the berms begin along the loop: the banking rising, on the outside
// of the turn, through `steep`.
std::vector<double> berm_starts(const CoursePath& loop, float steep) {
    std::vector<double> starts;
    int n = loop.count();
    auto berm = [&](int k) { return loop.bank[k] * loop.curvature[k] > 0 && fabsf(loop.bank[k]) >= steep; };
    for (int k = 0; k < n; k++)
        if (berm(k) && !berm((k + n - 1) % n)) starts.push_back(k * STEP);
    return starts;
}

std::string decals_text(const Course& c, const Terrain* t) {
    std::vector<Placed> decals;
    // A rear tyre's tread from where the start straight joins through the
    // first two turns, 3.5 ft off the centre line.
    chain_along(&decals, c.loop, c.merge_s, c.merge_s + 420, 3.5, 10, 0.12, "decal-tread.png");
    // The start: a stripe across the straight at the gates, and chalk lanes
    // ahead of them in the drop zone.
    Point p = path_point(c.start, c.start_gate_s), tan = path_tangent(c.start, c.start_gate_s);
    double width = path_width(c.start, c.start_gate_s);
    decals.push_back({p.x, p.z, along(tan), 1.5, (width - 2) / 1.5, "decal-stripe.png"});
    const int LANES = 12;
    for (int k = 0; k < LANES; k++) {
        double side = (k + 0.5) / LANES * (width - 4) - (width - 4) / 2;
        Point q = path_point(c.start, c.start_gate_s + 8);
        decals.push_back({q.x - tan.z * side, q.z + tan.x * side, along(tan), 12, 0.06, "decal-chalk.png"});
    }
    // The finish: a chequered band across the loop.
    Point f = path_point(c.loop, c.finish_s), ft = path_tangent(c.loop, c.finish_s);
    decals.push_back({f.x, f.z, along(ft), 4, (path_width(c.loop, c.finish_s) - 1) / 4, "decal-chequers.png"});
    // Tyre tracks leaving the ten tightest corners, two lines each.
    std::vector<std::pair<float, int>> bends;
    int n = c.loop.count();
    for (int k = 0; k < n; k += 10) bends.push_back({-fabsf(c.loop.curvature[k]), k});
    std::sort(bends.begin(), bends.end());
    std::vector<int> corners;
    for (auto& b : bends) {
        bool apart = true;
        for (int k : corners) apart &= std::min(abs(k - b.second), n - abs(k - b.second)) > 60;
        if (apart) corners.push_back(b.second);
        if (corners.size() == 10) break;
    }
    for (int k : corners) {
        double s = k * STEP + 18;
        Point qt = path_tangent(c.loop, s);
        for (double side : {-2.5, 2.0}) {
            Point r = path_point(c.loop, s + side * 3);
            decals.push_back({r.x - qt.z * side, r.z + qt.x * side, along(qt) + side * 0.02, 30, 0.1, "decal-tyre.png"});
        }
    }
    // Wet patches along the mud, every 22 ft.
    double last = -1e9;
    for (int k = 0; k < n; k++) {
        if (c.loop.material[k] != MUD || k * STEP - last < 22) continue;
        last = k * STEP;
        Point q = c.loop.pos[k];
        double jitter = (hash3((uint32_t)k, 5, 61) % 1000) / 1000.0 - 0.5;
        decals.push_back({q.x + jitter * 4, q.z - jitter * 3, jitter * PI, 9 + 5 * fabs(jitter), 1.3, "decal-wet.png"});
    }
    // The wordmark on the flattest open ground of the infield.
    double best = 1e30, wx = t->world_size / 2, wz = t->world_size / 2;
    for (double z = t->world_size * 0.3; z <= t->world_size * 0.7; z += 16)
        for (double x = t->world_size * 0.3; x <= t->world_size * 0.7; x += 16) {
            int m;
            if (course_distance(c, x, z, &m) < 70) continue;
            double h0 = height_grid_sample(t, (float)x, (float)z), rough = 0;
            for (double d : {-40.0, 40.0})
                rough += fabs(height_grid_sample(t, (float)(x + d), (float)z) - h0) +
                         fabs(height_grid_sample(t, (float)x, (float)(z + d)) - h0);
            if (rough < best) best = rough, wx = x, wz = z;
        }
    decals.push_back({wx, wz, 0.0, 20, 4, "decal-dirtvale.png"});
    // Braking skids before every berm, two lines each, ending where the
    // banking begins; roost thrown back out of the berm where its banking
    // has fallen back below half.
    std::vector<double> berms = berm_starts(c.loop, 0.15f);
    for (size_t b = 0; b < berms.size(); b++) {
        for (double side : {-3.0, 2.0}) {
            double s = berms[b] - 16 + side;
            Point q = path_point(c.loop, s), qt = path_tangent(c.loop, s);
            decals.push_back({q.x - qt.z * side, q.z + qt.x * side, along(qt), 24, 0.07, "decal-skid.png"});
        }
        int exit = (int)(berms[b] / STEP);
        while (exit < (int)(berms[b] / STEP) + n && fabsf(c.loop.bank[exit % n]) >= 0.075f) exit++;
        double s = exit * STEP + 6;
        Point q = path_point(c.loop, s), qt = path_tangent(c.loop, s);
        decals.push_back({q.x, q.z, along(qt) + (b % 2 ? 0.08 : -0.08), 11, 0.9, "decal-roost.png"});
    }
    // Arrows down the start straight, pointing the way to the first turn.
    for (double ahead : {70.0, 140.0, 210.0}) {
        Point q = path_point(c.start, c.start_gate_s + ahead), qt = path_tangent(c.start, c.start_gate_s + ahead);
        decals.push_back({q.x, q.z, along(qt), 10, 0.5, "decal-arrow.png"});
    }

    std::string text;
    char line[256];
    for (const Placed& d : decals) {
        snprintf(line, sizeof line, "[ %.2f %.2f ] %.4f %.2f %.4f @%s/%s\n", d.x, d.z, d.angle, d.size, d.aspect,
                 FOLDER, d.image);
        text += line;
    }
    return text;
}

bool make_decal_art(std::vector<File>* files) {
    return encode_decal(files, "decal-stripe", paint_stripe(), 2) && encode_decal(files, "decal-chalk", chalk_line(), 2) &&
           encode_decal(files, "decal-chequers", chequers(), 1) && encode_decal(files, "decal-tyre", tyre_track(), 6) &&
           encode_decal(files, "decal-wet", wet_patch(), 1) && encode_decal(files, "decal-dirtvale", wordmark(), 3) &&
           encode_decal(files, "decal-tread", tread_segment(), 6) && encode_decal(files, "decal-skid", braking_skid(), 3) &&
           encode_decal(files, "decal-roost", roost_spray(), 4) && encode_decal(files, "decal-arrow", painted_arrow(), 2);
}

}  // namespace sample
