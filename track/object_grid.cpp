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
    float v = floorf((coordinate / world_size - 0.125f) * (4.0f / 3.0f) * OBJECT_GRID_SIDE);
    if (!(v >= 0)) return 0;        // below the grid, or not a number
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
            grow_array_append(bucket, &i);
        }
}
