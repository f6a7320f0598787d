// Gradients: the profile of a ramp (straight and cubic segments), its linear
// and radial heights, the stroke-start surface sampled on a coarser grid,
// the press in Gradient Edit mode, and making and flattening a gradient.
#include <math.h>

#include "editor/editor.h"
#include "engine/engine_settings.h"
#include "track/terrain.h"

namespace {

const ProfilePoint* points_of(const Gradient* g) { return grow_array_items<ProfilePoint>(&g->points); }
const uint8_t* types_of(const Gradient* g) { return grow_array_items<uint8_t>(&g->types); }

// Slope of the chord from point a to point b; 0 when b's distance is not
// beyond a's (a profile never holds such a pair, but a hand-edited one
// must not divide by zero).
float chord_slope(const ProfilePoint* p, int a, int b) {
    float run = p[b].distance - p[a].distance;
    // The negated test catches a NaN run as well.
    if (!(run > 0)) return 0;
    return (p[b].height - p[a].height) / run;
}

// Unit direction and length of a gradient's line; length 0 leaves (0, 0).
float gradient_direction(const Gradient* g, float* ux, float* uz) {
    float dx = g->x1 - g->x0, dz = g->z1 - g->z0;
    float length = sqrtf(dx * dx + dz * dz);
    // An infinite or NaN length counts as no length, so callers need to test only for 0.
    if (!(length > 0) || !isfinite(length)) {
        *ux = *uz = 0;
        return 0;
    }
    *ux = dx / length;
    *uz = dz / length;
    return length;
}

}  // namespace

Gradient* selected_gradient_record() {
    const EditorState& e = editor_state;
    // The pointer leads into the gradient array, so fetch it again after adding a gradient.
    // Callers test it for null.
    return grow_array_item<Gradient>(&e.gradients, e.selected_gradient);
}

float gradient_length(const Gradient* g) {
    float dx = g->x1 - g->x0, dz = g->z1 - g->z0;
    return sqrtf(dx * dx + dz * dz);
}

int append_profile_point(Gradient* g, float distance, float height, int type) {
    ProfilePoint p = {distance, height};
    if (grow_array_append(&g->points, &p) < 0) return 0;
    uint8_t byte = (uint8_t)type;
    // points and types run in parallel, one type per point, so if the second append fails the
    // point just added is taken back.
    if (grow_array_append(&g->types, &byte) < 0) {
        g->points.count--;
        return 0;
    }
    return 1;
}

void clear_profile(Gradient* g) {
    grow_array_clear(&g->points);
    grow_array_clear(&g->types);
}

float profile_slope(int k) {
    const Gradient* g = selected_gradient_record();
    if (!g || g->points.count < 2) return 0;
    const ProfilePoint* p = points_of(g);
    const uint8_t* type = types_of(g);
    int n = g->points.count;
    // type[k] belongs to the segment from point k to k + 1. The end points have one neighbouring
    // chord and take its slope.
    if (k < 1) return chord_slope(p, 0, 1);
    if (k >= n - 1) return chord_slope(p, n - 2, n - 1);
    // Beside a straight segment the curve takes that segment's slope, so the two meet without a
    // kink. Between two curves the slope is the plain mean: chords of 1 and 3 give 2.
    if (type[k - 1] != SEGMENT_CURVE) return chord_slope(p, k - 1, k);
    if (type[k] != SEGMENT_CURVE) return chord_slope(p, k, k + 1);
    return (chord_slope(p, k - 1, k) + chord_slope(p, k, k + 1)) * 0.5f;
}

float profile_segment_value(int i, float x) {
    const Gradient* g = selected_gradient_record();
    if (!g || g->points.count == 0 || i < 0) return 0;
    const ProfilePoint* p = points_of(g);
    int n = g->points.count;
    // No segment starts at the last point, so its height is returned and x is ignored.
    if (i >= n - 1) return p[i < n ? i : n - 1].height;
    float length = p[i + 1].distance - p[i].distance;
    // Slopes are per unit of distance but x runs from 0 to 1 over the segment, hence the factor.
    float m0 = profile_slope(i) * length;
    float m1 = profile_slope(i + 1) * length;
    float y0 = p[i].height, y1 = p[i + 1].height;
    // The cubic passes through y0 at x = 0 and y1 at x = 1 with end slopes m0 and m1. With heights
    // 0 and 10 and flat ends, x = 0.5 gives 7.5 - 2.5 = 5.
    return y0 + m0 * x + (3 * (y1 - y0) - 2 * m0 - m1) * x * x + (2 * (y0 - y1) + m0 + m1) * x * x * x;
}

float profile_value(float t) {
    const Gradient* g = selected_gradient_record();
    if (!g || g->points.count == 0) return 0;
    const ProfilePoint* p = points_of(g);
    const uint8_t* type = types_of(g);
    int n = g->points.count;
    if (t < p[0].distance) return p[0].height;
    for (int i = 0; i < n - 1; i++) {
        // A shared point belongs to the segment that starts there. Two points at equal distance
        // never match, so run is above zero in the divisions below.
        if (!(p[i].distance <= t && t < p[i + 1].distance)) continue;
        float run = p[i + 1].distance - p[i].distance;
        if (type[i] == SEGMENT_CURVE) return profile_segment_value(i, (t - p[i].distance) / run);
        return p[i].height + (t - p[i].distance) * (p[i + 1].height - p[i].height) / run;
    }
    return p[n - 1].height;
}

float linear_gradient_height(float x, float z) {
    const Gradient* g = selected_gradient_record();
    if (!g || g->points.count == 0) return 0;
    float ux, uz;
    // A gradient of no length has no direction: it paints like no gradient.
    if (gradient_direction(g, &ux, &uz) == 0) return 0;
    // The signed distance along the line picks the height; the offset to the side has no effect.
    // Behind the start the first height holds, past the end the last.
    return profile_value((x - g->x0) * ux + (z - g->z0) * uz);
}

float radial_gradient_height(float x, float z) {
    const Gradient* g = selected_gradient_record();
    if (!g || g->points.count == 0) return 0;
    float ux, uz;
    float px = x - g->x0, pz = z - g->z0;
    // Ahead of the start the distance from the start point counts, behind it the distance from the
    // line. For a start at (0, 0) pointing to +x, (3, 4) reads the profile at 5 and (-3, 4) at 4.
    // The two agree where along is 0; with no length the shape is a full circle.
    float along = gradient_direction(g, &ux, &uz) > 0 ? px * ux + pz * uz : 0;
    if (along >= 0) return profile_value(sqrtf(px * px + pz * pz));
    float sx = px - along * ux, sz = pz - along * uz;
    return profile_value(sqrtf(sx * sx + sz * sz));
}

namespace {

// The stroke-start surface of level k at sample coordinates (si, sj) given
// as a whole part (multiple-of-d cell origin found here) and a fraction.
float coarse_height(const Terrain* t, int k, int64_t i, int64_t j, float fi, float fj) {
    const float* h = editor_state.stroke_heights;
    int size = t->grid_size;
    if (!h || size <= 0) return 0;
    // Level k keeps every d-th sample: terrain level 10 with k = 8 gives d = 4.
    int shift = t->level - k;
    if (shift < 0) shift = 0;
    if (shift > 30) shift = 30;
    int64_t d = (int64_t)1 << shift;
    // The mask rounds down for negatives too: with d = 4, 7 becomes 4 and -1 becomes -4.
    int64_t x0 = i & ~(d - 1), z0 = j & ~(d - 1);
    float fx = (float)(i - x0) + fi, fz = (float)(j - z0) + fj;
    int64_t x1 = x0 + d, z1 = z0 + d;
    int64_t k1x, k2x, k1z, k3z;
    float s, tt = fz, fd = (float)d;
    // Each cell is two triangles, and the diagonal alternates like a chessboard. k1 is the
    // right-angled corner, with s and tt measured from it along x and z.
    if (((x0 & d) != 0) == ((z0 & d) != 0)) {
        k1x = x1, k2x = x0, s = fd - fx;
    } else {
        k1x = x0, k2x = x1, s = fx;
    }
    k1z = z0, k3z = z1;
    // Beyond the diagonal the point lies in the other triangle, so the right angle moves to the
    // opposite corner and both distances are measured from there.
    if (s + tt > fd) {
        s = fd - s;
        tt = fd - tt;
        k1z = z1, k3z = z0;
        int64_t swap = k1x;
        k1x = k2x, k2x = swap;
    }
    auto at = [&](int64_t x, int64_t z) {
        x = x < 0 ? 0 : x >= size ? size - 1 : x;
        z = z < 0 ? 0 : z >= size ? size - 1 : z;
        return h[z * size + x];
    };
    float h1 = at(k1x, k1z);
    // The plane through the three corners: heights 10, 14 and 18 with fractions 0.5 and 0.25 give
    // 10 + 2 + 2 = 14.
    return h1 + s / fd * (at(k2x, k1z) - h1) + tt / fd * (at(k1x, k3z) - h1);
}

}  // namespace

float stroke_height_coarse(const Terrain* terrain, int k, int i, int j) {
    return coarse_height(terrain, k, i, j, 0, 0);
}

float stroke_height_coarse_at(const Terrain* terrain, int k, float x, float z) {
    float sx = x / terrain->cell_size, sz = z / terrain->cell_size;
    // Far outside the field every point reads the edge; keep the whole
    // parts within reach of 64-bit arithmetic.
    const float far = 1e12f;
    // The negated comparisons also turn NaN into a finite number before the integer casts.
    if (!(sx > -far)) sx = -far;
    if (!(sx < far)) sx = far;
    if (!(sz > -far)) sz = -far;
    if (!(sz < far)) sz = far;
    // floorf leaves a fraction from 0 up to 1 for negatives too: -0.25 splits into -1 and 0.75.
    float wi = floorf(sx), wj = floorf(sz);
    return coarse_height(terrain, k, (int64_t)wi, (int64_t)wj, sx - wi, sz - wj);
}

void press_gradient_point() {
    EditorState& e = editor_state;
    Gradient* g = selected_gradient_record();
    if (!g) return;
    float p[2];
    mouse_world(p);
    const ProfilePoint* pts = points_of(g);
    int n = g->points.count;
    float reach = pick_radius();
    // Existing points are tried before inserting, and the first within reach wins, so a press near
    // a point doesn't add another beside it.
    for (int i = 0; i < n; i++) {
        float dx = g->x0 + pts[i].distance - p[0], dz = g->z0 - pts[i].height - p[1];
        if (sqrtf(dx * dx + dz * dz) <= reach) {
            e.selected_point = i;
            segment_type_option.selected = types_of(g)[i];
            e.drag_kind = 1;
            return;
        }
    }
    e.drag_kind = 0;
    for (int i = 1; i < n; i++) {
        // The strict comparisons keep distances ascending after the insertion; a press left or
        // right of the whole profile adds nothing.
        if (!(g->x0 + pts[i - 1].distance < p[0] && p[0] < g->x0 + pts[i].distance)) continue;
        ProfilePoint q = {p[0] - g->x0, g->z0 - p[1]};
        // The new point inherits the type of the segment it splits, so both halves keep their
        // kind.
        uint8_t type = types_of(g)[i - 1];
        if (grow_array_insert(&g->points, i, &q) < 0) return;
        if (grow_array_insert(&g->types, i, &type) < 0) {
            grow_array_remove(&g->points, i);
            return;
        }
        e.selected_point = i;
        segment_type_option.selected = type;
        e.drag_kind = 1;
        return;
    }
}

void new_gradient() {
    EditorState& e = editor_state;
    float m[2] = {(float)(viewport_size[0] / 2), (float)(viewport_size[1] / 2)};
    screen_to_world(m);
    Gradient g = {m[0], m[1], m[0] + 50, m[1], {}, {}};
    grow_array_init(&g.points, sizeof(ProfilePoint));
    grow_array_init(&g.types, sizeof(uint8_t));
    int index = grow_array_append(&e.gradients, &g);
    // On success the array's copy holds the two inner arrays, so they are freed here only when the
    // append fails.
    if (index < 0) {
        grow_array_free(&g.points);
        grow_array_free(&g.types);
        return;
    }
    e.selected_gradient = index;
    // This works on the selected gradient, so the selection must be set first.
    flatten_gradient();
}

void flatten_gradient() {
    EditorState& e = editor_state;
    mark_track_edited();
    Gradient* g = selected_gradient_record();
    if (!g) return;
    clear_profile(g);
    append_profile_point(g, 0, 0, SEGMENT_LINE);
    float length = gradient_length(g);
    // The end point of a gradient of no length is its start: keep the
    // distances ascending.
    if (length > 0 && isfinite(length)) append_profile_point(g, length, 0, SEGMENT_LINE);
    // The old point index may no longer exist in the rebuilt profile.
    e.selected_point = -1;
}
