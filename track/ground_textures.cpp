// Sliding the level windows, the build order of ground textures, and the
// placeholders they start as.
#include "track/ground_textures.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core_utils.h"
#include "engine/images.h"
#include "track/track_settings.h"
#include "platform/log_options.h"
#include "track/art_services.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

int radeon_x1270_workaround = -1;

namespace {

const int BLOCK_CELLS = 64;                 // tile cells across a block
const long long GROUND_TEXTURE_BUDGET = 1LL << 30;
const int SMALLEST_GROUND_TEXTURE = 32;
const int NO_WINDOW = -1000000;

int build_slot(Terrain* t, int l, int k, int x, int z, int count) {
    return build_ground_square(t, t->level_textures[l][k], t->level_normal_textures[l][k],
                               t->level_specular_textures[l][k], x, z, count);
}

// Block k lies in column k % b and row k / b: with b = 8, block 10 starts at tile cell x = 128, z
// = 64. Without per-pixel lighting the companion ids are 0 and go unused.
int build_block(Terrain* t, int k) {
    int b = terrain_blocks_per_side(t);
    int normal = t->per_pixel_lighting ? t->block_normal_textures[k] : 0;
    int specular = t->per_pixel_lighting ? t->block_specular_textures[k] : 0;
    return build_ground_square(t, t->block_textures[k], normal, specular, BLOCK_CELLS * (k % b),
                               BLOCK_CELLS * (k / b), BLOCK_CELLS);
}

// Moves the textures of window level l from the old origin to the new one:
// squares still inside keep their texture and state, the texture objects
// that left serve the squares that entered, not ready.
void slide_window(Terrain* t, int l, int old_x, int old_z) {
    int wx, wz;
    window_origin(t, l, &wx, &wz);
    int dx = wx - old_x, dz = wz - old_z;
    if (dx == 0 && dz == 0) return;
    // The slots are rearranged in place, so the old values are copied first; a slot already
    // overwritten may be the source of a later one.
    int colour[16], normal[16], specular[16], ready[16], stamps[16];
    memcpy(colour, t->level_textures[l], sizeof colour);
    memcpy(normal, t->level_normal_textures[l], sizeof normal);
    memcpy(specular, t->level_specular_textures[l], sizeof specular);
    memcpy(ready, t->level_ready[l], sizeof ready);
    memcpy(stamps, t->level_stamps[l], sizeof stamps);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            int k = 4 * r + c;
            // The & 3 wraps the source, so the texture objects are only permuted, none lost or
            // used twice. With dx = 1 column 0 takes old column 1, and column 3 takes old column
            // 0, which left the window; there c + dx = 4 makes kept false.
            int from = 4 * ((r + dz) & 3) + ((c + dx) & 3);
            t->level_textures[l][k] = colour[from];
            t->level_normal_textures[l][k] = normal[from];
            t->level_specular_textures[l][k] = specular[from];
            bool kept = c + dx >= 0 && c + dx <= 3 && r + dz >= 0 && r + dz <= 3;
            t->level_ready[l][k] = kept ? ready[from] : 0;
            t->level_stamps[l][k] = kept ? stamps[from] : 0;
        }
}

void decide_workaround() {
    if (radeon_x1270_workaround >= 0) return;
    const char* renderer = art_renderer_string();
    radeon_x1270_workaround = renderer && strstr(renderer, "ATI Radeon X1270") ? 1 : 0;
    if (radeon_x1270_workaround) velk_log("Working around ATI Radeon X1270 bug\n");
}

}  // namespace

int first_ground_window_level() {
    int l = ground_texture_level;
    return l < 0 ? 0 : l > LEVEL_WINDOWS ? LEVEL_WINDOWS : l;
}

// Stops at the first failure, so 0 can be returned after the colour texture was already built.
// Callers then leave the stamp and ready flag alone, and the whole set is built again later.
int build_ground_square(Terrain* t, int colour, int normal, int specular, int x, int z, int count) {
    if (!art_build_ground_texture(t, colour, GROUND_COLOUR, x, z, count)) return 0;
    if (!t->per_pixel_lighting) return 1;
    return art_build_ground_texture(t, normal, GROUND_NORMALS, x, z, count) &&
           art_build_ground_texture(t, specular, GROUND_SPECULAR, x, z, count);
}

void update_ground_textures(Terrain* t) {
    if (!t->heights || !t->block_stamps) return;
    decide_workaround();
    // The old origins have to be taken before set_camera_cell changes the cell they follow from. A
    // cell below -999999 means no earlier position; NO_WINDOW then makes slide_window keep
    // nothing.
    int old_x[LEVEL_WINDOWS], old_z[LEVEL_WINDOWS];
    for (int l = LEVEL_WINDOWS - 1; l >= 0; l--) {
        if (t->camera_cell[0] < -999999) old_x[l] = old_z[l] = NO_WINDOW;
        else window_origin(t, l, &old_x[l], &old_z[l]);
    }
    int b = terrain_blocks_per_side(t);
    // A stamp of -1 marks a block never built. One that fails keeps its -1 and is tried again in
    // the next update.
    for (int k = 0; k < b * b; k++)
        if (t->block_stamps[k] == -1 && build_block(t, k)) t->block_stamps[k] = 0;
    t->composed_count = 0;
    set_camera_cell(t);
    // Levels below the first used one slide too, so their ready flags still fit their squares if
    // ground_texture_level is lowered later.
    for (int l = LEVEL_WINDOWS - 1; l >= 0; l--) slide_window(t, l, old_x[l], old_z[l]);

    int first = first_ground_window_level();
    for (int l = LEVEL_WINDOWS - 1; l >= first; l--) {
        int wx, wz;
        window_origin(t, l, &wx, &wz);
        for (int k = 0; k < WINDOW_TEXTURES; k++) {
            if (t->level_ready[l][k]) continue;
            // Window origins count squares of the level, and the shift turns them into tile cells:
            // for l = 3, wx = 5 and k = 6 the column is 2, so x = 7 << 3 = 56 and the count is 8.
            if (build_slot(t, l, k, (wx + (k & 3)) << l, (wz + (k >> 2)) << l, 1 << l)) {
                t->level_stamps[l][k] = 0;
                t->level_ready[l][k] = 1;
            }
            // Returns whether or not the build completed, so stale textures wait until the used
            // window slots are all ready.
            return;
        }
    }

    // The texture stale longest: window levels from the lowest used one up,
    // then the blocks; on equal stamps the first found.
    int best = 0, best_level = -1, best_index = -1;
    for (int l = first; l < LEVEL_WINDOWS; l++)
        for (int k = 0; k < WINDOW_TEXTURES; k++) {
            int s = t->level_stamps[l][k];
            // A stamp of 0 needs no rebuild and the smallest positive one wins; best == 0 means
            // none found yet. Of stamps 7, 0, 4, 4 the first 4 is picked.
            if (s > 0 && (best == 0 || s < best)) best = s, best_level = l, best_index = k;
        }
    for (int k = 0; k < b * b; k++) {
        int s = t->block_stamps[k];
        if (s > 0 && (best == 0 || s < best)) best = s, best_level = LEVEL_WINDOWS, best_index = k;
    }
    if (best == 0) return;
    if (best_level == LEVEL_WINDOWS) {
        if (build_block(t, best_index)) t->block_stamps[best_index] = 0;
        return;
    }
    int wx, wz;
    window_origin(t, best_level, &wx, &wz);
    int l = best_level, k = best_index;
    if (build_slot(t, l, k, (wx + (k & 3)) << l, (wz + (k >> 2)) << l, 1 << l)) {
        t->level_ready[l][k] = 1;
        t->level_stamps[l][k] = 0;
    }
}

void placeholder_ground_pixels(uint8_t* pixels, int size, int period, int brightness) {
    if (period < 1) period = 1;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // Yields brightness or 0: at period 2, x = 2 and y = 0 the xor is 1, and brightness
            // 128 gives 255 * 128 / 255 = 128. The cast to a byte requires brightness within
            // 0..255.
            uint8_t v = (uint8_t)((((x / period) ^ (y / period)) & 1 ? 255 : 0) * brightness / 255);
            uint8_t* p = pixels + ((size_t)y * size + x) * 3;
            p[0] = p[1] = p[2] = v;
        }
    make_rgb_mips(pixels, size, size);
}

int make_placeholder_ground_texture(Terrain* t, int period, int brightness) {
    int size = t->texture_size;
    if (size < 1) return 0;
    uint8_t* pixels = (uint8_t*)alloc_or_die((size_t)size * size * 3 * 4 / 3 + 3);
    placeholder_ground_pixels(pixels, size, period, brightness);
    int id = art_make_ground_texture(pixels, size, t->texture_method);
    free(pixels);
    return id;
}

int ground_texture_size_within_budget(int size, int level, int per_pixel_lighting) {
    // A block is 2^6 cells wide, so level 8 has 16 blocks; with 96 window textures and per-pixel
    // lighting that makes 336 textures. Size 1024 would take 1792 MiB and is halved; 512 takes 448
    // MiB and stays.
    long long blocks = level >= 6 ? 1LL << (2 * (level - 6)) : 0;
    long long textures = (LEVEL_WINDOWS * WINDOW_TEXTURES + blocks) * (per_pixel_lighting ? 3 : 1);
    while (size > SMALLEST_GROUND_TEXTURE && textures * size * size * 4 * 4 / 3 > GROUND_TEXTURE_BUDGET)
        size /= 2;
    return size;
}
