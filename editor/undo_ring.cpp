// The undo ring of height states and saving the track.
//
// Eight whole states of a level-11 terrain would take 1.34 GB, so the ring
// keeps the newest state whole (stroke_heights, newest_shading,
// newest_normal_map) and each slot only what takes its state back to the
// one before: the box of samples that differ and their older values, packed.
// Packing XORs the older values with the newer ones (unchanged bytes become
// 0), splits the heights into byte planes (a small change leaves the sign,
// exponent and high mantissa bytes 0) and deflates the result.
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "editor/editor.h"
#include "engine/core_utils.h"
#include "track/ground_shading.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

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

// Bytes of one box's raw delta: 4 planes of heights, shading and normals.
size_t delta_bytes(const Box& b, bool normals) {
    size_t n = (size_t)(b.i1 - b.i0 + 1) * (b.j1 - b.j0 + 1);
    return n * (4 + 3 + (normals ? 3 : 0));
}

// XOR of the newest state with `other` (the terrain) over the box, laid out
// as the packed delta.
void xor_delta(const Terrain* t, const Box& b, unsigned char* out) {
    const EditorState& e = editor_state;
    int size = t->grid_size, w = b.i1 - b.i0 + 1;
    size_t n = (size_t)w * (b.j1 - b.j0 + 1);
    unsigned char* planes = out;
    unsigned char* shading = out + 4 * n;
    unsigned char* normals = shading + 3 * n;
    size_t k = 0;
    for (int j = b.j0; j <= b.j1; j++) {
        size_t row = (size_t)j * size;
        for (int i = b.i0; i <= b.i1; i++, k++) {
            uint32_t a, c;
            memcpy(&a, &t->heights[row + i], 4);
            memcpy(&c, &e.stroke_heights[row + i], 4);
            uint32_t x = a ^ c;
            for (int p = 0; p < 4; p++) planes[p * n + k] = (unsigned char)(x >> (8 * p));
        }
        for (int c = 0; c < 3 * w; c++) {
            size_t at = (row + b.i0) * 3 + c;
            shading[(size_t)(j - b.j0) * 3 * w + c] = t->shading[at] ^ e.newest_shading[at];
            if (e.newest_normal_map)
                normals[(size_t)(j - b.j0) * 3 * w + c] = t->normal_map[at] ^ e.newest_normal_map[at];
        }
    }
}

// XORs a raw delta into the newest state over the box (the same layout).
void apply_delta(const Terrain* t, const Box& b, const unsigned char* in) {
    EditorState& e = editor_state;
    int size = t->grid_size, w = b.i1 - b.i0 + 1;
    size_t n = (size_t)w * (b.j1 - b.j0 + 1);
    const unsigned char* planes = in;
    const unsigned char* shading = in + 4 * n;
    const unsigned char* normals = shading + 3 * n;
    size_t k = 0;
    for (int j = b.j0; j <= b.j1; j++) {
        size_t row = (size_t)j * size;
        for (int i = b.i0; i <= b.i1; i++, k++) {
            uint32_t x = 0, c;
            for (int p = 0; p < 4; p++) x |= (uint32_t)planes[p * n + k] << (8 * p);
            memcpy(&c, &e.stroke_heights[row + i], 4);
            c ^= x;
            memcpy(&e.stroke_heights[row + i], &c, 4);
        }
        for (int c = 0; c < 3 * w; c++) {
            size_t at = (row + b.i0) * 3 + c;
            e.newest_shading[at] ^= shading[(size_t)(j - b.j0) * 3 * w + c];
            if (e.newest_normal_map) e.newest_normal_map[at] ^= normals[(size_t)(j - b.j0) * 3 * w + c];
        }
    }
}

// Copies the terrain into the newest state over the box.
void copy_box_to_newest(const Terrain* t, const Box& b) {
    EditorState& e = editor_state;
    int size = t->grid_size, w = b.i1 - b.i0 + 1;
    for (int j = b.j0; j <= b.j1; j++) {
        size_t at = (size_t)j * size + b.i0;
        memcpy(&e.stroke_heights[at], &t->heights[at], w * sizeof(float));
        memcpy(&e.newest_shading[at * 3], &t->shading[at * 3], (size_t)w * 3);
        if (e.newest_normal_map) memcpy(&e.newest_normal_map[at * 3], &t->normal_map[at * 3], (size_t)w * 3);
    }
}

// Deflates the delta: the fastest level, and run-length matching only,
// since what repeats in a delta is runs of zeros.
unsigned char* pack(const unsigned char* data, size_t bytes, size_t* packed) {
    z_stream z = {};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) exit_out_of_memory();
    uLong bound = deflateBound(&z, bytes);
    unsigned char* out = (unsigned char*)alloc_or_die(bound);
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = (uInt)bytes;
    z.next_out = out;
    z.avail_out = (uInt)bound;
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) exit_out_of_memory();
    *packed = z.total_out;
    deflateEnd(&z);
    return out;
}

void clear_slot(UndoSlot* slot) {
    free(slot->packed);
    *slot = UndoSlot{0, 0, -1, -1, nullptr, 0};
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
        if (!b.empty()) {
            size_t raw = delta_bytes(b, e.newest_normal_map != nullptr);
            unsigned char* delta = (unsigned char*)alloc_or_die(raw);
            xor_delta(t, b, delta);
            size_t packed = 0;
            unsigned char* out = pack(delta, raw, &packed);
            free(delta);
            slot->packed = (unsigned char*)core_realloc(out, packed);
            if (!slot->packed) slot->packed = out;
            slot->packed_bytes = packed;
            slot->i0 = b.i0, slot->j0 = b.j0, slot->i1 = b.i1, slot->j1 = b.j1;
            copy_box_to_newest(t, b);
        }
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
    if (slot->packed) {
        Box b = {slot->i0, slot->j0, slot->i1, slot->j1};
        uLongf raw = delta_bytes(b, e.newest_normal_map != nullptr);
        unsigned char* delta = (unsigned char*)alloc_or_die(raw);
        if (uncompress(delta, &raw, slot->packed, slot->packed_bytes) == Z_OK) apply_delta(t, b, delta);
        free(delta);
    }
    clear_slot(slot);
    e.snapshot_pending = 0;
    size_t samples = (size_t)t->grid_size * t->grid_size;
    memcpy(t->heights, e.stroke_heights, samples * sizeof(float));
    memcpy(t->shading, e.newest_shading, samples * 3);
    if (e.newest_normal_map && t->normal_map) memcpy(t->normal_map, e.newest_normal_map, samples * 3);
    raise_terrain_version(t);
    flag_ground_textures_stale(t, 0, 0, t->grid_size, t->grid_size);
    set_status("Undo!");
}

size_t undo_ring_bytes() {
    const EditorState& e = editor_state;
    size_t total = 0;
    for (const UndoSlot& slot : e.undo_slots) total += slot.packed_bytes;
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
