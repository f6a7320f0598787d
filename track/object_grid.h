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
// Empties every bucket (storage kept) and enters statues 0..count-1 again
// (the editor after adding, moving or deleting statues).
void rebuild_object_grid();
// The statues whose buckets the square [x0, x1] x [z0, z1] (world feet)
// touches, ascending and each once: the bucket itself when the square lies
// in one cell, else a merge into one of two alternating lists.  *count gets
// the number; the list stays valid until the next call.
const int* object_candidates(float x0, float z0, float x1, float z1, int* count);
