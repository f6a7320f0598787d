#include "tests/support/ground_fixture.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>


#include "track/terrain_lod.h"

namespace ground_fixture {

namespace {

float hash01(int i, int j) {
    unsigned h = (unsigned)i * 73856093u ^ (unsigned)j * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float)(h & 0xffff) / 65535.0f;
}

}  // namespace

bool make_rough_terrain(Terrain* t, int level) {
    if (make_terrain(t, level, ROUGH_CELL, 0.0f) != 1) return false;
    int s = t->grid_size;
    float lo = 1e30f, hi = -1e30f;
    for (int j = 0; j < s; j++)
        for (int i = 0; i < s; i++) {
            float x = i * ROUGH_CELL, z = j * ROUGH_CELL;
            float h = 4.0f * sinf(x * 0.031f) * cosf(z * 0.027f) + 2.0f * hash01(i, j);
            if (((i / 16) + (j / 16)) % 3 == 0) h += 6.0f * hash01(i / 2, j / 2);
            if (i % 64 > 58) h += 8.0f;   // ridges with cliff faces
            t->heights[(size_t)j * s + i] = h;
            lo = fminf(lo, h), hi = fmaxf(hi, h);
            for (int k = 0; k < 3; k++)
                t->shading[((size_t)j * s + i) * 3 + k] = (uint8_t)(96 + (i * 5 + j * 3 + k * 40) % 96);
        }
    t->min_height = lo;
    t->max_height = hi;
    for (int k = 1; k < ROUGH_TILE_TYPES; k++) set_default_tile_materials(t, k, 1.0f, 5.0f, 15.0f);
    t->tile_count = ROUGH_TILE_TYPES;
    int n = 1 << t->level;
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++)
            t->tile_map[z * n + x] = (uint8_t)((int)(hash01(x / 5, z / 7) * 16) % ROUGH_TILE_TYPES);
    t->detail = GAME_DETAIL;
    update_lod_radii(t, LOD_UNLIMITED_BUDGET);
    return true;
}

int load_sample_terrain(Terrain* t, int method) {
    return load_terrain(t, "@sample", method);
}

void random_camera(Rng& rng, Terrain* t, int kind) {
    float w = t->world_size;
    float* p = t->camera_pos;
    float* d = t->view_dir;
    switch (kind) {
    case 0:
        p[0] = rng.uniform(0, w), p[2] = rng.uniform(0, w);
        p[1] = height_grid_sample(t, p[0], p[2]) + rng.uniform(1, 30);
        break;
    case 1:
        p[0] = rng.uniform(-3 * w, 4 * w), p[2] = rng.uniform(-3 * w, 4 * w);
        if (p[0] > 0 && p[0] < w) p[0] = -p[0] - 1;
        p[1] = rng.uniform(0, 200);
        break;
    case 2:
        p[0] = rng.uniform(0, w), p[2] = rng.uniform(0, w);
        p[1] = t->max_height + rng.uniform(200, 5000);
        break;
    default:
        p[0] = rng.uniform(0, w), p[2] = rng.uniform(0, w), p[1] = 0;
        d[0] = d[1] = d[2] = 0;
        return;
    }
    float yaw = rng.uniform(0, 6.2831853f), pitch = rng.uniform(-1.2f, 0.3f);
    d[0] = cosf(pitch) * sinf(yaw);
    d[1] = sinf(pitch);
    d[2] = cosf(pitch) * cosf(yaw);
}

}  // namespace ground_fixture
