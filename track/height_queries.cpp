// The height field as a surface: the height and normal of the triangle under
// a point, the smoothed height over a disc, and the local raise or lower of
// the samples that ruts and the editor make.
//
// Cell (i, j) lies between samples i, i + 1 in x and j, j + 1 in z.  Its
// diagonal runs from (i, j) to (i + 1, j + 1) when i + j is even and from
// (i + 1, j) to (i, j + 1) otherwise, a chequerboard of diagonals shared by
// the drawn mesh, the wheel contacts and every query here.
#include <math.h>

#include "track/art_services.h"
#include "track/ground_shading.h"
#include "track/terrain.h"

namespace {

// Sample coordinates are limited to this range before they become integers:
// far beyond the field every answer is the edge's anyway, and a non-finite
// coordinate must not reach the conversion.
const float COORD_LIMIT = 1048576.0f;

inline float limit_coord(float v) {
    // Written so that a NaN becomes -COORD_LIMIT.
    if (!(v >= -COORD_LIMIT)) v = -COORD_LIMIT;
    if (!(v <= COORD_LIMIT)) v = COORD_LIMIT;
    return v;
}

// floor of a value already limited to +-COORD_LIMIT, without a library call.
inline int floor_int(float v) {
    int i = (int)v;
    return (float)i > v ? i - 1 : i;
}

inline int clamp_index(int v, int last) {
    return v < 0 ? 0 : (v > last ? last : v);
}

inline float sample_at(const Terrain* t, int i, int j) {
    int last = t->grid_size - 1;
    return t->heights[clamp_index(j, last) * t->grid_size + clamp_index(i, last)];
}

// The triangle under (x, z): corners P0 = (x0, z0), P1 = (x1, z0),
// P2 = (x0, z1) in sample units (unclamped) and the point's weights u, v
// along P0->P1 and P0->P2.
struct TriangleSpot {
    int x0, x1, z0, z1;
    float u, v;
};

inline TriangleSpot find_triangle(const Terrain* t, float x, float z) {
    float inverse = 1.0f / t->cell_size;
    float fx = limit_coord(x * inverse), fz = limit_coord(z * inverse);
    int i = floor_int(fx), j = floor_int(fz);
    float u = fx - (float)i, v = fz - (float)j;
    TriangleSpot s;
    if (((i ^ j) & 1) == 0) {
        s.x0 = i + 1;
        s.x1 = i;
        s.u = 1.0f - u;
    } else {
        s.x0 = i;
        s.x1 = i + 1;
        s.u = u;
    }
    s.z0 = j;
    s.z1 = j + 1;
    s.v = v;
    if (s.u + s.v > 1.0f) {
        int k = s.x0; s.x0 = s.x1; s.x1 = k;
        k = s.z0; s.z0 = s.z1; s.z1 = k;
        s.u = 1.0f - s.u;
        s.v = 1.0f - s.v;
    }
    return s;
}

}  // namespace

float height_grid_sample(const Terrain* t, float x, float z) {
    TriangleSpot s = find_triangle(t, x, z);
    float h0 = sample_at(t, s.x0, s.z0);
    float h1 = sample_at(t, s.x1, s.z0);
    float h2 = sample_at(t, s.x0, s.z1);
    return h0 + s.u * (h1 - h0) + s.v * (h2 - h0);
}

void terrain_normal_at(const Terrain* t, float x, float z, float out[3]) {
    TriangleSpot s = find_triangle(t, x, z);
    float c = t->cell_size;
    float h0 = sample_at(t, s.x0, s.z0);
    float h1 = sample_at(t, s.x1, s.z0);
    float h2 = sample_at(t, s.x0, s.z1);
    // e1 = P1 - P0 runs along x only, e2 = P2 - P0 along z only.
    float e1x = (float)(s.x1 - s.x0) * c, e1y = h1 - h0;
    float e2y = h2 - h0, e2z = (float)(s.z1 - s.z0) * c;
    float nx = e1y * e2z;
    float ny = -e1x * e2z;
    float nz = e1x * e2y;
    if (ny < 0.0f) {
        nx = -nx;
        ny = -ny;
        nz = -nz;
    }
    out[0] = nx;
    out[1] = ny;
    out[2] = nz;
}

float average_ground_height(const Terrain* t, float x, float z, float r) {
    float c = t->cell_size;
    float outer = r + c;
    int i0 = (int)floorf(limit_coord((x - r) / c)), i1 = (int)ceilf(limit_coord((x + r) / c));
    int j0 = (int)floorf(limit_coord((z - r) / c)), j1 = (int)ceilf(limit_coord((z + r) / c));
    float r2 = r * r, outer2 = outer * outer;
    float sum = 0.0f, weights = 0.0f;
    for (int j = j0; j <= j1; j++) {
        float dz = (float)j * c - z;
        for (int i = i0; i <= i1; i++) {
            float dx = (float)i * c - x;
            float d2 = dx * dx + dz * dz;
            float w;
            if (d2 < r2)
                w = 1.0f;
            else if (d2 < outer2)
                w = (outer - sqrtf(d2)) / (outer - r);
            else
                continue;
            sum += w * sample_at(t, i, j);
            weights += w;
        }
    }
    if (weights == 0.0f) return sample_at(t, i0, j0);
    return sum / weights;
}

void deform_terrain(Terrain* t, float x, float z, float radius, float amount) {
    if (amount == 0.0f) return;
    // Heights reach the physics: a non-finite bump is refused outright.
    if (!isfinite(amount) || !isfinite(radius) || !isfinite(x) || !isfinite(z)) return;
    float c = t->cell_size;
    float r = radius / c;
    float fx = x / c, fz = z / c;
    int w = (int)(2.0f * ceilf(fminf(r, COORD_LIMIT)));
    int cx = (int)floorf(limit_coord(fx)), cz = (int)floorf(limit_coord(fz));
    int half = w / 2;
    int last = t->grid_size - 1;
    // Samples outside the grid are never stored, so the loop skips them.
    int i_lo = cx - half + 1, i_hi = cx + half, j_lo = cz - half + 1, j_hi = cz + half;
    if (i_lo < 0) i_lo = 0;
    if (j_lo < 0) j_lo = 0;
    if (i_hi > last) i_hi = last;
    if (j_hi > last) j_hi = last;
    if (!t->locked) {
        for (int j = j_lo; j <= j_hi; j++) {
            float dz = fz - (float)j;
            for (int i = i_lo; i <= i_hi; i++) {
                float dx = fx - (float)i;
                float d = sqrtf(dx * dx + dz * dz);
                float factor = 0.0f;
                if (d <= r) {
                    float s = d / r;
                    factor = 2.0f * s * s * s - 3.0f * s * s + 1.0f;
                }
                float& h = t->heights[j * t->grid_size + i];
                h = h + amount * factor;
                t->dirty = TERRAIN_CHANGED | TERRAIN_UNSAVED;
                if (h > t->max_height) t->max_height = h;
                if (h < t->min_height) t->min_height = h;
            }
        }
    }
    // Heights changed up to cx + half, and a sample's shading follows its
    // neighbours: relight one sample further on the +x and +z sides.
    relight_terrain_rect(t, cx - half, cz - half, cx + half + 1, cz + half + 1);
    raise_terrain_version(t);
}

void raise_terrain_version(Terrain* t) {
    t->version = t->version == 2147483647 ? 1 : t->version + 1;
}
