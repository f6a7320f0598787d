// Ground for riding tests and the physics benchmark, built in memory: flat
// ground, and a bumpy field with rollers, jumps (take-off ramps with
// landings), a banked berm ring and patches of slippery ground.  The same
// heights every time (integer hashing, no library randomness).
#pragma once
#include <math.h>

#include "track/terrain.h"

namespace ride_terrain {

const int LEVEL = 7;             // 256 cells of 2 ft: 512 ft a side
const float CELL = 2.0f;
const int MUD = 1;               // the slippery tile type

inline float hash01(int i, int j) {
    unsigned h = (unsigned)i * 73856093u ^ (unsigned)j * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float)(h & 0xffff) / 65535.0f;
}

// Flat ground at height 0, friction 1.
inline bool make_flat(Terrain* t) { return make_terrain(t, LEVEL, CELL, 0.0f) == 1; }

// A jump along z: a 12 ft ramp up to `height`, a gap of `gap` ft, a 20 ft
// landing back down.  Returns the height it adds at distance d along it.
inline float jump_profile(float d, float height, float gap) {
    if (d < 0.0f) return 0.0f;
    if (d < 12.0f) return height * d / 12.0f;
    d -= 12.0f;
    if (d < gap) return 0.0f;
    d -= gap;
    if (d < 4.0f) return height;
    d -= 4.0f;
    if (d < 20.0f) return height * (1.0f - d / 20.0f);
    return 0.0f;
}

inline float bumpy_height(float x, float z) {
    // Rollers and a little roughness.
    float h = 0.6f * sinf(x * 0.05f) * sinf(z * 0.043f) + 0.3f * sinf(x * 0.17f + z * 0.11f);
    h += 0.15f * hash01((int)(x / CELL), (int)(z / CELL));
    // Jumps across the straights, 10 ft wide.
    struct Jump { float x, z, height, gap; };
    const Jump jumps[] = {{256, 120, 4.0f, 14.0f}, {180, 200, 6.0f, 20.0f}, {330, 250, 3.0f, 0.0f},
                          {256, 300, 5.0f, 10.0f}};
    for (const Jump& j : jumps) {
        float dx = fabsf(x - j.x);
        if (dx < 5.0f) h += jump_profile(z - j.z, j.height, j.gap) * (dx < 4.0f ? 1.0f : 5.0f - dx);
    }
    // A banked berm ring around the middle: rises toward its outside edge.
    float r = sqrtf((x - 256) * (x - 256) + (z - 256) * (z - 256));
    if (r > 140.0f && r < 170.0f) h += 6.0f * (r - 140.0f) / 30.0f;
    else if (r >= 170.0f && r < 180.0f) h += 6.0f * (180.0f - r) / 10.0f;
    return h;
}

// The bumpy field: as above, with mud (friction falling from 0.7 to 0.45
// with sliding speed, more rolling resistance) in a few patches.
inline bool make_bumpy(Terrain* t) {
    if (make_terrain(t, LEVEL, CELL, 0.0f) != 1) return false;
    int s = t->grid_size;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) t->heights[j * s + i] = bumpy_height(i * CELL, j * CELL);
    set_default_tile_materials(t, MUD, 0.7f, 10.0f, 30.0f);
    t->friction_value[MUD][0] = 0.7f;
    t->friction_speed[MUD][0] = 5.0f;
    t->friction_value[MUD][1] = 0.45f;
    t->friction_speed[MUD][1] = 30.0f;
    t->tile_count = 2;
    int n = 1 << t->level;
    for (int tz = 0; tz < n; tz++)
        for (int tx = 0; tx < n; tx++)
            if (hash01(tx / 8, tz / 8) < 0.2f) t->tile_map[tz * n + tx] = MUD;
    t->min_height = -1.0f;
    t->max_height = 15.0f;
    return true;
}

}  // namespace ride_terrain
