/*
 * Builds repeatable terrains, textures, decals and cameras for ground tests. A terrain comes
 * first, from make_rough_terrain or load_sample_terrain, because the later steps read its level,
 * grid size, tile count or height range. prepare_ground_textures then fills in the texture
 * bookkeeping with made-up ids and no GL calls of its own, while give_tile_images supplies real
 * pixels. The heights and tiles come from a hash of the grid position, so the same level gives the
 * same ground on each run.
 */
#include "tests/support/ground_fixture.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <vector>

#include "track/ground_shading.h"
#include "track/lighting_cameras.h"
#include "track/terrain_lighting.h"

#include "track/terrain_lod.h"

namespace ground_fixture {

// Has static storage because set_art_services is given its address.
ArtServices ground_art;

void install_ground_art() {
    ground_art = ArtServices();
    set_art_services(&ground_art);
}

namespace {

// Repeatable noise from 0 to 1, both ends included, since the low 16 bits are divided by 65535.
// The arithmetic is unsigned so that overflow wraps.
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
            // Every third 16 x 16 patch along a row or column gets rougher ground; halving i and j
            // gives 2 x 2 points the same step.
            if (((i / 16) + (j / 16)) % 3 == 0) h += 6.0f * hash01(i / 2, j / 2);
            // Columns 59 to 63 of every 64 are raised, so the height jumps by 8 between
            // neighbouring columns.
            if (i % 64 > 58) h += 8.0f;   // ridges with cliff faces
            t->heights[(size_t)j * s + i] = h;
            lo = fminf(lo, h), hi = fmaxf(hi, h);
            for (int k = 0; k < 3; k++)
                t->shading[((size_t)j * s + i) * 3 + k] = (uint8_t)(96 + (i * 5 + j * 3 + k * 40) % 96);
        }
    // The heights were written straight into the grid, so their range has to be stored by hand;
    // random_camera uses max_height.
    t->min_height = lo;
    t->max_height = hi;
    for (int k = 1; k < ROUGH_TILE_TYPES; k++) set_default_tile_materials(t, k, 1.0f, 5.0f, 15.0f);
    t->tile_count = ROUGH_TILE_TYPES;
    int n = 1 << t->level;
    // Patches of 5 x 7 cells share a tile type. The hash can reach 1 and so give 16; the modulo
    // keeps every type below tile_count.
    for (int z = 0; z < n; z++)
        for (int x = 0; x < n; x++)
            t->tile_map[z * n + x] = (uint8_t)((int)(hash01(x / 5, z / 7) * 16) % ROUGH_TILE_TYPES);
    t->detail = GAME_DETAIL;
    update_lod_radii(t, LOD_UNLIMITED_BUDGET);
    return true;
}

// Needs a level of at least 6, or the block shift below would be negative. The freed pointers must
// be null or heap memory, which lets the function run again on the same terrain with another
// method.
void prepare_ground_textures(Terrain* t, int method, int per_pixel, int texture_size) {
    t->texture_method = method;
    t->texture_size = texture_size;
    t->per_pixel_lighting = per_pixel;
    int s = t->grid_size;
    if (per_pixel) {
        free(t->normal_map);
        t->normal_map = (uint8_t*)alloc_or_die((size_t)s * s * 3);
        shade_terrain_rect(t, &scene_lighting, 0, 0, s - 1, s - 1);
    }
    int id = 1000;
    if (method != TEXTURE_METHOD_SUBIMAGE) {
        int cells = 1 << (t->level + 1);
        // Cells / 128, divided by 3 and rounded up: level 9 has 1024 cells, so (8 + 2) / 3 gives 3
        // textures per side.
        int v = (cells / 128 + 2) / 3;
        t->low_detail_per_side = v;
        free(t->low_detail_textures);
        free(t->low_detail_stale);
        t->low_detail_textures = (int*)alloc_or_die((size_t)v * v * sizeof(int));
        for (int k = 0; k < v * v; k++) t->low_detail_textures[k] = id++;
        // One bit per texture, rounded up to whole bytes: 9 textures take 2 bytes.
        t->low_detail_stale = (uint8_t*)alloc_or_die(((size_t)v * v + 7) / 8);
        memset(t->low_detail_stale, 0, ((size_t)v * v + 7) / 8);
        // Finds the first power of two that covers what is left for the last texture of a row plus
        // an overlap on both sides, going no further once LOW_DETAIL_TEXELS is reached.
        int k = 1;
        while (k < cells - LOW_DETAIL_SPAN * (v - 1) + 2 * LOW_DETAIL_OVERLAP && k < LOW_DETAIL_TEXELS) k <<= 1;
        t->low_detail_scale = 1.0f / (float)k;
        t->low_detail_cursor = 0;
    }
    int kinds = per_pixel ? 3 : 1;
    for (int l = 0; l < LEVEL_WINDOWS; l++)
        for (int k = 0; k < WINDOW_TEXTURES; k++) {
            t->level_textures[l][k] = id++;
            t->level_normal_textures[l][k] = per_pixel ? id++ : 0;
            t->level_specular_textures[l][k] = per_pixel ? id++ : 0;
            t->level_ready[l][k] = 1;
            t->level_stamps[l][k] = 0;
        }
    int b = 1 << (t->level - 6);
    free(t->block_textures);
    free(t->block_stamps);
    // Colour, normal and specular ids share one allocation, and the two pointers set below point
    // into it, so only block_textures may be freed. At level 9 with per-pixel lighting, b is 8 and
    // the parts start at 0, 64 and 128.
    t->block_textures = (int*)alloc_or_die((size_t)b * b * kinds * sizeof(int));
    for (int k = 0; k < b * b * kinds; k++) t->block_textures[k] = id++;
    t->block_normal_textures = per_pixel ? t->block_textures + b * b : nullptr;
    t->block_specular_textures = per_pixel ? t->block_textures + 2 * b * b : nullptr;
    t->block_stamps = (int*)alloc_or_die((size_t)b * b * sizeof(int));
    memset(t->block_stamps, 0, (size_t)b * b * sizeof(int));
    // One above the zeroed stamps, so no texture carries the current frame's number yet.
    t->frame_counter = 1;
}

void give_decal_storage(Terrain* t) {
    grow_array_init(&t->decal_list, (int)sizeof(Decal));
    for (GrowArray& a : t->decal_scratch) grow_array_init(&a, (int)sizeof(int));
    for (GrowArray& a : t->decal_buckets) grow_array_init(&a, (int)sizeof(int));
}

// The sine and cosine are stored beside the angle, in radians, so a test that changes the angle
// must update them too. Fields not set here are zero.
Decal make_decal(float x, float z, float angle, float size, float aspect) {
    Decal d;
    memset(&d, 0, sizeof d);
    d.x = x, d.z = z, d.angle = angle, d.size = size, d.aspect = aspect;
    d.sin = sinf(angle);
    d.cos = cosf(angle);
    return d;
}

// Returns all levels in one RGBA block, largest first, down to 1 x 1. The block belongs to kept
// until the program ends, so callers must not free it; growing the vector moves only the owners,
// and earlier pointers stay valid.
const uint8_t* make_image_with_mips(int w, int h, void (*texel)(int, int, int, uint8_t*)) {
    static std::vector<std::unique_ptr<uint8_t[]>> kept;
    // The sizes are summed with the same halving as the filling loop: 4 x 2 has levels of 8, 2 and
    // 1 texels, 44 bytes.
    size_t total = 0;
    for (int lw = w, lh = h;; lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1) {
        total += (size_t)lw * lh * 4;
        if (lw == 1 && lh == 1) break;
    }
    kept.emplace_back(new uint8_t[total]);
    uint8_t* p = kept.back().get();
    int level = 0;
    for (int lw = w, lh = h;; lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1, level++) {
        for (int y = 0; y < lh; y++)
            for (int x = 0; x < lw; x++) texel(level, x, y, p + ((size_t)y * lw + x) * 4);
        p += (size_t)lw * lh * 4;
        if (lw == 1 && lh == 1) break;
    }
    return kept.back().get();
}

void give_tile_images(Terrain* t, int size) {
    // Static because the ramps become plain function pointers and can't capture the size. Each
    // ramp shifts it by the level to get that level's side, and divides by 1 instead of 0 at the 1
    // x 1 level.
    static int ramp_size;
    ramp_size = size;
    static void (*const ramps[4])(int, int, int, uint8_t*) = {
        [](int l, int x, int y, uint8_t* o) { int s = ramp_size >> l; o[0] = (uint8_t)(x * 255 / (s > 1 ? s - 1 : 1)), o[1] = 90, o[2] = (uint8_t)(y * 255 / (s > 1 ? s - 1 : 1)), o[3] = 255; },
        [](int l, int x, int y, uint8_t* o) { int s = ramp_size >> l; o[0] = 200, o[1] = (uint8_t)((x + y) * 127 / (s > 1 ? s - 1 : 1)), o[2] = 40, o[3] = 255; },
        [](int l, int x, int, uint8_t* o) { int s = ramp_size >> l; o[0] = o[1] = o[2] = (uint8_t)(40 + x * 150 / (s > 1 ? s - 1 : 1)), o[3] = 255; },
        [](int, int, int y, uint8_t* o) { o[0] = 30, o[1] = (uint8_t)(100 + (y & 63)), o[2] = 160, o[3] = 255; },
    };
    for (int k = 0; k < t->tile_count; k++) {
        t->tile_images[k] = (unsigned char*)make_image_with_mips(size, size, ramps[k % 4]);
        t->tile_image_width[k] = size;
        t->tile_image_height[k] = size;
    }
}

int load_sample_terrain(Terrain* t, int method) {
    return load_terrain(t, "@sample", method);
}

// Kind 0 stands 1 to 30 above the ground, 1 lies off the terrain, 2 is high above its top, and any
// other has a zero view direction. The draws are made in a fixed order, so one seed repeats the
// same cameras.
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
        // Mirrors an x over the terrain to the outside: with a width of 1000, 300 becomes -301. z
        // may then stay within the terrain's range.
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
    // Pitch runs from steeply down to slightly up, in radians; the sines and cosines below give a
    // direction of unit length.
    float yaw = rng.uniform(0, 6.2831853f), pitch = rng.uniform(-1.2f, 0.3f);
    d[0] = cosf(pitch) * sinf(yaw);
    d[1] = sinf(pitch);
    d[2] = cosf(pitch) * cosf(yaw);
}

}  // namespace ground_fixture
