// The one Terrain record and terrains made in memory.
#include <math.h>
#include <string.h>

#include "track/terrain.h"

// Builds a flat, single-material terrain directly in a record, taking the level, cell size and
// height from the caller. The arguments are checked before the old contents are released, so a
// refused call leaves the record as it was.
Terrain terrain_store;
Terrain* current_terrain = &terrain_store;

int make_terrain(Terrain* t, int level, float cell_size, float height) {
    if (level < 0 || level > TERRAIN_MAX_LEVEL || !isfinite(cell_size) || !(cell_size > 0.0f) ||
        !isfinite(height))
        return 0;
    free_terrain(t);
    // Level 2, for example, gives 8 cells and 9 samples a side and 16 tiles, each tile two cells
    // wide.
    int cells = 1 << (level + 1);
    int s = cells + 1;
    size_t samples = (size_t)s * s;
    size_t tiles = (size_t)1 << (2 * level);
    // The integer division drops the remainder and leaves the size of a full quadtree with depths
    // 0 to level: for level 2, 64 / 3 = 21 = 1 + 4 + 16.
    size_t nodes = (((size_t)1 << (2 * (level + 1))) / 3);
    t->level = level;
    t->grid_size = s;
    t->cell_size = cell_size;
    t->tile_size = 2.0f * cell_size;
    t->world_size = cell_size * (float)cells;
    t->min_height = height;
    t->max_height = height;
    t->version = 1;
    t->lod_update_state.lod_resume_level = level;
    t->texture_method = TEXTURE_METHOD_SUBIMAGE;
    t->heights = (float*)alloc_or_die(samples * sizeof(float));
    for (size_t k = 0; k < samples; k++) t->heights[k] = height;
    t->shading = (uint8_t*)alloc_or_die(samples * 3);
    memset(t->shading, 128, samples * 3);
    t->shadows = (uint8_t*)alloc_or_die(samples);
    memset(t->shadows, 0, samples);
    t->tile_map = (uint8_t*)alloc_or_die(tiles);
    memset(t->tile_map, 0, tiles);
    t->active_nodes = (uint8_t*)alloc_or_die((nodes + 7) / 8);
    memset(t->active_nodes, 0, (nodes + 7) / 8);
    t->node_radius2 = (float*)alloc_or_die(nodes * sizeof(float));
    t->node_radius2_next = (float*)alloc_or_die(nodes * sizeof(float));
    memset(t->node_radius2, 0, nodes * sizeof(float));
    memset(t->node_radius2_next, 0, nodes * sizeof(float));
    set_default_tile_materials(t, 0, 1.0f, 5.0f, 15.0f);
    t->blend_codes[0] = 0;
    t->tile_count = 1;
    return 1;
}
