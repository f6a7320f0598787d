// Level of detail of the ground mesh: which nodes of the restricted quadtree
// over the height samples are drawn for a camera.
//
// Node (d, a, b) has depth d from 0 (the whole field) to n = level and
// integer coordinates 0 <= a, b < 2^d (a along x, b along z).  Half its side
// in samples is E(d) = 2^(n-d); its centre is the sample ((2a+1) E, (2b+1) E).
// Its index in node_radius2 and active_nodes is level_offsets[d] + b 2^d + a.
//
// Every node carries a squared activation radius: the node is active when the
// camera lies horizontally within it of the node's centre.  The radius grows
// with the node's height deviation (divided by Terrain::detail) and is never
// smaller than that of its children or of a finer neighbour plus the distance
// between their centres, so two drawn neighbours never differ by more than
// one depth and the mesh has no cracks.  The radii are rebuilt by a resumable
// pass under a budget of work units after the heights change (version), and
// the new set is swapped in only when it is complete.
//
// All of it is plain arithmetic in 32-bit floats: it runs headless, and the
// same heights give bit-identical radii.
#pragma once
#include "track/terrain.h"

enum {
    LOD_MAX_LEVELS = 16,                // the tables allow level <= 15
    LOD_UNLIMITED_BUDGET = 2147483647,
    LOD_FRAME_BUDGET = 8000,            // work units per frame (terrain_frame_upkeep)
    LOD_TRIANGLE_COST = 10,             // charged at the start of each triangle scan
};

extern const int level_offsets[LOD_MAX_LEVELS];     // (4^d - 1) / 3
extern const float level_scales[LOD_MAX_LEVELS];    // 2^-d
extern const int child_offsets[4][2];               // (0,0) (1,0) (0,1) (1,1)
// The eight depth-(d+1) nodes outside node (d, a, b) that share an edge with
// one of its children, relative to (2a, 2b).
extern const int outer_neighbours[8][2];

// Quadtree nodes of a terrain of the level: 4^(level+1) / 3.
long long lod_node_count(int level);

// Advances the recomputation of the radii by about `budget` work units (10
// per triangle, a row's sample count less two per row; at least one row per
// call).  1 when the radii in use are complete (nothing to do, or the pass
// just finished and was swapped in), 0 when the budget ran out first.  A
// change of version during a pass does not restart it: it is installed under
// the version it started for and the next call starts a new pass.
int update_lod_radii(Terrain* terrain, int budget);

// The origin (wx, wz) of the window of level l (4 x 4 squares of 2^l x 2^l
// tile cells around camera_cell), clamped to the field: squares wx..wx+3.
// Levels above 5 use the same rule, clamped at the field's edges.
void window_origin(const Terrain* terrain, int l, int* wx, int* wz);

// camera_cell from camera_pos: floor(x / cell_size), floor(z / cell_size),
// limited to +-2^24 before the conversion so that a far camera stays an int.
void set_camera_cell(Terrain* terrain);

// Sets the active bit of (depth, a, b) and recursively its children while
// the camera lies (horizontally) within the node's radius.
void activate_terrain_nodes(Terrain* terrain, int depth, int a, int b);

// The per-frame activation of a view, camera_cell already set: clears
// active_nodes, forces every node of depths 0..n-6 (and node 0 of depth
// n-5), forces the level windows (widened where a finer window's edge meets
// a coarser one's), then activate_terrain_nodes from the root.
void find_active_nodes(Terrain* terrain);

// The active bit of node index k.
inline int node_active(const Terrain* terrain, long long k) {
    return (terrain->active_nodes[k >> 3] >> (k & 7)) & 1;
}

// Once per frame after the fixed steps: update_lod_radii (8000 units), then
// one stale low-detail shading texture.
void terrain_frame_upkeep(Terrain* terrain);
// When leaving the editor: the whole pass at once, one low-detail texture,
// and camera_cell x = -1000000 so that the next ground texture update
// rebuilds every level window.
void terrain_full_update(Terrain* terrain);
