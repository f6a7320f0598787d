// The walk over the active quadtree and the fans it draws.
#include "track/terrain_mesh.h"

#include "track/art_services.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/terrain_lod.h"

// Outline of a node around its centre, in half sides. Even entries are edge midpoints, odd entries
// corners.
const int fan_ring[8][2] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};
// Row q lists the children as seen from the camera's quadrant: position 0 is the nearest, 3 the
// diagonally opposite, 1 and 2 lie between.
const int child_order[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// Turns ring indices by quarter turns so that the piece tables, written for q = 0, fit each
// quadrant.
const int fan_ring_base[4] = {0, 6, 2, 4};
// Indexed by the mask of active children: the single arc of the outline left for the node itself.
// A quarter takes three points and each further one two more, so mask 3 leaves two quarters,
// points 2 to 6. Masks 0, 2, 4, 6, 9 and 15 are handled in draw_terrain_node.
const int fan_piece_start[16] = {0, 2, 0, 2, 0, 4, 0, 4, 6, 0, 0, 2, 6, 6, 0, 0};
const int fan_piece_count[16] = {0, 7, 0, 5, 0, 5, 0, 3, 7, 0, 5, 3, 5, 3, 3, 0};

namespace {

const int BLOCK_LEVEL = 6;      // "window level" of the block textures

// Per draw: the binding cache and the window origins of the camera.
int last_bound_ground_texture;
int last_bound_ground_level;
int window_x[LEVEL_WINDOWS], window_z[LEVEL_WINDOWS];

long long node_index(int d, int a, int b) { return level_offsets[d] + ((long long)b << d) + a; }

// The first window level from `from` whose window holds the square of tile
// cell (x, z) and whose slot is ready; the block when none.
int window_level_for(const Terrain* t, int from, int x, int z) {
    for (int w = from; w < LEVEL_WINDOWS; w++) {
        int sx = (x >> w) - window_x[w], sz = (z >> w) - window_z[w];
        if (sx < 0 || sx > 3 || sz < 0 || sz > 3) continue;
        if (t->level_ready[w][4 * sz + sx] == 1) return w;
    }
    return BLOCK_LEVEL;
}

void draw_fan(Terrain* t, int d, int a, int b, int first, int count, int w) {
    if (count < 1) return;
    int n = t->level;
    int e = 1 << (n - d);
    int cx = (2 * a + 1) * e, cz = (2 * b + 1) * e;
    int span = 2 << w;
    // The texture square is found from the centre, which lies inside it, while a corner may lie on
    // its far edge. With w = 1 the span is 4 samples: centre 7 gives origin 4, and the corner at 8
    // gets coordinate 1, not 0.
    int ox = cx & ~(span - 1), oz = cz & ~(span - 1);
    float inv = 1.0f / (float)span;
    float c = t->cell_size;
    int s = t->grid_size;
    float vertices[FAN_MAX_VERTICES][3];
    float texcoords[FAN_MAX_VERTICES][2];
    auto put = [&](int k, int sx, int sz) {
        vertices[k][0] = (float)sx * c;
        vertices[k][1] = t->heights[(size_t)sz * s + sx];
        vertices[k][2] = (float)sz * c;
        texcoords[k][0] = (float)(sx - ox) * inv;
        texcoords[k][1] = (float)(sz - oz) * inv;
    };
    put(0, cx, cz);
    int emitted = 0;
    int side = 1 << d;
    for (int i = 0; i < count; i++) {
        const int* r = fan_ring[(first + i) & 7];
        if (r[0] == 0 || r[1] == 0) {
            int na = a + r[0], nb = b + r[1];
            bool outside = na < 0 || nb < 0 || na >= side || nb >= side;
            // An inactive neighbour shows no vertex at this midpoint, so it is dropped and the
            // edge runs straight from corner to corner; keeping it would open a crack. Midpoints
            // on the field's border stay.
            if (!outside && !node_active(t, node_index(d, na, nb))) continue;
        }
        emitted++;
        put(emitted, (2 * a + 1 + r[0]) * e, (2 * b + 1 + r[1]) * e);
        t->ground_polygons++;
    }
    art_draw_ground_fan(t, vertices, texcoords, 1 + emitted);
}

void fan(Terrain* t, int d, int a, int b, int first, int count, int w) {
    bind_node_ground_texture(t, d, a, b, w);
    // The base plus a piece's start can pass 7, for example 6 + 7 = 13, which wraps to 5.
    draw_fan(t, d, a, b, first & 7, count, w);
}

}  // namespace

void bind_node_ground_texture(Terrain* t, int d, int a, int b, int w) {
    int n = t->level;
    // First tile cell of the node, in the units that window_level_for uses, so both arrive at the
    // same slot.
    int x = a << (n - d), z = b << (n - d);
    int colour, normal = 0, specular = 0;
    if (w < BLOCK_LEVEL) {
        int slot = 4 * (((z >> w) - window_z[w]) & 3) + (((x >> w) - window_x[w]) & 3);
        colour = t->level_textures[w][slot];
        if (t->per_pixel_lighting) {
            normal = t->level_normal_textures[w][slot];
            specular = t->level_specular_textures[w][slot];
        }
    } else {
        // Blocks are 64 tile cells wide, stored row by row: at level 8 there are 4 per row, and
        // cell (130, 70) lies in block 1 * 4 + 2 = 6.
        int block = (z >> 6) * (1 << (n - 6)) + (x >> 6);
        colour = t->block_textures[block];
        if (t->per_pixel_lighting) {
            normal = t->block_normal_textures[block];
            specular = t->block_specular_textures[block];
        }
    }
    if (colour == last_bound_ground_texture && w == last_bound_ground_level) return;
    last_bound_ground_texture = colour;
    last_bound_ground_level = w;
    art_bind_ground_textures(t, colour, normal, specular);
}

void draw_terrain_node(Terrain* t, int d, int a, int b) {
    int n = t->level;
    int e = 1 << (n - d);
    float c = t->cell_size;
    int o = t->view_octant;
    // The corner of the node's box that lies farthest along the view direction. If even this one
    // is behind the camera, the whole node and its children are.
    float corner[3] = {(float)((2 * a + 2 * (o & 1)) * e) * c, o & 2 ? t->max_height : t->min_height,
                       (float)((2 * b + 2 * ((o >> 2) & 1)) * e) * c};
    float dot = 0.0f;
    for (int k = 0; k < 3; k++) dot += (corner[k] - t->camera_pos[k]) * t->view_dir[k];
    if (dot < 0.0f) return;
    int first = first_ground_window_level();
    if (d == n) {
        int w = window_level_for(t, first, a, b);
        bind_node_ground_texture(t, d, a, b, w);
        // Nine points from corner 1 come back to corner 1 and close the fan.
        draw_fan(t, d, a, b, 1, 9, w);
        return;
    }
    int q = ((2 * a + 1) * e <= t->camera_cell[0] ? 1 : 0) + ((2 * b + 1) * e <= t->camera_cell[1] ? 2 : 0);
    const int* order = child_order[q];
    int m = 0;
    for (int k = 0; k < 4; k++) {
        const int* off = child_offsets[order[k]];
        if (node_active(t, node_index(d + 1, 2 * a + off[0], 2 * b + off[1]))) m |= 1 << k;
    }
    auto child = [&](int k) {
        const int* off = child_offsets[order[k]];
        draw_terrain_node(t, d + 1, 2 * a + off[0], 2 * b + off[1]);
    };
    // Fully covered by its children, the node draws nothing itself. Here and below, the far parts
    // go first and the near ones last.
    if (m == 15) {
        child(3), child(2), child(1), child(0);
        return;
    }
    // A texture square must be at least as large as the node, since one fan uses one texture.
    int from = n - d > first ? n - d : first;
    int w = window_level_for(t, from, a << (n - d), b << (n - d));
    int base = fan_ring_base[q];
    switch (m) {
    case 0:
        fan(t, d, a, b, 1, 9, w);
        break;
    case 2:
        // The three remaining quarters are cut at the corner of child 2: the far part goes before
        // child 1, the near part after it.
        fan(t, d, a, b, base + 3, 4, w), child(1), fan(t, d, a, b, base, 4, w);
        break;
    case 4:
        fan(t, d, a, b, base + 4, 4, w), child(2), fan(t, d, a, b, base + 7, 4, w);
        break;
    case 6:
        fan(t, d, a, b, base + 4, 3, w), child(1), child(2), fan(t, d, a, b, base, 3, w);
        break;
    case 9:
        child(3), fan(t, d, a, b, base + 6, 3, w), fan(t, d, a, b, base + 2, 3, w), child(0);
        break;
    case 1: case 3: case 5: case 7:
        // The far child is inactive in these masks, so the fan covers the far quarter and precedes
        // the nearer children.
        fan(t, d, a, b, base + fan_piece_start[m], fan_piece_count[m], w);
        if (m & 4) child(2);
        if (m & 2) child(1);
        if (m & 1) child(0);
        break;
    default:   // 8, 10, 11, 12, 13, 14
        child(3);
        if (m & 4) child(2);
        if (m & 2) child(1);
        // Drawn after the farther children and before child 0, the nearest.
        fan(t, d, a, b, base + fan_piece_start[m], fan_piece_count[m], w);
        if (m & 1) child(0);
        break;
    }
}

void draw_terrain(Terrain* t) {
    if (!t->heights || !t->node_radius2 || !t->block_textures) return;
    last_bound_ground_texture = 0;
    // No level equals -1, so the first bind of a draw always goes through.
    last_bound_ground_level = -1;
    art_begin_terrain_draw(t);
    // Must precede window_origin and find_active_nodes, which both read camera_cell.
    set_camera_cell(t);
    for (int l = 0; l < LEVEL_WINDOWS; l++) window_origin(t, l, &window_x[l], &window_z[l]);
    t->ground_polygons = 0;
    t->view_octant = (t->view_dir[0] >= 0 ? 1 : 0) | (t->view_dir[1] >= 0 ? 2 : 0) | (t->view_dir[2] >= 0 ? 4 : 0);
    // All active bits must be set before the walk, because draw_fan also tests neighbours that
    // have not been visited yet.
    find_active_nodes(t);
    draw_terrain_node(t, 0, 0, 0);
    art_end_terrain_draw(t);
    // Wraps to 1 instead of overflowing.
    t->frame_counter = t->frame_counter == 2147483647 ? 1 : t->frame_counter + 1;
}
