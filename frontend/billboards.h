// The billboard pass of the world drawing: track billboards and roost
// particles culled behind the camera plane, radix-sorted far to near on an
// integer depth key, neighbours with the same texture grouped where that
// cannot change the picture, drawn as upright quads turned to the camera.
#pragma once

struct Billboard;

// Counters of the last frame's drawing (the world drawing zeroes them).
extern int billboards_drawn;
extern int texture_changes;

// The depth key of a point or of the camera along the camera's back axis
// (unit, from the scene toward the viewer): (p . back + extra) x 1024 + 2^24,
// floored; clamped to the int range first.
int billboard_depth_key(const float point[3], float extra, const float back[3]);
// Writes the key of every billboard with a texture and alpha (the first
// ROOST_POOL_SIZE records, the roost particles, by their near side) and
// lists in order[0..n-1] those in front of the camera plane (key below the
// eye's), in list order; returns n.
int cull_billboards(Billboard* billboards, int count, const float eye[3], const float back[3], int* order);
// Sorts order[0..n-1] stably by the billboards' keys, read as unsigned,
// using order[n..2n-1] as the second buffer; order[n] = -1 afterwards.
void radix_sort_billboards(int* order, int n, const Billboard* billboards);
// Pulls the next billboard with the same texture within lookahead places
// forward, when every billboard it jumps over lies wholly to one side of it
// as seen from eye (right = the horizontal right axis).  lookahead <= 1
// leaves the order alone.  order ends at -1.
void group_billboards_by_texture(int* order, int lookahead, const Billboard* billboards, const float eye[3],
                                 const float right[3]);
// The whole pass over track_billboards with billboard_order, for the camera
// at eye with rotation (row-major, columns right, up, back).
void draw_billboards(const float eye[3], const float rotation[9]);
