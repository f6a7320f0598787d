// Relighting after changes, stale stamps, and the low-detail shading
// textures of the graphics-card composition.
#include "track/ground_shading.h"

#include <string.h>

#include "track/art_services.h"
#include "track/lighting_cameras.h"
#include "track/terrain.h"
#include "track/terrain_lighting.h"
#include "track/terrain_lod.h"
#include "track/track_settings.h"

namespace {

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Floor division by a positive divisor.
int floor_div(int v, int d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }

// The frame a change is stamped with.  Before the first frame is drawn the
// counter is still 0, which would read as "up to date": such changes count
// as frame 1.
int change_stamp(const Terrain* t) { return t->frame_counter > 0 ? t->frame_counter : 1; }

// Only a 0 is overwritten: a texture waiting since frame 40 keeps 40 when it changes again at
// frame 45.
void stamp(const Terrain* t, int* s) {
    if (*s == 0) *s = change_stamp(t);
}

int first_window_level() { return ground_texture_level < 0 ? 0 : ground_texture_level; }

// Width of low-detail texture g of a row: the smallest power of two that
// holds its samples, at most 512.
int low_detail_side(const Terrain* t, int g) {
    // The overlap counts on both sides. At level 8 there are 512 cells, so g = 1 needs 512 - 384 +
    // 128 = 256 texels and gets a side of 256.
    int need = (1 << (t->level + 1)) - LOW_DETAIL_SPAN * g + 2 * LOW_DETAIL_OVERLAP;
    int k = 1;
    while (k < need && k < LOW_DETAIL_TEXELS) k <<= 1;
    return k;
}

}  // namespace

// A rectangle wholly outside the field is not dropped: clamping moves it onto the nearest edge
// blocks, which are then stamped.
void stamp_blocks(Terrain* t, int bx0, int bz0, int bx1, int bz1) {
    int b = terrain_blocks_per_side(t);
    if (!t->block_stamps || b == 0) return;
    bx0 = clamp_int(bx0, 0, b - 1), bx1 = clamp_int(bx1, 0, b - 1);
    bz0 = clamp_int(bz0, 0, b - 1), bz1 = clamp_int(bz1, 0, b - 1);
    for (int z = bz0; z <= bz1; z++)
        for (int x = bx0; x <= bx1; x++) stamp(t, &t->block_stamps[z * b + x]);
}

void stamp_window_slots(Terrain* t, int i0, int j0, int i1, int j1) {
    for (int l = first_window_level(); l < LEVEL_WINDOWS; l++) {
        int wx, wz;
        window_origin(t, l, &wx, &wz);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) {
                // A slot of level l spans 2^(l+1) samples. At l = 2, wx + c = 3 covers 24..32 and
                // 4 covers 32..40, so a change at sample 32 stamps both.
                int x0 = (wx + c) << (l + 1), x1 = (wx + c + 1) << (l + 1);
                int z0 = (wz + r) << (l + 1), z1 = (wz + r + 1) << (l + 1);
                if (x0 <= i1 && x1 >= i0 && z0 <= j1 && z1 >= j0) stamp(t, &t->level_stamps[l][4 * r + c]);
            }
    }
}

void flag_ground_textures_stale(Terrain* t, int i0, int j0, int i1, int j1) {
    if (t->texture_method == TEXTURE_METHOD_SUBIMAGE) {
        // Block b shows samples 128 b .. 128 b + 128: its last pixels
        // interpolate the first sample of the next block.
        stamp_blocks(t, floor_div(i0 - 1, BLOCK_SAMPLES), floor_div(j0 - 1, BLOCK_SAMPLES),
                     floor_div(i1, BLOCK_SAMPLES), floor_div(j1, BLOCK_SAMPLES));
        stamp_window_slots(t, i0, j0, i1, j1);
        return;
    }
    int v = t->low_detail_per_side;
    if (!t->low_detail_stale || v == 0) return;
    // Texture g holds samples 384 g - 64 .. 384 g + 447: a change in the
    // overlap reaches the neighbour's copy too.
    const int reach = LOW_DETAIL_TEXELS - LOW_DETAIL_OVERLAP - 1;
    // The smallest g with 384 g + 447 >= i0, a division rounded up; gx1 is the largest g with 384
    // g - 64 <= i1. Sample 400 gives textures 0 and 1, sample 500 only 1.
    int gx0 = clamp_int(floor_div(i0 - reach + LOW_DETAIL_SPAN - 1, LOW_DETAIL_SPAN), 0, v - 1);
    int gz0 = clamp_int(floor_div(j0 - reach + LOW_DETAIL_SPAN - 1, LOW_DETAIL_SPAN), 0, v - 1);
    int gx1 = clamp_int(floor_div(i1 + LOW_DETAIL_OVERLAP, LOW_DETAIL_SPAN), 0, v - 1);
    int gz1 = clamp_int(floor_div(j1 + LOW_DETAIL_OVERLAP, LOW_DETAIL_SPAN), 0, v - 1);
    for (int gz = gz0; gz <= gz1; gz++)
        for (int gx = gx0; gx <= gx1; gx++) {
            int e = gz * v + gx;
            t->low_detail_stale[e >> 3] |= (uint8_t)(1u << (e & 7));
        }
}

void relight_terrain_rect(Terrain* t, int i0, int j0, int i1, int j1) {
    if (!t->heights || !t->shading) return;
    int last = t->grid_size - 1;
    i0 = clamp_int(i0, 0, last), i1 = clamp_int(i1, 0, last);
    j0 = clamp_int(j0, 0, last), j1 = clamp_int(j1, 0, last);
    shade_terrain_rect(t, &scene_lighting, i0, j0, i1, j1);
    flag_ground_textures_stale(t, i0, j0, i1, j1);
}

// The cursor outlives the call, so a small budget resumes where the last call stopped instead of
// favouring the first textures. One lap of v x v entries ends the search when few are stale; with
// v = 0 the loop is not entered, so nothing divides by zero.
void refresh_low_lod_textures(Terrain* t, int most) {
    if (t->texture_method == TEXTURE_METHOD_SUBIMAGE || !t->low_detail_stale) return;
    int v = t->low_detail_per_side;
    int total = v * v;
    if (most == 0) most = total;
    int cells = 1 << (t->level + 1);
    const uint8_t* source = t->per_pixel_lighting && t->normal_map ? t->normal_map : t->shading;
    int uploaded = 0;
    for (int looked = 0; uploaded < most && looked < total; looked++) {
        int e = t->low_detail_cursor;
        t->low_detail_cursor = e + 1 < total ? e + 1 : 0;
        uint8_t bit = (uint8_t)(1u << (e & 7));
        if (!(t->low_detail_stale[e >> 3] & bit)) continue;
        t->low_detail_stale[e >> 3] &= (uint8_t)~bit;
        int gx = e % v, gz = e / v;
        int m = LOW_DETAIL_SPAN * gx, n = LOW_DETAIL_SPAN * gz;
        // Methods 2 and 3 get their stamps here, not when the change is flagged, so the ground
        // textures follow the new upload. Column 1 covers samples 384 to 768, block columns 3 to
        // 6.
        stamp_blocks(t, m >> 7, n >> 7, (m + LOW_DETAIL_SPAN) >> 7, (n + LOW_DETAIL_SPAN) >> 7);
        stamp_window_slots(t, m, n, m + LOW_DETAIL_SPAN, n + LOW_DETAIL_SPAN);
        int w = low_detail_side(t, gx), h = low_detail_side(t, gz);
        for (int y = 0; y < h; y++) {
            // Positions off the field repeat its edge sample: for gz = 0, rows y = 0..64 all read
            // sample row 0.
            int z = clamp_int(n - LOW_DETAIL_OVERLAP + y, 0, cells);
            for (int x = 0; x < w; x++) {
                int i = clamp_int(m - LOW_DETAIL_OVERLAP + x, 0, cells);
                // Rows are packed w texels apart, so staging must hold up to 512 x 512 x 3 bytes.
                memcpy(t->staging + ((size_t)y * w + x) * 3, source + ((size_t)z * t->grid_size + i) * 3, 3);
            }
        }
        art_upload_ground_texture(t->low_detail_textures[e], 0, w, h, t->staging);
        uploaded++;
    }
}

void shading_texture_mapping(const Terrain* t, int si, int sj, int size, int* texture,
                             float translate[2], float scale[2]) {
    int v = t->low_detail_per_side;
    if (v == 0) {
        *texture = 0;
        translate[0] = translate[1] = 0.0f;
        scale[0] = scale[1] = 1.0f;
        return;
    }
    // The square has to end inside the chosen texture. In a full-size one the overlap ensures this
    // up to size 64: the last start is offset 383, and 383 + 64 = 447 is the last sample held.
    int g[2] = {clamp_int(si / LOW_DETAIL_SPAN, 0, v - 1), clamp_int(sj / LOW_DETAIL_SPAN, 0, v - 1)};
    int start[2] = {si, sj};
    for (int k = 0; k < 2; k++) {
        float scale_k = g[k] == v - 1 ? t->low_detail_scale : 1.0f / LOW_DETAIL_TEXELS;
        // The half texel puts samples on texel centres. Start 384 and size 64 in a 512-texel
        // texture give 64.5 / 512 and 128.5 / 512, hence translate 96.5 / 512 and scale 32 / 512:
        // coordinate -1 lands on sample 384, +1 on sample 448.
        auto f = [&](int x) {
            return ((float)(x - LOW_DETAIL_SPAN * g[k] + LOW_DETAIL_OVERLAP) + 0.5f) * scale_k;
        };
        float f0 = f(start[k]), f1 = f(start[k] + size);
        translate[k] = (f0 + f1) / 2;
        scale[k] = (f1 - f0) / 2;
    }
    *texture = t->low_detail_textures ? t->low_detail_textures[g[1] * v + g[0]] : 0;
}

void bind_shading_texture(Terrain* t, int si, int sj, int size) {
    int texture;
    float translate[2], scale[2];
    shading_texture_mapping(t, si, sj, size, &texture, translate, scale);
    art_bind_shading_texture(texture, translate, scale);
}
