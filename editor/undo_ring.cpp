// The undo ring of height states and saving the track.
//
// Eight whole states of a level-11 terrain would take 1.34 GB, so the ring
// keeps the newest state whole (stroke_heights, newest_shading,
// newest_normal_map) and each slot only what takes its state back to the
// one before: the box of samples that differ and their older values, packed.
// A height is kept as the difference of the older and newer float's bits
// (mod 2^32), less the difference its left and upper neighbours predict
// (left + upper - upper left), so that a stroke's smooth change leaves
// small numbers even where it moves every sample; shading and normals as
// the XOR of older and newer bytes (the second and third shading channels
// XORed with the first, which grey light makes them equal to).  All of it is
// split into byte planes and deflated.  The box's rows are packed in
// UNDO_BANDS bands at once, each on its own thread and into its own stream,
// predicted within the band only, and a few hundred kilobytes at a time so
// that the planes stay in the cache between coding and deflate.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <thread>

#include "editor/editor.h"
#include "engine/core_utils.h"
#include "track/ground_shading.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

// Raw delta bytes one piece of a band holds at most (at least one row).
constexpr size_t PIECE_BYTES = 256 * 1024;
// Less work than this is not worth starting threads for.
constexpr size_t THREADED_BYTES = 64 * 1024;

struct Box {
    int i0, j0, i1, j1;
    bool empty() const { return i1 < i0; }
};

void grow_box(Box* b, int i, int j) {
    if (b->empty()) {
        *b = Box{i, j, i, j};
        return;
    }
    if (i < b->i0) b->i0 = i;
    if (i > b->i1) b->i1 = i;
    if (j < b->j0) b->j0 = j;
    if (j > b->j1) b->j1 = j;
}

// The box of samples where the terrain differs from the newest state.
Box changed_box(const Terrain* t) {
    const EditorState& e = editor_state;
    int size = t->grid_size;
    Box box = {0, 0, -1, -1};
    for (int j = 0; j < size; j++) {
        size_t row = (size_t)j * size;
        const float* h = t->heights + row;
        const float* old_h = e.stroke_heights + row;
        const uint8_t* sh = t->shading + row * 3;
        const uint8_t* old_sh = e.newest_shading + row * 3;
        const uint8_t* nm = e.newest_normal_map ? t->normal_map + row * 3 : nullptr;
        const uint8_t* old_nm = e.newest_normal_map ? e.newest_normal_map + row * 3 : nullptr;
        if (!memcmp(h, old_h, size * sizeof(float)) && !memcmp(sh, old_sh, (size_t)size * 3) &&
            (!nm || !memcmp(nm, old_nm, (size_t)size * 3)))
            continue;
        // The first and last differing samples of the row.
        auto differs = [&](int i) {
            return memcmp(&h[i], &old_h[i], sizeof(float)) || memcmp(sh + 3 * i, old_sh + 3 * i, 3) ||
                   (nm && memcmp(nm + 3 * i, old_nm + 3 * i, 3));
        };
        int first = 0, last = size - 1;
        while (first < last && !differs(first)) first++;
        while (last > first && !differs(last)) last--;
        grow_box(&box, first, j);
        grow_box(&box, last, j);
    }
    return box;
}

// Raw delta bytes of one sample: 4 planes of heights, shading and normals.
size_t sample_bytes() { return 4 + 3 + (editor_state.newest_normal_map ? 3 : 0); }

// Rows [j_begin, j_end) of a box: one band, packed and unpacked in pieces
// of `piece_rows` rows.
struct Band {
    int j_begin, j_end, piece_rows;
};

Band band_of(const Box& b, int k) {
    int rows = b.j1 - b.j0 + 1, w = b.i1 - b.i0 + 1;
    int piece_rows = (int)(PIECE_BYTES / ((size_t)w * sample_bytes()));
    return Band{b.j0 + rows * k / UNDO_BANDS, b.j0 + rows * (k + 1) / UNDO_BANDS, piece_rows < 1 ? 1 : piece_rows};
}

size_t band_raw_bytes(const Box& b, const Band& band) {
    return (size_t)(b.i1 - b.i0 + 1) * (band.j_end - band.j_begin) * sample_bytes();
}

size_t delta_bytes(const Box& b) { return (size_t)(b.i1 - b.i0 + 1) * (b.j1 - b.j0 + 1) * sample_bytes(); }

// A band's working memory: a piece's planes and the height differences of
// the row above and of this row.
struct BandBuffers {
    void* block;  // all of it, in one allocation
    unsigned char* piece;
    uint32_t* above;
    uint32_t* row;
    bool has_above;
};

BandBuffers band_buffers(const Box& b, const Band& band) {
    size_t w = b.i1 - b.i0 + 1;
    uint32_t* rows = (uint32_t*)alloc_or_die(2 * w * sizeof(uint32_t) + w * band.piece_rows * sample_bytes());
    return BandBuffers{rows, (unsigned char*)(rows + 2 * w), rows, rows + w, false};
}

// Signed numbers near 0 as small unsigned ones: 0, -1, 1, -2, ...
uint32_t zigzag(uint32_t x) { return (x << 1) ^ (0u - (x >> 31)); }
uint32_t unzigzag(uint32_t y) { return (y >> 1) ^ (0u - (y & 1)); }

// The difference a sample's left and upper neighbours in the band predict.
uint32_t predicted(const BandBuffers* f, int i) {
    if (i > 0 && f->has_above) return f->row[i - 1] + f->above[i] - f->above[i - 1];
    if (i > 0) return f->row[i - 1];
    return f->has_above ? f->above[i] : 0;
}

// The planes of rows [j0, j1) of the box, from the terrain against the
// newest state: for m samples, height residual byte k at k * m, then the
// shading's first channel XOR and the other two XORed with it, then the
// normal map's three channels.  With `back` the same planes turn the newest
// state back into the older one (the terrain is not read).  The rows must
// follow the band's earlier ones.
void code_piece(const Terrain* t, const Box& b, int j0, int j1, BandBuffers* f, bool back) {
    EditorState& e = editor_state;
    int size = t->grid_size, w = b.i1 - b.i0 + 1;
    size_t m = (size_t)w * (j1 - j0);
    unsigned char* planes = f->piece;
    unsigned char* sp = planes + 4 * m;
    unsigned char* np = sp + 3 * m;
    size_t k = 0;
    for (int j = j0; j < j1; j++) {
        size_t row = (size_t)j * size + b.i0;
        float* newest = e.stroke_heights + row;
        uint8_t* nsh = e.newest_shading + row * 3;
        uint8_t* nnm = e.newest_normal_map ? e.newest_normal_map + row * 3 : nullptr;
        if (back) {
            for (int i = 0; i < w; i++) {
                size_t s = k + i;
                uint32_t r = (uint32_t)planes[s] | (uint32_t)planes[m + s] << 8 | (uint32_t)planes[2 * m + s] << 16 |
                             (uint32_t)planes[3 * m + s] << 24;
                uint32_t d = unzigzag(r) + predicted(f, i), c;
                f->row[i] = d;
                memcpy(&c, &newest[i], 4);
                c += d;
                memcpy(&newest[i], &c, 4);
                uint8_t x0 = sp[s];
                nsh[3 * i] ^= x0;
                nsh[3 * i + 1] ^= sp[m + s] ^ x0;
                nsh[3 * i + 2] ^= sp[2 * m + s] ^ x0;
                if (nnm)
                    for (int c = 0; c < 3; c++) nnm[3 * i + c] ^= np[c * m + s];
            }
        } else {
            const float* h = t->heights + row;
            const uint8_t* sh = t->shading + row * 3;
            const uint8_t* nm = nnm ? t->normal_map + row * 3 : nullptr;
            for (int i = 0; i < w; i++) {
                size_t s = k + i;
                uint32_t a, c;
                memcpy(&a, &h[i], 4);
                memcpy(&c, &newest[i], 4);
                uint32_t d = c - a;   // older (the newest state, until it takes these rows) less newer
                uint32_t r = zigzag(d - predicted(f, i));
                f->row[i] = d;
                planes[s] = (unsigned char)r;
                planes[m + s] = (unsigned char)(r >> 8);
                planes[2 * m + s] = (unsigned char)(r >> 16);
                planes[3 * m + s] = (unsigned char)(r >> 24);
                uint8_t x0 = sh[3 * i] ^ nsh[3 * i];
                sp[s] = x0;
                sp[m + s] = sh[3 * i + 1] ^ nsh[3 * i + 1] ^ x0;
                sp[2 * m + s] = sh[3 * i + 2] ^ nsh[3 * i + 2] ^ x0;
                if (nm)
                    for (int c = 0; c < 3; c++) np[c * m + s] = nm[3 * i + c] ^ nnm[3 * i + c];
            }
        }
        uint32_t* done = f->above;
        f->above = f->row;
        f->row = done;
        f->has_above = true;
        k += w;
    }
}

// Copies rows [j0, j1) of the box from the terrain into the newest state.
void copy_rows_to_newest(const Terrain* t, const Box& b, int j0, int j1) {
    EditorState& e = editor_state;
    int size = t->grid_size, w = b.i1 - b.i0 + 1;
    for (int j = j0; j < j1; j++) {
        size_t at = (size_t)j * size + b.i0;
        memcpy(&e.stroke_heights[at], &t->heights[at], w * sizeof(float));
        memcpy(&e.newest_shading[at * 3], &t->shading[at * 3], (size_t)w * 3);
        if (e.newest_normal_map) memcpy(&e.newest_normal_map[at * 3], &t->normal_map[at * 3], (size_t)w * 3);
    }
}

// Runs work(k) for every band k and returns when all are done: for more
// than THREADED_BYTES of work, bands 1.. on threads of their own (on this
// one when no thread can be started).
template <class Work>
void for_each_band(size_t bytes, Work work) {
    std::thread helpers[UNDO_BANDS];
    for (int k = 1; k < UNDO_BANDS; k++) {
        if (bytes <= THREADED_BYTES) {
            work(k);
            continue;
        }
        try {
            helpers[k] = std::thread(work, k);
        } catch (...) {
            work(k);
        }
    }
    work(0);
    for (int k = 1; k < UNDO_BANDS; k++)
        if (helpers[k].joinable()) helpers[k].join();
}

// What packing one band needs, made on the calling thread: the stream, its
// output (room for the worst case), the band's buffers.
struct Packer {
    z_stream z;
    unsigned char* out;
    BandBuffers buffers;
    int finished;  // the stream ended whole
};

// Deflates the band at the fastest level with run-length matching only,
// since what repeats in a delta is runs of zeros; raw deflate, as the
// stream never leaves the ring.  The newest state takes the terrain's rows
// behind each piece.
void pack_band(const Terrain* t, const Box& b, const Band& band, Packer* p) {
    size_t w = b.i1 - b.i0 + 1;
    for (int j = band.j_begin; j < band.j_end; j += band.piece_rows) {
        int j1 = j + band.piece_rows < band.j_end ? j + band.piece_rows : band.j_end;
        code_piece(t, b, j, j1, &p->buffers, false);
        copy_rows_to_newest(t, b, j, j1);
        p->z.next_in = p->buffers.piece;
        p->z.avail_in = (uInt)(w * (j1 - j) * sample_bytes());
        int status = deflate(&p->z, j1 == band.j_end ? Z_FINISH : Z_NO_FLUSH);
        p->finished = status == Z_STREAM_END;
    }
}

void clear_slot(UndoSlot* slot) {
    for (unsigned char* packed : slot->packed) free(packed);
    *slot = UndoSlot{};
    slot->i1 = slot->j1 = -1;
}

// Packs the box into the slot and brings the newest state to the terrain.
void pack_slot(const Terrain* t, const Box& b, UndoSlot* slot) {
    Packer packers[UNDO_BANDS] = {};
    for (int k = 0; k < UNDO_BANDS; k++) {
        Band band = band_of(b, k);
        if (band.j_end == band.j_begin) continue;
        Packer* p = &packers[k];
        if (deflateInit2(&p->z, 1, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK) exit_out_of_memory();
        uLong bound = deflateBound(&p->z, band_raw_bytes(b, band));
        p->out = (unsigned char*)alloc_or_die(bound);
        p->buffers = band_buffers(b, band);
        p->z.next_out = p->out;
        p->z.avail_out = (uInt)bound;
    }
    for_each_band(delta_bytes(b), [&](int k) {
        if (packers[k].out) pack_band(t, b, band_of(b, k), &packers[k]);
    });
    for (int k = 0; k < UNDO_BANDS; k++) {
        Packer* p = &packers[k];
        if (!p->out) continue;
        if (!p->finished) exit_out_of_memory();
        size_t packed = p->z.total_out;
        deflateEnd(&p->z);
        free(p->buffers.block);
        slot->packed[k] = (unsigned char*)core_realloc(p->out, packed ? packed : 1);
        if (!slot->packed[k]) slot->packed[k] = p->out;
        slot->packed_bytes[k] = packed;
    }
    slot->i0 = b.i0, slot->j0 = b.j0, slot->i1 = b.i1, slot->j1 = b.j1;
}

// Inflates one band of the slot piece by piece and turns the newest state
// back with it; a stream that does not inflate whole leaves the rest of its
// band.
void unpack_band(const Terrain* t, const Box& b, const UndoSlot* slot, int k, BandBuffers* f) {
    Band band = band_of(b, k);
    z_stream z = {};
    if (inflateInit2(&z, -15) != Z_OK) return;
    z.next_in = slot->packed[k];
    z.avail_in = (uInt)slot->packed_bytes[k];
    size_t w = b.i1 - b.i0 + 1;
    for (int j = band.j_begin; j < band.j_end; j += band.piece_rows) {
        int j1 = j + band.piece_rows < band.j_end ? j + band.piece_rows : band.j_end;
        z.next_out = f->piece;
        z.avail_out = (uInt)(w * (j1 - j) * sample_bytes());
        int status = Z_OK;
        while (z.avail_out > 0 && status == Z_OK) status = inflate(&z, Z_NO_FLUSH);
        if (z.avail_out > 0) break;
        code_piece(t, b, j, j1, f, true);
    }
    inflateEnd(&z);
}

}  // namespace

void clear_undo_ring() {
    EditorState& e = editor_state;
    for (UndoSlot& slot : e.undo_slots) clear_slot(&slot);
    e.undo_next = e.undo_count = 0;
}

void take_undo_snapshot() {
    EditorState& e = editor_state;
    Terrain* t = e.terrain;
    if (!t || !e.stroke_heights) return;
    e.snapshot_pending = 0;
    UndoSlot* slot = &e.undo_slots[e.undo_next];
    clear_slot(slot);
    size_t samples = (size_t)t->grid_size * t->grid_size;
    if (e.undo_count == 0) {
        // The first state: the newest copies start whole.
        memcpy(e.stroke_heights, t->heights, samples * sizeof(float));
        memcpy(e.newest_shading, t->shading, samples * 3);
        if (e.newest_normal_map) memcpy(e.newest_normal_map, t->normal_map, samples * 3);
    } else {
        Box b = changed_box(t);
        if (!b.empty()) pack_slot(t, b, slot);
    }
    e.undo_next = (e.undo_next + 1) % UNDO_SLOTS;
    if (e.undo_count < UNDO_SLOTS) e.undo_count++;
    // With the ring full the oldest state's way back leads to a state that
    // is gone.
    if (e.undo_count == UNDO_SLOTS) clear_slot(&e.undo_slots[e.undo_next]);
}

void snapshot_if_pending() {
    if (editor_state.snapshot_pending) take_undo_snapshot();
}

void settle_edit() {
    set_status("OK");
    snapshot_if_pending();
}

void undo_last_edit() {
    EditorState& e = editor_state;
    Terrain* t = e.terrain;
    if (!t) return;
    settle_edit();
    if (e.undo_count <= 1) {
        set_status("No more undo levels!");
        return;
    }
    e.undo_count--;
    // (undo_next + 7) mod 8: the newest slot, whose delta leads back to the
    // state before it.
    e.undo_next = (e.undo_next + UNDO_SLOTS - 1) % UNDO_SLOTS;
    UndoSlot* slot = &e.undo_slots[e.undo_next];
    if (slot->i0 <= slot->i1) {
        Box b = {slot->i0, slot->j0, slot->i1, slot->j1};
        BandBuffers buffers[UNDO_BANDS] = {};
        for (int k = 0; k < UNDO_BANDS; k++)
            if (slot->packed[k]) buffers[k] = band_buffers(b, band_of(b, k));
        for_each_band(delta_bytes(b), [&](int k) {
            if (buffers[k].piece) unpack_band(t, b, slot, k, &buffers[k]);
        });
        for (BandBuffers& f : buffers) free(f.block);
    }
    clear_slot(slot);
    e.snapshot_pending = 0;
    // The newest state back into the terrain, a band of rows per thread.
    size_t size = t->grid_size;
    for_each_band(size * size * sample_bytes(), [&](int k) {
        size_t r0 = size * k / UNDO_BANDS, rows = size * (k + 1) / UNDO_BANDS - r0;
        memcpy(t->heights + r0 * size, e.stroke_heights + r0 * size, rows * size * sizeof(float));
        memcpy(t->shading + r0 * size * 3, e.newest_shading + r0 * size * 3, rows * size * 3);
        if (e.newest_normal_map && t->normal_map)
            memcpy(t->normal_map + r0 * size * 3, e.newest_normal_map + r0 * size * 3, rows * size * 3);
    });
    raise_terrain_version(t);
    flag_ground_textures_stale(t, 0, 0, t->grid_size, t->grid_size);
    set_status("Undo!");
}

size_t undo_ring_bytes() {
    const EditorState& e = editor_state;
    size_t total = 0;
    for (const UndoSlot& slot : e.undo_slots)
        for (size_t bytes : slot.packed_bytes) total += bytes;
    const Terrain* t = e.terrain;
    if (t) {
        size_t samples = (size_t)t->grid_size * t->grid_size;
        total += samples * 3 * (e.newest_normal_map ? 2 : 1);
    }
    return total;
}

int save_track() {
    EditorState& e = editor_state;
    Terrain* t = e.terrain;
    if (!t) return 0;
    // Every writer runs, whatever the ones before it did, and posts its own
    // reason when it fails.
    int ok = save_billboards();
    ok &= save_timing_gates();
    ok &= save_terrain(t);
    ok &= save_statues();
    ok &= save_edinfo();
    if (!ok) {
        set_status("Save failed!");
        return 0;
    }
    t->dirty &= ~TERRAIN_UNSAVED;
    set_status("Saved!");
    return 1;
}
