// The decal buckets and the list changes of the editor.
#include "track/decals.h"

#include <math.h>

#include "track/art_services.h"
#include "track/ground_shading.h"
#include "track/ground_textures.h"
#include "track/terrain.h"

namespace {

const int SIDE = DECAL_BUCKETS_PER_SIDE;
// The renderer workaround cuts decals larger than this (feet) into pieces.
const float LARGEST_DECAL_PIECE = 256.0f;
// Pieces a side of the largest decal drawn (a piece at most 256 ft): room
// for decals of up to 16384 ft; a larger one is drawn in 64 x 64 pieces.
const int MOST_PIECES = 64;

int clamp_int(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// floor(v) as an int, v first limited to lo..hi in floats (a decal file may
// hold 1e30; NaN gives lo).
int floor_limited(float v, float lo, float hi) {
    return (int)floorf(fminf(fmaxf(v, lo), hi));
}

// A bucket column or row: limited to the field plus one bucket, then to it.
int bucket_of(float v) {
    // The right edge of the field gives v = 8, which floors to 8 and is brought back to bucket 7.
    // Positions outside the field land in the edge buckets, for decals and for searched rectangles
    // alike, so the two still meet there.
    return clamp_int(floor_limited(v, -1.0f, (float)SIDE), 0, SIDE - 1);
}

// First and last bucket columns and rows, both ends included and each within 0..SIDE - 1.
struct BucketRange {
    int x0, z0, x1, z1;
};

// With a field of 8192 ft a bucket is 1024 ft wide: a decal at x = 1000 with a half extent of 50
// reaches from 950 to 1050 and so meets columns 0 and 1.
BucketRange decal_buckets_of(const Terrain* t, const Decal* d) {
    float ex, ez;
    decal_half_extents(d, &ex, &ez);
    float w = t->world_size, inv = 1.0f / w;
    return {bucket_of((d->x - ex) / w * SIDE), bucket_of((d->z - ez) * inv * SIDE),
            bucket_of((d->x + ex) * inv * SIDE), bucket_of((d->z + ez) * inv * SIDE)};
}

const Decal* decal_at(const Terrain* t, int index) {
    return grow_array_item<Decal>(&t->decal_list, index);
}

}  // namespace

// Adds up how far the two turned half sides reach along each axis; the side along s is aspect *
// size long, the side along t is size. For size 100 and aspect 2 this gives 100 x 50 unturned and
// 50 x 100 after a quarter turn. It reads the stored sin and cos, not angle, so they must be up to
// date.
void decal_half_extents(const Decal* d, float* ex, float* ez) {
    *ex = fabsf(d->aspect * d->size * d->cos / 2) + fabsf(d->size * d->sin / 2);
    *ez = fabsf(d->size * d->cos / 2) + fabsf(d->aspect * d->size * d->sin / 2);
}

void flag_decal_area_stale(Terrain* t, int index) {
    const Decal* d = decal_at(t, index);
    if (!d) return;
    float ex, ez;
    decal_half_extents(d, &ex, &ez);
    // The field has 2^(level + 1) of these cells a side, two to a tile cell. At level 8 positions
    // are held to -1..513.
    float c = 1.0f / t->cell_size;
    // Cells limited to the field plus one before converting.
    float hi = (float)((1 << (t->level + 1)) + 1);
    auto cell = [&](float v) { return (int)truncf(fminf(fmaxf(v * c, -1.0f), hi)); };
    int ix0 = cell(d->x - ex), ix1 = cell(d->x + ex), iz0 = cell(d->z - ez), iz1 = cell(d->z + ez);
    // A block is 128 cells a side, hence the shift by 7: cell 300 lies in block 2.
    stamp_blocks(t, ix0 >> 7, iz0 >> 7, ix1 >> 7, iz1 >> 7);
    stamp_window_slots(t, ix0, iz0, ix1, iz1);
}

// Flags the decal's area stale, then calls change(bucket) for every bucket
// its bounding box meets (rows, then columns, ascending).
template <class F>
void change_decal_buckets(Terrain* t, int index, F change) {
    if (!t->decal_list.data) return;
    const Decal* d = decal_at(t, index);
    if (!d) return;
    flag_decal_area_stale(t, index);
    BucketRange r = decal_buckets_of(t, d);
    for (int z = r.z0; z <= r.z1; z++)
        for (int x = r.x0; x <= r.x1; x++) change(&t->decal_buckets[z * SIDE + x]);
}

// Puts the index behind the last entry that is not larger: 3 goes into {1, 4} as {1, 3, 4}.
// decals_in_rect merges the buckets relying on this order.
void index_decal(Terrain* t, int index) {
    change_decal_buckets(t, index, [&](GrowArray* bucket) {
        const int* e = grow_array_items<int>(bucket);
        int at = 0;
        while (at < bucket->count && e[at] <= index) at++;
        grow_array_insert(bucket, at, &index);
    });
}

// Finds the buckets from the decal's present box, so it must run before the decal is moved,
// resized or taken off the list; otherwise entries would stay behind in the old buckets. The
// return leaves just the current bucket's callback.
void unindex_decal(Terrain* t, int index) {
    change_decal_buckets(t, index, [&](GrowArray* bucket) {
        const int* e = grow_array_items<int>(bucket);
        for (int k = 0; k < bucket->count; k++)
            if (e[k] == index) {
                grow_array_remove(bucket, k);
                return;
            }
    });
}

// Entries from `from` upwards shift by the same amount, so with the calls made here each bucket
// stays ascending and needs no sorting.
void renumber_decals(Terrain* t, int from, int delta) {
    for (GrowArray& bucket : t->decal_buckets) {
        int* e = grow_array_items<int>(&bucket);
        for (int k = 0; k < bucket.count; k++)
            if (e[k] >= from) e[k] += delta;
    }
}

const GrowArray* decals_in_rect(Terrain* t, float x0, float z0, float x1, float z1) {
    GrowArray* scratch = t->decal_scratch;
    if (!t->decal_list.data) {
        grow_array_clear(&scratch[0]);
        return &scratch[0];
    }
    float w = t->world_size;
    int bx0 = bucket_of(x0 / w * SIDE), bx1 = bucket_of((1 / w * x1) * SIDE);
    int bz0 = bucket_of(z0 / w * SIDE), bz1 = bucket_of((1 / w * z1) * SIDE);
    // One bucket is already ascending and free of duplicates, so its list is returned without
    // copying.
    if (bx0 == bx1 && bz0 == bz1) return &t->decal_buckets[bz0 * SIDE + bx0];
    grow_array_clear(&scratch[0]);
    grow_array_clear(&scratch[1]);
    // The merged list so far is in scratch[result]; each pass merges one more bucket into the
    // other list and swaps them. The first pass starts from an empty list.
    int result = 0;
    for (int bz = bz0; bz <= bz1; bz++)
        for (int bx = bx0; bx <= bx1; bx++) {
            const GrowArray* bucket = &t->decal_buckets[bz * SIDE + bx];
            const GrowArray* a = &scratch[result];
            GrowArray* out = &scratch[1 - result];
            grow_array_clear(out);
            const int* p = grow_array_items<int>(a);
            const int* q = grow_array_items<int>(bucket);
            int i = 0, j = 0;
            // Takes the smaller front entry, and steps both lists on when they are equal, so a
            // decal lying in several buckets comes out once: {1, 4} and {2, 4} give {1, 2, 4}.
            while (i < a->count || j < bucket->count) {
                int v;
                if (j >= bucket->count || (i < a->count && p[i] < q[j])) v = p[i++];
                else if (i >= a->count || q[j] < p[i]) v = q[j++];
                else v = p[i++], j++;
                grow_array_append(out, &v);
            }
            result = 1 - result;
        }
    return &scratch[result];
}

int decal_gpu_quads(const Terrain* t, int index, int x, int z, int count, float (*corners)[2],
                    float (*texcoords)[2], int most) {
    const Decal* d = decal_at(t, index);
    if (!d || most < 1) return 0;
    float c = t->cell_size;
    float x0 = (float)(2 * x) * c, z0 = (float)(2 * z) * c, x1 = (float)(2 * (x + count)) * c;
    // Scales feet so that the square is 2 units wide. For a 256 ft square from 0 and an unturned
    // 64 ft decal of aspect 1 at 128, the centre f is 0 and the half side e is 0.25, so the decal
    // spans -0.25..0.25.
    float h = 1.0f / (x1 - x0);
    float f = 2 * h * (d->x - x0) - 1, i = 2 * h * (d->z - z0) - 1;
    float e = d->cos * d->aspect * d->size * h, hh = -d->sin * d->aspect * d->size * h;
    float g = d->sin * d->size * h, j = d->cos * d->size * h;
    // Corner (0, 0) and the whole quad's sides along s and t.
    float ox = f - e - g, oz = i - hh - j;
    float piece = 1.0f;
    int pieces = 1;
    if (radeon_x1270_workaround == 1 && d->size > LARGEST_DECAL_PIECE) {
        // Size 1000 is halved to 500, then 250, which makes 4 x 4 pieces. Each piece takes its own
        // part of the 0..1 texture coordinates, so together they show the same picture.
        piece = 0.5f, pieces = 2;
        while (piece * d->size > LARGEST_DECAL_PIECE && pieces < MOST_PIECES) piece *= 0.5f, pieces *= 2;
    }
    int quads = 0;
    for (int pk = 0; pk < pieces; pk++)
        for (int pj = 0; pj < pieces && quads < most; pj++) {
            const float s0 = pj * piece, s1 = (pj + 1) * piece, t0 = pk * piece, t1 = (pk + 1) * piece;
            const float st[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
            for (int k = 0; k < 4; k++) {
                float* out = corners[quads * 4 + k];
                out[0] = ox + st[k][0] * 2 * e + st[k][1] * 2 * g;
                out[1] = oz + st[k][0] * 2 * hh + st[k][1] * 2 * j;
                texcoords[quads * 4 + k][0] = st[k][0];
                texcoords[quads * 4 + k][1] = st[k][1];
            }
            quads++;
        }
    return quads;
}

void draw_decals_gpu(Terrain* t, int x, int z, int count, int kind) {
    if (!t->decal_list.data) return;
    art_begin_ground_decals(kind);
    float c = t->cell_size;
    const GrowArray* ids = decals_in_rect(t, (float)(2 * x) * c, (float)(2 * z) * c, (float)(2 * (x + count)) * c,
                                          (float)(2 * (z + count)) * c);
    if (ids->count == 0) return;
    // Counts the decals found in the buckets, including those skipped below for want of a texture.
    t->composed_count += ids->count;
    // Room for 64 x 64 quads, kept static because it is too much to put on the stack lightly; the
    // calls share it, so two must not overlap.
    static float corners[MOST_PIECES * MOST_PIECES * 4][2], texcoords[MOST_PIECES * MOST_PIECES * 4][2];
    for (int k = 0; k < ids->count; k++) {
        int index = grow_array_items<int>(ids)[k];
        const Decal* d = decal_at(t, index);
        int texture = kind == GROUND_NORMALS ? d->normal_texture : kind == GROUND_SPECULAR ? d->specular_texture : d->texture;
        if (!texture) continue;
        int quads = decal_gpu_quads(t, index, x, z, count, corners, texcoords, MOST_PIECES * MOST_PIECES);
        art_draw_decal_quads(texture, corners, texcoords, quads);
    }
    art_end_ground_decals();
}

int insert_decal(Terrain* t, int index, const Decal* decal) {
    if (!t->decal_list.data) return 0;
    if (grow_array_insert(&t->decal_list, index, decal) < 0) return 0;
    // Must come before index_decal, or the new entry would be shifted as well. Inserting at 2
    // turns a bucket {1, 3} into {1, 4}, then {1, 2, 4}.
    renumber_decals(t, index, 1);
    index_decal(t, index);
    return 1;
}

void delete_decal(Terrain* t, int index) {
    if (!t->decal_list.data) return;
    // Needs the decal still in the list for its box. With its entry gone, the renumbering below
    // moves just the decals after it: deleting 2 turns {1, 2, 4} into {1, 4}, then {1, 3}.
    unindex_decal(t, index);
    grow_array_remove(&t->decal_list, index);
    renumber_decals(t, index, -1);
}

void move_decal(Terrain* t, int index, float x, float z, float angle, float size, float aspect) {
    if (!t->decal_list.data) return;
    // Unindexing flags the old area stale and indexing below flags the new one, so the ground is
    // rebuilt in both places.
    unindex_decal(t, index);
    Decal* d = grow_array_item<Decal>(&t->decal_list, index);
    d->x = x, d->z = z, d->angle = angle, d->size = size, d->aspect = aspect;
    d->sin = sinf(angle);
    d->cos = cosf(angle);
    index_decal(t, index);
}
