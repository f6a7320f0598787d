// Drawing the ground mesh of one view: the active quadtree nodes (level of
// detail) drawn as triangle fans around their centre samples, straight from
// the height samples.  A node whose children are partly drawn gets a partial
// fan over the quadrants left uncovered, back to front from the camera; a
// fan takes an edge's midpoint where the neighbour across it is drawn finer
// (or the edge is the field's border), so the mesh has no cracks.  Each fan
// is textured with the finest ready window texture over it, else its
// block's texture.
//
// The fans and binds go through the art services, so the walk runs
// headless and tests capture exactly what would be drawn.
#pragma once

struct Terrain;

// Most vertices of one node fan: the centre, eight ring positions and the
// first again.
enum { FAN_MAX_VERTICES = 10 };

// Ring positions around a node's centre in units of E(d), as (dx, dz).
extern const int fan_ring[8][2];
// By camera quadrant: the children from the one on the camera's side to the
// opposite one, and the ring position a partial fan counts from.
extern const int child_order[4][4];
extern const int fan_ring_base[4];
// By child mask: the first ring position and the count of a partial fan.
extern const int fan_piece_start[16];
extern const int fan_piece_count[16];

// Draws the ground for the view: camera_pos and view_dir written by the
// caller (view_dir (0, 0, 0) draws everything), its matrices, lights and
// fog in place.  Advances frame_counter (after 2147483647 it goes on at 1).
void draw_terrain(Terrain* terrain);
// Draws node (depth, a, b) and its drawn descendants.
void draw_terrain_node(Terrain* terrain, int depth, int a, int b);
// Binds the ground textures over the node from window level w (0..5) or
// the block (6), unless they are bound already.
void bind_node_ground_texture(Terrain* terrain, int depth, int a, int b, int w);
