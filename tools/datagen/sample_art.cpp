// The art of the sample track, all procedural: ground tiles, roost specks,
// billboards (trees, spectators, flags, flaggers), the sky, the overview
// map, and the hay bale, tuff block and start gate with their text models
// and collision shapes.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/png_files.h"
#include "sample_track.h"
#include "track/terrain.h"

namespace sample {

// Integer hash noise: the same numbers on every machine.
uint32_t hash3(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
double noise01(int x, int y, uint32_t seed) { return (hash3(x, y, seed) & 0xffff) / 65535.0; }

// Smooth value noise of a period (tiles seamlessly over size pixels).
double value_noise(double x, double y, int period, uint32_t seed) {
    int x0 = (int)floor(x), y0 = (int)floor(y);
    double fx = x - x0, fy = y - y0;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    auto at = [&](int i, int j) {
        return noise01(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return a + (b - a) * fx + (c - a) * fy + (a - b - c + d) * fx * fy;
}

// Layers of value noise, 0..1, tiling over size pixels.
double fractal(int x, int y, int size, uint32_t seed) {
    double sum = 0, amp = 0.5, total = 0;
    for (int octave = 0, cells = 4; octave < 4 && cells <= size; octave++, cells *= 2) {
        sum += amp * value_noise(x * cells / (double)size, y * cells / (double)size, cells,
                                 seed + octave);
        total += amp;
        amp *= 0.5;
    }
    return sum / total;
}

bool encode_pixels(std::vector<File>* files, const std::string& name, const uint8_t* pixels, int width,
                   int height, int channels) {
    unsigned char* bytes = nullptr;
    size_t size = 0;
    if (!encode_png(pixels, width, height, channels, &bytes, &size)) {
        fprintf(stderr, "datagen: can't encode %s\n", name.c_str());
        return false;
    }
    files->push_back({name, std::string((const char*)bytes, size)});
    free(bytes);
    return true;
}

namespace {

struct Image {
    int width, height, channels;
    std::vector<uint8_t> pixels;
    Image(int w, int h, int c) : width(w), height(h), channels(c), pixels((size_t)w * h * c, 0) {}
    uint8_t* at(int x, int y) { return &pixels[((size_t)y * width + x) * channels]; }
    void set(int x, int y, int r, int g, int b, int a = 255) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        uint8_t* p = at(x, y);
        p[0] = (uint8_t)std::max(0, std::min(255, r));
        p[1] = (uint8_t)std::max(0, std::min(255, g));
        p[2] = (uint8_t)std::max(0, std::min(255, b));
        if (channels == 4) p[3] = (uint8_t)a;
    }
    void rect(int x0, int y0, int x1, int y1, int r, int g, int b, int a = 255) {
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) set(x, y, r, g, b, a);
    }
    void disc(double cx, double cy, double radius, int r, int g, int b) {
        for (int y = (int)(cy - radius - 1); y <= (int)(cy + radius + 1); y++)
            for (int x = (int)(cx - radius - 1); x <= (int)(cx + radius + 1); x++)
                if ((x + 0.5 - cx) * (x + 0.5 - cx) + (y + 0.5 - cy) * (y + 0.5 - cy) <=
                    radius * radius)
                    set(x, y, r, g, b);
    }
};

bool encode(std::vector<File>* files, const std::string& name, const Image& image) {
    return encode_pixels(files, name, image.pixels.data(), image.width, image.height, image.channels);
}

// ---- Ground tiles -----------------------------------------------------------

struct Ground {
    const char* name;
    int r, g, b;        // mean colour
    int spread;         // noise contrast
    int specks;         // pebbles or blades per 1000 pixels
    uint32_t seed;
};

const Ground GROUNDS[MATERIALS] = {
    {"grass.png", 74, 118, 46, 40, 120, 11},
    {"dirt.png", 120, 86, 56, 46, 30, 23},
    {"hardpack.png", 150, 122, 92, 30, 18, 37},
    {"mud.png", 70, 52, 36, 26, 6, 41},
    {"sand.png", 196, 170, 122, 26, 40, 53},
};

Image ground_tile(const Ground& g) {
    const int SIZE = GROUND_TILE_SIZE;
    Image im(SIZE, SIZE, 3);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double n = fractal(x, y, SIZE, g.seed) - 0.5;
            double fine = noise01(x, y, g.seed + 99) - 0.5;
            double v = n * g.spread + fine * g.spread * 0.35;
            int r = (int)(g.r + v), gg = (int)(g.g + v * 0.9), b = (int)(g.b + v * 0.8);
            if ((int)(hash3(x, y, g.seed + 7) % 1000) < g.specks) {
                double k = noise01(x, y, g.seed + 5) < 0.5 ? 0.75 : 1.25;
                r = (int)(r * k), gg = (int)(gg * k), b = (int)(b * k);
            }
            im.set(x, y, r, gg, b);
        }
    return im;
}

// A small round speck of roost, soft at the edge.
Image roost_speck(int r, int g, int b) {
    const int SIZE = 16;
    Image im(SIZE, SIZE, 4);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            double dx = (x + 0.5) / SIZE * 2 - 1, dy = (y + 0.5) / SIZE * 2 - 1;
            double d = sqrt(dx * dx + dy * dy) * (0.85 + 0.3 * noise01(x, y, 77));
            double a = d >= 1 ? 0 : 1 - d * d;
            double shade = 0.8 + 0.3 * noise01(x, y, 78);
            im.set(x, y, (int)(r * shade), (int)(g * shade), (int)(b * shade), (int)(a * 255));
        }
    return im;
}

// ---- Billboards ---------------------------------------------------------------

// A fir tree: a dark green cone of ragged tiers on a brown trunk.
Image tree(uint32_t seed) {
    const int W = 64, H = 128;
    Image im(W, H, 4);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            double u = (x + 0.5) / W - 0.5;          // -0.5..0.5
            double v = 1 - (y + 0.5) / H;            // 0 at the bottom
            if (v < 0.14 && fabs(u) < 0.05) {
                im.set(x, y, 92, 62, 38);
                continue;
            }
            if (v < 0.1) continue;
            double tier = fmod((v - 0.1) * 5, 1.0);
            double half = (1 - v) * 0.48 * (0.75 + 0.25 * tier);
            half *= 0.92 + 0.16 * noise01(x / 3, y / 3, seed);
            if (fabs(u) < half) {
                double light = 0.75 + 0.35 * (u + 0.5) + 0.2 * (noise01(x, y, seed + 1) - 0.5);
                im.set(x, y, (int)(34 * light), (int)(82 * light), (int)(40 * light));
            }
        }
    return im;
}

// A spectator standing: legs, shirt of the given colour, arms, head.
Image spectator(int r, int g, int b, bool arms_up) {
    const int W = 32, H = 64;
    Image im(W, H, 4);
    im.rect(12, 38, 15, 64, 52, 58, 90);                 // legs (jeans)
    im.rect(17, 38, 20, 64, 52, 58, 90);
    im.rect(11, 18, 21, 40, r, g, b);                   // shirt
    if (arms_up) {
        im.rect(7, 4, 10, 22, r, g, b);
        im.rect(22, 4, 25, 22, r, g, b);
    } else {
        im.rect(8, 19, 11, 36, r, g, b);
        im.rect(21, 19, 24, 36, r, g, b);
    }
    im.disc(16, 12, 5, 224, 180, 150);                  // head
    im.rect(11, 5, 21, 9, 60, 44, 30);                  // hair or cap
    return im;
}

// A flag on a pole; pattern 0 plain, 1 chequered, 2 crossed (halfway),
// 3 waving (two-tone).
Image flag(int r, int g, int b, int pattern) {
    const int W = 32, H = 64;
    Image im(W, H, 4);
    im.rect(3, 0, 5, 64, 200, 200, 200);
    for (int y = 2; y < 22; y++)
        for (int x = 5; x < 30; x++) {
            double wave = 1.5 * det_sin(x * 0.35);
            int yy = (int)(y + wave);
            int cr = r, cg = g, cb = b;
            if (pattern == 1 && (((x - 5) / 5 + (y - 2) / 5) & 1)) cr = cg = cb = 20;
            if (pattern == 2 && abs((x - 5) - (y - 2) * 25 / 20) < 3) cr = cg = cb = 20;
            if (pattern == 3 && (y - 2) > 10) cr /= 2, cg /= 2, cb /= 2;
            im.set(x, yy, cr, cg, cb);
        }
    return im;
}

// A flagger: a marshal in a vest holding a board or flag of a colour.
Image flagger(int r, int g, int b, int pose) {
    const int W = 32, H = 64;
    Image im(W, H, 4);
    im.rect(12, 40, 15, 64, 40, 40, 40);
    im.rect(17, 40, 20, 64, 40, 40, 40);
    im.rect(11, 20, 21, 42, 250, 140, 20);              // orange vest
    im.disc(16, 14, 5, 224, 180, 150);
    im.rect(11, 7, 21, 11, 250, 250, 250);              // white cap
    if (pose == 0) {                                    // board held low
        im.rect(4, 26, 12, 40, r, g, b);
    } else if (pose == 1) {                             // board held up
        im.rect(2, 0, 14, 14, r, g, b);
        im.rect(9, 12, 12, 24, 250, 140, 20);
    } else {                                            // flag waved high
        im.rect(22, 0, 24, 24, 200, 200, 200);
        im.rect(24, 0, 32, 10, r, g, b);
    }
    return im;
}

// The alert marshal waving his flag: frame k of `frames`, the cloth
// rippling along its length.
Image waving_flagger(int r, int g, int b, int k, int frames) {
    Image im = flagger(r, g, b, 0);
    im.rect(4, 26, 12, 40, 0, 0, 0, 0);  // no board
    im.rect(22, 0, 24, 24, 200, 200, 200);
    for (int x = 24; x < 32; x++) {
        int lift = (int)lround(2.5 * det_sin(2 * 3.14159265358979323846 * k / frames + (x - 24) * 0.7));
        int top = std::max(0, 1 + lift);
        im.rect(x, top, x + 1, top + 9, r, g, b);
    }
    return im;
}

// A side file of image hints for the texture loader.
void hint(std::vector<File>* files, const std::string& image, const char* tag) {
    files->push_back({image + ".info", std::string(tag) + "\n"});
}

// ---- Sky ------------------------------------------------------------------------

// The sky of face 0..3 (the sides, whose columns run on round the four)
// or 4 (overhead) at pixel x, y.
void sky_colour(int face, int x, int y, int* r, int* g, int* b) {
    double v = face == 4 ? 1.0 : 1 - (y + 0.5) / 128;   // 1 at the top
    double haze = (1 - v) * (1 - v) * (1 - v);
    *r = (int)(86 + 120 * haze), *g = (int)(140 + 84 * haze), *b = (int)(214 + 30 * haze);
    double cloud = fractal(x + face * 128, y, 512, 301) - 0.55;
    if (cloud > 0 && v > 0.2) {
        double k = std::min(1.0, cloud * 6) * (face == 4 ? 0.6 : std::min(1.0, (v - 0.2) * 3));
        *r = (int)(*r + (245 - *r) * k), *g = (int)(*g + (245 - *g) * k), *b = (int)(*b + (248 - *b) * k);
    }
    // Distant hills along the bottom of the side faces.
    if (face < 4) {
        double hill = 0.1 + 0.05 * det_sin((x + face * 128) * 0.05) + 0.03 * det_sin((x + face * 128) * 0.13 + 1);
        if (v < hill) *r = 70, *g = 100, *b = 78;
    }
}

Image sky_face(int face) {
    const int SIZE = 128;
    Image im(SIZE, SIZE, 3);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            int r, g, b;
            sky_colour(face, x, y, &r, &g, &b);
            im.set(x, y, r, g, b);
        }
    return im;
}

// The environment map, polar (see polar_direction): the side faces' sky
// above the horizon, the hills' colour darkening below it.
Image sky_environment() {
    const int SIZE = 128;
    Image im(SIZE, SIZE, 3);
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++)
            polar_direction(x, y, SIZE, [&](double azimuth, double elevation) {
                int r = 70, g = 100, b = 78;
                if (elevation >= 0) {
                    int column = (int)(azimuth / (2 * 3.14159265358979323846) * 512) % 512;
                    int row = (int)((1 - elevation / (3.14159265358979323846 / 2)) * 127 + 0.5);
                    sky_colour(column / 128, column % 128, std::min(127, std::max(0, row)), &r, &g, &b);
                } else {
                    double k = 1 - std::min(0.5, -elevation);
                    r = (int)(r * k), g = (int)(g * k), b = (int)(b * k);
                }
                im.set(x, y, r, g, b);
            });
    return im;
}

// ---- Models and shapes ----------------------------------------------------------

// A model of boxes, each given by its lowest and highest corner: one part
// of 24 vertices (flat faces) and 12 triangles a box, counter-clockwise seen
// from outside.
struct Box {
    double low[3], high[3];
};

std::string boxes_model(const std::vector<Box>& boxes, double shininess, double specular) {
    struct Face {
        double n[3], u[3], v[3];
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    char line[256];
    std::string text = "ZM1\n";
    int count = (int)boxes.size();
    snprintf(line, sizeof line, "%g 1 %g %g %g %d %d\n", shininess, specular, specular, specular,
             24 * count, 12 * count);
    text += line;
    for (const Box& box : boxes) {
        double half[3], centre[3];
        for (int k = 0; k < 3; k++) {
            half[k] = (box.high[k] - box.low[k]) / 2;
            centre[k] = (box.high[k] + box.low[k]) / 2;
        }
        for (const Face& f : faces) {
            for (int corner = 0; corner < 4; corner++) {
                double a = (corner == 1 || corner == 2) ? 1 : -1;
                double b = corner >= 2 ? 1 : -1;
                double p[3];
                for (int k = 0; k < 3; k++)
                    p[k] = centre[k] + (f.n[k] + a * f.u[k] + b * f.v[k]) * half[k];
                snprintf(line, sizeof line, "%.4f %.4f %.4f %g %g %g %g %g\n", p[0], p[1], p[2],
                         f.n[0], f.n[1], f.n[2], (a + 1) / 2, (b + 1) / 2);
                text += line;
            }
        }
    }
    for (int f = 0; f < 6 * count; f++) {
        int v = f * 4;
        snprintf(line, sizeof line, "%d %d %d\n%d %d %d\n", v, v + 1, v + 2, v, v + 2, v + 3);
        text += line;
    }
    return text;
}

// A box model: x from -sx to sx, y from 0 to height, z from -sz to sz.
std::string box_model(double sx, double height, double sz, double shininess, double specular) {
    return boxes_model({{{-sx, 0, -sz}, {sx, height, sz}}}, shininess, specular);
}

// count spheres of a radius along x at a height, spanning x0..x1.
std::string sphere_row(int count, double x0, double x1, double y, double radius, double mu,
                       double k, double c) {
    std::string text;
    char line[160];
    for (int i = 0; i < count; i++) {
        double x = count == 1 ? (x0 + x1) / 2 : x0 + (x1 - x0) * i / (count - 1);
        snprintf(line, sizeof line, "%.3f %.3f 0 %.3f %g %g %g\n", x, y, radius, mu, k, c);
        text += line;
    }
    return text;
}

// The start gate's arm.  The race code tilts the arm about its hinge, the
// model's x axis at the ground, lifting the side toward the rider (+z): by
// 33.75 degrees while the gate is up, not at all once it has dropped.  So
// the arm is a plate lying flat from the hinge toward the rider, its free
// edge over the gate line 3 ft back: raised, that edge stands in front of
// the front wheel at axle height; dropped, the plate lies on the ground and
// the riders roll over it.  A lip stiffens the free edge and a hinge tube
// runs along the ground.
const double GATE_HALF_WIDTH = 1.6, GATE_LENGTH = 3.0;

std::string gate_arm_model() {
    const double w = GATE_HALF_WIDTH, l = GATE_LENGTH;
    return boxes_model({{{-w, 0.0, 0.0}, {w, 0.08, l}},
                        {{-w, 0.0, l - 0.12}, {w, 0.2, l}},
                        {{-w, 0.0, -0.06}, {w, 0.12, 0.06}}},
                       32, 0.6);
}

// Four rows of three steel spheres in the plate, centred low in it so that
// a dropped arm is a bump of a third of a foot; the row at the free edge
// meets a waiting front wheel first.
std::string gate_arm_shape() {
    std::string text = "12\n";
    const double rows[4] = {0.5, 1.25, 2.0, 2.75};
    char line[128];
    for (double z : rows)
        for (int i = 0; i < 3; i++) {
            snprintf(line, sizeof line, "%.3f 0.050 %.3f 0.300 0.4 20000 400\n", -1.1 + 1.1 * i, z);
            text += line;
        }
    return text;
}

Image straw() {
    Image im(64, 64, 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            double streak = noise01(x / 2, y * 7 / 64, 501) * 0.6 + noise01(x, y, 502) * 0.4;
            int v = (int)(40 * (streak - 0.5));
            int band = (x % 32) < 2 ? -50 : 0;                 // twine
            im.set(x, y, 214 + v + band, 180 + v + band, 96 + v / 2 + band);
        }
    return im;
}

Image plastic_block() {
    Image im(64, 64, 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            bool stripe = ((x + y) / 8) % 2 == 0;
            int n = (int)(10 * (noise01(x, y, 601) - 0.5));
            if (stripe)
                im.set(x, y, 30 + n, 80 + n, 190 + n);
            else
                im.set(x, y, 235 + n, 235 + n, 235 + n);
        }
    return im;
}

// A course marker post: orange and white bands up a flexible stake.
Image marker_post() {
    Image im(16, 64, 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 16; x++) {
            int n = (int)(12 * (noise01(x, y, 711) - 0.5));
            if ((y / 8) % 2 == 0)
                im.set(x, y, 236 + n, 110 + n, 24 + n);
            else
                im.set(x, y, 240 + n, 240 + n, 236 + n);
        }
    return im;
}

Image gate_metal() {
    Image im(64, 64, 3);
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            int n = (int)(16 * (noise01(x / 4, y, 701) - 0.5));
            bool band = (y / 8) % 2 == 0;
            if (band)
                im.set(x, y, 180 + n, 180 + n, 186 + n);
            else
                im.set(x, y, 220 + n, 200 + n, 40 + n);
        }
    return im;
}

// ---- The overview map -------------------------------------------------------------

const int MAP_COLOURS[MATERIALS][3] = {
    {86, 128, 60}, {150, 108, 70}, {182, 154, 116}, {96, 72, 50}, {214, 190, 140},
};

Image overview_map(const Terrain* t) {
    const int SIZE = 512;
    Image im(SIZE, SIZE, 4);
    int tiles = 1 << t->level;
    int s = t->grid_size;
    for (int y = 0; y < SIZE; y++)
        for (int x = 0; x < SIZE; x++) {
            int ti = x * tiles / SIZE, tj = y * tiles / SIZE;
            int m = material_of_tile(t->tile_map[(size_t)tj * tiles + ti]);
            int i = std::min(s - 1, (x * (s - 1) + SIZE / 2) / SIZE);
            int j = std::min(s - 1, (y * (s - 1) + SIZE / 2) / SIZE);
            double light = t->shading[((size_t)j * s + i) * 3 + 1] / 128.0;
            const int* c = MAP_COLOURS[m < MATERIALS ? m : 0];
            int a = m == GRASS ? 110 : 255;
            im.set(x, y, (int)(c[0] * light), (int)(c[1] * light), (int)(c[2] * light), a);
        }
    return im;
}

}  // namespace

bool make_art(std::vector<File>* files, const Terrain* terrain, const Course&) {
    bool ok = true;
    // Ground tiles and sky faces are compressed when the player allows it;
    // the billboards keep their thin edges through the mip levels.
    for (int m = 0; m < MATERIALS; m++) {
        ok &= encode(files, GROUNDS[m].name, ground_tile(GROUNDS[m]));
        hint(files, GROUNDS[m].name, "[compress]");
    }
    ok &= encode(files, "roost-dirt.png", roost_speck(120, 84, 52));
    ok &= encode(files, "roost-hardpack.png", roost_speck(160, 132, 100));
    ok &= encode(files, "roost-mud.png", roost_speck(66, 48, 32));
    ok &= encode(files, "roost-sand.png", roost_speck(206, 180, 130));
    ok &= encode(files, "roost-grass.png", roost_speck(70, 116, 44));
    ok &= encode(files, "tree1.png", tree(801));
    ok &= encode(files, "tree2.png", tree(811));
    hint(files, "tree1.png", "[mip_max_alpha]");
    hint(files, "tree2.png", "[mip_max_alpha]");
    const int SHIRTS[4][3] = {{200, 40, 40}, {40, 90, 200}, {240, 220, 60}, {40, 160, 80}};
    for (int k = 0; k < 4; k++) {
        char name[32];
        snprintf(name, sizeof name, "spectator%d.png", k + 1);
        ok &= encode(files, name, spectator(SHIRTS[k][0], SHIRTS[k][1], SHIRTS[k][2], k % 2 == 1));
        hint(files, name, "[mip_max_alpha]");
    }
    ok &= encode(files, "flag-red.png", flag(220, 40, 30, 0));
    ok &= encode(files, "flag-blue.png", flag(30, 70, 210, 0));
    // Start flagger: waiting, the 30-second board, the board turned
    // sideways, the gate drop, walking off.
    ok &= encode(files, "starter-wait.png", flagger(200, 200, 200, 0));
    ok &= encode(files, "starter-30.png", flagger(250, 250, 250, 1));
    ok &= encode(files, "starter-side.png", flagger(240, 40, 40, 1));
    ok &= encode(files, "starter-drop.png", flagger(240, 40, 40, 0));
    ok &= encode(files, "starter-off.png", flagger(60, 60, 60, 0));
    // Lap flagger: normal (green), halfway (crossed), last lap (white),
    // finished (chequered).
    ok &= encode(files, "lap-green.png", flag(40, 170, 60, 0));
    ok &= encode(files, "lap-halfway.png", flag(240, 240, 240, 2));
    ok &= encode(files, "lap-white.png", flag(250, 250, 250, 0));
    ok &= encode(files, "lap-chequered.png", flag(250, 250, 250, 1));
    // Corner marshals: yellow flag held, waved when a rider is down.
    ok &= encode(files, "marshal.png", flagger(250, 220, 30, 0));
    // The alert: an animation of five frames, a new one every 6 ticks.
    const int WAVES = 5;
    std::string sequence = "ANIM1 5 5 6 1\n0 1 2 3 4\n";
    for (int k = 0; k < WAVES; k++) {
        std::string frame = "marshal-alert-" + std::to_string(k) + ".png";
        ok &= encode(files, frame, waving_flagger(250, 220, 30, k, WAVES));
        sequence += "PNG " + data_name(frame.c_str()) + "\n";
    }
    files->push_back({"marshal-alert.seq", sequence});
    const char* SKY[5] = {"sky-n.png", "sky-e.png", "sky-s.png", "sky-w.png", "sky-u.png"};
    for (int f = 0; f < 5; f++) {
        ok &= encode(files, SKY[f], sky_face(f));
        hint(files, SKY[f], "[compress]");
    }
    ok &= encode(files, "sky-env.png", sky_environment());
    hint(files, "sky-env.png", "[compress]");
    ok &= encode(files, "haybale.png", straw());
    ok &= encode(files, "tuffblock.png", plastic_block());
    ok &= encode(files, "startgate.png", gate_metal());
    ok &= encode(files, "markerpost.png", marker_post());
    ok &= encode(files, "map.png", overview_map(terrain));

    // Models: y from the ground up, the long side along x.
    files->push_back({"haybale.zm", box_model(2.0, 1.5, 0.75, 4, 0.05)});
    files->push_back({"tuffblock.zm", box_model(3.0, 2.5, 1.0, 24, 0.4)});
    files->push_back({"startgate.zm", gate_arm_model()});
    // A marker post, 3.5 ft tall and 2 inches square; it bends out of a
    // rider's way, so it has no shape.
    files->push_back({"markerpost.zm", box_model(0.085, 3.5, 0.085, 16, 0.2)});
    // Shapes: spheres along the long side; straw is soft, plastic firm.
    files->push_back({"haybale.shp", "4\n" + sphere_row(4, -1.3, 1.3, 0.75, 0.7, 0.8, 3000, 150)});
    files->push_back({"tuffblock.shp", "8\n" + sphere_row(4, -2.1, 2.1, 0.9, 0.9, 0.5, 12000, 400) +
                                           sphere_row(4, -2.1, 2.1, 1.7, 0.8, 0.5, 12000, 400)});
    files->push_back({"startgate.shp", gate_arm_shape()});
    return ok;
}

std::vector<uint8_t> ground_tile_rgb(int material, int variant) {
    // An alternative artwork: other noise, its colour shifted a little.
    static const int SHIFTS[3][3] = {{0, 0, 0}, {6, 3, -3}, {-6, -4, 1}};
    Ground g = GROUNDS[material];
    if (variant > 0) {
        const int* shift = SHIFTS[1 + (variant - 1) % 2];
        g.r += shift[0], g.g += shift[1], g.b += shift[2];
        g.seed += 1000u * (uint32_t)variant;
    }
    return ground_tile(g).pixels;
}
const char* ground_tile_name(int material) { return GROUNDS[material].name; }

std::string starting_gate_model() { return gate_arm_model(); }
std::string starting_gate_shape() { return gate_arm_shape(); }

}  // namespace sample
