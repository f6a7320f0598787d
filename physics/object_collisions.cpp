#include "physics/object_collisions.h"

#include "engine/game_clock.h"
#include "physics/bike_instance.h"
#include "physics/crashes.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/track_objects.h"

// 1 when statue index i is in a bucket visited before (row, column).
static int seen_before(int i, int z0, int x0, int x1, int row, int column) {
    for (int r = z0; r <= row; r++)
        for (int c = x0; c <= x1; c++) {
            if (r == row && c >= column) return 0;
            const GrowArray* bucket = &object_grid[r][c];
            const int* items = (const int*)bucket->data;
            for (int k = 0; items && k < bucket->count; k++)
                if (items[k] == i) return 1;
        }
    return 0;
}

void collide_with_objects(BikeInstance* bike) {
    if (!bike) return;
    collide_bike_with_terrain(bike);
    collide_with_statues(bike);
}

void collide_with_statues(BikeInstance* bike) {
    if (!bike) return;
    const Terrain* terrain = current_terrain;
    dBodyID frame = bike->bodies[BODY_FRAME];
    if (!terrain || !(terrain->world_size > 0) || !frame) return;
    const dReal* p = dBodyGetPosition(frame);
    float x = (float)p[0], z = (float)p[2];
    float world_size = terrain->world_size;
    int x0 = object_grid_cell(x - 6, world_size), x1 = object_grid_cell(x + 6, world_size);
    int z0 = object_grid_cell(z - 6, world_size), z1 = object_grid_cell(z + 6, world_size);
    static const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int row = z0; row <= z1; row++)
        for (int column = x0; column <= x1; column++) {
            const GrowArray* bucket = &object_grid[row][column];
            const int* items = (const int*)bucket->data;
            for (int k = 0; items && k < bucket->count; k++) {
                int i = items[k];
                if (seen_before(i, z0, x0, x1, row, column)) continue;
                Statue* statue = grow_array_item<Statue>(&track_statues, i);
                if (!statue || !statue->shape) continue;
                float position[3] = {statue->x, statue->y, statue->z};
                const float(*rotation)[3] = statue->angle >= UNTURNED_ANGLE ? identity : statue->orientation;
                if (collide_rider_with_object(bike, statue->shape, 0, position, rotation)) statue->contact_tick = race_tick;
            }
        }
}
