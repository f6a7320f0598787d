// The default art of the base archive: the files the track readers fall
// back on when a track names none of its own.
//
//   roost.png          the roost speck of a tile type without a roost texture
//   startgate.zm       the start gate's arm: a steel plate hinged at the
//   startgate.ppm      ground (the model's x axis), lying flat toward the
//   startgate.shp      rider (+z) when dropped; the race code tilts it up
//   sky-n/e/s/w/u.ppm  the sky box faces, seen from inside
//   sky-env.ppm        the environment map of reflective parts (polar)
//
// All procedural, from integer hashes and fixed arithmetic, so every build
// writes the same bytes.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datagen.h"
#include "engine/png_files.h"
#include "sample_track.h"   // det_sin, and the starting gate both share

namespace {

using sample::det_sin;

uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
double noise01(int x, int y, uint32_t seed) { return (hash3(x, y, seed) & 0xffff) / 65535.0; }

// Smooth value noise, periodic in x over period_x cells and in y over
// period_y cells.
double value_noise(double x, double y, int period_x, int period_y, uint32_t seed) {
    int x0 = (int)floor(x), y0 = (int)floor(y);
    double fx = x - x0, fy = y - y0;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        return noise01(((i % period_x) + period_x) % period_x, ((j % period_y) + period_y) % period_y,
                       seed);
    };
    double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Four octaves of value noise over a w x h pixel area that tiles in x.
double fractal(int x, int y, int w, int h, uint32_t seed) {
    double sum = 0, amp = 0.5, total = 0;
    for (int octave = 0, cells = 4; octave < 4; octave++, cells *= 2) {
        int cells_y = std::max(1, cells * h / w);
        sum += amp * value_noise(x * (double)cells / w, y * (double)cells_y / h, cells, cells_y + 1,
                                 seed + octave);
        total += amp;
        amp *= 0.5;
    }
    return sum / total;
}

struct Picture {
    int width, height, channels;
    std::vector<uint8_t> pixels;
    Picture(int w, int h, int c) : width(w), height(h), channels(c), pixels((size_t)w * h * c, 0) {}
    void set(int x, int y, double r, double g, double b, double a = 255) {
        uint8_t* p = &pixels[((size_t)y * width + x) * channels];
        const double v[4] = {r, g, b, a};
        for (int k = 0; k < channels; k++) p[k] = (uint8_t)std::max(0.0, std::min(255.0, v[k] + 0.5));
    }
};

bool add_png(const char* name, const Picture& p) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!encode_png(p.pixels.data(), p.width, p.height, p.channels, &bytes, &size)) {
        fprintf(stderr, "datagen: can't encode %s\n", name);
        return false;
    }
    add_archive_member(name, std::string((const char*)bytes, size));
    free(bytes);
    return true;
}

// A binary PPM ("P6") of an RGB picture.
void add_ppm(const char* name, const Picture& p) {
    std::string text = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    text.append((const char*)p.pixels.data(), p.pixels.size());
    add_archive_member(name, text);
}

// ---- Roost ---------------------------------------------------------------------

// A clump of plain brown dirt, soft at its ragged edge; the roost type
// tints it.
Picture roost_clump() {
    const int SIZE = 32;
    Picture p(SIZE, SIZE, 4);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double dx = (x + 0.5) / SIZE * 2 - 1, dy = (y + 0.5) / SIZE * 2 - 1;
            double rag = 0.8 + 0.35 * value_noise(x / 4.0, y / 4.0, 8, 8, 905);
            double d = sqrt(dx * dx + dy * dy) * rag;
            double a = d >= 1 ? 0 : 1 - d * d * d;
            double shade = 0.7 + 0.25 * noise01(x, y, 906) + 0.2 * (dx * -0.5 + dy * -0.5);
            p.set(x, y, 132 * shade, 98 * shade, 66 * shade, a * 255);
        }
    return p;
}

// ---- The start gate --------------------------------------------------------------

// Galvanised steel with a yellow band along its free edge and a dark
// chevron stencil.
Picture gate_texture() {
    const int SIZE = 64;
    Picture p(SIZE, SIZE, 3);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double grain = 18 * (value_noise(x / 2.0, y / 16.0, 32, 4, 911) - 0.5) +
                           8 * (noise01(x, y, 912) - 0.5);
            double r = 168 + grain, g = 172 + grain, b = 178 + grain;
            if (y < 12) r = 232 + grain, g = 196 + grain, b = 36 + grain / 2;   // the lip band
            int cx = abs(x - SIZE / 2);
            if (y >= 22 && y < 54 && abs((y - 22) - cx) < 4 && cx < 20) r = g = b = 48 + grain;
            p.set(x, y, r, g, b);
        }
    return p;
}

// ---- The sky ------------------------------------------------------------------------

const int SKY = 128;
const double ZENITH[3] = {70, 120, 200}, HORIZON[3] = {196, 214, 232}, CLOUD[3] = {244, 244, 246};
const double HILLS[3] = {72, 98, 80}, GROUND[3] = {96, 84, 64};

double mix(double a, double b, double t) { return a + (b - a) * t; }

// The sky of the side faces at a column of the band the four faces make
// (0 .. 4 SKY) and a row y (0 at the top, SKY - 1 at the horizon).
void sky_side_colour(int column, int y, double c[3]) {
    double v = 1 - (double)y / (SKY - 1);           // 1 at the top, 0 at the horizon
    double t = (1 - v) * (1 - v) * (1 - v);
    for (int k = 0; k < 3; k++) c[k] = mix(ZENITH[k], HORIZON[k], t);
    double cloud = fractal(column, y, 4 * SKY, SKY, 921) - 0.52;
    double fade = std::min(1.0, std::max(0.0, (v - 0.15) * 4)) * std::max(0.0, 1 - v * 1.25);
    if (cloud > 0) {
        double k = std::min(1.0, cloud * 7) * fade;
        for (int i = 0; i < 3; i++) c[i] = mix(c[i], CLOUD[i], k);
    }
    double u = column * 2 * 3.14159265358979323846 / (4 * SKY);
    double hill = 0.09 + 0.03 * det_sin(3 * u) + 0.02 * det_sin(7 * u + 1) + 0.01 * det_sin(17 * u + 2);
    if (v < hill) {
        double shade = 0.9 + 0.2 * noise01(column, y, 922);
        for (int i = 0; i < 3; i++) c[i] = HILLS[i] * shade;
    }
}

// A side face (0 north .. 3 east of it in turn, each seen from inside).
// Columns run on from one face to the next, so the four join without
// seams; the top row is the zenith colour, which the up face has at its
// edges.
Picture sky_side(int face) {
    Picture p(SKY, SKY, 3);
    for (int y = 0; y < SKY; y++)
        for (int x = 0; x < SKY; x++) {
            double c[3];
            sky_side_colour(face * SKY + x, y, c);
            p.set(x, y, c[0], c[1], c[2]);
        }
    return p;
}

// The face overhead: the zenith colour with a few clouds toward its middle.
Picture sky_up() {
    Picture p(SKY, SKY, 3);
    for (int y = 0; y < SKY; y++)
        for (int x = 0; x < SKY; x++) {
            double dx = (x + 0.5) / SKY * 2 - 1, dy = (y + 0.5) / SKY * 2 - 1;
            double edge = std::max(fabs(dx), fabs(dy));
            double cloud = fractal(x, y, SKY, SKY, 931) - 0.5;
            double c[3] = {ZENITH[0], ZENITH[1], ZENITH[2]};
            if (cloud > 0) {
                double k = std::min(1.0, cloud * 6) * std::max(0.0, 1 - edge * 1.25) * 0.8;
                for (int i = 0; i < 3; i++) c[i] = mix(c[i], CLOUD[i], k);
            }
            p.set(x, y, c[0], c[1], c[2]);
        }
    return p;
}

// The environment map of reflective parts, polar: straight up at the
// centre, the horizon on the circle of radius 0.25 and straight down on
// the circle of radius 0.5; the sky of the side faces above the horizon,
// dim ground below it.
Picture sky_environment() {
    Picture p(SKY, SKY, 3);
    for (int y = 0; y < SKY; y++)
        for (int x = 0; x < SKY; x++) {
            double c[3];
            sample::polar_direction(x, y, SKY, [&](double azimuth, double elevation) {
                if (elevation >= 0) {
                    int column = (int)(azimuth / (2 * 3.14159265358979323846) * 4 * SKY) % (4 * SKY);
                    int row = (int)((1 - elevation / (3.14159265358979323846 / 2)) * (SKY - 1) + 0.5);
                    sky_side_colour(column, std::min(SKY - 1, std::max(0, row)), c);
                } else {
                    double shade = 0.85 + 0.15 * noise01(x / 4, y / 4, 941);
                    double t = std::min(1.0, -elevation * 4);
                    for (int k = 0; k < 3; k++) c[k] = mix(HILLS[k], GROUND[k], t) * shade;
                }
            });
            p.set(x, y, c[0], c[1], c[2]);
        }
    return p;
}

bool write_default_art(const std::string&) {
    bool ok = add_png("roost.png", roost_clump());
    add_ppm("startgate.ppm", gate_texture());
    add_archive_member("startgate.zm", sample::starting_gate_model());
    add_archive_member("startgate.shp", sample::starting_gate_shape());
    const char* const SIDES[4] = {"sky-n.ppm", "sky-e.ppm", "sky-s.ppm", "sky-w.ppm"};
    for (int f = 0; f < 4; f++) add_ppm(SIDES[f], sky_side(f));
    add_ppm("sky-u.ppm", sky_up());
    add_ppm("sky-env.ppm", sky_environment());
    return ok;
}

}  // namespace

DATAGEN_STEP("default art", 30, write_default_art);
