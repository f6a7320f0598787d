// The activation radii of the ground mesh's quadtree, their budgeted
// recomputation, and the per-frame choice of active nodes.
#include "track/terrain_lod.h"

#include <math.h>
#include <string.h>

#include "track/ground_shading.h"

const int level_offsets[LOD_MAX_LEVELS] = {
    0,       1,        5,        21,        85,        341,        1365,        5461,
    21845,   87381,    349525,   1398101,   5592405,   22369621,   89478485,    357913941,
};

const float level_scales[LOD_MAX_LEVELS] = {
    1.0f,         0.5f,          0.25f,         0.125f,         0.0625f,        0.03125f,
    0.015625f,    0.0078125f,    0.00390625f,   0.001953125f,   0.0009765625f,  0.00048828125f,
    0.000244140625f, 0.0001220703125f, 0.00006103515625f, 0.000030517578125f,
};

const int child_offsets[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

const int outer_neighbours[8][2] = {{0, -1}, {1, -1}, {2, 0},  {2, 1},
                                    {1, 2},  {0, 2},  {-1, 1}, {-1, 0}};

namespace {

// Half the diagonal of a node of depth 0 is world_size times this.
const float HALF_DIAGONAL = 0.7071067811865476f;
// The distance from a node's centre to the centre of a finer node beside it
// is sqrt(10) / 4 of the node's side; the factor keeps a margin of 1/1024.
const float NEIGHBOUR_DISTANCE = 3.1622777f;
const float NEIGHBOUR_MARGIN = 0.50048828125f;
// Cells of a far camera are limited to this (in floats, before converting).
const float CAMERA_CELL_LIMIT = 16777216.0f;

inline float height_at(const Terrain* t, int i, int j) {
    return t->heights[(size_t)j * t->grid_size + i];
}

inline long long node_index(int d, int a, int b) {
    return level_offsets[d] + ((long long)b << d) + a;
}

inline void set_node_bit(Terrain* t, long long k) {
    t->active_nodes[k >> 3] |= (uint8_t)(1u << (k & 7));
}

// Scans one triangle of a node from lod_resume_row on: base corner (x, z),
// rows along dir_x in x, advancing by adv_z in z, side L samples.  1 when it
// is finished, 0 when the budget ran out after a row (the next row stored).
int scan_triangle(Terrain* t, int x, int z, int dir_x, int adv_z, int side) {
    LodUpdateState& s = t->lod_update_state;
    s.lod_budget -= LOD_TRIANGLE_COST;
    float h0 = height_at(t, x, z);
    float h1 = height_at(t, x + dir_x * side, z);
    float h2 = height_at(t, x, z + adv_z * side);
    float inv = 1.0f / (float)side;
    for (int r = s.lod_resume_row; r <= side; r++) {
        int j = z + adv_z * r;
        float e = s.lod_pass_error;
        float row_part = (float)r * (h2 - h0) * inv;
        for (int k = 0; k <= side - r; k++) {
            float plane = h0 + (float)k * (h1 - h0) * inv + row_part;
            float deviation = fabsf(height_at(t, x + dir_x * k, j) - plane);
            if (deviation > e) e = deviation;
        }
        s.lod_pass_error = e;
        s.lod_budget -= side - r - 1;
        if (s.lod_budget < 0) {
            s.lod_resume_row = r + 1;
            return 0;
        }
    }
    s.lod_resume_row = 0;
    return 1;
}

// e / detail, never NaN: 0 for a node without deviation, and full detail
// (+infinity) when detail is not a finite number above 0.
float deviation_reach(float e, float detail) {
    if (e == 0.0f) return 0.0f;
    if (!isfinite(detail) || !(detail > 0.0f)) return INFINITY;
    return e / detail;
}

float node_radius2_of(const Terrain* t, int d, int a, int b, float e) {
    float r = deviation_reach(e, t->detail) + (t->world_size * HALF_DIAGONAL) * level_scales[d];
    float r2 = r * r;
    if (d == t->level) return r2;
    const float* next = t->node_radius2_next;
    int side = 1 << (d + 1);
    float m = 0.0f;
    for (const int* o : outer_neighbours) {
        int x = 2 * a + o[0], z = 2 * b + o[1];
        if (x < 0 || z < 0 || x >= side || z >= side) continue;
        float v = next[node_index(d + 1, x, z)];
        if (v > m) m = v;
    }
    float p = sqrtf(m) + level_scales[d + 1] * t->world_size * NEIGHBOUR_DISTANCE * NEIGHBOUR_MARGIN;
    float q = p * p;
    for (const int* c : child_offsets) {
        float v = next[node_index(d + 1, 2 * a + c[0], 2 * b + c[1])];
        if (v > q) q = v;
    }
    return q > r2 ? q : r2;
}

}  // namespace

long long lod_node_count(int level) {
    return (1LL << (2 * (level + 1))) / 3;
}

int update_lod_radii(Terrain* t, int budget) {
    if (!t->heights || !t->node_radius2 || !t->node_radius2_next) return 1;
    LodUpdateState& s = t->lod_update_state;
    if (s.lod_pass_version >= 0) {
        if (s.lod_pass_version == t->version) return 1;
        s.lod_pass_version = -t->version;
    }
    s.lod_budget = budget;
    int n = t->level;
    for (int d = s.lod_resume_level; d >= 0; d--) {
        int side = 1 << d, half = 1 << (n - d), length = 2 * half;
        for (int b = s.lod_resume_z; b < side; b++) {
            for (int a = s.lod_resume_x; a < side; a++) {
                s.lod_resume_level = d;
                s.lod_resume_z = b;
                s.lod_resume_x = a;
                int x0 = 2 * a * half, z0 = 2 * b * half;
                int x1 = x0 + length, z1 = z0 + length;
                bool same = (a & 1) == (b & 1);
                if (!s.lod_resume_half) {
                    int done = same ? scan_triangle(t, x0, z0, 1, 1, length)
                                    : scan_triangle(t, x0, z1, 1, -1, length);
                    if (!done) return 0;
                    s.lod_resume_half = 1;
                }
                int done = same ? scan_triangle(t, x1, z1, -1, -1, length)
                                : scan_triangle(t, x1, z0, -1, 1, length);
                if (!done) return 0;
                s.lod_resume_half = 0;
                t->node_radius2_next[node_index(d, a, b)] = node_radius2_of(t, d, a, b, s.lod_pass_error);
                s.lod_pass_error = 0.0f;
            }
            s.lod_resume_x = 0;
        }
        s.lod_resume_z = 0;
    }
    float* swap = t->node_radius2;
    t->node_radius2 = t->node_radius2_next;
    t->node_radius2_next = swap;
    s.lod_pass_version = -s.lod_pass_version;
    s.lod_resume_level = n;
    s.lod_resume_x = 0;
    s.lod_resume_z = 0;
    return 1;
}

void window_origin(const Terrain* t, int l, int* wx, int* wz) {
    // A terrain made in memory may be smaller than a window's squares.
    if (l > t->level) {
        *wx = *wz = 0;
        return;
    }
    int squares = 1 << (t->level - l);
    auto origin = [&](int cell) {
        int v = ((cell - (1 << l)) >> (l + 1)) - 1;
        if (v < 0) return 0;
        if (v > squares - 4) return squares - 4;
        return v;
    };
    *wx = origin(t->camera_cell[0]);
    *wz = origin(t->camera_cell[1]);
}

void set_camera_cell(Terrain* t) {
    float inv = 1.0f / t->cell_size;
    for (int k = 0; k < 2; k++) {
        float v = floorf(t->camera_pos[2 * k] * inv);
        v = fminf(fmaxf(v, -CAMERA_CELL_LIMIT), CAMERA_CELL_LIMIT);
        t->camera_cell[k] = (int)v;
    }
}

void activate_terrain_nodes(Terrain* t, int d, int a, int b) {
    int half = 1 << (t->level - d);
    float dx = (float)((2 * a + 1) * half) * t->cell_size - t->camera_pos[0];
    float dz = (float)((2 * b + 1) * half) * t->cell_size - t->camera_pos[2];
    long long k = node_index(d, a, b);
    if (!(t->node_radius2[k] > dx * dx + dz * dz)) return;
    set_node_bit(t, k);
    if (d < t->level)
        for (const int* c : child_offsets) activate_terrain_nodes(t, d + 1, 2 * a + c[0], 2 * b + c[1]);
}

void find_active_nodes(Terrain* t) {
    int n = t->level;
    long long count = lod_node_count(n);
    memset(t->active_nodes, 0, (size_t)((count + 7) / 8));
    // Every block is drawn at least at its own depth.
    long long forced = n >= 5 ? level_offsets[n - 5] + 1 : 1;
    for (long long k = 0; k < forced; k++) set_node_bit(t, k);
    int prev_x0 = -1, prev_x1 = -1, prev_z0 = -1, prev_z1 = -1;
    for (int i = n; i >= 1; i--) {
        int wx, wz;
        window_origin(t, n - i, &wx, &wz);
        int side = 1 << i;
        // Where a finer window's edge meets this one's, widen by one node so
        // that the forced set stays a restricted quadtree.
        int x0 = wx - (2 * wx == prev_x0 ? 1 : 0), z0 = wz - (2 * wz == prev_z0 ? 1 : 0);
        int x1 = wx + 4 + (2 * (wx + 4) == prev_x1 ? 1 : 0);
        int z1 = wz + 4 + (2 * (wz + 4) == prev_z1 ? 1 : 0);
        if (x0 < 0) x0 = 0;
        if (z0 < 0) z0 = 0;
        if (x1 > side) x1 = side;
        if (z1 > side) z1 = side;
        for (int b = z0; b < z1; b++)
            for (int a = x0; a < x1; a++) set_node_bit(t, node_index(i, a, b));
        prev_x0 = x0, prev_x1 = x1, prev_z0 = z0, prev_z1 = z1;
    }
    activate_terrain_nodes(t, 0, 0, 0);
}

void terrain_frame_upkeep(Terrain* t) {
    update_lod_radii(t, LOD_FRAME_BUDGET);
    refresh_low_lod_textures(t, 1);
}

void terrain_full_update(Terrain* t) {
    update_lod_radii(t, LOD_UNLIMITED_BUDGET);
    refresh_low_lod_textures(t, 1);
    t->camera_cell[0] = -1000000;
}
