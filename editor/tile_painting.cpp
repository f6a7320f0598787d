// Painting ground materials into the tile map: each painted tile becomes a
// pure tile of the chosen material (or a random variant of it), and its
// eight neighbours are re-picked so that the corners they share with it
// show that material, from the blend tiles the track provides.
#include <math.h>
#include <stdlib.h>

#include "editor/editor.h"
#include "track/ground_shading.h"
#include "track/terrain.h"

namespace {

// Mask bits of the four corners, in the order of a corner tuple.
const int corner_bits[4] = {8, 4, 2, 1};

// The corner materials of a tile type in the order (8, 4, 2, 1).
void corner_tuple(const Terrain* t, int type, int out[4]) {
    int code = t->blend_codes[type];
    int a = (code >> 16) & 0xff, b = (code >> 8) & 0xff, mask = code & 0xf;
    for (int k = 0; k < 4; k++) out[k] = (mask & corner_bits[k]) ? b : a;
}

// Writes the tile type at (tx, tz) unless that lies off the map or the
// terrain is locked.
void set_tile(Terrain* t, int tx, int tz, int type) {
    int side = 1 << t->level;
    if (tx < 0 || tx >= side || tz < 0 || tz >= side || t->locked) return;
    t->dirty = TERRAIN_CHANGED | TERRAIN_UNSAVED;
    t->tile_map[(size_t)tz * side + tx] = (uint8_t)type;
}

}  // namespace

void pick_tile_for_corners(Terrain* t, int tx, int tz, int material, int mask) {
    int side = 1 << t->level;
    int cx = tx < 0 ? 0 : tx >= side ? side - 1 : tx;
    int cz = tz < 0 ? 0 : tz >= side ? side - 1 : tz;
    int current = t->tile_map[(size_t)cz * side + cx];
    if (current >= t->tile_count) return;
    int wanted[4];
    corner_tuple(t, current, wanted);
    bool matches = true;
    for (int k = 0; k < 4; k++)
        if ((mask & corner_bits[k]) && wanted[k] != material) {
            matches = false;
            wanted[k] = material;
        }
    if (matches) return;
    for (int type = 0; type < t->tile_count; type++) {
        int tuple[4];
        corner_tuple(t, type, tuple);
        if (tuple[0] != wanted[0] || tuple[1] != wanted[1] || tuple[2] != wanted[2] || tuple[3] != wanted[3])
            continue;
        set_tile(t, tx, tz, type);
        return;
    }
}

void paint_tiles(float x0, float z0, float x1, float z1, float radius) {
    Terrain* t = editor_state.terrain;
    if (!t || !t->tile_map) return;
    float c = t->cell_size;
    SampleBox box = stroke_box(t, x0, z0, x1, z1, radius);
    int i0 = box.i0, j0 = box.j0, i1 = box.i1, j1 = box.j1;
    relight_terrain_rect(t, i0, j0, i1, j1);
    int material = (int)tile_option.value;
    if (material < 0 || material >= t->tile_count) return;
    // The material's variants: the tile types with its blend code.
    int candidates[TILE_TYPES], count = 0;
    for (int k = 0; k < t->tile_count; k++)
        if (t->blend_codes[k] == t->blend_codes[material]) candidates[count++] = k;
    // The neighbours and the corners they share with the painted tile.
    static const int neighbours[8][3] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                                         {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
    for (int j = j0 | 1; j < j1; j += 2)
        for (int i = i0 | 1; i < i1; i += 2) {
            if (segment_distance(i * c, j * c, x0, z0, x1, z1) > radius) continue;
            int chosen = count >= 2 ? candidates[rand() % count] : material;
            int tx = i / 2, tz = j / 2;
            set_tile(t, tx, tz, chosen);
            for (const int* n : neighbours) pick_tile_for_corners(t, tx + n[0], tz + n[1], material, n[2]);
        }
}
