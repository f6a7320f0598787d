/*
 * Bakes sun and sky light into a terrain's arrays. compute_terrain_shadows marches a ray from each
 * sample towards the sun and writes the shadow mask; shade_terrain_rect reads that mask, takes a
 * fresh normal from vertex_normal for each sample and writes the RGB shading and the normal map.
 * The mask must therefore be up to date before a rectangle is shaded. The arrays of the Terrain
 * are the only state the two passes share, so after a height edit the shadows come first, then the
 * shading.
 */
#include "track/terrain_lighting.h"

#include <math.h>

#include <algorithm>
#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"

#include "engine/vector_math.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"

// The eight neighbours of a sample, in the order their triangles are summed.
static const int normal_spokes[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                        {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};

static int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Indices outside the field repeat the border height, so callers may ask for neighbours of edge
// samples.
static float sample_height(const Terrain* t, int i, int j) {
    int last = t->grid_size - 1;
    return t->heights[(size_t)clamp_int(j, 0, last) * t->grid_size + clamp_int(i, 0, last)];
}

void vertex_normal(const Terrain* t, int i, int j, float out[3]) {
    float c = t->cell_size;
    float h = sample_height(t, i, j);
    float spokes[8][3];
    for (int k = 0; k < 8; k++) {
        int di = normal_spokes[k][0], dj = normal_spokes[k][1];
        // The offset uses the unclamped index, so at a border the outward spoke keeps its full
        // length and lies level instead of collapsing to a point.
        spokes[k][0] = (float)di * c;
        spokes[k][1] = sample_height(t, i + di, j + dj) - h;
        spokes[k][2] = (float)dj * c;
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; k++) {
        // Next spoke first, current spoke second: this order makes the cross product point up. The
        // mask closes the ring by pairing spoke 7 with spoke 0.
        const float* a = spokes[(k + 1) & 7];
        const float* b = spokes[k];
        float n[3];
        cross3(a, b, n);
        float length = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Each triangle is normalised before summing, so a steep, large one weighs no more than a
        // flat one.
        if (length > 0.0f)
            for (int m = 0; m < 3; m++) sum[m] += n[m] / length;
    }
    float length = sqrtf(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    if (length > 0.0f) {
        for (int m = 0; m < 3; m++) out[m] = sum[m] / length;
    } else {
        out[0] = 0.0f;
        out[1] = 1.0f;
        out[2] = 0.0f;
    }
}

// trunc(v * 127) limited to -127..127, plus 128.
static uint8_t normal_byte(float v) {
    // Truncation is towards zero: -0.5 gives -63.5, then -63, stored as 65. Zero is stored as 128
    // and byte 0 never occurs.
    int q = (int)(v * 127.0f);
    return (uint8_t)(clamp_int(q, -127, 127) + 128);
}

void shade_terrain_rect(Terrain* t, const SceneLighting* light, int i0, int j0, int i1, int j1) {
    if (!t->heights || !t->shading) return;
    int last = t->grid_size - 1;
    // Both ends are clamped, so a rectangle wholly outside the field still shades the nearest
    // border samples.
    i0 = clamp_int(i0, 0, last);
    i1 = clamp_int(i1, 0, last);
    j0 = clamp_int(j0, 0, last);
    j1 = clamp_int(j1, 0, last);
    for (int j = j0; j <= j1; j++) {
        for (int i = i0; i <= i1; i++) {
            size_t at = (size_t)j * t->grid_size + i;
            float n[3];
            vertex_normal(t, i, j, n);
            float w = n[0] * light->sun_vector[0] + n[1] * light->sun_vector[1] +
                      n[2] * light->sun_vector[2];
            w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
            int shadow = t->shadows ? t->shadows[at] : 0;
            float c = w * (1.0f - (float)shadow / 255.0f);
            for (int k = 0; k < 3; k++) {
                float v = 255.0f * (light->sun_color[k] * c + light->ambient[k]) * 0.5f;
                // The finite test comes before the conversion because turning NaN or an
                // out-of-range float into an int is undefined. With sun colour 1, w 0.5 and
                // ambient 0.25, v is 95.625 and 95 is stored; in full shadow 31 is stored.
                int q = isfinite(v) ? (v >= 255.0f ? 255 : v <= 0.0f ? 0 : (int)v) : 0;
                t->shading[at * 3 + k] = (uint8_t)q;
            }
            if (t->per_pixel_lighting && t->normal_map) {
                t->normal_map[at * 3 + 0] = normal_byte(n[0]);
                // The middle byte carries the unshadowed share instead of the normal's y, which is
                // positive on a height field and follows from x and z.
                t->normal_map[at * 3 + 1] = (uint8_t)(255 - shadow);
                t->normal_map[at * 3 + 2] = normal_byte(n[2]);
            }
        }
    }
}

void compute_terrain_shadows(Terrain* t, const float sun_vector[3]) {
    if (!t->heights || !t->shadows) return;
    int s = t->grid_size;
    size_t count = (size_t)s * s;
    float sx = sun_vector[0], sy = sun_vector[1], sz = sun_vector[2];
    float across = sqrtf(sx * sx + sz * sz);
    // Written as a negation so that a NaN height of the sun also ends here.
    if (!(sy > 0.0f)) {
        memset(t->shadows, 255, count);
        return;
    }
    // A sun straight overhead has no horizontal direction to step along, and the divisions below
    // would be by zero.
    if (!(across > 0.0f)) {
        memset(t->shadows, 0, count);
        return;
    }
    // Each step goes one cell across and rise feet up.
    float c = t->cell_size;
    // The length of sun_vector cancels out: (3, 3, 4) with cell size 5 gives dx 3, rise 3, dz 4.
    float dx = sx / across * c, dz = sz / across * c, rise = sy / across * c;
    // reach[k]: the highest sample of the quarter of the field that lies
    // from sample k towards the sun; a ray above it can hit nothing more.
    int si = dx < 0 ? -1 : 1, sj = dz < 0 ? -1 : 1;
    float* reach = (float*)alloc_or_die(count * sizeof(float));
    for (int jn = 0; jn < s; jn++) {
        // The walk starts at the corner nearest the sun, so both sunward neighbours are finished
        // before a sample reads them.
        int j = sj > 0 ? s - 1 - jn : jn;
        for (int in = 0; in < s; in++) {
            int i = si > 0 ? s - 1 - in : in;
            float m = t->heights[(size_t)j * s + i];
            int ni = i + si, nj = j + sj;
            if (ni >= 0 && ni < s) m = fmaxf(m, reach[(size_t)j * s + ni]);
            if (nj >= 0 && nj < s) m = fmaxf(m, reach[(size_t)nj * s + i]);
            reach[(size_t)j * s + i] = m;
        }
    }
    // block_top: the highest sample of each block of 8 x 8 cells (borders
    // included); a ray above it passes the whole block without a hit.
    const int BLOCK = 8;
    // Rounded up, so 17 cells make 3 blocks, the last one partial.
    int cells = s - 1, blocks = (cells + BLOCK - 1) / BLOCK;
    float* block_top = (float*)alloc_or_die((size_t)blocks * blocks * sizeof(float));
    for (int bj = 0; bj < blocks; bj++)
        for (int bi = 0; bi < blocks; bi++) {
            float m = -INFINITY;
            for (int j = bj * BLOCK; j <= std::min(cells, (bj + 1) * BLOCK); j++)
                for (int i = bi * BLOCK; i <= std::min(cells, (bi + 1) * BLOCK); i++)
                    m = fmaxf(m, t->heights[(size_t)j * s + i]);
            block_top[bj * blocks + bi] = m;
        }
    float block_size = BLOCK * c;
    const float START = 0.05f, FADE = 0.5f;
    for (int j = 0; j < s; j++) {
        for (int i = 0; i < s; i++) {
            float x = (float)i * c, z = (float)j * c;
            // The small lift keeps a sample from being shadowed by its own ground.
            float y = t->heights[(size_t)j * s + i] + START;
            float depth = 0.0f;
            int step = 0;   // steps taken; the point is the start + step * (dx, rise, dz)
            while (depth < FADE) {
                step++;
                // Computed from the start and the step count, not accumulated, so skipped steps
                // land on the same points as single ones.
                float px = x + dx * step, pz = z + dz * step, py = y + rise * step;
                if (px < 0.0f || pz < 0.0f || px > t->world_size || pz > t->world_size) break;
                // The samples of the cell under the point and beyond it.
                int ci = (int)(px / c) + (si < 0 ? 1 : 0), cj = (int)(pz / c) + (sj < 0 ? 1 : 0);
                // A point exactly on the far edge can give an index one past the last sample.
                ci = clamp_int(ci, 0, s - 1);
                cj = clamp_int(cj, 0, s - 1);
                if (py >= reach[(size_t)cj * s + ci]) break;
                int bi = std::min(blocks - 1, (int)(px / block_size));
                int bj = std::min(blocks - 1, (int)(pz / block_size));
                // The ray only rises, so once above the block's top it stays above it until it
                // leaves the block.
                if (py >= block_top[bj * blocks + bi]) {
                    // Skip the steps that stay inside this block.
                    float ex = dx < 0 ? (px - bi * block_size) / -dx : ((bi + 1) * block_size - px) / dx;
                    float ez = dz < 0 ? (pz - bj * block_size) / -dz : ((bj + 1) * block_size - pz) / dz;
                    if (dx == 0) ex = INFINITY;
                    if (dz == 0) ez = INFINITY;
                    int skip = (int)fminf(ex, ez);
                    // One less, because the loop adds a step itself. With dx of one cell and px
                    // 2.3 cells into a block, ex allows 5.7 steps: skip is 5 and the next point
                    // tested is at 7.3.
                    if (skip > 0) step += skip - 1;
                    continue;
                }
                float under = height_grid_sample(t, px, pz) - py;
                if (under > depth) depth = under;
            }
            // A depth of 0.125 gives 63.75, stored as 63; the first case keeps the result within a
            // byte.
            float v = depth >= FADE ? 255.0f : depth / FADE * 255.0f;
            t->shadows[(size_t)j * s + i] = (uint8_t)v;
        }
    }
    free(reach);
    free(block_top);
}
