// The sample track's transition tiles: at the borders of grass and dirt,
// dirt and hardpack, dirt and mud, and dirt and sand, a cell of the first
// material shows the second in the corners where it meets it, so the
// course no longer ends in 4 ft steps; plain cells here and there show an
// alternative artwork of their material.
//
// Tile names follow the tile materials' naming: "<a>-<b>-<mask>.png" with
// the four mask digits for the corners (x0, z0), (x1, z0), (x0, z1), (x1,
// z1) in that order, 1 where the corner shows b; "<m>-alt1.png" for an
// alternative of m.  Every transition type keeps the material of its cell:
// its tileinfo values are that material's, so the riding stays exactly as
// it was.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sample_track.h"
#include "track/terrain.h"

namespace sample {
namespace {

struct Pair {
    int a, b;
};
const Pair PAIRS[] = {{GRASS, DIRT}, {DIRT, HARDPACK}, {DIRT, MUD}, {DIRT, SAND}};
const int PAIR_COUNT = (int)(sizeof PAIRS / sizeof PAIRS[0]);
const int MASKS = 14;               // 0001 .. 1110: 0000 is the plain tile, 1111 the other one
const int ALTERNATE_EVERY = 7;      // about one plain cell in seven shows the alternative
const double CORNER_REACH = 0.58;   // of the tile side: how far the other material reaches in
const double EDGE_SOFTNESS = 0.12;

std::string base_name(int material) {
    std::string name = ground_tile_name(material);
    return name.substr(0, name.size() - 4);   // without ".png"
}

std::string mask_digits(int mask) {
    std::string digits;
    for (int bit = 3; bit >= 0; bit--) digits += (mask >> bit) & 1 ? '1' : '0';
    return digits;
}

int transition_index(int pair, int mask) { return MATERIALS + pair * MASKS + (mask - 1); }
int alternative_index(int material) { return MATERIALS + PAIR_COUNT * MASKS + material; }

std::vector<TransitionType> make_types() {
    std::vector<TransitionType> types;
    for (int p = 0; p < PAIR_COUNT; p++)
        for (int mask = 1; mask <= MASKS; mask++)
            types.push_back({base_name(PAIRS[p].a) + "-" + base_name(PAIRS[p].b) + "-" + mask_digits(mask) + ".png",
                             PAIRS[p].a});
    for (int m = 0; m < MATERIALS; m++) types.push_back({base_name(m) + "-alt1.png", m});
    return types;
}

double smoothstep(double e0, double e1, double x) {
    double t = std::min(1.0, std::max(0.0, (x - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
}

bool encode_rgb(std::vector<File>* files, const std::string& name, const std::vector<uint8_t>& rgb) {
    // The texture manager compresses tiles marked so (a side file after
    // the image).
    files->push_back({name + ".info", "[compress]\n"});
    return encode_pixels(files, name, rgb.data(), GROUND_TILE_SIZE, GROUND_TILE_SIZE, 3);
}

// Material a with material b reaching in from the corners of the mask.
std::vector<uint8_t> transition_tile(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int mask,
                                     uint32_t seed) {
    const int size = GROUND_TILE_SIZE;
    std::vector<uint8_t> out(a.size());
    const double corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double u = (x + 0.5) / size, v = (y + 0.5) / size;
            // A ragged edge: the reach wanders with noise that tiles over
            // the image, so neighbouring tiles meet it alike.
            double reach = CORNER_REACH + 0.16 * (fractal(x, y, size, seed) - 0.5) +
                           0.05 * (noise01(x, y, seed + 3) - 0.5);
            double w = 0;
            for (int c = 0; c < 4; c++) {
                if (!((mask >> (3 - c)) & 1)) continue;
                double du = u - corners[c][0], dv = v - corners[c][1];
                w = std::max(w, smoothstep(reach + EDGE_SOFTNESS, reach - EDGE_SOFTNESS, sqrt(du * du + dv * dv)));
            }
            size_t at = ((size_t)y * size + x) * 3;
            for (int k = 0; k < 3; k++) out[at + k] = (uint8_t)lround(a[at + k] * (1 - w) + b[at + k] * w);
        }
    return out;
}

// The plain tile turned a quarter and shaded with broad patches.
std::vector<uint8_t> alternative_tile(const std::vector<uint8_t>& plain, uint32_t seed) {
    const int size = GROUND_TILE_SIZE;
    std::vector<uint8_t> out(plain.size());
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const uint8_t* p = &plain[((size_t)x * size + (size - 1 - y)) * 3];
            double k = 0.88 + 0.24 * fractal(x, y, size, seed);
            for (int c = 0; c < 3; c++)
                out[((size_t)y * size + x) * 3 + c] = (uint8_t)std::min(255.0, p[c] * k);
        }
    return out;
}

}  // namespace

const std::vector<TransitionType>& transition_types() {
    static const std::vector<TransitionType> types = make_types();
    return types;
}

int material_of_tile(int type) {
    if (type < MATERIALS) return type;
    const std::vector<TransitionType>& types = transition_types();
    return type - MATERIALS < (int)types.size() ? types[type - MATERIALS].material : GRASS;
}

void paint_transition_tiles(Terrain* t) {
    int n = 1 << t->level;
    std::vector<uint8_t> plain(t->tile_map, t->tile_map + (size_t)n * n);
    auto at = [&](int x, int z) {
        return (int)plain[(size_t)std::min(n - 1, std::max(0, z)) * n + std::min(n - 1, std::max(0, x))];
    };
    const int corner_cells[4][3][2] = {
        {{-1, 0}, {0, -1}, {-1, -1}}, {{1, 0}, {0, -1}, {1, -1}}, {{-1, 0}, {0, 1}, {-1, 1}}, {{1, 0}, {0, 1}, {1, 1}}};
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++) {
            int a = at(x, z), type = -1;
            for (int p = 0; p < PAIR_COUNT && type < 0; p++) {
                if (PAIRS[p].a != a) continue;
                int mask = 0;
                for (int c = 0; c < 4; c++)
                    for (const auto& d : corner_cells[c])
                        if (at(x + d[0], z + d[1]) == PAIRS[p].b) mask |= 1 << (3 - c);
                if (mask >= 1 && mask <= MASKS) type = transition_index(p, mask);
            }
            if (type < 0 && hash3((uint32_t)x, (uint32_t)z, 4242) % ALTERNATE_EVERY == 0) type = alternative_index(a);
            if (type >= 0) t->tile_map[(size_t)z * n + x] = (uint8_t)type;
        }
    t->tile_count = MATERIALS + (int)transition_types().size();
}

bool make_transition_art(std::vector<File>* files) {
    bool ok = true;
    std::vector<std::vector<uint8_t>> plain;
    for (int m = 0; m < MATERIALS; m++) {
        plain.push_back(ground_tile_rgb(m));
        files->push_back({std::string(ground_tile_name(m)) + ".info", "[compress]\n"});
    }
    for (int p = 0; p < PAIR_COUNT; p++)
        for (int mask = 1; mask <= MASKS; mask++)
            ok &= encode_rgb(files, transition_types()[transition_index(p, mask) - MATERIALS].texture,
                             transition_tile(plain[PAIRS[p].a], plain[PAIRS[p].b], mask, 900 + p));
    for (int m = 0; m < MATERIALS; m++)
        ok &= encode_rgb(files, transition_types()[alternative_index(m) - MATERIALS].texture,
                         alternative_tile(plain[m], 950 + m));
    return ok;
}

}  // namespace sample
