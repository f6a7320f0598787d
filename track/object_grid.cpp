/*
 * Sorts statue indices into a coarse square grid so that a collision query looks only at statues
 * near it. Inserting and querying turn feet into rows and columns through the same clamped
 * function, so a statue beyond the grid's border and a query there meet in the same edge bucket.
 * Rebuilding enters statues in ascending order, and the merge behind queries over several cells
 * relies on that order. Without a current terrain nothing is inserted and queries come back empty.
 */
#include "track/object_grid.h"

#include <math.h>

#include "engine/shape_cache.h"
#include "track/art_services.h"
#include "track/terrain.h"
#include "track/track_objects.h"

GrowArray object_grid[OBJECT_GRID_SIDE][OBJECT_GRID_SIDE];

void clear_object_grid() {
    for (int r = 0; r < OBJECT_GRID_SIDE; r++)
        for (int c = 0; c < OBJECT_GRID_SIDE; c++) {
            GrowArray* bucket = &object_grid[r][c];
            if (bucket->data)
                grow_array_clear(bucket);
            else
                grow_array_init(bucket, sizeof(int));
        }
}

void free_object_grid() {
    for (int r = 0; r < OBJECT_GRID_SIDE; r++)
        for (int c = 0; c < OBJECT_GRID_SIDE; c++) {
            grow_array_free(&object_grid[r][c]);
            object_grid[r][c].element_size = sizeof(int);
        }
}

int object_grid_cell(float coordinate, float world_size) {
    // With world_size 1024 the grid runs from 128 to 896 ft in cells of 96 ft: 300 gives 1.79 and
    // so cell 1, 512 gives cell 4.
    float v = floorf((coordinate / world_size - 0.125f) * (4.0f / 3.0f) * OBJECT_GRID_SIDE);
    if (!(v >= 0)) return 0;        // below the grid, or not a number
    // Compared as a float before the cast, since converting a value too large for an int is
    // undefined.
    if (v > OBJECT_GRID_SIDE - 1) return OBJECT_GRID_SIDE - 1;
    return (int)v;
}

void insert_object_into_grid(int i) {
    const Statue* statue = grow_array_item<Statue>(&track_statues, i);
    if (!statue || !statue->shape || !current_terrain) return;
    float world = current_terrain->world_size;
    if (!(world > 0)) return;
    float r = shape_bound_radius(statue->shape);
    int x0 = object_grid_cell(statue->x - r, world), x1 = object_grid_cell(statue->x + r, world);
    int z0 = object_grid_cell(statue->z - r, world), z1 = object_grid_cell(statue->z + r, world);
    for (int row = z0; row <= z1; row++)
        for (int column = x0; column <= x1; column++) {
            GrowArray* bucket = &object_grid[row][column];
            if (!bucket->element_size) bucket->element_size = sizeof(int);
            // A bucket stays ascending only while statues are entered in rising order; entering
            // one again would list it twice.
            grow_array_append(bucket, &i);
        }
}

// Two lists used in turn: the merge of the buckets so far and the next.
static GrowArray grid_merge_lists[2] = {{nullptr, 0, 0, sizeof(int)}, {nullptr, 0, 0, sizeof(int)}};

void rebuild_object_grid() {
    clear_object_grid();
    for (int i = 0; i < track_statues.count; i++) insert_object_into_grid(i);
}

// out = a merged with b, ascending, an index in both taken once.
static void merge_ascending(const int* a, int na, const int* b, int nb, GrowArray* out) {
    grow_array_clear(out);
    int i = 0, j = 0;
    while (i < na || j < nb) {
        int v;
        // A side that has run out is not read, so a null list with count 0 is fine. 1 4 7 merged
        // with 4 9 gives 1 4 7 9.
        if (j >= nb || (i < na && a[i] < b[j]))
            v = a[i++];
        else if (i >= na || b[j] < a[i])
            v = b[j++];
        else {
            v = a[i++];
            j++;
        }
        grow_array_append(out, &v);
    }
}

const int* object_candidates(float x0, float z0, float x1, float z1, int* count) {
    *count = 0;
    const Terrain* terrain = current_terrain;
    if (!terrain || !(terrain->world_size > 0)) return nullptr;
    float world = terrain->world_size;
    int c0 = object_grid_cell(x0, world), c1 = object_grid_cell(x1, world);
    int r0 = object_grid_cell(z0, world), r1 = object_grid_cell(z1, world);
    if (c0 == c1 && r0 == r1) {
        *count = object_grid[r0][c0].count;
        return (const int*)object_grid[r0][c0].data;
    }
    int current = 0;
    grow_array_clear(&grid_merge_lists[current]);
    for (int row = r0; row <= r1; row++)
        for (int column = c0; column <= c1; column++) {
            const GrowArray* bucket = &object_grid[row][column];
            const GrowArray* so_far = &grid_merge_lists[current];
            // The output is the list not being read, because merge_ascending empties its output
            // first. Four cells mean four swaps, ending in list 0.
            merge_ascending((const int*)so_far->data, so_far->count, (const int*)bucket->data, bucket->count,
                            &grid_merge_lists[1 - current]);
            current = 1 - current;
        }
    *count = grid_merge_lists[current].count;
    return (const int*)grid_merge_lists[current].data;
}
