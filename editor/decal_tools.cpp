// The editor's decal tools.  Every change of a decal's place in the list,
// position or angle goes through the terrain's decal list operations, which
// keep the buckets and the stale ground textures right; nothing happens on
// a terrain without a decal list.
#include <math.h>
#include <stdlib.h>

#include "editor/editor.h"
#include "editor/object_tools.h"
#include "track/decals.h"
#include "track/terrain.h"

namespace {

// Picks, places, moves, turns, spreads and deletes ground decals at the editor's mouse. The tools
// share one current decal and a selection of list indices in editor_state;
// transform_selected_decals carries what the current one does over to the selection as one group.
// A press grabs a decal or its handle, or places a new one, and records which in drag_kind, which
// drag_decal then reads to go on moving, turning or laying a trail. Decals are known by index, so
// each insert or delete has to renumber the current decal and the selection.
constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;
// The smallest drag step that counts, used both for distances and for radians of turn.
constexpr float MOVE_EPSILON = 0.001f;

// Compared with orientation_option.selected, so the order has to stay that of the panel's choices;
// the same holds for the levels below.
enum { ORIENT_COPY, ORIENT_RANDOM, ORIENT_FLOW, ORIENT_FLOW2, ORIENT_UPHILL };
enum { LEVEL_TOP, LEVEL_UNDER_CURRENT, LEVEL_OVER_CURRENT, LEVEL_BOTTOM };

Terrain* decal_terrain() {
    Terrain* t = editor_state.terrain;
    return t && t->decal_list.data ? t : nullptr;
}

Decal* decal_at(Terrain* t, int i) { return grow_array_item<Decal>(&t->decal_list, i); }

bool alike(const Decal& a, const Decal& b) { return a.texture == b.texture && a.image == b.image; }

// The decals a search sees: all, or with Hide different only those alike
// the reference (none without one).
struct DecalFilter {
    bool hide;
    bool has_ref;
    // A copy rather than a pointer, so that delete_decals can still compare with it once the
    // current decal is gone.
    Decal ref;
    bool sees(const Decal& d) const { return !hide || (has_ref && alike(d, ref)); }
};

DecalFilter current_filter(Terrain* t) {
    DecalFilter f = {hide_different_option.selected == 1, false, {}};
    if (const Decal* c = decal_at(t, editor_state.current_decal)) f.has_ref = true, f.ref = *c;
    return f;
}

// The handle lies behind the decal, against its direction (sin, cos), at a distance that does not
// depend on the decal's size.
void decal_handle(const Decal& d, float out[2]) {
    float reach = 4 * symbol_unit();
    out[0] = d.x - d.sin * reach;
    out[1] = d.z - d.cos * reach;
}

int* selection() { return grow_array_items<int>(&editor_state.selected_decals); }

int selection_find(int index) {
    const int* s = selection();
    for (int j = 0; j < editor_state.selected_decals.count; j++)
        if (s[j] == index) return j;
    return -1;
}

// Inserts a copy at k and moves the current decal and the selection's
// indices at or above k up one place; false when the list could not grow.
bool insert_copy(Terrain* t, const Decal& d, int k) {
    // Nothing is renumbered before the insert succeeds, so after a failure the indices still fit
    // the unchanged list.
    if (!insert_decal(t, k, &d)) return false;
    EditorState& e = editor_state;
    if (e.current_decal >= k) e.current_decal++;
    int* s = selection();
    for (int j = 0; j < e.selected_decals.count; j++)
        if (s[j] >= k) s[j]++;
    return true;
}

float random_angle() { return (float)rand() / 32767.0f * TWO_PI - PI; }

}  // namespace

// Over and under step past the whole run of alike neighbours, so a new decal never splits a run.
// In a list A B B A with c = 1, over gives 3 and under gives 1. Without a valid c the answer is
// the end of the list.
int decal_insert_index(int c) {
    Terrain* t = decal_terrain();
    if (!t) return 0;
    int n = t->decal_list.count;
    const Decal* list = grow_array_items<Decal>(&t->decal_list);
    if (c < 0 || c >= n) return n;
    int j;
    switch (decal_level_option.selected) {
    case LEVEL_BOTTOM: return 0;
    case LEVEL_OVER_CURRENT:
        for (j = c + 1; j < n && alike(list[j], list[c]); j++) {}
        return j;
    case LEVEL_UNDER_CURRENT:
        for (j = c; j > 0 && alike(list[j - 1], list[c]); j--) {}
        return j;
    default: return n;
    }
}

// Carries each selected decal along with a reference that went from o to n: its offset is turned
// by the change of angle and multiplied by scale, its own size stays. Indices outside the list are
// skipped.
void transform_selected_decals(const Decal* o, const Decal* n, float scale) {
    Terrain* t = decal_terrain();
    if (!t) return;
    t->dirty = TERRAIN_CHANGED | TERRAIN_UNSAVED;
    float delta = n->angle - o->angle, cd = cosf(delta), sd = sinf(delta);
    const int* s = selection();
    for (int j = 0; j < editor_state.selected_decals.count; j++) {
        const Decal* d = decal_at(t, s[j]);
        if (!d) continue;
        float ox = d->x - o->x, oz = d->z - o->z;
        // With a quarter turn an offset of (0, 1) becomes (1, 0), in step with directions being
        // (sin, cos).
        float x = n->x + (ox * cd + oz * sd) * scale;
        float z = n->z + (-ox * sd + oz * cd) * scale;
        float a = n->angle + (d->angle - o->angle);
        if (a < -PI || a > PI) a = wrap_angle(a);
        move_decal(t, s[j], x, z, a, d->size, d->aspect);
    }
}

// Mode 1 puts the copy one spacing length from the current decal towards the mouse; mode 0 puts it
// at the mouse.
void place_decal(int mode) {
    Terrain* t = decal_terrain();
    EditorState& e = editor_state;
    if (!t) return;
    const Decal* current = decal_at(t, e.current_decal);
    if (!current) return;
    // Held by value, because the inserts below shift the list and may move its storage.
    const Decal d = *current;
    Decal n = d;
    float p[2];
    mouse_world(p);
    float length = (float)decal_spacing_option.value * d.size;
    if (mode == 1) {
        float dx = p[0] - d.x, dz = p[1] - d.z;
        float reach = sqrtf(dx * dx + dz * dz);
        // Too short a reach gives no usable direction to divide out; the negated test also stops a
        // NaN.
        if (!(reach >= TOOL_MIN_REACH)) return;
        n.x = d.x + dx / reach * length;
        n.z = d.z + dz / reach * length;
    } else {
        n.x = p[0], n.z = p[1];
    }
    switch (orientation_option.selected) {
    case ORIENT_RANDOM: n.angle = random_angle(); break;
    case ORIENT_FLOW: n.angle = atan2f(d.x - p[0], d.z - p[1]); break;
    case ORIENT_FLOW2: {
        // Flow2 joins decals end to end, f being the current one's rear end. With the decal at (0,
        // 0), angle 0, length 2 and the mouse at (0, -5), f is (0, -1); mode 0 centres the copy at
        // (0, -4) with its rear at the mouse, mode 1 at (0, -2) with its front at f.
        float fx = d.x - d.sin * length / 2, fz = d.z - d.cos * length / 2;
        n.angle = atan2f(fx - p[0], fz - p[1]);
        float sx = sinf(n.angle) * length / 2, sz = cosf(n.angle) * length / 2;
        if (mode == 0) n.x = p[0] + sx, n.z = p[1] + sz;
        else n.x = fx - sx, n.z = fz - sz;
        break;
    }
    case ORIENT_UPHILL: {
        float up[3];
        terrain_normal_at(t, n.x, n.z, up);
        float l = sqrtf(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
        float ux = l > 0 ? up[0] / l : 0, uz = l > 0 ? up[2] / l : 0;
        // Ground tilted less than about 1.8 degrees (a sine of 1/32) has no clear slope direction,
        // so the angle is random.
        n.angle = ux * ux + uz * uz < 1.0f / 1024 ? random_angle() : atan2f(ux, uz);
        break;
    }
    default: break;
    }
    if (orientation_option.selected != ORIENT_COPY) n.sin = sinf(n.angle), n.cos = cosf(n.angle);
    if (!isfinite(n.x) || !isfinite(n.z) || !isfinite(n.angle)) return;

    int k = decal_insert_index(e.current_decal);
    if (!insert_copy(t, n, k)) return;
    e.current_decal = k;
    // Each selected decal is copied too and its entry pointed at the copy, so the originals stay
    // put and the transform below moves the copies. Entries are read afresh each round because
    // insert_copy renumbers them.
    for (int j = 0; j < e.selected_decals.count; j++) {
        int s = selection()[j];
        const Decal* from = decal_at(t, s);
        if (!from) continue;
        const Decal copy = *from;
        int at = decal_insert_index(s);
        if (!insert_copy(t, copy, at)) break;
        selection()[j] = at;
    }
    transform_selected_decals(&d, &n, 1);
}

void press_decal() {
    Terrain* t = decal_terrain();
    EditorState& e = editor_state;
    if (!t) return;
    float p[2];
    mouse_world(p);
    float r = pick_radius();
    DecalFilter f = current_filter(t);
    const Decal* list = grow_array_items<Decal>(&t->decal_list);
    // Two passes let a decal's centre win over the handle of another; within a pass the lowest
    // index wins.
    for (int kind = 1; kind <= 2; kind++)
        for (int i = 0; i < t->decal_list.count; i++) {
            if (!f.sees(list[i])) continue;
            float h[2] = {list[i].x, list[i].z};
            if (kind == 2) decal_handle(list[i], h);
            if (!within(h[0], h[1], p, r)) continue;
            if (i != e.current_decal) e.selected_decals.count = 0;
            e.current_decal = i;
            e.drag_kind = kind;
            return;
        }
    // Kind 0 makes the drag that follows lay a trail from the new decal.
    e.drag_kind = 0;
    place_decal(0);
}

void select_decals_near(int toggle, float radius) {
    Terrain* t = decal_terrain();
    EditorState& e = editor_state;
    if (!t) return;
    float p[2];
    mouse_world(p);
    float r = fmaxf(pick_radius(), radius);
    DecalFilter f = current_filter(t);
    for (int i = 0; i < t->decal_list.count; i++) {
        const Decal& d = *decal_at(t, i);
        // The current decal stays out of the selection, or a drag would move it twice.
        if (i == e.current_decal || !f.sees(d)) continue;
        float h[2];
        decal_handle(d, h);
        if (!within(d.x, d.z, p, r) && !within(h[0], h[1], p, r)) continue;
        int j = selection_find(i);
        if (j < 0) grow_array_append(&e.selected_decals, &i);
        else if (toggle) grow_array_remove(&e.selected_decals, j);
    }
}

void delete_decals(float radius) {
    Terrain* t = decal_terrain();
    EditorState& e = editor_state;
    if (!t) return;
    t->dirty = TERRAIN_CHANGED | TERRAIN_UNSAVED;
    float p[2];
    mouse_world(p);
    float r = radius > 0 ? radius : pick_radius();
    DecalFilter f = current_filter(t);
    bool current_removed = false;
    for (int i = 0; i < t->decal_list.count;) {
        const Decal& d = *decal_at(t, i);
        // Only centres count here, not handles. After a removal i stays, since the next decal has
        // slid into its place.
        if (!f.sees(d) || !within(d.x, d.z, p, r)) {
            i++;
            continue;
        }
        int j = selection_find(i);
        if (j >= 0) grow_array_remove(&e.selected_decals, j);
        delete_decal(t, i);
        int* s = selection();
        for (j = 0; j < e.selected_decals.count; j++)
            if (s[j] > i) s[j]--;
        // With the current decal at 5, removing 3 makes it 4.
        if (e.current_decal > i) e.current_decal--;
        else if (e.current_decal == i) e.current_decal = -1, current_removed = true;
    }
    if (!current_removed) return;
    // The selection went with the lost current decal; the last decal alike it in the list takes
    // over, or none.
    e.selected_decals.count = 0;
    for (int i = t->decal_list.count - 1; i >= 0; i--)
        if (alike(*decal_at(t, i), f.ref)) {
            e.current_decal = i;
            return;
        }
}

// Passing the same reference as old and new leaves only the scaling: a decal 10 away from the
// current one ends up 11 away at scale 1.1.
void scale_selected_decals(float scale) {
    Terrain* t = decal_terrain();
    if (!t) return;
    const Decal* k = decal_at(t, editor_state.current_decal);
    if (!k) return;
    const Decal ref = *k;
    transform_selected_decals(&ref, &ref, scale);
}

void drag_decal(const float p[2]) {
    Terrain* t = decal_terrain();
    EditorState& e = editor_state;
    if (!t) return;
    const Decal* k = decal_at(t, e.current_decal);
    if (!k) return;
    const Decal old_ref = *k;
    if (e.drag_kind == 1 || e.drag_kind == 2) {
        float x = old_ref.x, z = old_ref.z, a = old_ref.angle;
        if (e.drag_kind == 1) {
            // The negated test also returns when the mouse position is NaN.
            if (!(fabsf(x - p[0]) >= MOVE_EPSILON || fabsf(z - p[1]) >= MOVE_EPSILON)) return;
            x = p[0], z = p[1];
        } else {
            a = atan2f(x - p[0], z - p[1]);
            if (!(fabsf(old_ref.angle - a) >= MOVE_EPSILON)) return;
        }
        move_decal(t, e.current_decal, x, z, a, old_ref.size, old_ref.aspect);
        // Read back after the move, so the selection follows what the list now holds.
        const Decal new_ref = *decal_at(t, e.current_decal);
        transform_selected_decals(&old_ref, &new_ref, 1);
        return;
    }
    float length = (float)decal_spacing_option.value * old_ref.size;
    float m = hypotf(p[0] - old_ref.x, p[1] - old_ref.z);
    // Flow2 also measures from the rear end and takes the shorter distance, so the mouse has to
    // clear a full length beyond that end before the next decal joins on.
    if (orientation_option.selected == ORIENT_FLOW2)
        m = fminf(m, hypotf(p[0] - (old_ref.x - 0.5f * length * old_ref.sin),
                            p[1] - (old_ref.z - 0.5f * length * old_ref.cos)));
    // The new decal becomes the current one, so the next distance is measured from it.
    if (m > length) place_decal(0);
}
