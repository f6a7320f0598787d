// Decals: images laid flat on the ground, composed into the ground textures
// in list order (a higher index is drawn over a lower one).  The field is
// divided into 8 x 8 buckets; each keeps the ascending indices of the
// decals whose bounding box meets it, so a ground texture finds its decals
// quickly.  Every change of a decal flags the ground textures under it
// stale.
//
// Without a decals file the terrain's decal_list has no storage and every
// operation here does nothing (no decal can be placed or drawn).
#pragma once

#include "engine/core_utils.h"

struct Terrain;
struct Decal;

// Adds decal `index` of decal_list to every bucket its bounding box meets,
// keeping each bucket ascending; flags the area stale first.
void index_decal(Terrain* terrain, int index);
// Removes decal `index` from every bucket its bounding box meets; flags the
// area stale first.
void unindex_decal(Terrain* terrain, int index);
// Adds delta to every bucket entry >= from.
void renumber_decals(Terrain* terrain, int from, int delta);
// The ascending indices of the decals in the buckets the rectangle (feet)
// meets: a bucket's own list when it is one bucket, else a merge into the
// scratch lists.  Valid until the next call or change of the buckets.
const GrowArray* decals_in_rect(Terrain* terrain, float x0, float z0, float x1, float z1);
// Stamps the ground textures under the decal's bounding box stale.
void flag_decal_area_stale(Terrain* terrain, int index);
// The half extents of a decal's axis-aligned bounding box, feet.
void decal_half_extents(const Decal* decal, float* ex, float* ez);

// The quads of decal `index` in a ground texture of count x count tile
// cells from tile cell (x, z) being composed on the graphics card, where x
// and y from -1 to 1 cover the square: 4 corners and texture coordinates a
// quad, in the order (0, 0), (1, 0), (1, 1), (0, 1).  While the renderer
// workaround is on, a decal larger than 256 ft is cut into o x o pieces
// (o = 2, 4, ... until a piece is at most 256 ft).  The number of quads
// written (at most `most`).
int decal_gpu_quads(const Terrain* terrain, int index, int x, int z, int count, float (*corners)[2],
                    float (*texcoords)[2], int most);
// Draws the decals of that square into the ground texture being composed:
// kind GROUND_COLOUR, GROUND_NORMALS or GROUND_SPECULAR picks the decal's
// colour, normal-map or specular-map texture (a decal without it is
// skipped), in drawing order.
void draw_decals_gpu(Terrain* terrain, int x, int z, int count, int kind);

// The editor's list changes, each keeping buckets, drawing order and stale
// stamps right (index must name an existing decal, or for insertion a
// position 0..count).  Nothing without decal storage; insert returns 0 when
// the list could not grow, else 1.
int insert_decal(Terrain* terrain, int index, const Decal* decal);
void delete_decal(Terrain* terrain, int index);
// Moves, turns or resizes decal `index` (sin and cos follow the angle).
void move_decal(Terrain* terrain, int index, float x, float z, float angle, float size, float aspect);
