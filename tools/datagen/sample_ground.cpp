// The sample track's ground tile set beyond the five plain materials: two
// alternative artworks of each material, and blend tiles for every pair of
// materials and every mixed corner mask, so that the editor's tile painter
// lays soft transitions instead of seams.  At every border of two
// materials on the sample, a cell of the first-named material shows the
// second in the corners where it meets it, so the course no longer ends in
// 4 ft steps; plain cells here and there show an alternative artwork of
// their material.
//
// Tile names follow the tile materials' naming: "<a>-<b>-<mask>.png" with
// the four mask digits for the corners (x0, z0), (x1, z0), (x0, z1), (x1,
// z1) in that order, 1 where the corner shows b; "<m>-alt1.png" and
// "<m>-alt2.png" for the alternatives of m.  Every type keeps the material
// named first: its tileinfo values are that material's, so the riding
// stays exactly as it was.
//
// Tile type order: the plain materials 0 to 4, the alternatives (material
// by material), then the blends pair by pair, masks 0001 to 1110.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datagen.h"
#include "sample_track.h"
#include "track/terrain.h"

namespace sample {
namespace {

struct Pair {
    int a, b;
};
const Pair PAIRS[] = {{GRASS, DIRT},     {GRASS, HARDPACK}, {GRASS, MUD},  {GRASS, SAND},
                      {DIRT, HARDPACK},  {DIRT, MUD},       {DIRT, SAND},  {HARDPACK, MUD},
                      {HARDPACK, SAND},  {MUD, SAND}};
const int PAIR_COUNT = (int)(sizeof PAIRS / sizeof PAIRS[0]);
const int MASKS = 14;               // 0001 .. 1110: 0000 is the plain tile, 1111 the other one
const int ALTERNATIVES = 2;         // per material
const int ALTERNATE_EVERY = 7;      // about one plain cell in seven shows an alternative

// The boundary of a blend: where the bilinear weight of the b corners,
// disturbed by noise that repeats with the tile, crosses one half.
const double NOISE_REACH = 0.24;    // of the weight: the boundary wanders, never to an edge of one material
const double SOFT_EDGE = 0.018;     // of the weight: about four pixels across the boundary
const double RIM_WIDTH = 0.07;      // the damp, darker band along the boundary
const double RIM_DARKEN = 0.13;
// Alternatives keep the plain artwork along their edges, so they meet
// their plain neighbours without a seam.
const int ALTERNATIVE_FRAME = 28;   // pixels

std::string base_name(int material) {
    std::string name = ground_tile_name(material);
    return name.substr(0, name.size() - 4);   // without ".png"
}

std::string mask_digits(int mask) {
    std::string digits;
    for (int bit = 3; bit >= 0; bit--) digits += (mask >> bit) & 1 ? '1' : '0';
    return digits;
}

int alternative_index(int material, int variant) { return MATERIALS + material * ALTERNATIVES + (variant - 1); }
int blend_index(int pair, int mask) { return MATERIALS + MATERIALS * ALTERNATIVES + pair * MASKS + (mask - 1); }

std::vector<TransitionType> make_types() {
    std::vector<TransitionType> types;
    for (int m = 0; m < MATERIALS; m++)
        for (int v = 1; v <= ALTERNATIVES; v++)
            types.push_back({base_name(m) + "-alt" + std::to_string(v) + ".png", m});
    for (int p = 0; p < PAIR_COUNT; p++)
        for (int mask = 1; mask <= MASKS; mask++)
            types.push_back({base_name(PAIRS[p].a) + "-" + base_name(PAIRS[p].b) + "-" + mask_digits(mask) + ".png",
                             PAIRS[p].a});
    return types;
}

double smoothstep(double e0, double e1, double x) {
    double t = std::min(1.0, std::max(0.0, (x - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
}

// The boundary noise of a pair, one value a pixel: the same for every mask
// of the pair, so two blends of one pair meet alike along an edge.
std::vector<float> boundary_noise(uint32_t seed) {
    const int size = GROUND_TILE_SIZE;
    std::vector<float> n((size_t)size * size);
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++)
            n[(size_t)y * size + x] = (float)(2 * NOISE_REACH * (fractal(x, y, size, seed) - 0.5));
    return n;
}

// Material a with material b in the corners of the mask.
std::vector<uint8_t> blend_tile(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int mask,
                                const std::vector<float>& noise) {
    const int size = GROUND_TILE_SIZE;
    std::vector<uint8_t> out(a.size());
    double c00 = (mask >> 3) & 1, c10 = (mask >> 2) & 1, c01 = (mask >> 1) & 1, c11 = mask & 1;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            double u = (x + 0.5) / size, v = (y + 0.5) / size;
            double w = c00 * (1 - u) * (1 - v) + c10 * u * (1 - v) + c01 * (1 - u) * v + c11 * u * v;
            double f = w - 0.5 + noise[(size_t)y * size + x];
            double alpha = smoothstep(-SOFT_EDGE, SOFT_EDGE, f);
            double shade = 1 - RIM_DARKEN * (1 - smoothstep(0, RIM_WIDTH, fabs(f)));
            size_t at = ((size_t)y * size + x) * 3;
            for (int k = 0; k < 3; k++)
                out[at + k] = (uint8_t)lround((a[at + k] * (1 - alpha) + b[at + k] * alpha) * shade);
        }
    return out;
}

// The variant's artwork inside a frame that fades to the plain tile.
std::vector<uint8_t> alternative_tile(const std::vector<uint8_t>& plain, const std::vector<uint8_t>& variant) {
    const int size = GROUND_TILE_SIZE;
    std::vector<uint8_t> out(plain.size());
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            int edge = std::min(std::min(x, y), std::min(size - 1 - x, size - 1 - y));
            double k = smoothstep(0, ALTERNATIVE_FRAME, edge);
            size_t at = ((size_t)y * size + x) * 3;
            for (int c = 0; c < 3; c++) out[at + c] = (uint8_t)lround(plain[at + c] * (1 - k) + variant[at + c] * k);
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
                if (mask >= 1 && mask <= MASKS) type = blend_index(p, mask);
            }
            uint32_t h = hash3((uint32_t)x, (uint32_t)z, 4242);
            if (type < 0 && h % ALTERNATE_EVERY == 0)
                type = alternative_index(a, 1 + (int)(h / ALTERNATE_EVERY % ALTERNATIVES));
            if (type >= 0) t->tile_map[(size_t)z * n + x] = (uint8_t)type;
        }
    t->tile_count = MATERIALS + (int)transition_types().size();
}

bool make_transition_art(std::vector<File>* files) {
    // Every image is made and encoded on its own (a few threads), then
    // added in tile type order.
    const int alternatives = MATERIALS * ALTERNATIVES, count = alternatives + PAIR_COUNT * MASKS;
    std::vector<std::vector<uint8_t>> plain(MATERIALS);
    std::vector<std::vector<float>> noise(PAIR_COUNT);
    run_in_parallel(MATERIALS + PAIR_COUNT, [&](size_t k) {
        if (k < MATERIALS)
            plain[k] = ground_tile_rgb((int)k);
        else
            noise[k - MATERIALS] = boundary_noise(900 + (uint32_t)(k - MATERIALS));
    });
    std::vector<std::vector<File>> encoded(count);
    std::vector<char> done(count, 0);
    const std::vector<TransitionType>& types = transition_types();
    run_in_parallel(count, [&](size_t k) {
        std::vector<uint8_t> rgb;
        if ((int)k < alternatives) {
            int m = (int)k / ALTERNATIVES, v = (int)k % ALTERNATIVES + 1;
            rgb = alternative_tile(plain[m], ground_tile_rgb(m, v));
        } else {
            int p = ((int)k - alternatives) / MASKS, mask = ((int)k - alternatives) % MASKS + 1;
            rgb = blend_tile(plain[PAIRS[p].a], plain[PAIRS[p].b], mask, noise[p]);
        }
        done[k] = encode_pixels(&encoded[k], types[k].texture, rgb.data(), GROUND_TILE_SIZE, GROUND_TILE_SIZE, 3);
    });
    bool ok = true;
    // The texture manager compresses tiles marked so (a side file after
    // the image).
    for (int m = 0; m < MATERIALS; m++) files->push_back({std::string(ground_tile_name(m)) + ".info", "[compress]\n"});
    for (int k = 0; k < count; k++) {
        ok &= done[k] != 0;
        files->insert(files->end(), encoded[k].begin(), encoded[k].end());
        files->push_back({types[k].texture + ".info", "[compress]\n"});
    }
    return ok;
}

}  // namespace sample
