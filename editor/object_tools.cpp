// Timing gates, statues, billboards and the gradient drags of the editor.
#include "editor/object_tools.h"

#include <math.h>

#include "editor/editor.h"
#include "engine/shape_cache.h"
#include "track/art_services.h"
#include "track/object_grid.h"
#include "track/terrain.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

namespace {

// Turns mouse presses, held-button ticks and keys into edits of gates, statues, billboards and
// gradients. A press handler finds what lies under the cursor and records it in editor_state as a
// selection plus drag_kind, where 0 means no drag, 1 the first handle and 2 the second.
// object_tool_update then runs on each tick and hands the cursor to the drag function of the
// current mode, which acts on that recorded state, so the press has to come first. Billboards use
// placed_billboard instead of drag_kind to decide whether a held button keeps laying copies.
// Changes to the track's objects are reported through mark_track_edited, and statue moves,
// additions and removals also rebuild the object grid.
constexpr float PI = 3.14159265358979f;
constexpr float TWO_PI = 6.28318530717959f;

// With no terrain loaded this is false, so the tools that ask it are held back only by a terrain
// that is present and locked.
bool terrain_locked() { return editor_state.terrain && editor_state.terrain->locked; }

Statue* statue_at(int i) { return grow_array_item<Statue>(&track_statues, i); }

bool statues_alike(const Statue& a, const Statue& b) { return a.model == b.model && a.texture == b.texture; }

// A copy of the selected billboard at (x, z), which becomes the placed one.
void copy_selected_billboard(float x, float z) {
    EditorState& e = editor_state;
    const Billboard* from = grow_array_item<Billboard>(&track_billboards, e.selected_billboard);
    if (!from) return;
    // Copied by value so that nothing below relies on a pointer into the array once add_billboard
    // has appended to it.
    Billboard src = *from;
    mark_track_edited();
    int before = track_billboards.count;
    int i = add_billboard(x, src.y_offset, z, src.height, src.width_ratio,
                          src.texture ? art_texture_name(src.texture) : nullptr);
    // An unchanged count means nothing was appended, so the returned index must not be used as a
    // new billboard.
    if (track_billboards.count == before) return;
    Billboard* b = grow_array_item<Billboard>(&track_billboards, i);
    // add_billboard has no parameters for these three values, so they are carried over by hand.
    b->r = src.r, b->g = src.g, b->b = src.b;
    e.placed_billboard = i;
}

void drag_gate(const float p[2]) {
    EditorState& e = editor_state;
    if (terrain_locked() || e.selected_gate < 0 || e.selected_gate >= checkpoint_count || !track_checkpoints) return;
    TimingGate& g = track_checkpoints[e.selected_gate];
    if (e.drag_kind == 1) {
        g.x = p[0], g.y = 0, g.z = p[1];
    } else if (e.drag_kind == 2) {
        float vx = p[0] - g.x, vz = p[1] - g.z;
        float length = sqrtf(vx * vx + vz * vz);
        // Written as a negated comparison so that a NaN length is rejected along with one that is
        // too short.
        if (!(length >= TOOL_MIN_REACH)) return;
        // The direction is stored unnormalised, since gate_handle divides by its length. A cursor
        // 3 and 4 away from the centre gives radius 5, and the handle lands at (3, 4) from the
        // centre, right under the cursor.
        g.nx = vx, g.ny = 0, g.nz = vz;
        g.radius = length;
    } else {
        return;
    }
    mark_track_edited();
}

void drag_statue(const float p[2]) {
    EditorState& e = editor_state;
    Statue* s = statue_at(e.selected_statue);
    if (terrain_locked() || !s) return;
    if (e.drag_kind == 1) {
        s->x = p[0], s->y = 0, s->z = p[1];
        resnap_statue(s);
        mark_track_edited();
        rebuild_object_grid();
    } else if (e.drag_kind == 2) {
        // Leaving here, before turn_statue makes the same test, keeps an unturned statue from
        // being resnapped and the track from being marked as edited.
        if (s->angle >= UNTURNED_ANGLE) return;
        // The heading runs from the cursor to the statue because press_statue places the handle at
        // the position minus (sin, cos) of the angle. For a statue at the origin and a cursor at
        // (0, -5) the heading is 0, which puts the handle on the cursor's side.
        turn_statue(s, atan2f(s->x - p[0], s->z - p[1]));
        resnap_statue(s);
        mark_track_edited();
    }
}

// Lays a row of copies while the button is held: a new one appears once the cursor is at least one
// spacing from the last placed billboard and from all others. With an option value of 2, height 10
// and width ratio 0.5 the spacing is 10. Each copy becomes the placed one, so the next gap is
// measured from it.
void drag_billboard(const float p[2]) {
    EditorState& e = editor_state;
    const Billboard* placed = grow_array_item<Billboard>(&track_billboards, e.placed_billboard);
    if (!placed || !grow_array_item<Billboard>(&track_billboards, e.selected_billboard)) return;
    float spacing = (float)billboard_spacing_option.value * placed->height * placed->width_ratio;
    if (within(placed->x, placed->z, p, spacing)) return;
    if (cyclic_billboard_search(p[0], p[1], spacing) >= 0) return;
    copy_selected_billboard(p[0], p[1]);
}

// A gradient without points also counts as flat. Flat gradients have two freely movable ends,
// while for the others the profile fixes the length.
bool gradient_is_flat(const Gradient* g) {
    if (g->points.count > 2) return false;
    const ProfilePoint* pts = grow_array_items<ProfilePoint>(&g->points);
    for (int k = 0; k < g->points.count; k++)
        if (pts[k].height != 0) return false;
    return true;
}

void drag_gradient_end(const float p[2]) {
    EditorState& e = editor_state;
    Gradient* g = selected_gradient_record();
    if (!g || (e.drag_kind != 1 && e.drag_kind != 2)) return;
    mark_track_edited();
    if (gradient_is_flat(g)) {
        if (e.drag_kind == 1) g->x0 = p[0], g->z0 = p[1];
        else g->x1 = p[0], g->z1 = p[1];
    } else if (e.drag_kind == 1) {
        // The far end is shifted by the same amount so the whole gradient moves rigidly; this has
        // to happen before x0 and z0 are overwritten.
        g->x1 += p[0] - g->x0, g->z1 += p[1] - g->z0;
        g->x0 = p[0], g->z0 = p[1];
    } else {
        float dx = p[0] - g->x0, dz = p[1] - g->z0;
        float length = sqrtf(dx * dx + dz * dz);
        if (!(length >= TOOL_MIN_REACH)) return;
        const ProfilePoint* pts = grow_array_items<ProfilePoint>(&g->points);
        // A gradient that is not flat has at least one point, so the last index is valid. The end
        // only swings around the start at this distance: a cursor offset of (6, 8) with a reach of
        // 50 puts it at (30, 40) from the start.
        float reach = pts[g->points.count - 1].distance;
        g->x1 = g->x0 + dx / length * reach;
        g->z1 = g->z0 + dz / length * reach;
    }
}

void drag_profile_point(const float p[2]) {
    EditorState& e = editor_state;
    Gradient* g = selected_gradient_record();
    if (!g || e.drag_kind != 1) return;
    int n = g->points.count, k = e.selected_point;
    if (k < 0 || k >= n) return;
    // The profile is edited in the map plane: x from the gradient's start is the distance, and
    // height grows towards smaller z.
    float d = p[0] - g->x0, h = g->z0 - p[1];
    float step = (float)granularity_option.value;
    if (step > 0) {
        // Rounds to the nearest multiple of the step: with a step of 5, 12.4 becomes 10 and 12.6
        // becomes 15. A step of 0 leaves the values unrounded.
        d = floorf(d / step + 0.5f) * step;
        h = floorf(h / step + 0.5f) * step;
    }
    mark_track_edited();
    ProfilePoint* pts = grow_array_items<ProfilePoint>(&g->points);
    // The first and last points change height only, so the profile keeps its full extent.
    if (k == 0 || k == n - 1) {
        pts[k].height = h;
    } else if (pts[k - 1].distance < d && d < pts[k + 1].distance) {
        pts[k].distance = d, pts[k].height = h;
    } else {
        // Dragging an inner point onto or past a neighbour deletes it, which keeps the distances
        // strictly increasing. Points and types share their indices and must shrink together.
        // Ending the drag stops the next tick from moving the point that slid into index k.
        grow_array_remove(&g->points, k);
        grow_array_remove(&g->types, k);
        e.drag_kind = 0;
        e.selected_point = -1;
    }
}

}  // namespace

bool within(float x, float z, const float p[2], float r) {
    float dx = x - p[0], dz = z - p[1];
    // Comparing squares avoids a root, and the strict test means a radius of 0 matches nothing.
    return dx * dx + dz * dz < r * r;
}

float wrap_angle(float a) {
    float t = (a + PI) / TWO_PI;
    // Taking the fraction of a turn handles angles any number of turns away: 3 pi / 2 gives t =
    // 1.25, fraction 0.25, and so -pi / 2.
    return (t - floorf(t)) * TWO_PI - PI;
}

bool gate_handle(const TimingGate& g, float out[2]) {
    float n = sqrtf(g.nx * g.nx + g.nz * g.nz);
    if (!(n > 0) || !isfinite(n)) return false;
    out[0] = g.x + g.nx / n * g.radius;
    out[1] = g.z + g.nz / n * g.radius;
    return true;
}

void turn_statue(Statue* s, float heading) {
    if (s->angle >= UNTURNED_ANGLE) return;
    float a = wrap_angle(heading);
    // Two whole turns are taken off an upright statue's angle, giving a value in [-5 pi, -3 pi):
    // still below the -2 pi limit, with the same sine and cosine.
    s->angle = s->angle > -TWO_PI ? a : a - 2 * TWO_PI;
}

// ---- Gates -----------------------------------------------------------------------------

void press_timing_gate() {
    EditorState& e = editor_state;
    float p[2];
    mouse_world(p);
    float r = pick_radius();
    e.selected_gate = -1;
    e.drag_kind = 0;
    if (!track_checkpoints) return;
    for (int i = 0; i < checkpoint_count; i++) {
        const TimingGate& g = track_checkpoints[i];
        float h[2];
        if (within(g.x, g.z, p, r)) {
            e.selected_gate = i, e.drag_kind = 1;
            return;
        }
        if (gate_handle(g, h) && within(h[0], h[1], p, r)) {
            e.selected_gate = i, e.drag_kind = 2;
            return;
        }
    }
    // Only when no centre or handle was hit does a press inside a gate's circle, on the side its
    // direction points to, select it. drag_kind stays 0, so holding the button moves nothing.
    for (int i = 0; i < checkpoint_count; i++) {
        const TimingGate& g = track_checkpoints[i];
        float dx = p[0] - g.x, dz = p[1] - g.z;
        if (within(g.x, g.z, p, g.radius) && dx * g.nx + dz * g.nz > 0) {
            e.selected_gate = i;
            return;
        }
    }
}

// ---- Statues ---------------------------------------------------------------------------

void press_statue() {
    EditorState& e = editor_state;
    float p[2];
    mouse_world(p);
    float r = pick_radius(), reach = 4 * symbol_unit();
    const Statue* s = grow_array_items<Statue>(&track_statues);
    for (int i = 0; i < track_statues.count; i++)
        if (within(s[i].x, s[i].z, p, r)) {
            e.selected_statue = i, e.drag_kind = 1;
            return;
        }
    // Handles are tried in a second pass, so any statue's centre under the cursor wins over
    // another's handle.
    for (int i = 0; i < track_statues.count; i++)
        if (within(s[i].x - sinf(s[i].angle) * reach, s[i].z - cosf(s[i].angle) * reach, p, r)) {
            e.selected_statue = i, e.drag_kind = 2;
            return;
        }
    e.selected_statue = -1, e.drag_kind = 0;
}

void delete_statue() {
    if (terrain_locked()) return;
    float p[2];
    mouse_world(p);
    float r = pick_radius();
    for (int i = first_file_statue < 0 ? 0 : first_file_statue; i < track_statues.count; i++) {
        Statue* s = statue_at(i);
        if (!within(s->x, s->z, p, r)) continue;
        // The shape copy is freed while the record still holds its pointer, before the removal
        // drops it.
        if (s->shape) free_shape_copy(s->shape);
        grow_array_remove(&track_statues, i);
        rebuild_object_grid();
        mark_track_edited();
        return;
    }
}

void interpolate_statues() {
    EditorState& e = editor_state;
    int count = track_statues.count, s = e.selected_statue;
    // At least one statue must lie between the selected and the last one, hence the limit of count
    // - 3.
    if (terrain_locked() || s < 0 || s > count - 3) return;
    Statue* st = grow_array_items<Statue>(&track_statues);
    const Statue a = st[s], b = st[count - 1];
    for (int i = s + 1; i < count; i++)
        if (!statues_alike(a, st[i])) {
            set_status("Bad match for interpolate!");
            return;
        }
    for (int i = s + 1; i < count - 1; i++) {
        // With statue 2 selected out of 6, statues 3 and 4 get the fractions 1/3 and 2/3, while
        // both ends stay put.
        float f = (float)(i - s) / (float)(count - 1 - s);
        st[i].x = a.x + (b.x - a.x) * f;
        st[i].z = a.z + (b.z - a.z) * f;
        st[i].y = 0;
        resnap_statue(&st[i]);
    }
    mark_track_edited();
    rebuild_object_grid();
}

void copy_statue() {
    EditorState& e = editor_state;
    const Statue* from = statue_at(e.selected_statue);
    if (terrain_locked() || !from) return;
    const Statue s = *from;
    float p[2];
    mouse_world(p);
    add_statue(p[0], s.y_offset, p[1], s.angle, s.model ? art_model_name(s.model) : nullptr,
               s.texture ? art_texture_name(s.texture) : nullptr, s.shape ? shape_name(s.shape) : nullptr);
    rebuild_object_grid();
    mark_track_edited();
}

// ---- Billboards ------------------------------------------------------------------------

int cyclic_billboard_search(float x, float z, float limit) {
    int n = track_billboards.count;
    if (n <= 0) return -1;
    int from = editor_state.selected_billboard;
    // The selected billboard is tried last: with 5 billboards and 1 selected the order is 2, 3, 4,
    // 0, 1. Repeated presses therefore step through overlapping ones.
    from = (from < 0 ? 0 : from >= n ? n - 1 : from) + 1;
    const Billboard* b = grow_array_items<Billboard>(&track_billboards);
    const float p[2] = {x, z};
    for (int k = 0; k < n; k++) {
        int i = (from + k) % n;
        if (within(b[i].x, b[i].z, p, limit)) return i;
    }
    return -1;
}

void press_billboard() {
    EditorState& e = editor_state;
    float p[2];
    mouse_world(p);
    int i = cyclic_billboard_search(p[0], p[1], pick_radius());
    if (i >= 0) {
        e.selected_billboard = i;
        // Clearing the placed billboard keeps drag_billboard from laying copies after a press that
        // only selected.
        e.placed_billboard = -1;
        billboard_height_option.value = grow_array_item<Billboard>(&track_billboards, i)->y_offset;
        return;
    }
    copy_selected_billboard(p[0], p[1]);
}

void delete_billboard() {
    float p[2];
    mouse_world(p);
    int i = cyclic_billboard_search(p[0], p[1], pick_radius());
    if (i < 0 || i < first_file_billboard) return;
    grow_array_remove(&track_billboards, i);
    // The drawing's order holds two entries per billboard, all scratch.
    billboard_order.count = billboard_order.count >= 2 ? billboard_order.count - 2 : 0;
    mark_track_edited();
}

// ---- Gradient Placement ----------------------------------------------------------------

void press_gradient_placement() {
    EditorState& e = editor_state;
    Gradient* g = selected_gradient_record();
    if (!g) return;
    float p[2];
    mouse_world(p);
    float r = pick_radius();
    if (within(g->x0, g->z0, p, r)) {
        e.drag_kind = 1;
        return;
    }
    if (within(g->x1, g->z1, p, r)) {
        e.drag_kind = 2;
        return;
    }
    e.drag_kind = 0;
    const Gradient* all = grow_array_items<Gradient>(&e.gradients);
    // There is no early exit, so the last matching gradient wins. This press only selects it;
    // dragging an end takes another press.
    for (int i = 0; i < e.gradients.count; i++)
        if (within(all[i].x0, all[i].z0, p, r) || within(all[i].x1, all[i].z1, p, r)) {
            e.selected_gradient = i;
            e.selected_point = -1;
        }
}

void release_gradient_placement() {
    EditorState& e = editor_state;
    Gradient* g = selected_gradient_record();
    // A flat gradient is applied once, when its drag ends, not on every tick.
    if (e.drag_kind != 0 && g && gradient_is_flat(g)) flatten_gradient();
    e.drag_kind = 0;
}

// ---- Held button and keys --------------------------------------------------------------

void object_tool_update() {
    EditorState& e = editor_state;
    float p[2];
    mouse_world(p);
    // A cursor without finite coordinates is dropped here, before the drags can store it in an
    // object.
    if (!isfinite(p[0]) || !isfinite(p[1])) return;
    switch (e.mode) {
    case MODE_GRADIENT_PLACEMENT: drag_gradient_end(p); break;
    case MODE_GRADIENT_EDIT: drag_profile_point(p); break;
    case MODE_TIMING_GATE: drag_gate(p); break;
    case MODE_BILLBOARDS: drag_billboard(p); break;
    case MODE_STATUES: drag_statue(p); break;
    case MODE_DECALS: drag_decal(p); break;
    default: break;
    }
}

// The result tells whether the key belongs to the mode, not whether anything changed: 'x' over
// empty ground still returns 1 in statue mode.
int object_tool_key(int code) {
    EditorState& e = editor_state;
    float brush = brush_radius();
    switch (e.mode) {
    case MODE_STATUES:
        if (code == 'i') interpolate_statues();
        else if (code == 127 || code == 'x') delete_statue();
        else if (code == 'd') copy_statue();
        else return 0;
        return 1;
    case MODE_BILLBOARDS:
        if (code != 127 && code != 'x') return 0;
        delete_billboard();
        return 1;
    // DEL and 'x' pass radius 0 where 'X' passes the brush radius. The factors for '{' and '}' are
    // reciprocals, so one press of each cancels out up to rounding.
    case MODE_DECALS:
        if (code == 127 || code == 'x') delete_decals(0);
        else if (code == 'X') delete_decals(brush);
        else if (code == 'd') place_decal(1);
        else if (code == 'M') select_decals_near(0, brush);
        else if (code == 'm') select_decals_near(1, 0);
        else if (code == '{' || code == '}') scale_selected_decals(code == '{' ? 15.0f / 16 : 16.0f / 15);
        else return 0;
        return 1;
    default:
        return 0;
    }
}
