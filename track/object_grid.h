// The grid of statues for collision queries: 8 x 8 buckets over the middle
// three quarters of the terrain, object_grid[z bucket][x bucket], each a
// list of the indices of the statues whose bounding square touches it.
// Statues without a collision shape are not in it.
#pragma once
#include "engine/core_utils.h"

enum { OBJECT_GRID_SIDE = 8 };

extern GrowArray object_grid[OBJECT_GRID_SIDE][OBJECT_GRID_SIDE];   // of int

// Makes every bucket an empty list with room for 16 (storage kept when it
// has some).
void clear_object_grid();
// Frees every bucket's storage (capacity and count 0).
void free_object_grid();
// The bucket row or column of a coordinate on the terrain of that size.
int object_grid_cell(float coordinate, float world_size);
// Adds statue i of track_statues to the buckets its shape's bounding square
// overlaps; a statue without a shape is left out.
void insert_object_into_grid(int i);
